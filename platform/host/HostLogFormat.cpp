#include "host/HostLogFormat.h"

#include <sys/types.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zw {
namespace {

// Widths and precisions above this are left to vsnprintf (no log line needs
// them, and it keeps the parsed values far from overflow).
constexpr int kLargestField = 4096;
// Pieces up to this length are copied byte by byte; longer ones are cheaper
// through memcpy.
constexpr size_t kShortPiece = 3;

enum class Length { None, Long, LongLong, Size, IntMax, PtrDiff };

struct Conversion {
    bool left = false;
    bool zero = false;
    int width = 0;
    int precision = -1;  // strings only
    Length length = Length::None;
};

class Output {
public:
    Output(char* out, size_t capacity) : at_(out), end_(out + capacity - 1) {}

    // Log texts come in short pieces (a digit, a blank or two).
    bool Put(const char* text, size_t n) {
        if (n > static_cast<size_t>(end_ - at_)) return false;
        if (n > kShortPiece) {
            std::memcpy(at_, text, n);
            at_ += n;
            return true;
        }
        for (size_t i = 0; i < n; ++i) at_[i] = text[i];
        at_ += n;
        return true;
    }
    bool Repeat(char c, size_t n) {
        if (n > static_cast<size_t>(end_ - at_)) return false;
        for (size_t i = 0; i < n; ++i) at_[i] = c;
        at_ += n;
        return true;
    }
    // text padded to the width, with blanks, or with zeros after sign
    // characters (the first `signs` characters of text) for numbers.
    __attribute__((always_inline)) bool Field(const Conversion& conv, const char* text, size_t n, size_t signs,
                                              bool zeroAllowed) {
        const size_t width = static_cast<size_t>(conv.width);
        const size_t pad = width > n ? width - n : 0;
        if (conv.left) return Put(text, n) && Repeat(' ', pad);
        if (conv.zero && zeroAllowed) return Put(text, signs) && Repeat('0', pad) && Put(text + signs, n - signs);
        return Repeat(' ', pad) && Put(text, n);
    }
    char* At() const { return at_; }

private:
    char* at_;
    char* end_;  // the last byte, kept for the NUL
};

bool ParseNumber(const char*& p, int& value) {
    int parsed = 0;
    while (*p >= '0' && *p <= '9') {
        parsed = parsed * 10 + (*p - '0');
        if (parsed > kLargestField) return false;
        ++p;
    }
    value = parsed;
    return true;
}

// Digits of magnitude in the base (a constant, so no division instruction),
// written backwards ending at end; returns
// the first digit.
template <unsigned base>
char* Digits(char* end, uint64_t magnitude, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    do {
        *--p = set[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    return p;
}

int64_t ReadSigned(Length length, va_list* ap) {
    switch (length) {
        case Length::Long: return va_arg(*ap, long);
        case Length::LongLong: return va_arg(*ap, long long);
        case Length::Size: return va_arg(*ap, ssize_t);
        case Length::IntMax: return va_arg(*ap, intmax_t);
        case Length::PtrDiff: return va_arg(*ap, ptrdiff_t);
        case Length::None: break;
    }
    return va_arg(*ap, int);
}

uint64_t ReadUnsigned(Length length, va_list* ap) {
    switch (length) {
        case Length::Long: return va_arg(*ap, unsigned long);
        case Length::LongLong: return va_arg(*ap, unsigned long long);
        case Length::Size: return va_arg(*ap, size_t);
        case Length::IntMax: return va_arg(*ap, uintmax_t);
        case Length::PtrDiff: return static_cast<uint64_t>(va_arg(*ap, ptrdiff_t));
        case Length::None: break;
    }
    return va_arg(*ap, unsigned int);
}

// "%f" of value, the bytes glibc's printf gives, for finite values below
// 2^44 while the rounding mode is to nearest; false for anything else. The
// value is m * 2^-s exactly (m < 2^53); its millionths m * 10^6 / 2^s are
// rounded to nearest, ties to even, with a 128-bit product, and the 64-bit
// result is split into the integer part and six digits.
bool PutFixed(Output& out, double value) {
    if (!std::isfinite(value) || std::fabs(value) >= 17592186044416.0 || std::fegetround() != FE_TONEAREST) {
        return false;
    }
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;  // "-0.000000" for -0.0 and tiny negatives, as printf
    const unsigned exponent = static_cast<unsigned>(bits >> 52) & 0x7FFu;
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    // value = m * 2^-shift; a value below 2^44 has shift >= 9.
    const uint64_t m = exponent == 0 ? fraction : fraction | (uint64_t{1} << 52);
    const unsigned shift = exponent == 0 ? 1074u : 1075u - exponent;
    uint64_t millionths = 0;
    if (shift <= 74) {  // beyond, m * 10^6 < 2^73 is below half a millionth's step: 0
        const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * 1000000u;
        millionths = static_cast<uint64_t>(scaled >> shift);
        const unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << shift) - 1);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rest > half || (rest == half && (millionths & 1) != 0)) ++millionths;
    }
    char digits[32];
    char* const end = digits + sizeof digits;
    char* first = end - 6;
    uint64_t fractionDigits = millionths % 1000000;
    for (char* p = end; p != first;) {
        *--p = static_cast<char>('0' + fractionDigits % 10);
        fractionDigits /= 10;
    }
    *--first = '.';
    first = Digits<10>(first, millionths / 1000000, false);
    if (negative) *--first = '-';
    return out.Put(first, static_cast<size_t>(end - first));
}

// One conversion, the cursor just past its '%'. false: not handled here, or
// out of room.
bool Convert(Output& out, const char*& p, va_list* ap) {
    if (*p == '%') {
        ++p;
        return out.Put("%", 1);
    }
    Conversion conv;
    for (;; ++p) {
        if (*p == '-') {
            conv.left = true;
        } else if (*p == '0') {
            conv.zero = true;
        } else {
            break;
        }
    }
    if (!ParseNumber(p, conv.width)) return false;
    if (*p == '.') {
        ++p;
        if (!ParseNumber(p, conv.precision)) return false;
    }
    switch (*p) {
        case 'l':
            ++p;
            conv.length = Length::Long;
            if (*p == 'l') {
                ++p;
                conv.length = Length::LongLong;
            }
            break;
        case 'z':
            ++p;
            conv.length = Length::Size;
            break;
        case 'j':
            ++p;
            conv.length = Length::IntMax;
            break;
        case 't':
            ++p;
            conv.length = Length::PtrDiff;
            break;
        default: break;
    }
    const char conversion = *p++;
    char digits[24];
    char* const end = digits + sizeof digits;
    switch (conversion) {
        case 'd':
        case 'i': {
            if (conv.precision >= 0) return false;
            const int64_t value = ReadSigned(conv.length, ap);
            const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
            char* first = Digits<10>(end, magnitude, false);
            if (value < 0) *--first = '-';
            return out.Field(conv, first, static_cast<size_t>(end - first), value < 0 ? 1 : 0, true);
        }
        case 'u':
        case 'x':
        case 'X': {
            if (conv.precision >= 0) return false;
            const uint64_t value = ReadUnsigned(conv.length, ap);
            char* first = conversion == 'u' ? Digits<10>(end, value, false) : Digits<16>(end, value, conversion == 'X');
            return out.Field(conv, first, static_cast<size_t>(end - first), 0, true);
        }
        case 'c': {
            if (conv.length != Length::None || conv.zero || conv.precision >= 0) return false;
            const char c = static_cast<char>(static_cast<unsigned char>(va_arg(*ap, int)));
            return out.Field(conv, &c, 1, 0, false);
        }
        case 's': {
            if (conv.length != Length::None || conv.zero) return false;
            const char* text = va_arg(*ap, const char*);
            if (text == nullptr) return false;  // its "(null)" rules stay with vsnprintf
            const size_t n =
                conv.precision >= 0 ? strnlen(text, static_cast<size_t>(conv.precision)) : std::strlen(text);
            return out.Field(conv, text, n, 0, false);
        }
        case 'p': {
            if (conv.length != Length::None || conv.zero || conv.precision >= 0) return false;
            const void* pointer = va_arg(*ap, const void*);
            if (pointer == nullptr) return out.Field(conv, "(nil)", 5, 0, false);
            char* first = Digits<16>(end, reinterpret_cast<uintptr_t>(pointer), false);
            *--first = 'x';
            *--first = '0';
            return out.Field(conv, first, static_cast<size_t>(end - first), 0, false);
        }
        case 'f': {
            // Plain "%f" only: every flag, width and precision stays with vsnprintf.
            if (conv.length != Length::None || conv.left || conv.zero || conv.width != 0 || conv.precision >= 0) {
                return false;
            }
            return PutFixed(out, va_arg(*ap, double));
        }
        default: return false;  // other floating point, 'n', lengths h and L, '*', ...
    }
}

// Nearly every message starts "[%-13.13s, %3d] ": the function name cut or
// padded to 13 and a line number right-aligned in 3. Written directly, with
// the bytes the general path would give. false for a null name: its text
// stays with vsnprintf.
constexpr char kLinePrefix[] = "[%-13.13s, %3d] ";
constexpr size_t kLinePrefixLength = sizeof kLinePrefix - 1;
constexpr size_t kNameWidth = 13;

bool PutLinePrefix(Output& text, va_list* work) {
    const char* name = va_arg(*work, const char*);
    const int line = va_arg(*work, int);
    if (name == nullptr) return false;
    const size_t nameLength = strnlen(name, kNameWidth);
    char digits[24];
    char* const end = digits + sizeof digits;
    const int64_t wide = line;  // negated in 64 bits: defined for INT_MIN too
    const uint64_t magnitude = static_cast<uint64_t>(wide < 0 ? -wide : wide);
    char* first = Digits<10>(end, magnitude, false);
    if (line < 0) *--first = '-';
    const size_t lineLength = static_cast<size_t>(end - first);
    return text.Put("[", 1) && text.Put(name, nameLength) && text.Repeat(' ', kNameWidth - nameLength) &&
           text.Put(", ", 2) && text.Repeat(' ', lineLength < 3 ? 3 - lineLength : 0) && text.Put(first, lineLength) &&
           text.Put("] ", 2);
}

// Any format but "%s": the general walk.
__attribute__((noinline)) int FormatPieces(char* out, size_t capacity, const char* fmt, va_list ap) {
    Output text(out, capacity);
    va_list work;
    va_copy(work, ap);
    bool handled = true;
    const char* p = fmt;
    if (std::strncmp(fmt, kLinePrefix, kLinePrefixLength) == 0) {
        handled = PutLinePrefix(text, &work);
        p += kLinePrefixLength;
    }
    while (handled && *p != '\0') {
        const char* literal = p;
        p = strchrnul(p, '%');
        handled = text.Put(literal, static_cast<size_t>(p - literal));
        if (handled && *p == '%') {
            ++p;
            handled = Convert(text, p, &work);
        }
    }
    va_end(work);
    if (!handled) return -1;
    *text.At() = '\0';
    return static_cast<int>(text.At() - out);
}

}  // namespace

int FormatCommonConversions(char* out, size_t capacity, const char* fmt, va_list ap) {
    if (out == nullptr || capacity == 0 || fmt == nullptr) return -1;
    if (fmt[0] != '%' || fmt[1] != 's' || fmt[2] != '\0') return FormatPieces(out, capacity, fmt, ap);
    // A text formatted before (the library's repeated lines): copied, without
    // the general walk's set-up.
    va_list work;
    va_copy(work, ap);
    const char* whole = va_arg(work, const char*);
    va_end(work);
    if (whole == nullptr) return -1;
    const size_t n = std::strlen(whole);
    if (n >= capacity) return -1;
    std::memcpy(out, whole, n + 1);
    return static_cast<int>(n);
}

}  // namespace zw

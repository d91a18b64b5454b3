#include "bounded/FormatEngine.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "bounded/BoundedOutput.h"
#include "bounded/ConversionSpec.h"
#include "bounded/FloatConversion.h"

namespace zw {
namespace {

// Minimum digit counts above this would only pad with zeros.
constexpr int kMaxIntegerPrecision = 512;

static_assert(sizeof(wint_t) >= sizeof(int), "wint_t is read from the arguments unpromoted");

const char kNullString[] = "(null)";
const char kNullPointer[] = "(nil)";

bool ReadsWide(const ConversionSpec& spec) {
    return spec.conversion == 'C' || spec.conversion == 'S' || spec.length == LengthModifier::Long ||
           spec.length == LengthModifier::Wide;
}

int64_t ReadSigned(LengthModifier length, va_list* args) {
    switch (length) {
        case LengthModifier::Char: return static_cast<signed char>(va_arg(*args, int));
        case LengthModifier::Short: return static_cast<short>(va_arg(*args, int));
        case LengthModifier::Long: return va_arg(*args, long);
        case LengthModifier::LongLong:
        case LengthModifier::LongDouble:
        case LengthModifier::Quad: return va_arg(*args, long long);
        case LengthModifier::IntMax: return va_arg(*args, intmax_t);
        case LengthModifier::Size: return va_arg(*args, std::make_signed<size_t>::type);
        case LengthModifier::PtrDiff: return va_arg(*args, ptrdiff_t);
        case LengthModifier::Int64: return va_arg(*args, int64_t);
        case LengthModifier::None:
        case LengthModifier::Wide:
        case LengthModifier::Int32:
        case LengthModifier::NoEffect: break;
    }
    return va_arg(*args, int);
}

uint64_t ReadUnsigned(LengthModifier length, va_list* args) {
    switch (length) {
        case LengthModifier::Char: return static_cast<unsigned char>(va_arg(*args, unsigned int));
        case LengthModifier::Short: return static_cast<unsigned short>(va_arg(*args, unsigned int));
        case LengthModifier::Long: return va_arg(*args, unsigned long);
        case LengthModifier::LongLong:
        case LengthModifier::LongDouble:
        case LengthModifier::Quad: return va_arg(*args, unsigned long long);
        case LengthModifier::IntMax: return va_arg(*args, uintmax_t);
        case LengthModifier::Size: return va_arg(*args, size_t);
        case LengthModifier::PtrDiff: return va_arg(*args, std::make_unsigned<ptrdiff_t>::type);
        case LengthModifier::Int64: return va_arg(*args, uint64_t);
        case LengthModifier::None:
        case LengthModifier::Wide:
        case LengthModifier::Int32:
        case LengthModifier::NoEffect: break;
    }
    return va_arg(*args, unsigned int);
}

void PadBefore(BoundedOutput& out, const ConversionSpec& spec, uint64_t length) {
    const uint64_t width = static_cast<uint64_t>(spec.width);
    if (!spec.leftAlign && width > length) out.Repeat(' ', width - length);
}

void PadAfter(BoundedOutput& out, const ConversionSpec& spec, uint64_t length) {
    const uint64_t width = static_cast<uint64_t>(spec.width);
    if (spec.leftAlign && width > length) out.Repeat(' ', width - length);
}

void WritePadded(BoundedOutput& out, const ConversionSpec& spec, const char* text, size_t length) {
    PadBefore(out, spec, length);
    out.Put(text, length);
    PadAfter(out, spec, length);
}

// Sign or base prefix, minimum digits, then the digits, padded to the width.
void WriteInteger(BoundedOutput& out, const ConversionSpec& spec, bool negative, uint64_t magnitude, unsigned base,
                  bool upper) {
    const char* digitSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[24];  // 22 octal digits for 64 bits
    size_t digitCount = 0;
    const int minDigits = spec.hasPrecision ? (spec.precision < kMaxIntegerPrecision ? spec.precision
                                                                                      : kMaxIntegerPrecision)
                                            : 1;
    if (magnitude != 0 || minDigits != 0) {  // precision 0 prints no digit for 0
        do {
            digits[sizeof digits - 1 - digitCount++] = digitSet[magnitude % base];
            magnitude /= base;
        } while (magnitude != 0);
    }
    const char* firstDigit = digits + sizeof digits - digitCount;

    uint64_t zeros = static_cast<uint64_t>(minDigits) > digitCount ? minDigits - digitCount : 0;
    if (spec.alternate && base == 8 && zeros == 0 && (digitCount == 0 || *firstDigit != '0')) zeros = 1;

    char prefix[2];
    size_t prefixLength = 0;
    if (negative) {
        prefix[prefixLength++] = '-';
    } else if (spec.forceSign) {
        prefix[prefixLength++] = '+';
    } else if (spec.blankSign) {
        prefix[prefixLength++] = ' ';
    }
    if (spec.alternate && base == 16 && digitCount != 0 && *firstDigit != '0') {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = upper ? 'X' : 'x';
    }

    const uint64_t length = prefixLength + zeros + digitCount;
    const uint64_t width = static_cast<uint64_t>(spec.width);
    if (spec.zeroPad && !spec.leftAlign && !spec.hasPrecision && width > length) zeros += width - length;
    const uint64_t padded = prefixLength + zeros + digitCount;
    PadBefore(out, spec, padded);
    out.Put(prefix, prefixLength);
    out.Repeat('0', zeros);
    out.Put(firstDigit, digitCount);
    PadAfter(out, spec, padded);
}

void WriteSignedConversion(BoundedOutput& out, ConversionSpec spec, va_list* args) {
    const int64_t value = ReadSigned(spec.length, args);
    // Negating in unsigned arithmetic keeps INT64_MIN defined.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    WriteInteger(out, spec, value < 0, magnitude, 10, false);
}

void WriteUnsignedConversion(BoundedOutput& out, ConversionSpec spec, va_list* args) {
    const uint64_t value = ReadUnsigned(spec.length, args);
    spec.forceSign = false;  // signs belong to signed conversions only
    spec.blankSign = false;
    const char conv = spec.conversion;
    const unsigned base = conv == 'o' ? 8 : (conv == 'u' ? 10 : 16);
    WriteInteger(out, spec, false, value, base, conv == 'X');
}

void WritePointer(BoundedOutput& out, ConversionSpec spec, va_list* args) {
    const void* pointer = va_arg(*args, void*);
    if (pointer == nullptr) {
        WritePadded(out, spec, kNullPointer, sizeof kNullPointer - 1);
        return;
    }
    spec.alternate = true;  // "0x" and lowercase digits
    spec.forceSign = false;
    spec.blankSign = false;
    WriteInteger(out, spec, false, reinterpret_cast<uintptr_t>(pointer), 16, false);
}

void WriteNarrowString(BoundedOutput& out, const ConversionSpec& spec, const char* text) {
    if (text == nullptr) text = kNullString;
    size_t length = 0;
    if (spec.hasPrecision) {
        // The text may be an unterminated array of exactly that many characters.
        const size_t limit = static_cast<size_t>(spec.precision);
        while (length < limit && text[length] != '\0') ++length;
    } else {
        length = std::strlen(text);
    }
    WritePadded(out, spec, text, length);
}

// Multibyte length of a wide string, stopping before a character that would
// pass the byte limit (a precision never cuts a character in half).
// false when a character cannot be converted.
bool MeasureWide(const wchar_t* text, bool limited, size_t byteLimit, size_t& bytes) {
    std::mbstate_t state{};
    char encoded[MB_LEN_MAX];
    bytes = 0;
    for (; *text != L'\0'; ++text) {
        const size_t n = std::wcrtomb(encoded, *text, &state);
        if (n == static_cast<size_t>(-1)) return false;
        if (limited && n > byteLimit - bytes) break;
        bytes += n;
    }
    return true;
}

bool WriteWideString(BoundedOutput& out, const ConversionSpec& spec, const wchar_t* text) {
    if (text == nullptr) {
        WriteNarrowString(out, spec, kNullString);
        return true;
    }
    size_t bytes = 0;
    if (!MeasureWide(text, spec.hasPrecision, static_cast<size_t>(spec.precision), bytes)) return false;
    if (out.Truncated()) return true;  // validated; nothing more can be written
    PadBefore(out, spec, bytes);
    std::mbstate_t state{};
    char encoded[MB_LEN_MAX];
    for (size_t written = 0; written < bytes && *text != L'\0'; ++text) {
        const size_t n = std::wcrtomb(encoded, *text, &state);
        if (n == static_cast<size_t>(-1)) return false;  // the locale changed under us
        out.Put(encoded, n);
        written += n;
    }
    PadAfter(out, spec, bytes);
    return true;
}

bool WriteCharacter(BoundedOutput& out, const ConversionSpec& spec, va_list* args) {
    if (!ReadsWide(spec)) {
        const char c = static_cast<char>(static_cast<unsigned char>(va_arg(*args, int)));
        WritePadded(out, spec, &c, 1);
        return true;
    }
    const wint_t wide = va_arg(*args, wint_t);
    std::mbstate_t state{};
    char encoded[MB_LEN_MAX];
    const size_t n = std::wcrtomb(encoded, static_cast<wchar_t>(wide), &state);
    if (n == static_cast<size_t>(-1)) return false;
    WritePadded(out, spec, encoded, n);
    return true;
}

// Reads the arguments of one parsed conversion and writes it.
// false when the conversion turns out invalid.
bool WriteConversion(BoundedOutput& out, const ConversionSpec& spec, va_list* args) {
    switch (spec.conversion) {
        case '%': out.Put('%'); return true;
        case 'd':
        case 'i': WriteSignedConversion(out, spec, args); return true;
        case 'u':
        case 'o':
        case 'x':
        case 'X': WriteUnsignedConversion(out, spec, args); return true;
        case 'p': WritePointer(out, spec, args); return true;
        case 'c':
        case 'C': return WriteCharacter(out, spec, args);
        case 's':
        case 'S':
            if (ReadsWide(spec)) return WriteWideString(out, spec, va_arg(*args, const wchar_t*));
            WriteNarrowString(out, spec, va_arg(*args, const char*));
            return true;
        default: return WriteFloatConversion(out, spec, args);  // e E f F g G
    }
}

bool Expand(BoundedOutput& out, const char* format, va_list* args) {
    const char* cursor = format;
    while (*cursor != '\0') {
        if (*cursor != '%') {
            const char* end = cursor;
            while (*end != '\0' && *end != '%') ++end;
            out.Put(cursor, static_cast<size_t>(end - cursor));
            cursor = end;
            continue;
        }
        ++cursor;
        ConversionSpec spec;
        const ParseOutcome outcome = ParseConversion(cursor, spec);
        if (outcome == ParseOutcome::Invalid) return false;
        if (!ResolveArgumentFields(spec, args)) return false;
        if (outcome == ParseOutcome::LiteralI) {
            out.Put('I');
            continue;
        }
        if (!WriteConversion(out, spec, args)) return false;
    }
    return true;
}

}  // namespace

FormatResult FormatBounded(char* buffer, size_t limit, const char* format, va_list args) {
    va_list work;
    va_copy(work, args);
    BoundedOutput out(buffer, limit);
    const bool valid = Expand(out, format, &work);
    va_end(work);
    if (!valid) {
        buffer[0] = '\0';
        return {FormatStatus::InvalidFormat, 0};
    }
    out.Terminate();
    const int length = static_cast<int>(out.Length());
    return {out.Truncated() ? FormatStatus::Truncated : FormatStatus::Complete, length};
}

}  // namespace zw

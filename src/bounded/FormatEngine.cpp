/*
 * Expands a printf-style format into a buffer of fixed size. Expand copies plain text and, for
 * each '%', has the conversion parsed, its '*' values resolved and its argument read and written.
 * Every step draws on one va_list through a pointer, so each must consume exactly the arguments
 * its conversion calls for. A full buffer does not end the walk, since the rest of the format is
 * still validated; an invalid conversion does, and FormatBounded then empties the buffer.
 */
#include "bounded/FormatEngine.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "bounded/BoundedOutput.h"
#include "bounded/ConversionFields.h"
#include "bounded/FloatConversion.h"

namespace zw {
namespace {

// Minimum digit counts above this would only pad with zeros.
constexpr int kMaxIntegerPrecision = 512;

// Arguments narrower than int arrive promoted to int, and va_arg may not name the narrow type.
static_assert(sizeof(wint_t) >= sizeof(int), "wint_t is read from the arguments unpromoted");

// Both are arrays, not pointers, so that sizeof can give the text length at compile time.
const char kNullString[] = "(null)";
const char kNullPointer[] = "(nil)";

// 'C' and 'S' are wide whatever the length modifier says. For 'c' and 's' only "l" and "w" count,
// so "%lls" reads a narrow string.
bool ReadsWide(const ConversionFields& fields) {
    return fields.conversion == 'C' || fields.conversion == 'S' || fields.length == LengthModifier::Long ||
           fields.length == LengthModifier::Wide;
}

// The type named in va_arg must match what the caller passed, or later arguments are misread. Char
// and short arrive as int and are cut down afterwards: "%hhd" with 300 prints 44.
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
        // Spelled out instead of a default, so that compiler switch warnings can report a modifier
        // added later.
        case LengthModifier::None:
        case LengthModifier::Wide:
        case LengthModifier::Int32:
        case LengthModifier::NoEffect: break;
    }
    return va_arg(*args, int);
}

// Plain values are read as unsigned int and widened with zeros, so "%x" with -1 prints eight f
// digits where int has 32 bits, not sixteen.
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

// PadBefore and PadAfter are called as a pair with the same length, and leftAlign lets at most one
// of them write. Comparing before subtracting keeps the unsigned difference from wrapping.
void PadBefore(BoundedOutput& out, const ConversionFields& fields, uint64_t length) {
    const uint64_t width = static_cast<uint64_t>(fields.width);
    if (!fields.leftAlign && width > length) out.Repeat(' ', width - length);
}

void PadAfter(BoundedOutput& out, const ConversionFields& fields, uint64_t length) {
    const uint64_t width = static_cast<uint64_t>(fields.width);
    if (fields.leftAlign && width > length) out.Repeat(' ', width - length);
}

void WritePadded(BoundedOutput& out, const ConversionFields& fields, const char* text, size_t length) {
    PadBefore(out, fields, length);
    out.Put(text, length);
    PadAfter(out, fields, length);
}

// Sign or base prefix, minimum digits, then the digits, padded to the width.
void WriteInteger(BoundedOutput& out, const ConversionFields& fields, bool negative, uint64_t magnitude, unsigned base,
                  bool upper) {
    const char* digitSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[24];  // 22 octal digits for 64 bits
    size_t digitCount = 0;
    // Without a precision one digit is required, which makes a plain 0 print as "0".
    const int minDigits = fields.hasPrecision ? std::min(fields.precision, kMaxIntegerPrecision) : 1;
    if (magnitude != 0 || minDigits != 0) {  // precision 0 prints no digit for 0
        // Decimal, by far the most common, divides by a constant.
        if (base == 10) {
            do {
                // Digits come out lowest first and are stored from the end of the array backwards,
                // so they need no reversal.
                digits[sizeof digits - 1 - digitCount++] = static_cast<char>('0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude != 0);
        } else {
            do {
                digits[sizeof digits - 1 - digitCount++] = digitSet[magnitude % base];
                magnitude /= base;
            } while (magnitude != 0);
        }
    }
    // With no digits this points one past the array, so the tests below check digitCount before
    // they look at the character.
    const char* firstDigit = digits + sizeof digits - digitCount;

    // "%.5d" with 42 has two digits and gets three zeros: 00042.
    uint64_t zeros = static_cast<uint64_t>(minDigits) > digitCount ? minDigits - digitCount : 0;
    // '#' makes octal text start with a zero, adding one only if none is there: 8 prints as 010,
    // and "%#.3o" needs no more than the zero its precision already adds.
    if (fields.alternate && base == 8 && zeros == 0 && (digitCount == 0 || *firstDigit != '0')) zeros = 1;

    // Two places are enough because a sign and "0x" never meet: the callers that use base 16 pass
    // negative as false and clear both sign flags.
    char prefix[2];
    size_t prefixLength = 0;
    if (negative) {
        prefix[prefixLength++] = '-';
    } else if (fields.forceSign) {
        prefix[prefixLength++] = '+';
    } else if (fields.blankSign) {
        prefix[prefixLength++] = ' ';
    }
    // Only the value 0 has '0' as its first digit, so this leaves zero without a "0x".
    if (fields.alternate && base == 16 && digitCount != 0 && *firstDigit != '0') {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = upper ? 'X' : 'x';
    }

    const uint64_t length = prefixLength + zeros + digitCount;
    const uint64_t width = static_cast<uint64_t>(fields.width);
    // Zero padding becomes extra digits so that it lands behind the prefix: "%06d" with -42 has
    // length 3, gains three zeros and prints -00042. A precision or left alignment switches it
    // off, and blanks fill the width instead.
    if (fields.zeroPad && !fields.leftAlign && !fields.hasPrecision && width > length) zeros += width - length;
    const uint64_t padded = prefixLength + zeros + digitCount;
    PadBefore(out, fields, padded);
    out.Put(prefix, prefixLength);
    out.Repeat('0', zeros);
    out.Put(firstDigit, digitCount);
    PadAfter(out, fields, padded);
}

void WriteSignedConversion(BoundedOutput& out, const ConversionFields& fields, va_list* args) {
    const int64_t value = ReadSigned(fields.length, args);
    // Negating in unsigned arithmetic keeps INT64_MIN defined.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    WriteInteger(out, fields, value < 0, magnitude, 10, false);
}

// Takes fields by value, because the sign flags are cleared below and the caller's copy is const.
void WriteUnsignedConversion(BoundedOutput& out, ConversionFields fields, va_list* args) {
    const uint64_t value = ReadUnsigned(fields.length, args);
    fields.forceSign = false;  // signs belong to signed conversions only
    fields.blankSign = false;
    const char conv = fields.conversion;
    const unsigned base = conv == 'o' ? 8 : (conv == 'u' ? 10 : 16);
    WriteInteger(out, fields, false, value, base, conv == 'X');
}

// A null pointer is written as text and padded with blanks, even under the '0' flag; other values
// go through the hexadecimal path.
void WritePointer(BoundedOutput& out, ConversionFields fields, va_list* args) {
    const void* pointer = va_arg(*args, void*);
    if (pointer == nullptr) {
        WritePadded(out, fields, kNullPointer, sizeof kNullPointer - 1);
        return;
    }
    fields.alternate = true;  // "0x" and lowercase digits
    fields.forceSign = false;
    fields.blankSign = false;
    WriteInteger(out, fields, false, reinterpret_cast<uintptr_t>(pointer), 16, false);
}

void WriteNarrowString(BoundedOutput& out, const ConversionFields& fields, const char* text) {
    // Replaced before the precision is applied, so "%.3s" with a null pointer prints "(nu".
    if (text == nullptr) text = kNullString;
    size_t length = 0;
    if (fields.hasPrecision) {
        // The text may be an unterminated array of exactly that many characters.
        const size_t limit = static_cast<size_t>(fields.precision);
        while (length < limit && text[length] != '\0') ++length;
    } else {
        length = std::strlen(text);
    }
    WritePadded(out, fields, text, length);
}

// Multibyte length of a wide string, stopping before a character that would
// pass the byte limit (a precision never cuts a character in half).
// false when a character cannot be converted.
bool MeasureWide(const wchar_t* text, bool limited, size_t byteLimit, size_t& bytes) {
    std::mbstate_t state{};
    char encoded[MB_LEN_MAX];
    bytes = 0;
    // The limit is checked first: characters past it are neither read nor converted.
    for (; !(limited && bytes >= byteLimit) && *text != L'\0'; ++text) {
        const size_t n = std::wcrtomb(encoded, *text, &state);
        if (n == static_cast<size_t>(-1)) return false;
        // With a limit of 4 and characters of three bytes each, the first fits and the second
        // stops the loop at 3. The subtraction cannot wrap, as the loop condition keeps bytes
        // below the limit.
        if (limited && n > byteLimit - bytes) break;
        bytes += n;
    }
    return true;
}

// Goes over the text twice: padding on the left needs the full byte count before the first
// character is written.
bool WriteWideString(BoundedOutput& out, const ConversionFields& fields, const wchar_t* text) {
    if (text == nullptr) {
        WriteNarrowString(out, fields, kNullString);
        return true;
    }
    size_t bytes = 0;
    if (!MeasureWide(text, fields.hasPrecision, static_cast<size_t>(fields.precision), bytes)) return false;
    if (out.Truncated()) return true;  // validated; nothing more can be written
    PadBefore(out, fields, bytes);
    // Starts from a fresh conversion state, as the measuring pass did, so that both passes produce
    // the same bytes.
    std::mbstate_t state{};
    char encoded[MB_LEN_MAX];
    // The byte count is tested before the text is read, so an array that is unterminated but
    // limited by a precision is not read past its measured part.
    for (size_t written = 0; written < bytes && *text != L'\0'; ++text) {
        const size_t n = std::wcrtomb(encoded, *text, &state);
        if (n == static_cast<size_t>(-1)) return false;  // the locale changed under us
        out.Put(encoded, n);
        written += n;
    }
    PadAfter(out, fields, bytes);
    return true;
}

// The character is written by length, not as a string, so a '\0' argument takes one place in the
// output and does not end it. A precision has no effect.
bool WriteCharacter(BoundedOutput& out, const ConversionFields& fields, va_list* args) {
    if (!ReadsWide(fields)) {
        const char c = static_cast<char>(static_cast<unsigned char>(va_arg(*args, int)));
        WritePadded(out, fields, &c, 1);
        return true;
    }
    const wint_t wide = va_arg(*args, wint_t);
    std::mbstate_t state{};
    char encoded[MB_LEN_MAX];
    const size_t n = std::wcrtomb(encoded, static_cast<wchar_t>(wide), &state);
    if (n == static_cast<size_t>(-1)) return false;
    WritePadded(out, fields, encoded, n);
    return true;
}

// Reads the arguments of one parsed conversion and writes it.
// false when the conversion turns out invalid.
bool WriteConversion(BoundedOutput& out, const ConversionFields& fields, va_list* args) {
    switch (fields.conversion) {
        // Consumes no argument and ignores padding; the parser accepts no flags or width here.
        case '%': out.Put('%'); return true;
        case 'd':
        case 'i': WriteSignedConversion(out, fields, args); return true;
        case 'u':
        case 'o':
        case 'x':
        case 'X': WriteUnsignedConversion(out, fields, args); return true;
        case 'p': WritePointer(out, fields, args); return true;
        case 'c':
        case 'C': return WriteCharacter(out, fields, args);
        case 's':
        case 'S':
            if (ReadsWide(fields)) return WriteWideString(out, fields, va_arg(*args, const wchar_t*));
            WriteNarrowString(out, fields, va_arg(*args, const char*));
            return true;
        // The parser lets only known conversion characters through, so what remains here is
        // floating. A letter newly accepted there needs its own case, or its argument would be
        // read as a double.
        default: return WriteFloatConversion(out, fields, args);  // e E f F g G
    }
}

// Returns false at the first bad conversion, leaving the text written so far for the caller to
// discard.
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
        // ParseConversion expects the text behind the '%'. A '%' that ends the format meets the
        // terminator there and is reported as Invalid, so the loop does not run past the end.
        ++cursor;
        ConversionFields fields;
        const ParseOutcome outcome = ParseConversion(cursor, fields);
        // Has to come before the resolving step: after a failed parse the star flags may be half
        // set, and no argument may be taken for them.
        if (outcome == ParseOutcome::Invalid) return false;
        // Also runs for LiteralI, so that a star before the 'I' still consumes its int and later
        // conversions find their own arguments.
        if (!ResolveArgumentFields(fields, args)) return false;
        if (outcome == ParseOutcome::LiteralI) {
            out.Put('I');
            continue;
        }
        if (!WriteConversion(out, fields, args)) return false;
    }
    return true;
}

}  // namespace

FormatResult FormatBounded(char* buffer, size_t limit, const char* format, va_list args) {
    va_list work;
    // Where va_list is an array type, the parameter has decayed to a pointer and its address would
    // have the wrong type for the readers. The local copy has the right one and leaves the
    // caller's list unmoved.
    va_copy(work, args);
    // limit must be at least 1, as one byte is set aside for the terminator.
    BoundedOutput out(buffer, limit);
    const bool valid = Expand(out, format, &work);
    va_end(work);
    if (!valid) {
        // Conversions before the bad one may already have written text; this hides it behind an
        // empty string.
        buffer[0] = '\0';
        return {FormatStatus::InvalidFormat, 0};
    }
    out.Terminate();
    // Counts the characters actually stored, at most limit - 1. Unlike snprintf, a cut text does
    // not report the length it would have needed.
    const int length = static_cast<int>(out.Length());
    return {out.Truncated() ? FormatStatus::Truncated : FormatStatus::Complete, length};
}

}  // namespace zw

/*
 * Reads one conversion of a format into a ConversionSpec, by the same grammar as the parser for
 * ConversionFields. The work is split in two: ParseConversion looks at the text alone, and
 * ResolveArgumentFields then takes '*' values from the argument list. The split lets a malformed
 * conversion be refused before an argument is consumed. A caller therefore parses first, resolves
 * second and reads the converted value last.
 */
#include "bounded/ConversionSpec.h"

#include <cstring>

namespace zw {
namespace {

// A digit may follow a value up to this; one more digit after a larger value
// makes the width or precision invalid (so parsed values stay below 2^28).
constexpr int kMaxValueBeforeDigit = 21474836;
// A star width below this is refused; a negative one within it is later turned into a positive
// width.
constexpr int kMinArgumentWidth = -214748360;
constexpr int kMaxArgumentPrecision = 214748360;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Stops at the first character that is not a digit and leaves the cursor there. Finding none is
// valid and stores 0.
bool ParseDigits(const char*& cursor, int& value) {
    int parsed = 0;
    while (IsDigit(*cursor)) {
        // Looks at the value so far, not the coming digit: 214748369 passes as a whole, but
        // 2147483600 fails at its last digit.
        if (parsed > kMaxValueBeforeDigit) return false;
        parsed = parsed * 10 + (*cursor - '0');
        ++cursor;
    }
    value = parsed;
    return true;
}

// Opposing flags such as '-' and '0' are both recorded; choosing between them is not done here.
void ParseFlags(const char*& cursor, ConversionSpec& spec) {
    for (;; ++cursor) {
        switch (*cursor) {
            case '-': spec.leftAlign = true; break;
            case '+': spec.forceSign = true; break;
            case ' ': spec.blankSign = true; break;
            case '#': spec.alternate = true; break;
            case '0': spec.zeroPad = true; break;
            default: return;
        }
    }
}

// false: an 'I' that does not start a length modifier (cursor left on it).
bool ParseLength(const char*& cursor, ConversionSpec& spec) {
    const char* p = cursor;
    switch (*p) {
        case 'h':
            // "hh" has to be tried before "h", otherwise the second 'h' would be left over and
            // rejected as a conversion character.
            if (p[1] == 'h') {
                spec.length = LengthModifier::Char;
                cursor += 2;
            } else {
                spec.length = LengthModifier::Short;
                cursor += 1;
            }
            return true;
        case 'l':
            if (p[1] == 'l') {
                spec.length = LengthModifier::LongLong;
                cursor += 2;
            } else {
                spec.length = LengthModifier::Long;
                cursor += 1;
            }
            return true;
        case 'L': spec.length = LengthModifier::LongDouble; break;
        case 'q': spec.length = LengthModifier::Quad; break;
        case 'j': spec.length = LengthModifier::IntMax; break;
        case 'z':
        case 'Z': spec.length = LengthModifier::Size; break;
        case 't': spec.length = LengthModifier::PtrDiff; break;
        case 'w': spec.length = LengthModifier::Wide; break;
        case 'N': spec.length = LengthModifier::NoEffect; break;
        case 'I':
            // The comparisons run left to right and stop at the first mismatch, so a format ending
            // in "I" or "I3" is not read past its terminator.
            if (p[1] == '3' && p[2] == '2') {
                spec.length = LengthModifier::Int32;
                cursor += 3;
                return true;
            }
            if (p[1] == '6' && p[2] == '4') {
                spec.length = LengthModifier::Int64;
                cursor += 3;
                return true;
            }
            // A lone 'I' counts as a 64-bit modifier only in front of an integer conversion. The
            // cursor then moves by one, leaving that letter to be read as the conversion.
            if (p[1] != '\0' && std::strchr("diouxX", p[1]) != nullptr) {
                spec.length = LengthModifier::Int64;
                break;
            }
            return false;
        default: return true;  // no length modifier
    }
    cursor += 1;
    return true;
}

// The terminator is excluded first because strchr would find it in the list and accept a format
// that ends too early.
bool IsConversionChar(char c) { return c != '\0' && std::strchr("diuoxXcCsSpeEfFgG", c) != nullptr; }

}  // namespace

ParseOutcome ParseConversion(const char*& cursor, ConversionSpec& spec) {
    // Clears whatever an earlier conversion left, so a reused spec carries no old flags or width.
    spec = ConversionSpec{};
    if (*cursor == '%') {  // "%%" only: a '%' after flags or a width is not accepted
        spec.conversion = '%';
        ++cursor;
        return ParseOutcome::Conversion;
    }
    ParseFlags(cursor, spec);
    // A star and digits exclude each other: in "%*5d" the '5' is left where a conversion character
    // is expected, and the result is Invalid.
    if (*cursor == '*') {
        spec.widthFromArgs = true;
        ++cursor;
    } else if (!ParseDigits(cursor, spec.width)) {
        return ParseOutcome::Invalid;
    }
    if (*cursor == '.') {
        ++cursor;
        spec.hasPrecision = true;
        if (*cursor == '*') {
            spec.precisionFromArgs = true;
            ++cursor;
        } else if (!ParseDigits(cursor, spec.precision)) {
            return ParseOutcome::Invalid;
        }
    }
    // Flags, width and precision found before the 'I' stay in spec, including stars whose
    // arguments are still unread.
    if (!ParseLength(cursor, spec)) {
        ++cursor;  // past the 'I'
        return ParseOutcome::LiteralI;
    }
    if (!IsConversionChar(*cursor)) return ParseOutcome::Invalid;  // also the end of the format
    spec.conversion = *cursor;
    ++cursor;
    return ParseOutcome::Conversion;
}

// Takes a pointer to the list so that the reads advance the caller's own position, ready for the
// value that follows.
bool ResolveArgumentFields(ConversionSpec& spec, va_list* args) {
    if (spec.widthFromArgs) {
        const int width = va_arg(*args, int);
        if (width < kMinArgumentWidth) return false;  // also keeps the negation below defined
        if (width < 0) {
            // A width argument of -5 acts like the flag '-' with width 5.
            spec.leftAlign = true;
            spec.width = -width;
        } else {
            spec.width = width;
        }
    }
    if (spec.precisionFromArgs) {
        const int precision = va_arg(*args, int);
        // Only large values are refused here; a negative one is legal and drops the precision.
        if (precision > kMaxArgumentPrecision) return false;
        if (precision < 0) {
            spec.hasPrecision = false;
            spec.precision = 0;
        } else {
            spec.precision = precision;
        }
    }
    return true;
}

}  // namespace zw

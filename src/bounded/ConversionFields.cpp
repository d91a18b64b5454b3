/*
 * Turns the text after a '%' into a ConversionFields and later fills in the values a format leaves
 * to its arguments. ParseConversion walks the grammar once, left to right, and its helpers share
 * one cursor that each moves past what it accepted. It only notes a '*', so ResolveArgumentFields
 * has to run next, before the converted value is read from the same list.
 */
#include "bounded/ConversionFields.h"

#include <cstring>

namespace zw {
namespace {

// A digit may follow a value up to this; one more digit after a larger value
// makes the width or precision invalid (so parsed values stay below 2^28).
constexpr int kMaxValueBeforeDigit = 21474836;
// Both limits are ten times kMaxValueBeforeDigit, close to the largest value digits in the format
// can give, 214748369.
constexpr int kMinArgumentWidth = -214748360;
constexpr int kMaxArgumentPrecision = 214748360;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// No digits at all is a success with value 0, which is how "%d" gets width 0 and "%.f" precision
// 0. On failure value keeps what it had.
bool ParseDigits(const char*& cursor, int& value) {
    int parsed = 0;
    while (IsDigit(*cursor)) {
        // Tested before the multiplication, so the int cannot overflow: 21474836 may still grow to
        // 214748369, and a tenth digit after that is refused.
        if (parsed > kMaxValueBeforeDigit) return false;
        parsed = parsed * 10 + (*cursor - '0');
        ++cursor;
    }
    value = parsed;
    return true;
}

// Flags come in any order and may repeat. A leading '0' is taken here and never reaches the width:
// "%05d" gives zeroPad and width 5.
void ParseFlags(const char*& cursor, ConversionFields& fields) {
    for (;; ++cursor) {
        switch (*cursor) {
            case '-': fields.leftAlign = true; break;
            case '+': fields.forceSign = true; break;
            case ' ': fields.blankSign = true; break;
            case '#': fields.alternate = true; break;
            case '0': fields.zeroPad = true; break;
            default: return;
        }
    }
}

// "h" or "l", alone or doubled ("hh", "ll").
void TakeRepeatableLength(const char*& cursor, ConversionFields& fields, LengthModifier once, LengthModifier twice) {
    // Reading cursor[1] stays within the format: cursor[0] is a letter, so the next character is
    // at worst the terminator, which does not match it.
    const bool doubled = cursor[1] == cursor[0];
    fields.length = doubled ? twice : once;
    cursor += doubled ? 2 : 1;
}

// false: an 'I' that does not start a length modifier (cursor left on it).
bool ParseLength(const char*& cursor, ConversionFields& fields) {
    const char* p = cursor;
    // Cases that break share the one-character step at the end; those that return have moved the
    // cursor themselves.
    switch (*p) {
        case 'h': TakeRepeatableLength(cursor, fields, LengthModifier::Short, LengthModifier::Char); return true;
        case 'l': TakeRepeatableLength(cursor, fields, LengthModifier::Long, LengthModifier::LongLong); return true;
        case 'L': fields.length = LengthModifier::LongDouble; break;
        case 'q': fields.length = LengthModifier::Quad; break;
        case 'j': fields.length = LengthModifier::IntMax; break;
        case 'z':
        case 'Z': fields.length = LengthModifier::Size; break;
        case 't': fields.length = LengthModifier::PtrDiff; break;
        case 'w': fields.length = LengthModifier::Wide; break;
        case 'N': fields.length = LengthModifier::NoEffect; break;
        case 'I':
            if (p[1] == '3' && p[2] == '2') {
                fields.length = LengthModifier::Int32;
                cursor += 3;
                return true;
            }
            if (p[1] == '6' && p[2] == '4') {
                fields.length = LengthModifier::Int64;
                cursor += 3;
                return true;
            }
            // strchr also finds the terminator, hence the first test. The letter is only looked
            // at: in "%Id" the 'd' stays for ParseConversion.
            if (p[1] != '\0' && std::strchr("diouxX", p[1]) != nullptr) {
                fields.length = LengthModifier::Int64;
                break;
            }
            return false;
        default: return true;  // no length modifier
    }
    cursor += 1;
    return true;
}

// 'n' is not accepted, so "%n" makes the format invalid and no count is stored through an
// argument.
bool IsConversionChar(char c) {
    switch (c) {  // a switch, not a search: this runs for every conversion of every log line
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
        case 'c':
        case 'C':
        case 's':
        case 'S':
        case 'p':
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G': return true;
        default: return false;
    }
}

}  // namespace

// For "%-08.3lld" the steps yield leftAlign and zeroPad, width 8, precision 3, LongLong and 'd'.
ParseOutcome ParseConversion(const char*& cursor, ConversionFields& fields) {
    fields = ConversionFields{};
    if (*cursor == '%') {  // "%%" only: a '%' after flags or a width is not accepted
        fields.conversion = '%';
        ++cursor;
        return ParseOutcome::Conversion;
    }
    ParseFlags(cursor, fields);
    if (*cursor == '*') {
        fields.widthFromArgs = true;
        ++cursor;
    } else if (!ParseDigits(cursor, fields.width)) {
        return ParseOutcome::Invalid;
    }
    if (*cursor == '.') {
        ++cursor;
        // Set before any digit is seen, since a bare '.' means precision 0, not a missing
        // precision.
        fields.hasPrecision = true;
        if (*cursor == '*') {
            fields.precisionFromArgs = true;
            ++cursor;
        } else if (!ParseDigits(cursor, fields.precision)) {
            return ParseOutcome::Invalid;
        }
    }
    if (!ParseLength(cursor, fields)) {
        ++cursor;  // past the 'I'
        return ParseOutcome::LiteralI;
    }
    if (!IsConversionChar(*cursor)) return ParseOutcome::Invalid;  // also the end of the format
    fields.conversion = *cursor;
    ++cursor;
    return ParseOutcome::Conversion;
}

// Width is read before precision because that is their order in the argument list; swapping them
// would mix up both values.
bool ResolveArgumentFields(ConversionFields& fields, va_list* args) {
    if (fields.widthFromArgs) {
        const int width = va_arg(*args, int);
        if (width < kMinArgumentWidth) return false;  // also keeps the negation below defined
        if (width < 0) {
            fields.leftAlign = true;
            fields.width = -width;
        } else {
            fields.width = width;
        }
    }
    if (fields.precisionFromArgs) {
        const int precision = va_arg(*args, int);
        if (precision > kMaxArgumentPrecision) return false;
        if (precision < 0) {
            // A negative precision counts as not given, so the conversion's default applies again.
            fields.hasPrecision = false;
            fields.precision = 0;
        } else {
            fields.precision = precision;
        }
    }
    return true;
}

}  // namespace zw

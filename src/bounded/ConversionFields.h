// One '%' conversion of a format: its flags, width, precision, length
// modifier and conversion character, and the parser that reads them.
#pragma once

#include <cstdarg>

namespace zw {

enum class LengthModifier {
    None,
    Char,        // hh
    Short,       // h
    Long,        // l
    LongLong,    // ll
    LongDouble,  // L: 64-bit integers, long double floats
    Quad,        // q: same as L
    IntMax,      // j
    Size,        // z, Z
    PtrDiff,     // t
    Wide,        // w
    Int64,       // I, I64
    Int32,       // I32
    NoEffect,    // N
};

struct ConversionFields {
    bool leftAlign = false;  // '-'
    bool forceSign = false;  // '+'
    bool blankSign = false;  // ' '
    bool alternate = false;  // '#'
    bool zeroPad = false;    // '0'
    bool widthFromArgs = false;
    int width = 0;  // field width, never negative once resolved
    bool hasPrecision = false;
    bool precisionFromArgs = false;
    int precision = 0;  // meaningful when hasPrecision
    LengthModifier length = LengthModifier::None;
    char conversion = '\0';
};

enum class ParseOutcome {
    Conversion,  // fields is complete, cursor is past the conversion character
    LiteralI,    // an 'I' not followed by 32, 64 or d i o u x X: write "I", cursor is past it
    Invalid,     // the format is bad; nothing may be read from the arguments
};

// Parses the conversion whose text starts at cursor (just after its '%').
// Reads no argument: "*" is only recorded, so a bad conversion never touches
// the argument list.
ParseOutcome ParseConversion(const char*& cursor, ConversionFields& fields);

// Reads the "*" width and precision of a parsed conversion from the
// arguments and applies their rules (negative width: left alignment;
// negative precision: none). false when a value is out of its limits.
bool ResolveArgumentFields(ConversionFields& fields, va_list* args);

}  // namespace zw

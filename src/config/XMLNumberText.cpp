/*
 * Converts a complete text to a number, or refuses it without touching the output. Both parsers
 * skip leading white space, read the number, and then require that only white space remains before
 * the NUL. The integer parser accumulates in 64 bits so that its range checks run before
 * narrowing.
 */
#include "config/XMLNumberText.h"

#include <cstdint>
#include <cstdlib>

namespace QLX {

namespace {

// The C locale's white space, as the scanf family skips it.
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

const char* SkipSpace(const char* p) {
    while (IsSpace(*p)) ++p;
    return p;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ParseXMLIntText(const char* text, int* value) {
    if (text == nullptr || value == nullptr) return false;
    const char* p = SkipSpace(text);
    int64_t result = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        if (HexDigit(*p) < 0) return false;
        uint64_t bits = 0;
        for (; HexDigit(*p) >= 0; ++p) {
            bits = bits * 16 + static_cast<uint64_t>(HexDigit(*p));
            // Checked after each digit, so bits cannot wrap however long the text is, while
            // leading zeros remain harmless.
            if (bits > UINT32_MAX) return false;
        }
        // Hex spells a bit pattern: 0x80000000 and above are negative.
        result = static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(bits)));
    } else {
        bool negative = false;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        if (*p < '0' || *p > '9') return false;
        for (; *p >= '0' && *p <= '9'; ++p) {
            result = result * 10 + (*p - '0');
            // Lets 2147483648 through for now, since its negation is a valid int32; the check
            // after the sign is applied refuses it when positive.
            if (result > static_cast<int64_t>(INT32_MAX) + 1) return false;
        }
        if (negative) result = -result;
        if (result > INT32_MAX) return false;
    }
    // Refuses leftovers such as the "x10" of "-0x10", where the sign led to the decimal branch and
    // only the 0 was read.
    if (*SkipSpace(p) != '\0') return false;
    *value = static_cast<int>(result);
    return true;
}

bool ParseXMLFloatText(const char* text, float* value) {
    if (text == nullptr || value == nullptr) return false;
    const char* start = SkipSpace(text);
    if (*start == '\0') return false;
    char* end = nullptr;
    const float parsed = std::strtof(start, &end);
    // end == start means strtof found no number; the second test refuses a tail, as in "1.5px".
    if (end == start || *SkipSpace(end) != '\0') return false;
    *value = parsed;
    return true;
}

}  // namespace QLX

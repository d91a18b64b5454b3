#include "NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace zwtools {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The C conversion functions need a terminated string. Fields are short, so
// a stack buffer avoids allocating for every field of a large file.
template <typename Convert>
bool ConvertWhole(std::string_view text, Convert convert) {
    if (text.empty() || IsBlank(text.front())) return false;  // strto* would skip them
    char small[64];
    std::string large;
    const char* begin = small;
    if (text.size() < sizeof small) {
        std::memcpy(small, text.data(), text.size());
        small[text.size()] = '\0';
    } else {
        large.assign(text);
        begin = large.c_str();
    }
    char* end = nullptr;
    errno = 0;
    const bool converted = convert(begin, &end);
    return converted && end == begin + text.size();
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool ParseInt64(std::string_view text, int64_t* value) {
    return ConvertWhole(text, [value](const char* s, char** end) {
        const long long v = std::strtoll(s, end, 10);
        if (errno == ERANGE) return false;
        *value = static_cast<int64_t>(v);
        return true;
    });
}

bool ParseDouble(std::string_view text, double* value) {
    return ConvertWhole(text, [value](const char* s, char** end) {
        *value = std::strtod(s, end);
        return true;
    });
}

bool ParseFloat(std::string_view text, float* value) {
    return ConvertWhole(text, [value](const char* s, char** end) {
        *value = std::strtof(s, end);
        return true;
    });
}

int32_t SaturateToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);  // in range: truncates toward zero
}

}  // namespace zwtools

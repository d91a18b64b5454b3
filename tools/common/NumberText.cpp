#include "NumberText.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace zwtools {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// A field may start only as a number does: the C conversions would also
// skip any leading white space (\v, \f, \n), which a field must not have.
bool StartsLikeNumber(std::string_view text) {
    if (text.empty()) return false;
    const char c = text.front();
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'i' || c == 'I' || c == 'n' || c == 'N';
}

// The C conversion functions need a terminated string. Fields are short, so
// a stack buffer avoids allocating for every field of a large file.
template <typename Convert>
bool ConvertWhole(std::string_view text, Convert convert) {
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

// from_chars reads what strtod/strtof read in the C locale, bit for bit,
// except: no '+' sign (stripped here), no "0x" hexadecimal prefix, results
// that overflow or underflow (reported, not rounded to inf or a tiny value)
// and NaN payloads "nan(...)". Those few take the C function.
template <typename T, typename CFunction>
bool ParseFloating(std::string_view text, T* value, CFunction cFunction) {
    if (!StartsLikeNumber(text)) return false;
    std::string_view digits = text;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() == '-' || digits.front() == '+') return false;
    }
    const bool negative = !digits.empty() && digits.front() == '-';
    const std::string_view unsigned_part = negative ? digits.substr(1) : digits;
    const bool hexadecimal =
        unsigned_part.size() >= 2 && unsigned_part[0] == '0' && (unsigned_part[1] == 'x' || unsigned_part[1] == 'X');
    if (!hexadecimal && digits.find('(') == std::string_view::npos) {
        T parsed{};
        const std::from_chars_result r = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
        if (r.ec == std::errc() && r.ptr == digits.data() + digits.size()) {
            *value = parsed;
            return true;
        }
        if (r.ec != std::errc::result_out_of_range) return false;
    }
    return ConvertWhole(text, [value, cFunction](const char* s, char** end) {
        *value = cFunction(s, end);
        return true;
    });
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool ParseInt64(std::string_view text, int64_t* value) {
    if (text.empty()) return false;
    std::string_view digits = text;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() == '+' || digits.front() == '-') return false;
    }
    if (digits.front() == '-' && (digits.size() == 1 || digits[1] < '0' || digits[1] > '9')) return false;
    if (digits.front() != '-' && (digits.front() < '0' || digits.front() > '9')) return false;
    int64_t parsed = 0;
    const std::from_chars_result r = std::from_chars(digits.data(), digits.data() + digits.size(), parsed, 10);
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return false;
    *value = parsed;
    return true;
}

bool ParseDouble(std::string_view text, double* value) {
    return ParseFloating(text, value, [](const char* s, char** end) { return std::strtod(s, end); });
}

bool ParseFloat(std::string_view text, float* value) {
    return ParseFloating(text, value, [](const char* s, char** end) { return std::strtof(s, end); });
}

int32_t SaturateToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);  // in range: truncates toward zero
}

}  // namespace zwtools

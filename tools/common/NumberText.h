// Strict number parsing for text fields: the whole field (after trimming
// blanks) must be the number, nothing before or after it, not even the
// white space the C conversions would skip.
#pragma once

#include <cstdint>
#include <string_view>

namespace zwtools {

// The text without leading and trailing spaces, tabs and carriage returns.
std::string_view TrimBlanks(std::string_view text);

// Optionally signed decimal integer within int64.
bool ParseInt64(std::string_view text, int64_t* value);

// Anything strtod accepts as a whole in the C locale, including "inf",
// "nan" and hexadecimal, with the same result bit for bit; values out of
// range become +-inf or (on underflow) the nearest tiny value. The text must
// start with a sign, a digit, '.', or the i/n of inf/nan.
bool ParseDouble(std::string_view text, double* value);

// As ParseDouble, with strtof.
bool ParseFloat(std::string_view text, float* value);

// Converts with saturation at the int32 limits; NaN becomes 0.
int32_t SaturateToInt32(double value);

}  // namespace zwtools

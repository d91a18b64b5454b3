// A quick printf for the conversions that log messages use, giving exactly
// the bytes of the C library's vsnprintf. Anything else is left to vsnprintf.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace zw {

// Expands fmt into out (capacity bytes, capacity >= 1) and NUL-terminates it.
// Handles literal text, "%%", and d i u x X c s p with the flags '-' and '0',
// a decimal width, a precision on s, and the lengths l, ll, z, j, t; and a
// plain "%f" of a finite value below 2^44 under the default rounding. Returns
// the text's length, or -1 when the format holds anything else (other
// floating point, '*', '#', a null string, ...) or the text does not fit; out is then
// unspecified and the caller formats with vsnprintf from its own copy of the
// arguments. ap is worked on through a copy and left untouched.
int FormatCommonConversions(char* out, size_t capacity, const char* fmt, va_list ap);

}  // namespace zw

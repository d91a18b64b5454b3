// The library's own printf-style formatting engine behind vsnprintf_s.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace zw {

enum class FormatStatus {
    Complete,       // the whole text fit
    Truncated,      // the text was cut: the first limit - 1 characters and a NUL
    InvalidFormat,  // bad conversion or unconvertible wide character: buffer holds ""
};

struct FormatResult {
    FormatStatus status;
    int length;  // characters in the buffer, NUL not counted
};

// Expands format into buffer, keeping at most limit - 1 characters and a NUL.
// buffer must hold limit bytes; limit must lie in 1..0x7FFFFFFF. The whole
// format is always examined, so a bad conversion anywhere is reported as
// InvalidFormat even when the text was already cut before it. No argument of
// a bad conversion or of anything after it is read. args itself is left
// untouched (the engine works on a copy).
FormatResult FormatBounded(char* buffer, size_t limit, const char* format, va_list args);

}  // namespace zw

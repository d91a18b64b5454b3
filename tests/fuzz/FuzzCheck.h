// A broken promise found by a harness: say what and abort, so that libFuzzer
// keeps the input and a replay fails.
#pragma once

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace zwtest {

// Where the message goes: standard error, unless the replay program has
// sent that to /dev/null (the library logs there) and kept a copy.
inline int& FuzzReportFd() {
    static int fd = STDERR_FILENO;
    return fd;
}

[[noreturn]] inline void FuzzCheckFailed(const char* file, int line, const char* condition, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

[[noreturn]] inline void FuzzCheckFailed(const char* file, int line, const char* condition, const char* format, ...) {
    char text[1024];
    int n = std::snprintf(text, sizeof text, "%s:%d: check failed: %s: ", file, line, condition);
    if (n < 0 || static_cast<size_t>(n) >= sizeof text) n = 0;
    va_list args;
    va_start(args, format);
    const int m = std::vsnprintf(text + n, sizeof text - static_cast<size_t>(n) - 1, format, args);
    va_end(args);
    size_t length = static_cast<size_t>(n) + (m > 0 ? static_cast<size_t>(m) : 0);
    if (length > sizeof text - 2) length = sizeof text - 2;
    text[length++] = '\n';
    (void)!::write(FuzzReportFd(), text, length);
    std::abort();
}

}  // namespace zwtest

#define ZWFUZZ_CHECK(condition, ...)                                                              \
    do {                                                                                          \
        if (!(condition)) ::zwtest::FuzzCheckFailed(__FILE__, __LINE__, #condition, __VA_ARGS__); \
    } while (0)

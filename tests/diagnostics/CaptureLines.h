// Helpers for the diagnostics tests: run code while standard error (and
// optionally standard output) is captured, and split the result into lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/Log.h"

namespace diagtest {

using Lines = std::vector<std::string>;

// An unfinished last line still counts: "a\nb" and "a\nb\n" both give {a, b}. A blank line in
// between stays as an empty string, and empty text gives an empty list, which the callers compare
// with when nothing should be printed.
inline Lines SplitLines(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

template <class F>
Lines StderrLinesOf(F&& run) {
    testing::internal::CaptureStderr();
    std::forward<F>(run)();
    return SplitLines(testing::internal::GetCapturedStderr());
}

struct Captured {
    Lines out;
    Lines err;
};

// Captures both streams before the callable runs and ends both afterwards, so a test can also
// check that the other stream stayed silent.
template <class F>
Captured OutputOf(F&& run) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::forward<F>(run)();
    Captured captured;
    captured.err = SplitLines(testing::internal::GetCapturedStderr());
    captured.out = SplitLines(testing::internal::GetCapturedStdout());
    return captured;
}

// "YYYY-MM-DD HH:MM:SS.mmm " at the start of text.
constexpr size_t kTimePrefixLength = 24;
inline bool StartsWithTimePrefix(const std::string& text) {
    static const char shape[] = "0000-00-00 00:00:00.000 ";
    // This length check keeps text[i] in range below. Longer text is fine, since only the first 24
    // characters are compared.
    if (text.size() < kTimePrefixLength) return false;
    for (size_t i = 0; i < kTimePrefixLength; ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A '0' in the shape accepts any digit and every other character must match exactly, so
        // "2023-11-14 " fits its first eleven places while "2023/11" fails at index 4.
        if (shape[i] == '0' ? !digit : text[i] != shape[i]) return false;
    }
    return true;
}

// A file that can't be opened gives the same empty string as an empty file.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// printf into a std::string, for building expected lines.
inline std::string Printf(const char* fmt, ...) ZW_PRINTF_LIKE(1, 2);
inline std::string Printf(const char* fmt, ...) {
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    // The result holds at most 511 characters; vsnprintf cuts longer text and keeps the last byte
    // for the NUL.
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

}  // namespace diagtest

// Helpers for the diagnostics tests: run code while standard error (and
// optionally standard output) is captured, and split the result into lines.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace diagtest {

using Lines = std::vector<std::string>;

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

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace diagtest

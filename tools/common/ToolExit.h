// How the tools end: their exit codes and the messages that go with them.
#pragma once

#include <string>

namespace zwtools {

constexpr int kExitFailure = 1;  // the run failed (bad input, unwritable output)
constexpr int kExitUsage = 2;    // the command line was wrong

// Writes "<tool>: <message>" and then the usage text to standard error;
// returns kExitUsage.
int UsageError(const char* tool, const char* usage, const std::string& message);

// Writes "<tool>: error: <message>" to standard error; returns kExitFailure.
int Fail(const char* tool, const std::string& message);

}  // namespace zwtools

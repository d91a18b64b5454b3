// How the tools end: their exit codes and the messages that go with them.
#pragma once

#include <string>
#include <string_view>

namespace zwtools {

constexpr int kExitFailure = 1;  // the run failed (bad input, unwritable output)
constexpr int kExitUsage = 2;    // the command line was wrong

// text with every control byte (below 0x20, and 0x7f), NUL included, shown
// as \xHH and the backslash as \\, so a message is one whole line whatever
// a file name or field held. Other bytes pass unchanged.
std::string EscapeControlBytes(std::string_view text);

// Writes the one line "<tool>: <message> (see <tool> --help)" to standard
// error and returns kExitUsage: the whole usage text would bury the one
// thing that is wrong. The message is escaped as above.
int UsageError(const char* tool, const std::string& message);

// Writes "<tool>: error: <message>" (escaped as above) to standard error;
// returns kExitFailure.
int Fail(const char* tool, const std::string& message);

}  // namespace zwtools

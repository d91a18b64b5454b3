// Sends the tracking library's log lines to a file instead of standard
// error, so that a tool's own messages are not buried under them.
#pragma once

#include <string>

namespace zwtools {

// Checks that path can be appended to (creating it) and sets the variable
// the library's host log reads at its first line (ZWMOT_LOG_FILE). Call
// before the first library call. On failure error says why.
bool SendLibraryLogTo(const std::string& path, std::string* error);

}  // namespace zwtools

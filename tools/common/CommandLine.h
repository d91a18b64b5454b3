// Minimal "--name value" / "--name=value" option parsing for the tools.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zwtools {

struct CommandLine {
    std::map<std::string, std::string> values;  // by option name, last one wins
    bool help = false;                          // --help or -h was given
};

// Every argument must be one of the known options (names without the
// leading dashes) followed by its value, or --help / -h. On failure error
// says which argument is wrong.
bool ParseCommandLine(int argc, char** argv, const std::vector<std::string>& known,
                      CommandLine* result, std::string* error);

}  // namespace zwtools

// Minimal "--name value" / "--name=value" option parsing for the tools.
#pragma once

#include <cstdint>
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
bool ParseCommandLine(int argc, char** argv, const std::vector<std::string>& known, CommandLine* result,
                      std::string* error);

// Reads option name (without dashes) as an integer from low to high into
// value; leaves value as it is when the option was not given. On failure
// error names the option, the text given and the range.
bool ParseIntOption(const CommandLine& cl, const char* name, int64_t low, int64_t high, int64_t* value,
                    std::string* error);

}  // namespace zwtools

/*
 * Turns the arguments into a map from option name to text, from which single options are then read
 * as bounded integers. ParseCommandLine stops at the first error and leaves the options before it
 * in result. ParseIntOption leaves value alone when the option is absent, so the caller sets the
 * default beforehand.
 */
#include "CommandLine.h"

#include <algorithm>

#include "NumberText.h"

namespace zwtools {

bool ParseCommandLine(int argc, char** argv, const std::vector<std::string>& known, CommandLine* result,
                      std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            result->help = true;
            continue;
        }
        // The length test rejects a bare "--", which has no name.
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            *error = "unexpected argument '" + arg + "'";
            return false;
        }
        std::string name = arg.substr(2);
        std::string value;
        bool haveValue = false;
        // Only the first '=' splits: "--name=a=b" gives "a=b", and "--name=" gives an empty value.
        const size_t eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            haveValue = true;
        }
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            *error = "unknown option '--" + name + "'";
            return false;
        }
        if (!haveValue) {
            if (i + 1 >= argc) {
                *error = "option '--" + name + "' needs a value";
                return false;
            }
            // Taken as it stands, even if it begins with "--".
            value = argv[++i];
        }
        // A repeated option keeps its last value.
        result->values[name] = value;
    }
    return true;
}

bool ParseIntOption(const CommandLine& cl, const char* name, int64_t low, int64_t high, int64_t* value,
                    std::string* error) {
    const auto it = cl.values.find(name);
    if (it == cl.values.end()) return true;
    int64_t parsed = 0;
    if (!ParseInt64(TrimBlanks(it->second), &parsed) || parsed < low || parsed > high) {
        *error = std::string("--") + name + " '" + it->second + "' must be an integer from " + std::to_string(low) +
                 " to " + std::to_string(high);
        return false;
    }
    *value = parsed;
    return true;
}

}  // namespace zwtools

#include "ToolExit.h"

#include <cstdio>

namespace zwtools {

int UsageError(const char* tool, const char* usage, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n%s", tool, message.c_str(), usage);
    return kExitUsage;
}

int Fail(const char* tool, const std::string& message) {
    std::fprintf(stderr, "%s: error: %s\n", tool, message.c_str());
    return kExitFailure;
}

}  // namespace zwtools

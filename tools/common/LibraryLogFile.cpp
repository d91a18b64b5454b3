/*
 * Opens the file once in append mode as a probe, which keeps existing content, then passes its
 * name on through the process environment.
 */
#include "LibraryLogFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zwtools {

bool SendLibraryLogTo(const std::string& path, std::string* error) {
    static constexpr char kVariable[] = "ZWMOT_LOG_FILE";
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (f == nullptr) {
        *error = "cannot append to the log file '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::fclose(f);
    // The last argument makes the new path replace a value already set.
    if (::setenv(kVariable, path.c_str(), 1) != 0) {
        *error = std::string("cannot set ") + kVariable + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace zwtools

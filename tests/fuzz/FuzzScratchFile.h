// The one scratch file of a harness process: made on first use from a
// mkstemp pattern ("/tmp/name-XXXXXX") and removed at exit, so that a long
// fuzzing run rewrites one file instead of leaving one per input.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zwtest {

inline const std::string& ScratchFile(const char* pattern) {
    static std::string path;
    if (path.empty()) {
        std::string name = pattern;
        const int fd = ::mkstemp(name.data());
        if (fd < 0) std::abort();
        ::close(fd);
        path = name;
        std::atexit([] { ::unlink(path.c_str()); });
    }
    return path;
}

}  // namespace zwtest

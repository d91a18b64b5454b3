// The options of zwmot-dump.
#pragma once

#include <string>
#include <vector>

#include "FrameRender.h"

namespace zwtools {

struct DumpOptions {
    std::vector<std::string> files;
    bool json = false;
    bool help = false;
    std::string pngPath;  // empty: no picture
    ChromaOrder chroma = ChromaOrder::VU;
};

// Parses argv; on a usage error returns false and sets error.
bool ParseDumpOptions(int argc, char** argv, DumpOptions* options, std::string* error);

extern const char kDumpUsage[];

}  // namespace zwtools

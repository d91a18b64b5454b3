/*
 * Builds the single line a tool prints to standard error when it ends badly and returns the
 * matching exit code, so a caller can return the result directly.
 */
#include "ToolExit.h"

#include <cstdio>

namespace zwtools {

std::string EscapeControlBytes(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, a byte such as 0xe9 is negative and would pass for a control byte;
        // the unsigned value prevents that.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\') {
            shown += "\\\\";
        } else if (u < 0x20 || u == 0x7f) {
            shown += "\\x";
            shown += kHex[u >> 4];
            shown += kHex[u & 0xf];
        } else {
            shown += c;
        }
    }
    return shown;
}

int UsageError(const char* tool, const std::string& message) {
    std::fprintf(stderr, "%s: %s (see %s --help)\n", tool, EscapeControlBytes(message).c_str(), tool);
    return kExitUsage;
}

int Fail(const char* tool, const std::string& message) {
    std::fprintf(stderr, "%s: error: %s\n", tool, EscapeControlBytes(message).c_str());
    return kExitFailure;
}

}  // namespace zwtools

/*
 * Joins root and path as plain text, reading the environment on each call.
 */
#include <cstdlib>
#include <string>

#include "PlatformApi.h"

namespace zw {

std::string ResolveVendorPath(const char* path) {
    std::string resolved;
    const char* root = std::getenv("ZWMOT_VENDOR_ROOT");
    if (root != nullptr && root[0] != '\0' && path != nullptr && path[0] == '/') {
        // Trailing slashes are dropped: "/tmp/r/" with "/data/x" gives "/tmp/r/data/x", and "/"
        // alone changes nothing.
        resolved = root;
        while (!resolved.empty() && resolved.back() == '/') resolved.pop_back();
    }
    // A null path gives an empty string.
    if (path != nullptr) resolved += path;
    return resolved;
}

}  // namespace zw

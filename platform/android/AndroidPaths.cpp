// On the device, vendor paths are used as they are.
#include "PlatformApi.h"

namespace zw {

std::string ResolveVendorPath(const char* path) {
    return path != nullptr ? std::string(path) : std::string();
}

}  // namespace zw

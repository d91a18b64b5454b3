// System properties for programs that run the Android flavour on a C library
// without them (glibc): a property is the environment variable of the same
// name, as with the host flavour, cut to what a device property can hold.
// Linked into tests and tools, never into the library.
#include <cstdlib>
#include <cstring>

#include "PlatformApi.h"

extern "C" int __system_property_get(const char* name, char* value) {
    if (value == nullptr) return 0;
    value[0] = '\0';
    if (name == nullptr) return 0;
    const char* env = std::getenv(name);
    if (env == nullptr) return 0;
    size_t len = std::strlen(env);
    if (len > PROP_VALUE_MAX - 1) len = PROP_VALUE_MAX - 1;
    std::memcpy(value, env, len);
    value[len] = '\0';
    return static_cast<int>(len);
}

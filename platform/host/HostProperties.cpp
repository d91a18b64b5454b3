// Host stand-in for Android system properties: a property is the environment
// variable of the same name, e.g. `env vendor.camera.qlx.mot.debuglog.enable=1 prog`.
#include <cstdlib>
#include <cstring>

#include "PlatformApi.h"

namespace {
constexpr size_t kValueCapacity = 256;  // the callers' value buffer
}

extern "C" int __system_property_get(const char* name, char* value) {
    if (value == nullptr) return 0;
    value[0] = '\0';
    if (name == nullptr) return 0;
    const char* env = std::getenv(name);
    if (env == nullptr) return 0;
    size_t len = std::strlen(env);
    if (len > kValueCapacity - 1) len = kValueCapacity - 1;
    std::memcpy(value, env, len);
    value[len] = '\0';
    return static_cast<int>(len);
}

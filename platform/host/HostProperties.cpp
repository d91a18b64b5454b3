// Host stand-in for Android system properties: a property is the environment
// variable of the same name, e.g. `env vendor.camera.qlx.mot.debuglog.enable=1 prog`.
#include "PlatformApi.h"
#include "host/EnvironmentProperty.h"

namespace {
constexpr size_t kValueCapacity = 256;  // the callers' value buffer
}

extern "C" int __system_property_get(const char* name, char* value) {
    return zw::ReadEnvironmentProperty(name, value, kValueCapacity);
}

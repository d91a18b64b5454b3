// System properties for programs that run the Android flavour on a C library
// without them (glibc): a property is the environment variable of the same
// name, as with the host flavour, cut to what a device property can hold.
// Linked into tests and tools, never into the library.
#include "PlatformApi.h"
#include "host/EnvironmentProperty.h"

extern "C" int __system_property_get(const char* name, char* value) {
    return zw::ReadEnvironmentProperty(name, value, PROP_VALUE_MAX);
}

// A system property read from the environment variable of the same name, as
// the host flavour and the Android flavour off the device both do.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace zw {

// Copies the variable's value, cut to capacity - 1 bytes, and a NUL into
// value; returns its length, 0 when unset (or for a null name or value).
inline int ReadEnvironmentProperty(const char* name, char* value, size_t capacity) {
    if (value == nullptr) return 0;
    value[0] = '\0';
    if (name == nullptr) return 0;
    const char* env = std::getenv(name);
    if (env == nullptr) return 0;
    size_t len = std::strlen(env);
    if (len > capacity - 1) len = capacity - 1;
    std::memcpy(value, env, len);
    value[len] = '\0';
    return static_cast<int>(len);
}

}  // namespace zw

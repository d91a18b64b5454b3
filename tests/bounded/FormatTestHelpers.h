// Calls vsnprintf_s the way the library's printers do and captures the result.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "bounded/SecureFunctions.h"

namespace zwtest {

struct Formatted {
    int result;
    std::string text;  // contents up to the first NUL
};

inline bool operator==(const Formatted& a, const Formatted& b) {
    return a.result == b.result && a.text == b.text;
}

inline std::ostream& operator<<(std::ostream& os, const Formatted& f) {
    return os << "{" << f.result << ", \"" << f.text << "\"}";
}

// Guard bytes around the destination catch any write past destMax.
constexpr size_t kGuard = 16;
constexpr char kGuardByte = '\x7f';

inline Formatted VFormatInto(size_t destMax, size_t count, const char* format, va_list args, bool* guardsIntact) {
    std::vector<char> storage(destMax + 2 * kGuard, kGuardByte);
    char* dest = storage.data() + kGuard;
    const int result = vsnprintf_s(dest, destMax, count, format, args);
    *guardsIntact = true;
    for (size_t i = 0; i < kGuard; ++i) {
        if (storage[i] != kGuardByte || storage[kGuard + destMax + i] != kGuardByte) *guardsIntact = false;
    }
    std::string text;
    for (size_t i = 0; i < destMax && dest[i] != '\0'; ++i) text += dest[i];
    return {result, text};
}

// The library's own convention: count = capacity - 1. Large enough for every
// case of the tables.
constexpr size_t kLargeCapacity = 1 << 16;

inline Formatted Fmt(const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool guardsIntact = false;
    Formatted f = VFormatInto(kLargeCapacity, kLargeCapacity - 1, format, args, &guardsIntact);
    va_end(args);
    if (!guardsIntact) f.text += " <guard bytes overwritten>";
    return f;
}

// The platform's formatter, for conversions whose meaning is the standard one.
__attribute__((format(printf, 1, 2))) inline Formatted Host(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vector<char> buffer(kLargeCapacity);
    const int result = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    return {result, std::string(buffer.data())};
}

}  // namespace zwtest

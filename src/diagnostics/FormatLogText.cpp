#include "diagnostics/FormatLogText.h"

#include <cstddef>
#include <memory>
#include <new>

#include "bounded/SecureFunctions.h"

namespace QLX {

namespace {
constexpr size_t kInitialSize = 1024;
constexpr size_t kLargestSize = size_t{1} << 30;
}  // namespace

std::string FormatLogText(const char* fmt, va_list args) {
    if (fmt == nullptr) return std::string();
    for (size_t size = kInitialSize; size <= kLargestSize; size *= 2) {
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]());
        if (!buffer) return std::string();
        va_list attempt;
        va_copy(attempt, args);
        const int written = vsnprintf_s(buffer.get(), size, size - 1, fmt, attempt);
        va_end(attempt);
        if (written >= 0) return std::string(buffer.get());
        // A cut text leaves size - 1 characters behind; an empty buffer means
        // the format itself is invalid and no larger buffer will help.
        if (buffer[0] == '\0') return std::string();
    }
    return std::string();
}

}  // namespace QLX

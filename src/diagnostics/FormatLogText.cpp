#include "diagnostics/FormatLogText.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "bounded/SecureFunctions.h"

namespace QLX {

namespace {
constexpr size_t kInitialSize = 1024;
constexpr size_t kLargestSize = size_t{1} << 30;

// One attempt at a buffer of the size. false: the text did not fit (only a
// larger buffer can help); text is empty on every other failure.
bool FormatInto(char* buffer, size_t size, const char* fmt, va_list args, std::string& text) {
    va_list attempt;
    va_copy(attempt, args);
    const int written = vsnprintf_s(buffer, size, size - 1, fmt, attempt);
    va_end(attempt);
    if (written >= 0) {
        text.assign(buffer, strnlen(buffer, static_cast<size_t>(written)));  // up to the first NUL
        return true;
    }
    // A cut text leaves size - 1 characters behind; an empty buffer means the
    // format itself is invalid and no larger buffer will help.
    return buffer[0] == '\0';
}
}  // namespace

std::string FormatLogText(const char* fmt, va_list args) {
    std::string text;
    if (fmt == nullptr) return text;
    // The first size, which nearly every line fits, lives on the stack: the
    // engine writes its NUL itself, so no buffer needs clearing first.
    char first[kInitialSize];
    if (FormatInto(first, sizeof first, fmt, args, text)) return text;
    for (size_t size = kInitialSize * 2; size <= kLargestSize; size *= 2) {
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
        if (!buffer) return std::string();
        if (FormatInto(buffer.get(), size, fmt, args, text)) return text;
    }
    return std::string();
}

}  // namespace QLX

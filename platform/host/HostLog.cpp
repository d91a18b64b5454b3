// Host stand-in for the Android log: one line per message on standard error,
// "<L>/<tag>: <text>", so that users and tools can grep it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PlatformApi.h"

namespace {

char PriorityLetter(int prio) {
    switch (prio) {
        case 2: return 'V';
        case ANDROID_LOG_DEBUG: return 'D';
        case ANDROID_LOG_INFO: return 'I';
        case ANDROID_LOG_WARN: return 'W';
        case ANDROID_LOG_ERROR: return 'E';
        case 7: return 'F';
        default: return '?';
    }
}

__attribute__((format(printf, 3, 0))) int WriteLine(int prio, const char* tag, const char* fmt, va_list ap) {
    char small[1024];
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) n = 0;

    std::string text;
    if (static_cast<size_t>(n) < sizeof small) {
        text.assign(small, static_cast<size_t>(n));
    } else {
        text.resize(static_cast<size_t>(n) + 1);
        va_copy(copy, ap);
        std::vsnprintf(&text[0], text.size(), fmt, copy);
        va_end(copy);
        text.resize(static_cast<size_t>(n));
    }
    if (!text.empty() && text.back() == '\n') text.pop_back();

    // One write per line keeps lines whole when several processes share stderr.
    std::string line;
    line.reserve(text.size() + std::strlen(tag) + 5);
    line += PriorityLetter(prio);
    line += '/';
    line += tag;
    line += ": ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return static_cast<int>(line.size());
}

}  // namespace

extern "C" int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
    try {
        return WriteLine(prio, tag != nullptr ? tag : "", fmt != nullptr ? fmt : "", ap);
    } catch (...) {
        return -1;  // out of memory: the message is lost, the caller goes on
    }
}

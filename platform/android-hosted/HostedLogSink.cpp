// Where liblog's messages go in programs that run the Android flavour off the
// device: with no log daemon to take them, every message becomes one line
// "<L>/<tag>: <text>" on standard error (one trailing newline of the text
// dropped), the host flavour's form, at every priority. Installed when the
// program starts. Linked into tests and tools, never into the library.
#include <android/log.h>

#include <cstdio>
#include <cstring>

namespace {

char PriorityLetter(int prio) {
    switch (prio) {
        case ANDROID_LOG_VERBOSE: return 'V';
        case ANDROID_LOG_DEBUG: return 'D';
        case ANDROID_LOG_INFO: return 'I';
        case ANDROID_LOG_WARN: return 'W';
        case ANDROID_LOG_ERROR: return 'E';
        case ANDROID_LOG_FATAL: return 'F';
        default: return '?';
    }
}

void WriteToStderr(const struct __android_logger_data* data, const char* message) {
    const char* tag = data != nullptr && data->tag != nullptr ? data->tag : "";
    const char* text = message != nullptr ? message : "";
    size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n') --length;
    // One write per line keeps lines whole when several processes share
    // standard error; liblog hands over at most about 1 KiB of text.
    const char letter = PriorityLetter(data != nullptr ? data->priority : 0);
    char line[4096];
    const int n = std::snprintf(line, sizeof line, "%c/%s: %.*s\n", letter, tag, static_cast<int>(length), text);
    if (n > 0 && static_cast<size_t>(n) < sizeof line) {
        std::fwrite(line, 1, static_cast<size_t>(n), stderr);
    } else {
        ::flockfile(stderr);
        std::fprintf(stderr, "%c/%s: ", letter, tag);
        std::fwrite(text, 1, length, stderr);
        std::fputc('\n', stderr);
        ::funlockfile(stderr);
    }
    std::fflush(stderr);
}

__attribute__((constructor)) void InstallStderrLogger() {
    __android_log_set_logger(WriteToStderr);
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
}

}  // namespace

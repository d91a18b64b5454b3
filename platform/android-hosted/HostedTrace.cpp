// Test binaries only: Debian's libcutils has a trace that is always ready,
// enables no tag and records nothing. This file takes its place in the test
// binary (the definitions here win over the shared library's) and behaves like
// the device's trace: not ready until atrace_setup() has read the enabled
// tags from "debug.atrace.tags.enableflags" (decimal or 0x-hex) into
// libcutils' own atrace_enabled_tags; sections are written as systrace records
// "B|<pid>|<name>" and "E|<pid>", one per line, to the file named by
// ZWMOT_TRACE_FILE (nothing is written without it).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "PlatformApi.h"

namespace {

int g_traceFd = -1;
std::once_flag g_setupOnce;

uint64_t ParseTags(const char* text) {
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    return std::strtoull(hex ? text + 2 : text, nullptr, hex ? 16 : 10);
}

void WriteRecord(const char* text, size_t len) {
    if (g_traceFd < 0) return;
    ssize_t ignored = ::write(g_traceFd, text, len);
    (void)ignored;
}

// Like a freshly started process on the device: the trace is set up on first use.
__attribute__((constructor)) void StartNotReady() {
    atrace_is_ready.store(false, std::memory_order_release);
}

}  // namespace

extern "C" void atrace_setup() {
    std::call_once(g_setupOnce, [] {
        char value[PROP_VALUE_MAX];
        if (__system_property_get("debug.atrace.tags.enableflags", value) > 0) {
            atrace_enabled_tags = ParseTags(value);
        }
        const char* file = std::getenv("ZWMOT_TRACE_FILE");
        if (file != nullptr && file[0] != '\0') {
            g_traceFd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        }
        atrace_is_ready.store(true, std::memory_order_release);
    });
}

extern "C" void atrace_begin_body(const char* name) {
    char buf[1024];
    int n = std::snprintf(buf, sizeof buf, "B|%d|%s\n", static_cast<int>(::getpid()), name ? name : "");
    if (n < 0) return;
    size_t len = static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1;
    if (buf[len - 1] != '\n') buf[len - 1] = '\n';
    WriteRecord(buf, len);
}

extern "C" void atrace_end_body() {
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "E|%d\n", static_cast<int>(::getpid()));
    if (n > 0) WriteRecord(buf, static_cast<size_t>(n));
}

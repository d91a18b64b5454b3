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
#include "host/TraceRecords.h"

namespace {

int g_traceFd = -1;
std::once_flag g_setupOnce;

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
            atrace_enabled_tags = zw::ParseTraceTags(value);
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
    const size_t len = zw::FormatBeginRecord(buf, name);
    if (len > 0) WriteRecord(buf, len);
}

extern "C" void atrace_end_body() {
    char buf[32];
    const size_t len = zw::FormatEndRecord(buf);
    if (len > 0) WriteRecord(buf, len);
}

// Host stand-in for the Android system trace. Sections are written as
// systrace records "B|<pid>|<name>" and "E|<pid>", one per line, to the file
// named by ZWMOT_TRACE_FILE, or else to the kernel's trace marker when it is
// writable. The enabled tags come from "debug.atrace.tags.enableflags".
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "PlatformApi.h"
#include "host/TraceRecords.h"

// C names, like libcutils' own.
extern "C" {
std::atomic<bool> atrace_is_ready{false};
uint64_t atrace_enabled_tags = 0;
}

namespace {

int g_markerFd = -1;
std::once_flag g_setupOnce;

// Decimal, or hexadecimal after "0x"; a leading 0 is not octal.
int OpenMarker() {
    const char* file = std::getenv("ZWMOT_TRACE_FILE");
    if (file != nullptr && file[0] != '\0') {
        return ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    }
    for (const char* path : {"/sys/kernel/tracing/trace_marker", "/sys/kernel/debug/tracing/trace_marker"}) {
        int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        if (fd >= 0) return fd;
    }
    return -1;
}

void WriteRecord(const char* text, size_t len) {
    if (g_markerFd < 0) return;
    ssize_t ignored = ::write(g_markerFd, text, len);
    (void)ignored;
}

}  // namespace

extern "C" void atrace_setup() {
    std::call_once(g_setupOnce, [] {
        char value[256];
        if (__system_property_get("debug.atrace.tags.enableflags", value) > 0) {
            atrace_enabled_tags = zw::ParseTraceTags(value);
        }
        g_markerFd = OpenMarker();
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

/*
 * Formats section begins and ends as text records and hands each to a single write on one
 * descriptor shared by the process. Setup runs once and fills in the tag mask and that descriptor
 * before it raises the ready flag. The begin and end functions test neither flag nor mask, only
 * the descriptor, so a record made before setup, or with no output open, is dropped.
 */
#include "host/TraceWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "PlatformApi.h"

namespace {

int g_traceFd = -1;
std::once_flag g_setupOnce;

// Decimal, or hexadecimal after "0x"; a leading 0 is not octal.
uint64_t ParseTraceTags(const char* text) {
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    return std::strtoull(hex ? text + 2 : text, nullptr, hex ? 16 : 10);
}

int OpenOutput(zw::TraceOutput output) {
    const char* file = std::getenv("ZWMOT_TRACE_FILE");
    if (file != nullptr && file[0] != '\0') {
        // A named file that cannot be opened gives -1 and turns recording off; the kernel marker
        // is not tried instead.
        return ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    }
    if (output == zw::TraceOutput::FileOnly) return -1;
    for (const char* path : {"/sys/kernel/tracing/trace_marker", "/sys/kernel/debug/tracing/trace_marker"}) {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        if (fd >= 0) return fd;
    }
    return -1;
}

void WriteRecord(const char* text, size_t len) {
    if (g_traceFd < 0 || len == 0) return;
    ssize_t ignored = ::write(g_traceFd, text, len);
    (void)ignored;
}

}  // namespace

namespace zw {

void SetUpTraceWriter(TraceOutput output) {
    std::call_once(g_setupOnce, [output] {
        // Room for the longest value either flavour's property call returns.
        char value[256];
        if (__system_property_get("debug.atrace.tags.enableflags", value) > 0) {
            atrace_enabled_tags = ParseTraceTags(value);
        }
        g_traceFd = OpenOutput(output);
        atrace_is_ready.store(true, std::memory_order_release);
    });
}

}  // namespace zw

// "B|<pid>|<name>\n"; a name too long for the record is cut, the newline kept.
extern "C" void atrace_begin_body(const char* name) {
    char buf[1024];
    const int n = std::snprintf(buf, sizeof buf, "B|%d|%s\n", static_cast<int>(::getpid()), name ? name : "");
    if (n < 0) return;
    // snprintf returns the length the whole record would need: for 1500, len becomes 1023 and the
    // newline replaces the last character kept, buf[1022].
    const size_t len = static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1;
    if (buf[len - 1] != '\n') buf[len - 1] = '\n';
    WriteRecord(buf, len);
}

extern "C" void atrace_end_body() {
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "E|%d\n", static_cast<int>(::getpid()));
    if (n > 0) WriteRecord(buf, static_cast<size_t>(n));
}

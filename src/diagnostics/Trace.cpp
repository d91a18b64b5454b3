#include <cstdint>

#include "PlatformApi.h"
#include "diagnostics/DebugSwitches.h"
#include "diagnostics/Timer.h"

namespace QLX {

#if defined(ZWMOT_NO_SYSTEM_TRACE)  // no system trace at hand: sections are not recorded

void TraceBegin(const char*) {}

void TraceEnd() {}

#elif defined(ZWMOT_NDK_TRACE)  // the NDK's trace: no tags, sections while the process is traced

namespace {
// Tracing may start or stop while a section is open, so each end closes a
// section only if its own begin opened one: an end without its begin would
// close a section of the caller. Bit d of t_begun: the section at depth d of
// this thread was begun; sections deeper than 64 are never begun.
constexpr unsigned kTrackedDepth = 64;
thread_local uint64_t t_begun = 0;
thread_local unsigned t_depth = 0;
}  // namespace

void TraceBegin(const char* name) {
    const unsigned depth = t_depth++;
    if (depth >= kTrackedDepth || !GetDebugSwitches().systraceEnable || !ATrace_isEnabled()) return;
    t_begun |= uint64_t{1} << depth;
    ATrace_beginSection(name != nullptr ? name : "");
}

void TraceEnd() {
    if (t_depth == 0) return;  // no section open on this thread
    const unsigned depth = --t_depth;
    if (depth >= kTrackedDepth || (t_begun & (uint64_t{1} << depth)) == 0) return;
    t_begun &= ~(uint64_t{1} << depth);
    ATrace_endSection();
}

#else  // libcutils' tagged trace: the camera tag

namespace {

bool CameraTraceEnabled() {
    if (!GetDebugSwitches().systraceEnable) return false;
    if (!atrace_is_ready.load(std::memory_order_acquire)) atrace_setup();
    return (atrace_enabled_tags & ATRACE_TAG_CAMERA) != 0;
}

}  // namespace

void TraceBegin(const char* name) {
    if (CameraTraceEnabled()) atrace_begin_body(name != nullptr ? name : "");
}

void TraceEnd() {
    if (CameraTraceEnabled()) atrace_end_body();
}

#endif

}  // namespace QLX

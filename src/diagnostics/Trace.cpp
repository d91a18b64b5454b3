#include <cstdint>

#include "PlatformApi.h"
#include "diagnostics/DebugSwitches.h"
#include "diagnostics/Timer.h"

namespace QLX {

#if defined(ZWMOT_NO_SYSTEM_TRACE)  // no system trace at hand: sections are not recorded

void TraceBegin(const char*) {}

void TraceEnd() {}

#else

namespace {

// Tracing may start or stop while a section is open, so each end closes a
// section only if its own begin opened one: an end without its begin would
// close a section of the caller, and a begin without its end would leave one
// open. Bit d of t_begun: the section at depth d of this thread was begun;
// sections deeper than 64 are never begun.
constexpr unsigned kTrackedDepth = 64;
thread_local uint64_t t_begun = 0;
thread_local unsigned t_depth = 0;

// Enters a section; true when it is to be begun (tracing on, depth tracked).
bool EnterSection(bool tracing) {
    const unsigned depth = t_depth++;
    if (!tracing || depth >= kTrackedDepth) return false;
    t_begun |= uint64_t{1} << depth;
    return true;
}

// Leaves the innermost section; true when it was begun and is to be ended.
bool LeaveSection() {
    if (t_depth == 0) return false;  // no section open on this thread
    const unsigned depth = --t_depth;
    if (depth >= kTrackedDepth || (t_begun & (uint64_t{1} << depth)) == 0) return false;
    t_begun &= ~(uint64_t{1} << depth);
    return true;
}

#if defined(ZWMOT_NDK_TRACE)  // the NDK's trace: no tags, sections while the process is traced

bool Tracing() {
    return GetDebugSwitches().systraceEnable && ATrace_isEnabled();
}

void BeginSection(const char* name) {
    ATrace_beginSection(name);
}

void EndSection() {
    ATrace_endSection();
}

#else  // libcutils' tagged trace: the camera tag

bool Tracing() {
    if (!GetDebugSwitches().systraceEnable) return false;
    if (!atrace_is_ready.load(std::memory_order_acquire)) atrace_setup();
    return (atrace_enabled_tags & ATRACE_TAG_CAMERA) != 0;
}

void BeginSection(const char* name) {
    atrace_begin_body(name);
}

void EndSection() {
    atrace_end_body();
}

#endif

}  // namespace

void TraceBegin(const char* name) {
    if (EnterSection(Tracing())) BeginSection(name != nullptr ? name : "");
}

void TraceEnd() {
    if (LeaveSection()) EndSection();
}

#endif

}  // namespace QLX

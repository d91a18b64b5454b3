#include "PlatformApi.h"
#include "diagnostics/DebugSwitches.h"
#include "diagnostics/Timer.h"

namespace QLX {

#if !defined(ZWMOT_NO_SYSTEM_TRACE)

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

#else  // built without a system trace (no libcutils): sections are not recorded

void TraceBegin(const char*) {}

void TraceEnd() {}

#endif

}  // namespace QLX

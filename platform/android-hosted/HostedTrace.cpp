// Test binaries only: Debian's libcutils has a trace that is always ready,
// enables no tag and records nothing. This file and host/TraceWriter.cpp take
// its place in the test binary (the definitions here win over the shared
// library's) and behave like the device's trace: not ready until
// atrace_setup() has read the enabled tags into libcutils' own
// atrace_enabled_tags. Records go only to the file named by ZWMOT_TRACE_FILE:
// a test never writes to the kernel's trace marker.
#include "PlatformApi.h"
#include "host/TraceWriter.h"

namespace {

// Like a freshly started process on the device: the trace is set up on first use.
__attribute__((constructor)) void StartNotReady() {
    atrace_is_ready.store(false, std::memory_order_release);
}

}  // namespace

extern "C" void atrace_setup() {
    zw::SetUpTraceWriter(zw::TraceOutput::FileOnly);
}

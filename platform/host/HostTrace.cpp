// Host stand-in for the Android system trace (host/TraceWriter.h): the trace
// state libcutils would hold, set up on first use; records go to the file
// named by ZWMOT_TRACE_FILE, or else to the kernel's trace marker when it is
// writable.
#include "PlatformApi.h"
#include "host/TraceWriter.h"

// C names, like libcutils' own.
extern "C" {
std::atomic<bool> atrace_is_ready{false};
uint64_t atrace_enabled_tags = 0;
}

extern "C" void atrace_setup() {
    zw::SetUpTraceWriter(zw::TraceOutput::FileOrKernelMarker);
}

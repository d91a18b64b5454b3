// The recording system trace of the stand-ins: the host flavour's trace and
// the one the Android flavour's test binaries put in place of libcutils'.
// Both write sections as systrace records "B|<pid>|<name>" and "E|<pid>", one
// per line, and read the enabled tags from "debug.atrace.tags.enableflags"
// (decimal, or hexadecimal after "0x"). Each flavour defines atrace_setup()
// and calls SetUpTraceWriter from it; atrace_begin_body() and
// atrace_end_body() are defined by the writer.
#pragma once

namespace zw {

// Where the records go: always to the file named by ZWMOT_TRACE_FILE when it
// is set; otherwise to the kernel's trace marker when it is writable, or
// nowhere.
enum class TraceOutput { FileOrKernelMarker, FileOnly };

// Once per process: reads the enabled tags into atrace_enabled_tags, opens the
// output, then sets atrace_is_ready (release), so a reader that sees it ready
// sees the tags and the output too. Later calls do nothing.
void SetUpTraceWriter(TraceOutput output);

}  // namespace zw

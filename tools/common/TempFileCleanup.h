// Temporary files that must not outlive an interrupted run: while a file is
// registered here, SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE (a reader
// of the output that went away, as "| head" does) first remove it and then
// take their previous course (by default, ending the process with that
// signal). A signal that was ignored when the table was first used stays
// ignored. SIGKILL cannot be caught: see RemoveStaleTempFiles in
// AtomicOutputFile for what is left then.
#pragma once

namespace zwtools {

// One per output of a run: six class files, rows and JSON Lines, the
// video tool's outputs, or one result file per sequence of a dataset
// replayed at once (up to 256 jobs).
constexpr int kMaxCleanupFiles = 272;

// Registers path for removal on those signals, installing the handlers on
// first use. Returns the slot to pass to ForgetTempFile, or -1 when the
// table is full or the path too long (the file is then only removed by its
// owner's normal error paths).
int RememberTempFile(const char* path);

// Takes the file out of the table; call before renaming or removing it.
void ForgetTempFile(int slot);

}  // namespace zwtools

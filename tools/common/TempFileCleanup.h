// Temporary files that must not outlive an interrupted run: while a file is
// registered here, SIGINT, SIGTERM and SIGHUP first remove it and then take
// their previous course (by default, ending the process with that signal).
#pragma once

namespace zwtools {

constexpr int kMaxCleanupFiles = 16;

// Registers path for removal on those signals, installing the handlers on
// first use. Returns the slot to pass to ForgetTempFile, or -1 when the
// table is full or the path too long (the file is then only removed by its
// owner's normal error paths).
int RememberTempFile(const char* path);

// Takes the file out of the table; call before renaming or removing it.
void ForgetTempFile(int slot);

}  // namespace zwtools

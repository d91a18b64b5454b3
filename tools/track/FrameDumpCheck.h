// What the library's frame dump can write on this host, checked by the tool:
// the library only logs a dump it cannot write and goes on tracking, so
// without these checks a run asked for dumps ends in success with none.
#pragma once

#include <time.h>

#include <cstdint>
#include <string>

namespace zwtools {

// The folder the library dumps into: the device's dump folder under
// $ZWMOT_VENDOR_ROOT (its trailing slashes dropped), as the host library
// resolves it.
std::string FrameDumpFolder();

// Empty when a frame of width x height fits a dump; otherwise a warning
// that no frame will be dumped and what to pass instead.
std::string DumpSizeProblem(uint32_t width, uint32_t height);

// Empty when folder is a directory the process may write into; otherwise
// why the dumps will fail (the library does not create it).
std::string DumpFolderProblem(const std::string& folder);

// The clock file times are taken from, read before a frame is passed: a
// dump written for that frame is at least this recent.
timespec DumpClock();

// True when the dump of the frame passed with frame number and stamp
// `frame` is in folder, whole, and written at or after since (so not left
// from an earlier run).
bool FrameDumped(const std::string& folder, int64_t frame, const timespec& since);

}  // namespace zwtools

// Local time stamp at the start of a stream log line.
#pragma once

#include <cstdint>
#include <string>

namespace QLX {

// "YYYY-MM-DD HH:MM:SS.mmm " for a wall-clock time in microseconds since the
// epoch, in local time, milliseconds truncated. Empty if the date does not fit.
std::string FormatTimePrefix(int64_t microsSinceEpoch);

// FormatTimePrefix of the current wall-clock time.
std::string CurrentTimePrefix();

}  // namespace QLX

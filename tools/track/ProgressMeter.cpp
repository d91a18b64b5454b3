/*
 * Prints a replay's progress at a limited pace, with the average rate since construction and, when
 * the total is known, the percentage and time left. Tick is called as frames are done and Finish
 * once at the end, which forces a last line.
 */
#include "ProgressMeter.h"

#include <cinttypes>

namespace zwtools {

// A negative totalFrames means the total is unknown. lastPrint_ starts at the start time, so the
// first line waits a full interval.
ProgressMeter::ProgressMeter(std::FILE* out, bool enabled, bool terminal, int64_t totalFrames, const char* tool)
    : out_(out),
      tool_(tool),
      enabled_(enabled),
      terminal_(terminal),
      total_(totalFrames),
      start_(std::chrono::steady_clock::now()),
      lastPrint_(start_) {}

void ProgressMeter::Tick(int64_t framesDone, bool last) {
    const auto now = std::chrono::steady_clock::now();
    const auto interval = terminal_ ? std::chrono::milliseconds(250) : std::chrono::milliseconds(5000);
    if (!last && now - lastPrint_ < interval) return;
    lastPrint_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0.0 ? static_cast<double>(framesDone) / seconds : 0.0;
    char line[160];
    int used = 0;
    if (total_ >= 0) {
        const double percent =
            total_ > 0 ? 100.0 * static_cast<double>(framesDone) / static_cast<double>(total_) : 100.0;
        used = std::snprintf(line, sizeof line, "%s: frame %" PRId64 " of %" PRId64 " (%.0f%%), %.0f frames/s", tool_,
                             framesDone, total_, percent, rate);
        // snprintf returns the length it wanted, so a cut line must not be extended: the remaining
        // size would wrap around.
        if (rate > 0.0 && used > 0 && static_cast<size_t>(used) < sizeof line) {
            // With 600 frames left at 8 per second, 75 seconds print as 1:15.
            const int64_t left = static_cast<int64_t>(static_cast<double>(total_ - framesDone) / rate + 0.5);
            used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used),
                                  ", %" PRId64 ":%02" PRId64 " left", left / 60, left % 60);
        }
    } else {
        std::snprintf(line, sizeof line, "%s: frame %" PRId64 ", %.0f frames/s", tool_, framesDone, rate);
    }
    if (terminal_) {
        std::fprintf(out_, "\r%s\033[K", line);  // erase what a longer line left
    } else {
        std::fprintf(out_, "%s\n", line);
    }
    std::fflush(out_);
    printed_ = true;
}

void ProgressMeter::Finish(int64_t framesDone) {
    if (!enabled_) return;
    Tick(framesDone, true);
    // Terminal lines overwrite each other without a newline, so one is added for later output.
    if (terminal_ && printed_) std::fputc('\n', out_);
}

}  // namespace zwtools

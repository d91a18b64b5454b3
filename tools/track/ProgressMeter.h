// The progress line of a long replay: frames done (of the total when known),
// frames per second and the time left, redrawn in place about four times a
// second on a terminal; on anything else one line per few seconds, and only
// when asked for.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace zwtools {

class ProgressMeter {
public:
    // enabled: whether to show anything; terminal: redraw in place; tool
    // starts the line.
    ProgressMeter(std::FILE* out, bool enabled, bool terminal, int64_t totalFrames, const char* tool = "zwmot-track");

    // Cheap enough for every frame: looks at the clock every 64 frames.
    void Update(int64_t framesDone) {
        if (enabled_ && (framesDone & 63) == 0) Tick(framesDone, false);
    }
    // Prints the last state and ends the line.
    void Finish(int64_t framesDone);

private:
    void Tick(int64_t framesDone, bool last);

    std::FILE* out_;
    const char* tool_;
    bool enabled_;
    bool terminal_;
    int64_t total_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastPrint_;
    bool printed_ = false;
};

}  // namespace zwtools

// Feeds a recording through one tracking handle, frame by frame, and writes
// the tracked objects.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "DetectionFile.h"

namespace zwtools {

struct ReplaySettings {
    std::string inputPath;  // for messages
    uint32_t width = 1920;
    uint32_t height = 1080;
};

struct ReplayStats {
    int64_t frames = 0;
    int64_t detections = 0;     // rows passed to the tracker
    int64_t droppedRows = 0;    // rows over the per-frame list capacity
    int64_t tracksStarted = 0;  // distinct (label, id) pairs returned
    int64_t trackingNanoseconds = 0;  // inside MotAlgoProcess only
};

// rows must have gone through SortByFrame. Warnings go to standard error.
// Returns false with error set when the tracker or the output fails.
bool RunReplay(const std::vector<Detection>& rows, const ReplaySettings& settings, std::FILE* out,
               ReplayStats* stats, std::string* error);

}  // namespace zwtools

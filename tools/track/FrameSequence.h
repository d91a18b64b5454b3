// Walks the frames of a replay: every frame number from the smallest to the
// largest present, in ascending order, each with its rows in file order, and
// frames without rows in between as empty. Only the rows are stored, never
// anything per frame number, so sparse files with huge ranges stay cheap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DetectionFile.h"

namespace zwtools {

// Groups rows by frame, keeping file order within a frame.
void SortByFrame(std::vector<Detection>* rows);

struct FrameRows {
    int32_t frame = 0;
    const Detection* rows = nullptr;  // file order
    size_t count = 0;
};

class FrameSequence {
public:
    // rows must have gone through SortByFrame and outlive the sequence.
    explicit FrameSequence(const std::vector<Detection>& rows);

    // Frames from the first to the last present, 0 when there are no rows.
    int64_t FrameCount() const;

    // The next frame, false after the last one.
    bool Next(FrameRows* frame);

private:
    const std::vector<Detection>& mRows;
    size_t mNextRow = 0;
    int64_t mNextFrame = 0;
    int64_t mLastFrame = -1;
};

}  // namespace zwtools

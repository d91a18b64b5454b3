/*
 * Steps a frame number through sorted rows and hands out pointers into them, without copying.
 */
#include "FrameSequence.h"

#include <algorithm>

namespace zwtools {

void SortByFrame(std::vector<Detection>* rows) {
    std::stable_sort(rows->begin(), rows->end(),
                     [](const Detection& a, const Detection& b) { return a.frame < b.frame; });
}

// Without rows the member defaults, 0 and -1, make Next stop at once.
FrameSequence::FrameSequence(const std::vector<Detection>& rows) : mRows(rows) {
    if (!rows.empty()) {
        mNextFrame = rows.front().frame;
        mLastFrame = rows.back().frame;
    }
}

int64_t FrameSequence::FrameCount() const {
    return mRows.empty() ? 0 : int64_t{mRows.back().frame} - mRows.front().frame + 1;
}

bool FrameSequence::Next(FrameRows* frame) {
    if (mNextFrame > mLastFrame) return false;
    frame->frame = static_cast<int32_t>(mNextFrame);
    frame->rows = mRows.data() + mNextRow;
    size_t end = mNextRow;
    while (end < mRows.size() && mRows[end].frame == mNextFrame) ++end;
    // For rows in frames 3 and 5, frame 4 matches none and gets count 0.
    frame->count = end - mNextRow;
    mNextRow = end;
    ++mNextFrame;
    return true;
}

}  // namespace zwtools

// The frames of a recording, read as the replay goes: every frame number from
// the smallest to the largest present, in ascending order, each with its
// rows in file order, and frames without rows in between as empty.
//
// Memory does not grow with the recording. A regular file is scanned once
// first (frame numbers only), which gives the frame count and shows whether
// its frames ascend; when they do not, the scan records where each run of
// rows of one frame starts and the frames are then read from those offsets.
// Standard input is read once: its frames must ascend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DetectionFile.h"
#include "FrameSequence.h"
#include "LineReader.h"
#include "ZwMotV2.h"

namespace zwtools {

struct ReplayFrame {
    int32_t frame = 0;
    size_t count = 0;                // rows kept in rows[]
    int64_t totalRows = 0;           // rows of the frame in the file
    long long firstDroppedLine = 0;  // line of the first row beyond rows[]
    // Rows beyond rows[] by label; the last entry for labels outside 0..6.
    int64_t droppedByLabel[MOT_CLASS_NUM + 1] = {};
    Detection rows[MOT_MAX_OBJECT_NUM];

    FrameRows Rows() const { return FrameRows{frame, rows, count}; }
};

class FrameSource {
public:
    // path "-" is standard input. Fails on an unreadable file and, for a
    // regular file, on a bad frame number, an over-long line or a format
    // marker that contradicts format.
    bool Open(const std::string& path, DetectionFormat format, int32_t label, std::string* error);

    // Frames from the first to the last present; -1 while unknown
    // (standard input).
    int64_t FrameCount() const { return frameCount_; }
    // True when the file's frames do not ascend and its index is used.
    bool Indexed() const { return indexed_; }
    const std::string& Name() const { return reader_.Name(); }

    // The next frame; false after the last one, and on failure with error
    // set to "FILE:LINE: reason".
    bool Next(ReplayFrame* frame, std::string* error);

private:
    struct Run {
        int32_t frame;
        int64_t offset;
        long long line;
    };

    bool Scan(std::string* error);
    bool BuildIndex(std::string* error);
    bool CheckMarker(std::string_view line, std::string* error);
    bool FrameOf(std::string_view line, int32_t* frame, std::string* error);
    // The next row of the input in file order; false at the end or on error.
    bool ReadRow(Detection* row, std::string* error);
    void Add(ReplayFrame* frame, const Detection& row) const;
    bool NextStreamed(ReplayFrame* frame, std::string* error);
    bool NextIndexed(ReplayFrame* frame, std::string* error);
    std::string At(long long line) const;

    LineReader reader_;
    DetectionFormat format_ = DetectionFormat::Mot;
    int32_t label_ = 0;
    bool seenRow_ = false;  // a row has been read: no more format markers
    int64_t frameCount_ = -1;
    bool indexed_ = false;
    bool started_ = false;
    int64_t nextFrame_ = 0;
    int64_t lastFrame_ = -1;  // known for regular files
    bool havePending_ = false;
    Detection pending_{};
    std::vector<Run> runs_;  // indexed files only, ordered by frame
    size_t nextRun_ = 0;
};

}  // namespace zwtools

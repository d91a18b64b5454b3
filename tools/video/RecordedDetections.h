// Detections of a recording (MOT det.txt or zwmot rows) in place of the
// detector: the rows of frame k go with the k-th frame of the video (frames
// count from 1), frames the file does not mention have none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DetectionFile.h"
#include "FrameSource.h"

namespace zwtools {

class RecordedDetections {
public:
    bool Open(const std::string& path, DetectionFormat format, int32_t label, std::string* error);

    // Replaces detections with the rows of frame (ascending from call to
    // call), at most MOT_MAX_OBJECT_NUM; dropped counts the rows beyond.
    // False with error set when the file turns out bad.
    bool Frame(int32_t frame, std::vector<Detection>* detections, int64_t* dropped, std::string* error);

    const std::string& Name() const { return source_.Name(); }

private:
    FrameSource source_;
    std::unique_ptr<ReplayFrame> pending_ = std::make_unique<ReplayFrame>();
    bool havePending_ = false;
    bool ended_ = false;
};

}  // namespace zwtools

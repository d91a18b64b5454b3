/*
 * Pairs detections read from a file with video frames, reading ahead by at most one entry, which
 * waits in pending_ until its frame is asked for.
 */
#include "RecordedDetections.h"

namespace zwtools {

bool RecordedDetections::Open(const std::string& path, DetectionFormat format, int32_t label, std::string* error) {
    return source_.Open(path, format, label, error);
}

bool RecordedDetections::Frame(int32_t frame, std::vector<Detection>* detections, int64_t* dropped,
                               std::string* error) {
    detections->clear();
    *dropped = 0;
    // Entries for frames already passed are skipped. With 5 pending, a request for 3 reads nothing
    // and returns no rows.
    while (!ended_ && (!havePending_ || pending_->frame < frame)) {
        havePending_ = source_.Next(pending_.get(), error);
        if (!havePending_) {
            // An empty error tells the end of the file from a bad one.
            if (!error->empty()) return false;
            ended_ = true;
        }
    }
    if (havePending_ && pending_->frame == frame) {
        detections->assign(pending_->rows, pending_->rows + pending_->count);
        *dropped = pending_->totalRows - static_cast<int64_t>(pending_->count);
        havePending_ = false;
    }
    return true;
}

}  // namespace zwtools

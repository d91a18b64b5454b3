/*
 * Delivers a recording frame by frame through one of two paths chosen when it is opened. Seekable
 * input is scanned first; if its frame numbers ever go down, an index of runs is built and frames
 * are read by seeking, otherwise the rows are streamed with one row of lookahead. Input that
 * cannot be sought is streamed without a scan. Open must succeed before Next is called, and since
 * a false return can mean either the end or a failure, the error text decides which.
 */
#include "FrameSource.h"

#include <algorithm>

namespace zwtools {

std::string FrameSource::At(long long line) const {
    return reader_.Name() + ":" + std::to_string(line) + ": ";
}

// Use a new object for each recording: the runs, the frame counters and the started state are not
// reset here.
bool FrameSource::Open(const std::string& path, DetectionFormat format, int32_t label, std::string* error) {
    format_ = format;
    label_ = label;
    if (!reader_.Open(path, error)) return false;
    if (!reader_.Seekable()) return true;
    if (!Scan(error)) return false;
    if (indexed_ && !BuildIndex(error)) return false;
    // The scan has set this flag; clearing it makes the replay start afresh from the first line,
    // header comments included.
    seenRow_ = false;
    return reader_.Seek(0, 1, error);
}

// Only comments ahead of the first row can contradict the format; later ones are ignored.
bool FrameSource::CheckMarker(std::string_view line, std::string* error) {
    DetectionFormat marked = format_;
    if (seenRow_ || !MarkedFormat(line, reader_.LineNumber(), &marked) || marked == format_) return true;
    *error = At(reader_.LineNumber()) + "the file is marked as " + FormatName(marked) +
             " format; replay it with --format " + FormatName(marked);
    return false;
}

bool FrameSource::FrameOf(std::string_view line, int32_t* frame, std::string* error) {
    if (ParseFrameField(line, frame)) return true;
    Detection d{};
    std::string why = "field 1 (frame) is not a valid frame number";
    // Parsed again in full only for a better reason, for example that the row has too few fields.
    ParseDetectionLine(line, format_, label_, &d, &why);
    *error = At(reader_.LineNumber()) + why;
    return false;
}

// Checks the frame field alone, so a bad box or confidence is found only when the replay reaches
// that row.
bool FrameSource::Scan(std::string* error) {
    std::string_view line;
    int64_t first = 0, last = 0, previous = 0;
    bool any = false;
    while (reader_.Next(&line, error)) {
        if (IsSkippedLine(line)) {
            if (!CheckMarker(line, error)) return false;
            continue;
        }
        seenRow_ = true;
        int32_t frame = 0;
        if (!FrameOf(line, &frame, error)) return false;
        if (!any) {
            first = last = frame;
            any = true;
        } else {
            // A repeated number is still in order: 1, 1, 4 is streamed, while 1, 4, 1 needs the
            // index.
            if (frame < previous) indexed_ = true;
            first = std::min<int64_t>(first, frame);
            last = std::max<int64_t>(last, frame);
        }
        previous = frame;
    }
    if (!error->empty()) return false;
    // Gaps count as frames: 3 to 7 makes 5, however many of them have rows.
    frameCount_ = any ? last - first + 1 : 0;
    if (any) {
        nextFrame_ = first;
        lastFrame_ = last;
    }
    return true;
}

bool FrameSource::BuildIndex(std::string* error) {
    if (!reader_.Seek(0, 1, error)) return false;
    std::string_view line;
    // Valid frame numbers start at 1, so -1 makes the first row open a run.
    int64_t previous = -1;
    while (reader_.Next(&line, error)) {
        if (IsSkippedLine(line)) continue;
        int32_t frame = 0;
        if (!FrameOf(line, &frame, error)) return false;
        // Rows in frames 1, 1, 2, 1 give three runs, starting at the first, third and fourth row.
        // The line number is kept so that messages stay right after a seek.
        if (frame != previous) runs_.push_back(Run{frame, reader_.LineOffset(), reader_.LineNumber()});
        previous = frame;
    }
    if (!error->empty()) return false;
    // The sort must be stable: runs of the same frame have to stay in file order, as the rows of a
    // frame are delivered in that order.
    std::stable_sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) { return a.frame < b.frame; });
    return true;
}

bool FrameSource::ReadRow(Detection* row, std::string* error) {
    std::string_view line;
    while (reader_.Next(&line, error)) {
        if (IsSkippedLine(line)) {
            if (!CheckMarker(line, error)) return false;
            continue;
        }
        seenRow_ = true;
        std::string why;
        if (!ParseDetectionLine(line, format_, label_, row, &why)) {
            *error = At(reader_.LineNumber()) + why;
            return false;
        }
        row->line = reader_.LineNumber();
        return true;
    }
    return false;
}

// The first MOT_MAX_OBJECT_NUM rows of a frame are kept and the rest only counted. Line numbers
// start at 1, so 0 in firstDroppedLine means that nothing was dropped.
void FrameSource::Add(ReplayFrame* frame, const Detection& row) const {
    if (frame->count < MOT_MAX_OBJECT_NUM) {
        frame->rows[frame->count++] = row;
    } else {
        if (frame->firstDroppedLine == 0) frame->firstDroppedLine = row.line;
        const bool known = row.label >= 0 && row.label < MOT_CLASS_NUM;
        ++frame->droppedByLabel[known ? row.label : MOT_CLASS_NUM];
    }
    ++frame->totalRows;
}

bool FrameSource::Next(ReplayFrame* frame, std::string* error) {
    // The paths below test error for being empty, so text from an earlier call would look like a
    // failure.
    error->clear();
    frame->count = 0;
    frame->totalRows = 0;
    frame->firstDroppedLine = 0;
    for (int64_t& n : frame->droppedByLabel) n = 0;
    return indexed_ ? NextIndexed(frame, error) : NextStreamed(frame, error);
}

// A frame's end shows only when a row of another frame is read; that row waits in pending_. Rows
// in frames 3, 3, 5 give frame 3 with two rows, an empty 4, then 5.
bool FrameSource::NextStreamed(ReplayFrame* frame, std::string* error) {
    if (!started_) {
        started_ = true;
        havePending_ = ReadRow(&pending_, error);
        if (!error->empty()) return false;
        if (havePending_) nextFrame_ = pending_.frame;
    }
    if (!havePending_) {
        // Trailing frames can only be missing if the file shrank meanwhile.
        if (lastFrame_ >= nextFrame_) {
            *error = reader_.Name() + ": the file changed while it was replayed";
        }
        return false;
    }
    frame->frame = static_cast<int32_t>(nextFrame_);
    // If the waiting row belongs to a later frame, the current one is returned empty and the row
    // is kept.
    if (pending_.frame == nextFrame_) {
        Add(frame, pending_);
        havePending_ = false;
        Detection row{};
        while (ReadRow(&row, error)) {
            if (row.frame == nextFrame_) {
                Add(frame, row);
                continue;
            }
            if (row.frame < nextFrame_) {
                *error = At(row.line) + "frame " + std::to_string(row.frame) + " comes after frame " +
                         std::to_string(nextFrame_) +
                         (reader_.Seekable() ? "; the file changed while it was replayed"
                                             : "; standard input must list frames in ascending order "
                                               "(give a file to replay frames in any order)");
                return false;
            }
            pending_ = row;
            havePending_ = true;
            break;
        }
        // ReadRow also returns false for a bad row, so without this test the frame would be
        // returned cut short.
        if (!error->empty()) return false;
    }
    ++nextFrame_;
    return true;
}

bool FrameSource::NextIndexed(ReplayFrame* frame, std::string* error) {
    if (nextFrame_ > lastFrame_) return false;
    frame->frame = static_cast<int32_t>(nextFrame_);
    // A frame may have several runs, which are read one after another into the same ReplayFrame.
    while (nextRun_ < runs_.size() && runs_[nextRun_].frame == nextFrame_) {
        const Run& run = runs_[nextRun_++];
        // Reading a run consumes the first row after it, which is not added; this does not lose
        // it, because every run is reached by its own seek.
        if (!reader_.Seek(run.offset, run.line, error)) return false;
        Detection row{};
        while (ReadRow(&row, error) && row.frame == run.frame) Add(frame, row);
        if (!error->empty()) return false;
    }
    ++nextFrame_;
    return true;
}

}  // namespace zwtools

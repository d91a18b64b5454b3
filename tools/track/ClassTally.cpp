/*
 * Gathers per-class figures over a run and prints them as a summary. CountRow takes the rows read,
 * CountInput the list passed to the library and CountOutput the list it returned; all add to the
 * same per-class records, so Print belongs after the last frame. The dropped figures are worked
 * out here from the input list, not reported by the library. Labels outside the class range never
 * index the records and go to separate counters on the input side.
 */
#include "ClassTally.h"

#include <cinttypes>

#include "TrackOutputs.h"
#include "TrackRowWriter.h"

namespace zwtools {

namespace {

constexpr int32_t kMaxBitsetId = 1 << 26;  // 8 MB of bits at most per class

// Class 0 passes this test and is counted, though Print shows it on a line of its own.
bool KnownLabel(int32_t label) {
    return label >= 0 && label < MOT_CLASS_NUM;
}

}  // namespace

void ClassTally::CountRow(int32_t label, int64_t rows) {
    if (KnownLabel(label)) {
        classes_[label].rowsRead += rows;
    } else {
        badLabelRows_ += rows;
    }
}

void ClassTally::CountInput(const MotObjectList& list) {
    // Starts at zero on each call, so the cap applies per frame and not to the run.
    int usable[MOT_CLASS_NUM] = {};
    // Bounds the loop to the array even if the count field is negative or too large.
    const int count = list.count < 0 ? 0 : list.count > MOT_MAX_OBJECT_NUM ? MOT_MAX_OBJECT_NUM : list.count;
    for (int i = 0; i < count; ++i) {
        const MotObject& o = list.objs[i];
        if (!KnownLabel(o.label)) {
            ++badLabelPassed_;
            continue;
        }
        ClassFigures& c = classes_[o.label];
        ++c.rowsPassed;
        // Validity is tested before the cap, so an invalid box takes no place. With a cap of 30,
        // 33 boxes of which one is invalid give 1 invalid and 2 over the cap.
        if (o.xmin >= o.xmax || o.ymin < 0 || o.xmin < 0 || o.ymin >= o.ymax) {
            ++c.invalid;
        } else if (usable[o.label] >= MOT_MAX_CLASS_OBJECT_NUM) {
            ++c.overCap;
        } else {
            ++usable[o.label];
        }
    }
}

// Counts an id once per class, however many frames it appears in. Usual ids are marked in a bit
// vector, while zero, negative and very large ones go to a set, so an odd id cannot demand a huge
// vector. The label must already be known to be in range.
void ClassTally::NoteId(int32_t label, int32_t id) {
    if (id >= 1 && id <= kMaxBitsetId) {
        std::vector<bool>& seen = seen_[label];
        // Growing to twice the id keeps resizes rare as ids climb: id 5 makes room up to 9, and id
        // 10 then up to 19.
        if (static_cast<size_t>(id) >= seen.size()) seen.resize(static_cast<size_t>(id) * 2, false);
        if (!seen[static_cast<size_t>(id)]) {
            seen[static_cast<size_t>(id)] = true;
            ++classes_[label].tracks;
        }
    } else if (otherIds_.insert({label, id}).second) {
        // insert reports true only for a pair not met before.
        ++classes_[label].tracks;
    }
}

void ClassTally::CountOutput(const MotObjectList& list) {
    const int count = ReturnedCount(list);
    for (int i = 0; i < count; ++i) {
        const MotObject& o = list.objs[i];
        // Also protects NoteId, which indexes by label without a test.
        if (!KnownLabel(o.label)) continue;
        ClassFigures& c = classes_[o.label];
        ++c.results;
        if (o.id > c.highestId) c.highestId = o.id;
        NoteId(o.label, o.id);
    }
}

int64_t ClassTally::Tracks() const {
    int64_t tracks = 0;
    for (const ClassFigures& c : classes_) tracks += c.tracks;
    return tracks;
}

unsigned ClassTally::ClassesPresent() const {
    unsigned present = 0;
    // Bit n stands for label n, and class 0 is left out: rows of classes 1 and 3 give 2 + 8 = 10.
    for (int32_t label = 1; label < MOT_CLASS_NUM; ++label) {
        if (classes_[label].rowsRead > 0) present |= 1u << label;
    }
    return present;
}

void ClassTally::Print(std::FILE* out, const char* tool) const {
    bool capped = false;
    for (int32_t label = 1; label < MOT_CLASS_NUM; ++label) {
        const ClassFigures& c = classes_[label];
        // A class with results but no rows read is still shown, so such a mismatch stays visible.
        if (c.rowsRead == 0 && c.results == 0) continue;
        std::fprintf(out,
                     "%s:   %-8s %" PRId64 " rows read, %" PRId64 " passed, %" PRId64 " dropped as invalid, %" PRId64
                     " dropped by the 30-per-class cap; %" PRId64 " results, %" PRId64
                     " tracks reported, highest id %d\n",
                     tool, ClassFileName(label), c.rowsRead, c.rowsPassed, c.invalid, c.overCap, c.results, c.tracks,
                     c.highestId);
        capped = capped || c.overCap > 0;
    }
    const ClassFigures& other = classes_[MOT_CLASS_OTHER];
    if (other.rowsRead > 0) {
        std::fprintf(out,
                     "%s:   %-8s %" PRId64 " rows read, %" PRId64 " passed, %" PRId64
                     " dropped as invalid (class 0 is counted, never tracked)\n",
                     tool, "other", other.rowsRead, other.rowsPassed, other.invalid);
    }
    if (badLabelRows_ > 0) {
        std::fprintf(out,
                     "%s:   %" PRId64 " rows with a label outside 0..6 (%" PRId64
                     " passed), dropped by the library as invalid\n",
                     tool, badLabelRows_, badLabelPassed_);
    }
    std::fprintf(out,
                 "%s: note: every new track draws the next id of its class, also a track that is never confirmed "
                 "and so never reported; the highest id can exceed the tracks reported\n",
                 tool);
    // The note on the cap appears only when at least one listed class lost detections to it.
    if (capped) {
        std::fprintf(out,
                     "%s: note: the library tracks the first %d usable detections of a class in each frame, in list "
                     "order, not the most confident, and reports at most %d tracks of a class per frame\n",
                     tool, MOT_MAX_CLASS_OBJECT_NUM, MOT_MAX_CLASS_OUTPUT_NUM);
    }
}

}  // namespace zwtools

// Per-class figures of a replay for its summary. What the library does with
// a frame's list is fixed, so the tool can count it from outside: of the
// records passed, those with an unusable box (not 0 <= xmin < xmax and
// 0 <= ymin < ymax) or a label outside 0..6 are skipped, and of the usable
// records of a class only the first 30 in list order are tracked (not the
// 30 most confident). Ids are numbered from 1 per class, and every new
// track draws one, also a track that is never reported.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "ZwMotV2.h"

namespace zwtools {

struct ClassFigures {
    int64_t rowsRead = 0;    // rows of the class in the recording
    int64_t rowsPassed = 0;  // handed to the library (first 210 of a frame)
    int64_t invalid = 0;     // skipped by the library: unusable box
    int64_t overCap = 0;     // skipped by the library: beyond the first 30 usable
    int64_t results = 0;     // tracked objects returned, over all frames
    int64_t tracks = 0;      // distinct ids returned
    int32_t highestId = 0;   // largest id returned
};

class ClassTally {
public:
    // A row read from the recording; labels outside 0..6 are counted apart.
    void CountRow(int32_t label, int64_t rows = 1);
    // The records about to be handed to the library.
    void CountInput(const MotObjectList& list);
    // The records the library returned.
    void CountOutput(const MotObjectList& list);

    const ClassFigures& Class(int32_t label) const { return classes_[label]; }
    int64_t BadLabelRows() const { return badLabelRows_; }
    int64_t BadLabelPassed() const { return badLabelPassed_; }
    int64_t Tracks() const;
    // Bit (1 << label) for each class 1..6 with at least one row read.
    unsigned ClassesPresent() const;

    // The per-class lines of the summary.
    void Print(std::FILE* out, const char* tool) const;

private:
    void NoteId(int32_t label, int32_t id);

    ClassFigures classes_[MOT_CLASS_NUM];
    int64_t badLabelRows_ = 0;
    int64_t badLabelPassed_ = 0;
    // Ids seen per class: one bit per id, as the library hands them out
    // consecutively from 1; anything else (the list as passed, under the
    // bypass switch) goes to the set.
    std::vector<bool> seen_[MOT_CLASS_NUM];
    std::set<std::pair<int32_t, int32_t>> otherIds_;
};

}  // namespace zwtools

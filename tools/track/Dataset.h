// Replays every sequence of a MOT Challenge layout: DIR/<SEQ>/det/det.txt
// (or DIR/<SEQ>/det.txt), image size from DIR/<SEQ>/seqinfo.ini (imWidth,
// imHeight; 1920 x 1080 without one, said in a note, as the size is read
// only by the frame dump). Each sequence gets its own tracking
// handle; up to jobs of them run at once on their own threads. The results
// of SEQ go to RESULTS/SEQ.txt as MOT Challenge rows, byte for byte what
// "--input <det> --mot-results DIR" writes into DIR/<class>.txt.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DatasetLayout.h"

namespace zwtools {

struct DatasetSettings {
    std::string datasetDir;
    std::string resultsDir;
    int jobs = 1;
    int32_t label = 1;
    bool drawFrames = false;
    std::string dumpFolder;  // with drawFrames: see ReplaySettings
    std::string logPath;     // compared with every input and output; "" for none
    // Called once the files are known not to collide, before any is written.
    std::function<bool(std::string* error)> start;
};

// Returns the number of sequences that failed; each failure and each
// finished sequence is reported on standard error. error is set when
// nothing could be started.
int RunDataset(const DatasetSettings& settings, std::string* error);

}  // namespace zwtools

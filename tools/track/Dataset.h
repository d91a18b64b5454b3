// Replays every sequence of a MOT Challenge layout: DIR/<SEQ>/det/det.txt
// (or DIR/<SEQ>/det.txt), image size from DIR/<SEQ>/seqinfo.ini (imWidth,
// imHeight; 1920 x 1080 without one). Each sequence gets its own tracking
// handle; up to jobs of them run at once on their own threads. The results
// of SEQ go to RESULTS/SEQ.txt as MOT Challenge rows, byte for byte what
// "--input <det> --mot-results DIR" writes into DIR/<class>.txt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zwtools {

struct DatasetSequence {
    std::string name;
    std::string detections;
    uint32_t width = 1920;
    uint32_t height = 1080;
};

// The sequences of the dataset, sorted by name; subdirectories without
// detections are left out. On failure error names the directory or file.
bool FindSequences(const std::string& datasetDir, std::vector<DatasetSequence>* sequences, std::string* error);

struct DatasetSettings {
    std::string datasetDir;
    std::string resultsDir;
    int jobs = 1;
    int32_t label = 1;
    bool drawFrames = false;
    std::string dumpFolder;  // with drawFrames: see ReplaySettings
};

// Returns the number of sequences that failed; each failure and each
// finished sequence is reported on standard error. error is set when
// nothing could be started.
int RunDataset(const DatasetSettings& settings, std::string* error);

}  // namespace zwtools

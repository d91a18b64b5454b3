// The layout of a MOT Challenge collection: DIR/<SEQ>/det/det.txt (or
// DIR/<SEQ>/det.txt) and DIR/<SEQ>/seqinfo.ini. Every file is checked to be a
// regular file before it is opened, so that a FIFO never blocks the run, and
// read line by line within LineReader's bound (about 1.1 MiB a file).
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
    std::string missingSize;  // what seqinfo.ini lacked ("" when it gave both)
};

// Reads imWidth and imHeight of a seqinfo.ini into sequence, line by line
// within LineReader's memory bound. A missing file leaves the default size
// and says so in missingSize; a file that is not a regular file (a FIFO, a
// directory, a device) or cannot be read, and a bad size, are errors naming
// the file (and the line).
bool ReadSequenceInfo(const std::string& path, DatasetSequence* sequence, std::string* error);

// The sequences of the dataset, sorted by name; subdirectories with neither
// det/det.txt nor det.txt are left out. A detection file or seqinfo.ini that
// is there but is not a regular file, or cannot be read, is an error naming
// it: the run does not start without that sequence.
bool FindSequences(const std::string& datasetDir, std::vector<DatasetSequence>* sequences, std::string* error);

}  // namespace zwtools

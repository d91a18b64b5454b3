#include "Dataset.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "CommandLine.h"
#include "NumberText.h"
#include "Nv21FrameImage.h"
#include "Replay.h"

namespace zwtools {

namespace {

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// imWidth and imHeight of a seqinfo.ini, when present.
bool ReadImageSize(const std::string& path, DatasetSequence* sequence, std::string* error) {
    std::ifstream in(path);
    if (!in) return true;  // no file: the default size
    std::string text;
    int64_t values[2] = {sequence->width, sequence->height};
    const char* keys[2] = {"imWidth", "imHeight"};
    for (long long lineNumber = 1; std::getline(in, text); ++lineNumber) {
        const std::string_view line = TrimBlanks(text);
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = TrimBlanks(line.substr(0, eq));
        for (int k = 0; k < 2; ++k) {
            if (key != keys[k]) continue;
            int64_t v = 0;
            if (!ParseInt64(TrimBlanks(line.substr(eq + 1)), &v) || v < 2 || v > kMaxImageSide || v % 2 != 0) {
                *error = path + ":" + std::to_string(lineNumber) + ": " + keys[k] +
                         " must be an even integer from 2 to " + std::to_string(kMaxImageSide);
                return false;
            }
            values[k] = v;
        }
    }
    sequence->width = static_cast<uint32_t>(values[0]);
    sequence->height = static_cast<uint32_t>(values[1]);
    return true;
}

}  // namespace

bool FindSequences(const std::string& datasetDir, std::vector<DatasetSequence>* sequences, std::string* error) {
    sequences->clear();
    DIR* dir = ::opendir(datasetDir.c_str());
    if (dir == nullptr) {
        *error = "cannot read the directory '" + datasetDir + "': " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (IsDirectory(datasetDir + "/" + name)) names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        DatasetSequence sequence;
        sequence.name = name;
        const std::string base = datasetDir + "/" + name;
        if (IsFile(base + "/det/det.txt")) {
            sequence.detections = base + "/det/det.txt";
        } else if (IsFile(base + "/det.txt")) {
            sequence.detections = base + "/det.txt";
        } else {
            continue;
        }
        if (!ReadImageSize(base + "/seqinfo.ini", &sequence, error)) return false;
        sequences->push_back(sequence);
    }
    if (sequences->empty()) {
        *error = "no sequence in '" + datasetDir + "' (expected <SEQ>/det/det.txt or <SEQ>/det.txt)";
        return false;
    }
    return true;
}

int RunDataset(const DatasetSettings& settings, std::string* error) {
    std::vector<DatasetSequence> sequences;
    if (!FindSequences(settings.datasetDir, &sequences, error)) return -1;
    if (::mkdir(settings.resultsDir.c_str(), 0777) != 0 && errno != EEXIST) {
        *error = "cannot create the directory '" + settings.resultsDir + "': " + std::strerror(errno);
        return -1;
    }
    // Every result file is tried first, so an unwritable one stops the run
    // before any sequence is replayed; each is then opened by its replay
    // only, so that a large collection does not hold a file per sequence.
    const auto resultPath = [&settings](const DatasetSequence& sequence) {
        return settings.resultsDir + "/" + sequence.name + ".txt";
    };
    for (const DatasetSequence& sequence : sequences) {
        TrackOutputs probe;
        if (!probe.OpenClassFile(settings.label, resultPath(sequence), sequence.detections, error)) return -1;
        probe.Discard();
    }

    if (settings.drawFrames && sequences.size() > 1) {
        // The dumps are named by frame number alone.
        std::fprintf(stderr,
                     "zwmot-track: warning: the frame dumps of all sequences go into one folder under the same "
                     "names (00_<frame>_<frame>.bin): a later sequence overwrites an earlier one's\n");
    }
    std::mutex printLock;
    std::atomic<size_t> next{0};
    std::atomic<int> failed{0};
    std::atomic<size_t> done{0};
    auto work = [&]() {
        for (size_t i = next++; i < sequences.size(); i = next++) {
            const DatasetSequence& sequence = sequences[i];
            const auto start = std::chrono::steady_clock::now();
            FrameSource source;
            ReplaySettings replay;
            replay.width = sequence.width;
            replay.height = sequence.height;
            replay.drawFrames = settings.drawFrames;
            replay.dumpFolder = settings.dumpFolder;
            ReplayStats stats;
            std::string why;
            TrackOutputs output;
            bool ok = output.OpenClassFile(settings.label, resultPath(sequence), sequence.detections, &why) &&
                      source.Open(sequence.detections, DetectionFormat::Mot, settings.label, &why) &&
                      RunReplay(&source, replay, &output, &stats, &why) &&
                      output.Commit(stats.tally.ClassesPresent(), &why);
            if (!ok) output.Discard();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::lock_guard<std::mutex> lock(printLock);
            const size_t finished = ++done;
            if (ok) {
                std::string notDumped;
                if (stats.framesNotDumped > 0) {
                    notDumped = ", " + std::to_string(stats.framesNotDumped) + " frames not dumped";
                }
                std::fprintf(stderr,
                             "zwmot-track: [%zu/%zu] %s: %" PRId64 " frames, %" PRId64 " detections, %" PRId64
                             " tracks reported, %.3f s%s\n",
                             finished, sequences.size(), sequence.name.c_str(), stats.frames, stats.detections,
                             stats.tally.Tracks(), seconds, notDumped.c_str());
            } else {
                ++failed;
                std::fprintf(stderr, "zwmot-track: [%zu/%zu] %s: error: %s\n", finished, sequences.size(),
                             sequence.name.c_str(), why.c_str());
            }
        }
    };
    const int jobs = std::max(1, std::min<int>(settings.jobs, static_cast<int>(sequences.size())));
    std::vector<std::thread> threads;
    for (int j = 1; j < jobs; ++j) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    return failed;
}

}  // namespace zwtools

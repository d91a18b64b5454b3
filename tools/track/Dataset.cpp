/*
 * Replays many sequences at once, after a preparation phase that can still stop everything.
 * RunDataset finds the sequences, checks all paths against each other, runs the start hook,
 * creates the result directory and tries each result file; a failure up to there returns -1.
 * Worker threads then take sequences by index from a shared counter, each replaying with its own
 * source, statistics and output. They share the settings and the sequence list, which no worker
 * changes, the atomic counters, and a lock around the progress lines.
 */
#include "Dataset.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "DistinctFiles.h"
#include "Nv21FrameImage.h"
#include "Replay.h"

namespace zwtools {

int RunDataset(const DatasetSettings& settings, std::string* error) {
    std::vector<DatasetSequence> sequences;
    if (!FindSequences(settings.datasetDir, &sequences, error)) return -1;
    const auto resultPath = [&settings](const DatasetSequence& sequence) {
        return settings.resultsDir + "/" + sequence.name + ".txt";
    };
    // Every input and output has to be registered before Check, since that is the one point where
    // a collision can stop the run before anything is written. A new kind of output file must be
    // added here too.
    DistinctFiles files;
    files.AddOutput("--results", settings.resultsDir);
    for (const DatasetSequence& sequence : sequences) {
        files.AddOutput("--results", resultPath(sequence));
        files.AddInput("--dataset", sequence.detections);
        files.AddInput("--dataset", settings.datasetDir + "/" + sequence.name + "/seqinfo.ini");
    }
    if (!settings.logPath.empty()) files.AddOutput("--log", settings.logPath);
    if (!files.Check(error)) return -1;
    std::string unsized;
    size_t unsizedCount = 0;
    for (const DatasetSequence& sequence : sequences) {
        if (sequence.missingSize.empty()) continue;
        // The count is still 0 for the first name only, which therefore gets no comma: "A (no
        // seqinfo.ini), B (no imHeight in seqinfo.ini)".
        unsized += (unsizedCount++ == 0 ? "" : ", ") + sequence.name + " (" + sequence.missingSize + ")";
    }
    if (unsizedCount > 0) {
        std::fprintf(stderr,
                     "zwmot-track: note: image size 1920 x 1080 assumed for %zu sequences, which the frame dump "
                     "alone reads: %s\n",
                     unsizedCount, unsized.c_str());
    }
    if (settings.start && !settings.start(error)) return -1;
    // An existing directory is reused. Only the last path component is created, so a missing
    // parent is an error. EEXIST also covers a plain file of that name, which then shows up when
    // the first result file is tried.
    if (::mkdir(settings.resultsDir.c_str(), 0777) != 0 && errno != EEXIST) {
        *error = "cannot create the directory '" + settings.resultsDir + "': " + std::strerror(errno);
        return -1;
    }
    // Every result file is tried first, so an unwritable one stops the run
    // before any sequence is replayed; each is then opened by its replay
    // only, so that a large collection does not hold a file per sequence.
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
        // The atomic increment hands each index to exactly one worker. A worker ends when it draws
        // an index past the list, so next finishes above sequences.size().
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
            // The chain stops at the first step that fails and why keeps its reason. Commit comes
            // last, so a result file is put in place only after the whole sequence has been
            // replayed; every other outcome goes to Discard.
            bool ok = output.OpenClassFile(settings.label, resultPath(sequence), sequence.detections, &why) &&
                      source.Open(sequence.detections, DetectionFormat::Mot, settings.label, &why) &&
                      RunReplay(&source, replay, &output, &stats, &why) &&
                      output.Commit(stats.tally.ClassesPresent(), &why);
            if (!ok) output.Discard();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The lock is taken after the replay, so it does not hold up other workers' tracking.
            // Counting and printing under the same lock makes the [n/total] numbers appear in
            // rising order.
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
    // No more workers than sequences and at least one: 8 jobs for 3 sequences give 3, and 0 or a
    // negative setting gives 1.
    const int jobs = std::max(1, std::min<int>(settings.jobs, static_cast<int>(sequences.size())));
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread works as well: 4 jobs mean 3 extra threads.
    for (int j = 1; j < jobs; ++j) threads.emplace_back(work);
    work();
    // The threads use this function's locals by reference, so they must all end before it returns;
    // only then is failed final.
    for (std::thread& t : threads) t.join();
    return failed;
}

}  // namespace zwtools

// zwmot-track: replays recorded detections through the tracking library and
// writes the tracked objects, frame by frame as the recording is read.
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Dataset.h"
#include "DetectionFile.h"
#include "DistinctFiles.h"
#include "FrameDumpCheck.h"
#include "FrameSource.h"
#include "LibraryLogRoute.h"
#include "LineReader.h"
#include "Nv21FrameImage.h"
#include "ProgressMeter.h"
#include "Replay.h"
#include "ToolExit.h"
#include "TrackOutputs.h"

namespace {

// Names the tool in the messages of the shared helpers. Several format strings below spell the
// same name out, so a rename has to touch both.
constexpr char kTool[] = "zwmot-track";

// Shown for the help option. The ranges quoted in it are enforced elsewhere, for instance by the
// ParseIntOption calls in main (label 0..6, jobs 1..256), so a changed limit needs a change in
// both places.
const char kUsage[] =
    "usage: zwmot-track --input FILE [--format mot|zwmot] [--label N]\n"
    "                   [--width W --height H] [--output FILE]\n"
    "                   [--mot-results DIR] [--jsonl FILE]\n"
    "                   [--log FILE | --verbose] [--progress | --no-progress]\n"
    "       zwmot-track --dataset DIR --results OUT [--jobs N] [--label N]\n"
    "                   [--log FILE | --verbose]\n"
    "\n"
    "Feeds recorded detections frame by frame through the tracker and writes\n"
    "the tracked objects.\n"
    "\n"
    "  --input FILE    detections, one per row, comma-separated (or, in a row\n"
    "                  without commas, blank-separated); further columns are\n"
    "                  ignored, blank lines and '#' lines skipped;\n"
    "                  '-' reads standard input (its frames must ascend)\n"
    "  --format mot    (default) MOT Challenge rows frame,id,left,top,width,height,conf,...\n"
    "                  box = floor(left), floor(top), floor(left+width),\n"
    "                  floor(top+height), saturated to int32, negatives become 0\n"
    "  --format zwmot  rows frame,label,xmin,ymin,xmax,ymax,conf with int32 values\n"
    "                  passed as they stand (what zwmot-scene writes; a file\n"
    "                  marked with another format in its header is refused)\n"
    "  --label N       class of every mot row, 0..6 (default 1, human)\n"
    "  --width W --height H\n"
    "                  size of the NV21 image passed with each frame (default\n"
    "                  1920 x 1080; even, 2..16384); only the frame dump reads it\n"
    "  --output FILE   one row per tracked object:\n"
    "                  frame,id,xmin,ymin,width,height,conf,label,-1,-1\n"
    "                  (ids count per class: objects of different classes in\n"
    "                  one frame can have the same id)\n"
    "  --mot-results DIR\n"
    "                  DIR/<class>.txt for each class in the input (human, cat,\n"
    "                  dog, cat_face, dog_face, moving), MOT Challenge result rows\n"
    "                  frame,id,left,top,width,height,conf,-1,-1,-1\n"
    "  --jsonl FILE    one JSON object per frame with all fields of its tracks\n"
    "  --log FILE      the library's log lines are appended to FILE (through\n"
    "                  the ZWMOT_LOG_FILE variable); the tool's messages stay\n"
    "                  on standard error\n"
    "  --verbose       the library's log lines go to standard error as they\n"
    "                  come. Without --log or --verbose (and ZWMOT_LOG_FILE\n"
    "                  unset) they are gathered: the summary shows each\n"
    "                  message once, with its count and its first line\n"
    "  --progress, --no-progress\n"
    "                  progress line on standard error (default: only when it\n"
    "                  is a terminal)\n"
    "  --dataset DIR --results OUT\n"
    "                  replays every DIR/<SEQ>/det/det.txt (or DIR/<SEQ>/det.txt)\n"
    "                  in MOT format with the image size of DIR/<SEQ>/seqinfo.ini\n"
    "                  (imWidth, imHeight), one handle per sequence, into\n"
    "                  OUT/<SEQ>.txt: what --mot-results writes for the class\n"
    "  --jobs N        sequences replayed at once, 1..256 (default 1)\n"
    "\n"
    "At least one of --output, --mot-results and --jsonl is needed. Frame\n"
    "numbers are integers 1..10000000. Every frame from the first to the last\n"
    "present is tracked, also frames without rows; at most 210 rows of a frame\n"
    "are passed. Lines are at most 1048576 bytes. Outputs appear only when the\n"
    "whole run succeeds. A summary goes to standard error. With the frame\n"
    "dump switched on, frames too large for a dump or a missing dump folder\n"
    "are warned about at the start and the frames not dumped are counted in\n"
    "the summary; the exit status stays that of the tracking.\n";

// The options without a value, as TakeFlags found them.
struct Flags {
    // Three states, so that main can tell "not given" from an explicit no: 1 shows the line, 0
    // hides it.
    int progress = -1;  // -1: by the terminal
    bool verbose = false;
};

// --progress, --no-progress and --verbose take no value: take them out
// before the "--name value" parsing.
Flags TakeFlags(int argc, char** argv, std::vector<char*>* rest) {
    // The flags are matched wherever they stand, and when both progress flags are given the last
    // one wins.
    Flags flags;
    // The program name stays in front, so that rest has the layout of argv.
    rest->push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--progress") == 0) {
            flags.progress = 1;
        } else if (std::strcmp(argv[i], "--no-progress") == 0) {
            flags.progress = 0;
        } else if (std::strcmp(argv[i], "--verbose") == 0) {
            flags.verbose = true;
        } else {
            // Arguments that are not one of the three flags go through in their order, misspelt
            // ones included; judging those is left to ParseCommandLine.
            rest->push_back(argv[i]);
        }
    }
    // argv ends with a null pointer and so does this copy; the caller must leave it out of the
    // count.
    rest->push_back(nullptr);
    return flags;
}

// Builds one summary line in pieces, after the tally's own output. The optional parts come only
// when they have something to say, so a plain run ends after the track count or the speed.
void PrintSummary(const zwtools::ReplayStats& stats) {
    stats.tally.Print(stderr, kTool);
    // Nanoseconds to seconds: 500 frames in 2500000000 ns are 2.5 s, printed as 200.0 fps.
    // Reading, drawing and writing are not in this time, so the whole run is slower than the
    // figure.
    const double seconds = static_cast<double>(stats.trackingNanoseconds) / 1e9;
    std::fprintf(stderr, "zwmot-track: %" PRId64 " frames, %" PRId64 " detections, %" PRId64 " tracks reported",
                 stats.frames, stats.detections, stats.tally.Tracks());
    // Guards the division: a run without frames has spent no tracking time.
    if (seconds > 0.0) {
        std::fprintf(stderr, ", %.1f fps (tracking calls only)", static_cast<double>(stats.frames) / seconds);
    }
    if (stats.droppedRows > 0) {
        std::fprintf(stderr, ", %" PRId64 " rows over the per-frame limit dropped", stats.droppedRows);
    }
    if (stats.framesNotDumped > 0) std::fprintf(stderr, ", %" PRId64 " frames not dumped", stats.framesNotDumped);
    std::fputc('\n', stderr);
}

}  // namespace

// Runs in stages whose order matters: options are checked first, then the library's log is routed,
// then either a whole dataset or a single recording is replayed. In the single case the outputs
// are opened before the recording is read and committed as the last step that can fail, so each
// earlier error path has to discard them once Open has been called. Usage mistakes leave through
// UsageError, failures of the work itself through Fail.
int main(int argc, char** argv) {
    std::vector<char*> args;
    const Flags flags = TakeFlags(argc, argv, &args);
    const int progressFlag = flags.progress;
    zwtools::CommandLine cl;
    std::string error;
    // One less than the size, for the null at the end: "zwmot-track --verbose --input a.txt"
    // leaves the name, "--input", "a.txt" and the null, four entries and a count of 3.
    if (!zwtools::ParseCommandLine(static_cast<int>(args.size()) - 1, args.data(),
                                   {"input", "output", "format", "label", "width", "height", "mot-results", "jsonl",
                                    "log", "dataset", "results", "jobs"},
                                   &cl, &error)) {
        return zwtools::UsageError(kTool, error);
    }
    // Comes before the checks for required options, so help can be had without an input; it goes
    // to standard output because it was asked for.
    if (cl.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Looks up without adding an entry, unlike cl.values[name], which creates an empty one for an
    // absent option. Questions about an option must therefore come before such a read of it.
    const auto has = [&cl](const char* name) { return cl.values.count(name) != 0; };
    // One of the two is enough to choose this mode, so that a forgotten partner is reported as
    // such and not as a missing --input.
    const bool datasetMode = has("dataset") || has("results");
    zwtools::DetectionFormat format = zwtools::DetectionFormat::Mot;
    if (has("format")) {
        const std::string& name = cl.values["format"];
        if (name == "zwmot") {
            format = zwtools::DetectionFormat::Zwmot;
        } else if (name != "mot") {
            return zwtools::UsageError(kTool, "--format must be mot or zwmot, not '" + name + "'");
        }
    }
    // These defaults stand when the option is absent.
    int64_t label = MOT_CLASS_HUMAN;
    int64_t width = 1920;
    int64_t height = 1080;
    int64_t jobs = 1;
    // The chain stops at the first bad value, and error then describes that one. The bounds also
    // make the later casts to int, int32_t and uint32_t lossless.
    if (!zwtools::ParseIntOption(cl, "label", 0, MOT_CLASS_NUM - 1, &label, &error) ||
        !zwtools::ParseIntOption(cl, "width", 2, zwtools::kMaxImageSide, &width, &error) ||
        !zwtools::ParseIntOption(cl, "height", 2, zwtools::kMaxImageSide, &height, &error) ||
        !zwtools::ParseIntOption(cl, "jobs", 1, 256, &jobs, &error)) {
        return zwtools::UsageError(kTool, error);
    }
    if (datasetMode) {
        if (!has("dataset") || !has("results")) {
            return zwtools::UsageError(kTool, "--dataset and --results go together");
        }
        // The image size comes from each sequence's seqinfo.ini here and the result names from
        // --results, so these options would have nothing to act on.
        for (const char* name : {"input", "output", "mot-results", "jsonl", "width", "height"}) {
            if (has(name)) {
                return zwtools::UsageError(kTool, std::string("--") + name + " does not go with --dataset");
            }
        }
        // Compares the parsed value and not the presence of the option, so a spelled-out "--format
        // mot" is accepted.
        if (format != zwtools::DetectionFormat::Mot) {
            return zwtools::UsageError(kTool, "--dataset reads MOT Challenge detections (--format mot)");
        }
        // Label 0 passes the range check above, as it is valid for a single recording, but it has
        // no result file and a dataset run would have nothing to write.
        if (label == MOT_CLASS_OTHER) {
            return zwtools::UsageError(kTool, "--dataset needs a tracked class, --label 1..6");
        }
    } else {
        // The counterpart of the checks above: options of the dataset mode are refused where they
        // would have no effect.
        if (has("jobs")) return zwtools::UsageError(kTool, "--jobs goes with --dataset");
        if (!has("input")) return zwtools::UsageError(kTool, "--input is required");
        if (!has("output") && !has("mot-results") && !has("jsonl")) {
            return zwtools::UsageError(kTool, "--output, --mot-results or --jsonl is required");
        }
        // Given alone, one side would be combined with the default of the other, for example 640 x
        // 1080.
        if (has("width") != has("height")) {
            return zwtools::UsageError(kTool, "--width and --height go together");
        }
        // In NV21 each block of 2 x 2 pixels shares one pair of colour values, so a width such as
        // 641 would leave half a block over.
        if (width % 2 != 0 || height % 2 != 0) {
            return zwtools::UsageError(kTool, "--width and --height must be even (4:2:0 image)");
        }
    }

    // Set up for both modes, ahead of the first tracker call, because the choice depends only on
    // the options.
    zwtools::LibraryLogRoute libraryLog(kTool, zwtools::LibraryLogChoiceOf(cl, flags.verbose));
    if (!libraryLog.CheckOptions(&error)) return zwtools::UsageError(kTool, error);

    // The log file is appended to through the tool, which sees its write
    // errors; started only once the outputs are known not to collide.
    const auto startLog = [&libraryLog](std::string* why) { return libraryLog.OpenFile(why); };
    // Started before either kind of replay, so that messages from the tracker's initialisation can
    // be gathered too; each mode prints the result once its replay has ended.
    libraryLog.StartGathering();
    // A note only: the run goes on and its outputs are written as usual.
    if (zwtools::PropertySwitchOn(zwtools::kBypassProperty)) {
        std::fprintf(stderr,
                     "zwmot-track: note: %s is on: the library returns every frame as it was passed, so the output "
                     "holds the input rows, not tracks\n",
                     zwtools::kBypassProperty);
    }
    // The picture passed with each frame is read only by the frame dump.
    const bool drawFrames = zwtools::PropertySwitchOn(zwtools::kDumpProperty);
    // A dump that cannot be written fails only in the library's log, and the
    // tracks are whole without it: said here and counted in the summary,
    // the exit status stays that of the tracking.
    const std::string dumpFolder = drawFrames ? zwtools::FrameDumpFolder() : std::string();
    if (drawFrames) {
        // A problem with the folder is reported once here and does not stop the run; what it costs
        // shows up later as frames not dumped.
        const std::string problem = zwtools::DumpFolderProblem(dumpFolder);
        if (!problem.empty()) std::fprintf(stderr, "zwmot-track: warning: %s\n", problem.c_str());
    }

    if (datasetMode) {
        zwtools::DatasetSettings settings;
        settings.datasetDir = cl.values["dataset"];
        settings.resultsDir = cl.values["results"];
        settings.jobs = static_cast<int>(jobs);
        settings.label = static_cast<int32_t>(label);
        settings.drawFrames = drawFrames;
        settings.dumpFolder = dumpFolder;
        if (has("log")) settings.logPath = cl.values["log"];
        // Handed over instead of called, so that RunDataset can open the log at its own point, as
        // the single mode does after its collision check.
        settings.start = startLog;
        // The result has three cases: negative means the run as a whole failed and error says why,
        // 0 means success, and a positive value is the number of sequences that failed.
        const int failed = zwtools::RunDataset(settings, &error);
        // Printed ahead of the returns below, so that the library's messages are seen for a failed
        // run as well.
        libraryLog.PrintGathered();
        if (failed < 0) return zwtools::Fail(kTool, error);
        // Comes before the count of failed sequences, so when both go wrong the log's error is the
        // one reported.
        if (!libraryLog.CloseFile(&error)) return zwtools::Fail(kTool, error);
        if (failed > 0) return zwtools::Fail(kTool, std::to_string(failed) + " sequences failed");
        return 0;
    }

    const std::string inputPath = cl.values["input"];
    // Gathers the paths this run reads or writes under the option that named them, so that two
    // options meaning the same file are found before one of them is opened for writing.
    zwtools::DistinctFiles files;
    files.AddInput("--input", inputPath);
    if (has("output")) files.AddOutput("--output", cl.values["output"]);
    if (has("jsonl")) files.AddOutput("--jsonl", cl.values["jsonl"]);
    if (has("mot-results")) {
        // The directory too: a file of that name would stand where it goes.
        files.AddOutput("--mot-results", cl.values["mot-results"]);
        // The class files are listed one by one because another option could name one of them,
        // such as --output DIR/human.txt next to --mot-results DIR.
        for (int32_t c = 1; c < MOT_CLASS_NUM; ++c) {
            files.AddOutput("--mot-results", zwtools::MotResultsFile(cl.values["mot-results"], c));
        }
    }
    if (has("log")) files.AddOutput("--log", cl.values["log"]);
    // The order of the two calls matters: the log is opened only when the check has passed, so a
    // --log that names the input is refused before it is appended to.
    if (!files.Check(&error) || !startLog(&error)) return zwtools::Fail(kTool, error);
    zwtools::TrackOutputs outputs;
    // Options not given read as empty strings here, which Open takes as "not written".
    if (!outputs.Open(cl.values["output"], cl.values["mot-results"], cl.values["jsonl"], inputPath, &error)) {
        // Open can fail after some files were created, for example on the third class file; this
        // drops those as well.
        outputs.Discard();
        return zwtools::Fail(kTool, error);
    }
    zwtools::FrameSource source;
    // Opened after the outputs, so that an unwritable path is reported before a long recording is
    // read.
    if (!source.Open(inputPath, format, static_cast<int32_t>(label), &error)) {
        outputs.Discard();
        return zwtools::Fail(kTool, error);
    }
    if (source.Indexed()) {
        std::fprintf(stderr, "zwmot-track: note: %s: frames are out of order; replaying them in ascending order\n",
                     source.Name().c_str());
    }

    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // Whether to show the line and how to draw it are separate: --progress with standard error
    // sent to a file shows it without redrawing in place, and without a flag the terminal decides
    // both.
    zwtools::ProgressMeter progress(stderr, progressFlag == 1 || (progressFlag == -1 && terminal), terminal,
                                    source.FrameCount());
    zwtools::ReplaySettings settings;
    settings.width = static_cast<uint32_t>(width);
    settings.height = static_cast<uint32_t>(height);
    settings.drawFrames = drawFrames;
    settings.dumpFolder = dumpFolder;
    // Only borrowed: progress is declared in this function and outlives the replay.
    settings.progress = &progress;
    zwtools::ReplayStats stats;
    // Kept instead of acted on at once, because the progress line has to be ended and the gathered
    // messages printed for either outcome before an error is written.
    const bool ok = zwtools::RunReplay(&source, settings, &outputs, &stats, &error);
    progress.Finish(stats.frames);
    libraryLog.PrintGathered();
    if (!ok) {
        outputs.Discard();
        return zwtools::Fail(kTool, error);
    }
    // Outputs appear only when the whole run succeeded, its log included.
    if (!libraryLog.CloseFile(&error)) {
        outputs.Discard();
        return zwtools::Fail(kTool, error);
    }
    // The tally decides which class files appear: a class that did not occur leaves no file
    // behind. No Discard is needed on failure, as Commit does that itself.
    if (!outputs.Commit(stats.tally.ClassesPresent(), &error)) return zwtools::Fail(kTool, error);
    // Last, so that a summary is printed only when the outputs are in place.
    PrintSummary(stats);
    return 0;
}

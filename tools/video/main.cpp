// zwmot-video: tracks what a detector sees in a video, a camera or a folder
// of images with the tracking library, frame by frame as a camera service
// would, and draws the tracks out.
#include <unistd.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/core/utils/logger.hpp>

#include "CommandLine.h"
#include "DistinctFiles.h"
#include "FrameDetector.h"
#include "LibraryLogRoute.h"
#include "NumberText.h"
#include "ProgressMeter.h"
#include "RecordedDetections.h"
#include "StagedOutputFile.h"
#include "ToolExit.h"
#include "TrackOutputs.h"
#include "VideoRun.h"
#include "VideoSource.h"

namespace {

constexpr char kTool[] = "zwmot-video";

const char kUsage[] =
    "usage: zwmot-video (--input VIDEO|FOLDER | --camera N) [--frames N]\n"
    "                   [--cascade CLASS=FILE]... [--no-people]\n"
    "                   [--detections FILE [--format mot|zwmot] [--label N]]\n"
    "                   [--annotated OUT.avi [--fps F]] [--overview OUT.png]\n"
    "                   [--still N:OUT.png] [--output FILE] [--mot-results DIR]\n"
    "                   [--jsonl FILE] [--log FILE | --verbose]\n"
    "                   [--progress | --no-progress]\n"
    "\n"
    "Detects people (and, on request, other classes) in every frame, passes\n"
    "each frame with its NV21 picture to the tracker and draws the tracks.\n"
    "\n"
    "  --input VIDEO   a video file OpenCV reads (e.g. vtest.avi)\n"
    "  --input FOLDER  the images of a folder in name order (e.g. a MOT\n"
    "                  Challenge img1/ folder); all of the first image's size\n"
    "  --camera N      camera N (/dev/videoN); runs until --frames N frames\n"
    "  --frames N      stop after N frames, 1..10000000\n"
    "  people          OpenCV's HOG people detector reports class human; its\n"
    "                  score becomes a confidence as docs/video.md explains\n"
    "  --no-people     leaves the people detector out\n"
    "  --cascade CLASS=FILE\n"
    "                  a Haar cascade reporting class CLASS (human, cat, dog,\n"
    "                  cat_face, dog_face, moving or 1..6); a FILE without a\n"
    "                  folder is looked up in /usr/share/opencv4/haarcascades,\n"
    "                  e.g. cat_face=haarcascade_frontalcatface.xml; repeatable\n"
    "  --detections FILE\n"
    "                  the rows of a detection file instead of the detectors;\n"
    "                  frame k of the file goes with the k-th frame (from 1);\n"
    "                  --format and --label as for zwmot-track (default mot, 1)\n"
    "  --annotated OUT.avi\n"
    "                  the frames with boxes, ids, trails and a legend, as\n"
    "                  Motion JPEG in AVI at the source's frame rate (or --fps F,\n"
    "                  0.1..1000; 10 when the source declares none)\n"
    "  --overview OUT.png\n"
    "                  every track's path over the first frame\n"
    "  --still N:OUT.png\n"
    "                  annotated frame N as a picture\n"
    "  --output, --mot-results, --jsonl\n"
    "                  the tracked objects as zwmot-track writes them, boxes in\n"
    "                  the frame's pixels\n"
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
    "\n"
    "At least one output is needed. Frames of more than 614400 pixels are\n"
    "passed to the tracker downsized to fit its frame dump, with the boxes\n"
    "scaled to match; the outputs are in the frame's pixels. Outputs appear\n"
    "only when the whole run succeeds. A summary goes to standard error.\n";

// Flags without a value and the repeatable --cascade: taken out before the
// "--name value" parsing.
struct Extracted {
    // 1 forces the progress line on and 0 off. If both flags are given, the later one wins.
    int progress = -1;  // -1: by the terminal
    bool noPeople = false;
    bool verbose = false;
    // The CLASS=FILE texts in the order given; main parses them once the other options have been
    // checked.
    std::vector<std::string> cascades;
};

// Splits the arguments into those handled here and the rest, which keeps its order. rest holds the
// argv pointers themselves, not copies. Unknown options are passed on too, for ParseCommandLine to
// judge.
bool TakeSpecialArguments(int argc, char** argv, std::vector<char*>* rest, Extracted* out, std::string* error) {
    rest->push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--progress") {
            out->progress = 1;
        } else if (arg == "--no-progress") {
            out->progress = 0;
        } else if (arg == "--no-people") {
            out->noPeople = true;
        } else if (arg == "--verbose") {
            out->verbose = true;
        } else if (arg == "--cascade") {
            // The value is the next argument, whatever it looks like, and the loop index moves
            // past it; as the last argument, --cascade has none.
            if (i + 1 >= argc) {
                *error = "option '--cascade' needs a value";
                return false;
            }
            out->cascades.push_back(argv[++i]);
        } else if (arg.rfind("--cascade=", 0) == 0) {
            // The prefix "--cascade=" has 10 characters, so "--cascade=cat=a.xml" yields
            // "cat=a.xml". rfind from position 0 matches at the start of the argument and nowhere
            // else.
            out->cascades.push_back(arg.substr(10));
        } else {
            rest->push_back(argv[i]);
        }
    }
    // Ends the list with a null pointer as argv does. main leaves it out of the count: "--verbose
    // --input a.avi" gives the program name, two arguments and the null, size 4, count 3.
    rest->push_back(nullptr);
    return true;
}

// The average per frame: 5,000,000,000 ns over 100 frames are 5000 ms / 100 = 50 ms. Without
// frames it is 0 instead of a division by zero.
double Milliseconds(int64_t nanoseconds, int64_t frames) {
    return frames > 0 ? static_cast<double>(nanoseconds) / 1e6 / static_cast<double>(frames) : 0.0;
}

void PrintSummary(const zwtools::VideoStats& stats, const zwtools::VideoSource& source) {
    stats.tally.Print(stderr, kTool);
    std::fprintf(stderr,
                 "%s: %" PRId64 " frames of %d x %d (picture passed %d x %d), %" PRId64 " with detections, %" PRId64
                 " detections, %" PRId64 " tracks reported",
                 kTool, stats.frames, source.Width(), source.Height(), stats.picture.width, stats.picture.height,
                 stats.framesWithDetections, stats.detections, stats.tally.Tracks());
    if (stats.droppedRows > 0) std::fprintf(stderr, ", %" PRId64 " over the 210 of a frame dropped", stats.droppedRows);
    std::fputc('\n', stderr);
    const zwtools::StageTimes& t = stats.times;
    // decode, picture and encode are left out: their time already lies within the stages summed
    // here, and adding them would count it twice. The rate follows from the sum, so 40 ms a frame
    // shows as 25.0 frames/s.
    const int64_t all = t.read + t.detect + t.convert + t.track + t.draw + t.write;
    const double ms = Milliseconds(all, stats.frames);
    std::fprintf(
        stderr,
        "%s: per frame: read %.2f ms, detect %.2f ms, convert %.2f ms, track %.3f ms, draw %.2f ms, "
        "write %.2f ms; %.2f ms, %.1f frames/s; beside detect: decode %.2f ms, picture %.2f ms, encode %.2f ms\n",
        kTool, Milliseconds(t.read, stats.frames), Milliseconds(t.detect, stats.frames),
        Milliseconds(t.convert, stats.frames), Milliseconds(t.track, stats.frames), Milliseconds(t.draw, stats.frames),
        Milliseconds(t.write, stats.frames), ms, ms > 0.0 ? 1000.0 / ms : 0.0, Milliseconds(t.decode, stats.frames),
        Milliseconds(t.picture, stats.frames), Milliseconds(t.encode, stats.frames));
}

// The size test comes first, because the subtraction would wrap around for a text shorter than the
// ending. The comparison is case-sensitive: "out.AVI" does not end in ".avi".
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// The order matters: options are checked before any file is opened, inputs are opened before
// outputs are staged, and outputs are committed after the run and the log have succeeded. Usage
// mistakes end in UsageError, later failures in Fail; once staging has begun, a failure goes
// through discardAll first.
int main(int argc, char** argv) {
    // OpenCV's own warnings repeat what the tool's errors say.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    std::vector<char*> args;
    Extracted extracted;
    std::string error;
    if (!TakeSpecialArguments(argc, argv, &args, &extracted, &error)) return zwtools::UsageError(kTool, error);
    zwtools::CommandLine cl;
    if (!zwtools::ParseCommandLine(static_cast<int>(args.size()) - 1, args.data(),
                                   {"input", "camera", "frames", "detections", "format", "label", "annotated", "fps",
                                    "overview", "still", "output", "mot-results", "jsonl", "log"},
                                   &cl, &error)) {
        return zwtools::UsageError(kTool, error);
    }
    // Comes before the checks for required options, so that --help works alone.
    if (cl.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const auto has = [&cl](const char* name) { return cl.values.count(name) != 0; };
    // Equal answers mean that both or neither were given; either is refused.
    if (has("input") == has("camera")) {
        return zwtools::UsageError(kTool, "give one of --input and --camera");
    }
    int64_t camera = 0;
    // -1 lies outside the range --frames accepts and tells RunVideo to take the whole source.
    int64_t frames = -1;
    int64_t label = MOT_CLASS_HUMAN;
    if (!zwtools::ParseIntOption(cl, "camera", 0, 1023, &camera, &error) ||
        !zwtools::ParseIntOption(cl, "frames", 1, 10000000, &frames, &error) ||
        !zwtools::ParseIntOption(cl, "label", 0, MOT_CLASS_NUM - 1, &label, &error)) {
        return zwtools::UsageError(kTool, error);
    }
    if (has("camera") && !has("frames")) {
        return zwtools::UsageError(kTool, "--camera needs --frames N (a camera has no end)");
    }
    double fps = 0.0;
    if (has("fps")) {
        // Written as a negated range so that NaN is refused: both comparisons are false for it,
        // while a test for fps < 0.1 or fps > 1000 would let it through.
        if (!zwtools::ParseDouble(cl.values["fps"], &fps) || !(fps >= 0.1 && fps <= 1000.0)) {
            return zwtools::UsageError(kTool,
                                       "--fps must be a number from 0.1 to 1000, not '" + cl.values["fps"] + "'");
        }
        if (!has("annotated")) return zwtools::UsageError(kTool, "--fps goes with --annotated");
    }
    zwtools::DetectionFormat format = zwtools::DetectionFormat::Mot;
    if (has("format")) {
        const std::string& name = cl.values["format"];
        if (name == "zwmot") {
            format = zwtools::DetectionFormat::Zwmot;
        } else if (name != "mot") {
            return zwtools::UsageError(kTool, "--format must be mot or zwmot, not '" + name + "'");
        }
    }
    const bool recorded = has("detections");
    // These two describe the detection file; without one they would have no effect, so they are
    // refused rather than ignored.
    if (!recorded && (has("format") || has("label"))) {
        return zwtools::UsageError(kTool, "--format and --label go with --detections");
    }
    if (recorded && (extracted.noPeople || !extracted.cascades.empty())) {
        return zwtools::UsageError(kTool, "--detections replaces the detectors: no --cascade or --no-people");
    }
    // Without the people detector, a cascade or recorded rows, nothing would supply detections.
    if (!recorded && extracted.noPeople && extracted.cascades.empty()) {
        return zwtools::UsageError(kTool, "--no-people leaves no detector: add a --cascade");
    }
    std::vector<zwtools::CascadeChoice> cascades;
    for (const std::string& text : extracted.cascades) {
        zwtools::CascadeChoice choice;
        if (!zwtools::ParseCascadeOption(text, &choice, &error)) return zwtools::UsageError(kTool, error);
        cascades.push_back(choice);
    }
    int64_t stillFrame = 0;
    std::string stillPath;
    if (has("still")) {
        const std::string& text = cl.values["still"];
        const size_t colon = text.find(':');
        // Splits at the first colon, so the file name may contain more: "50:out/a:b.png" is frame
        // 50 and "out/a:b.png". Nothing after the colon is refused, so from here on a non-empty
        // stillPath means that --still was given.
        if (colon == std::string::npos || !zwtools::ParseInt64(text.substr(0, colon), &stillFrame) || stillFrame < 1 ||
            stillFrame > 10000000 || colon + 1 == text.size()) {
            return zwtools::UsageError(kTool, "--still takes N:FILE.png with N 1..10000000, not '" + text + "'");
        }
        stillPath = text.substr(colon + 1);
    }
    if (has("annotated") && !EndsWith(cl.values["annotated"], ".avi")) {
        return zwtools::UsageError(kTool, "--annotated writes Motion JPEG in AVI: its name must end in .avi");
    }
    for (const char* name : {"overview"}) {
        if (has(name) && !EndsWith(cl.values[name], ".png")) {
            return zwtools::UsageError(kTool, std::string("--") + name + " writes PNG: its name must end in .png");
        }
    }
    if (!stillPath.empty() && !EndsWith(stillPath, ".png")) {
        return zwtools::UsageError(kTool, "--still writes PNG: its name must end in .png");
    }
    // Checked before the source is opened and any detection is done, so a run whose result would
    // go nowhere does not start.
    if (!has("annotated") && !has("overview") && !has("still") && !has("output") && !has("mot-results") &&
        !has("jsonl")) {
        return zwtools::UsageError(kTool,
                                   "--annotated, --overview, --still, --output, --mot-results or --jsonl is required");
    }
    zwtools::LibraryLogRoute libraryLog(kTool, zwtools::LibraryLogChoiceOf(cl, extracted.verbose));
    if (!libraryLog.CheckOptions(&error)) return zwtools::UsageError(kTool, error);
    // Started before the detectors are set up and before RunVideo makes its tracking handle;
    // PrintGathered is the counterpart after the run.
    libraryLog.StartGathering();

    // The inputs first, so that a bad one leaves nothing behind.
    zwtools::VideoSource source;
    const bool opened = has("camera") ? source.OpenCamera(static_cast<int>(camera), &error)
                                      : source.OpenPath(cl.values["input"], &error);
    if (!opened) return zwtools::Fail(kTool, error);
    zwtools::FrameDetector detector;
    zwtools::RecordedDetections recordings;
    // One bit per class the detectors can report: people as class 1 and a cascade for class 3 give
    // 2 + 8 = 10. Commit receives it joined with the classes the tally found, so a class that was
    // looked for but not met is still passed on. With recorded detections it stays 0.
    unsigned reportedClasses = 0;
    if (recorded) {
        if (!recordings.Open(cl.values["detections"], format, static_cast<int32_t>(label), &error)) {
            return zwtools::Fail(kTool, error);
        }
    } else {
        if (!detector.Init(!extracted.noPeople, cascades, &error)) return zwtools::Fail(kTool, error);
        if (!extracted.noPeople) reportedClasses |= 1u << MOT_CLASS_HUMAN;
        for (const zwtools::CascadeChoice& choice : cascades) reportedClasses |= 1u << choice.label;
    }

    // The files the staged pictures must not replace. A camera adds none, so the list can be
    // empty.
    std::vector<std::string> inputs;
    if (has("input")) inputs.push_back(cl.values["input"]);
    if (recorded) inputs.push_back(cl.values["detections"]);
    zwtools::TrackOutputs outputs;
    zwtools::StagedOutputFile annotated, overview, still;
    // Drops every staged output at once. It also runs when staging stopped halfway, so Discard has
    // to cope with outputs that were not opened.
    const auto discardAll = [&]() {
        outputs.Discard();
        annotated.Discard();
        overview.Discard();
        still.Discard();
    };
    // No output may replace another or an input (the log included: a log
    // appended to the video would corrupt it).
    zwtools::DistinctFiles files;
    if (has("input")) files.AddInput("--input", cl.values["input"]);
    if (recorded) files.AddInput("--detections", cl.values["detections"]);
    for (const char* name : {"output", "jsonl", "annotated", "overview"}) {
        if (has(name)) files.AddOutput(std::string("--") + name, cl.values[name]);
    }
    if (!stillPath.empty()) files.AddOutput("--still", stillPath);
    if (has("mot-results")) {
        files.AddOutput("--mot-results", cl.values["mot-results"]);
        // The folder's files are named by class, from 1 up to MOT_CLASS_NUM - 1. Each is listed,
        // so that, for instance, an --output pointing at one of them is found as a clash.
        for (int32_t c = 1; c < MOT_CLASS_NUM; ++c) {
            files.AddOutput("--mot-results", zwtools::MotResultsFile(cl.values["mot-results"], c));
        }
    }
    if (has("log")) files.AddOutput("--log", cl.values["log"]);
    // Has to precede the opening of the outputs below, so that a clash is reported before any of
    // them is staged.
    if (!files.Check(&error)) return zwtools::Fail(kTool, error);

    // outputs.Open takes a single input path: the video if there is one, else the detection file
    // with a camera.
    const std::string anyInput = inputs.empty() ? std::string() : inputs.front();
    // Indexing cl.values adds an entry for an option that was not given, so has() no longer tells
    // for output, mot-results and jsonl from here on. The code below asks it for annotated and
    // overview alone, which are indexed only after has() confirmed them.
    bool ready = outputs.Open(cl.values["output"], cl.values["mot-results"], cl.values["jsonl"], anyInput, &error);
    if (ready && recorded) {
        // The detection file must not be replaced either.
        zwtools::TrackOutputs check;
        // A second opening with the other input, made just for its check and discarded at once
        // whatever the answer.
        ready = check.Open(cl.values["output"], "", cl.values["jsonl"], cl.values["detections"], &error);
        check.Discard();
    }
    // Each step runs only if those before it succeeded, so error keeps the message of the first
    // failure.
    if (ready && has("annotated")) ready = annotated.Create(cl.values["annotated"], inputs, ".avi", &error);
    if (ready && has("overview")) ready = overview.Create(cl.values["overview"], inputs, ".png", &error);
    if (ready && !stillPath.empty()) ready = still.Create(stillPath, inputs, ".png", &error);
    // The log is appended to through the tool, which sees its write errors.
    if (ready) ready = libraryLog.OpenFile(&error);
    if (!ready) {
        discardAll();
        return zwtools::Fail(kTool, error);
    }

    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // The same bound as in RunVideo, here for the progress line: --frames 100 on a 795-frame video
    // gives 100, --frames 1000 gives 795.
    const int64_t total =
        frames > 0 && (source.FrameCount() < 0 || frames < source.FrameCount()) ? frames : source.FrameCount();
    // The terminal state is passed separately from the on/off choice, because --progress can force
    // the line into a file or pipe.
    zwtools::ProgressMeter progress(stderr, extracted.progress == 1 || (extracted.progress == -1 && terminal), terminal,
                                    total, kTool);
    zwtools::VideoSettings settings;
    settings.maxFrames = frames;
    settings.fps = fps;
    // Exactly one of the two pointers is set, as RunVideo requires: it takes recorded if that is
    // not null and otherwise uses detector unchecked.
    settings.detector = recorded ? nullptr : &detector;
    settings.recorded = recorded ? &recordings : nullptr;
    // Null means not asked for. The pointers refer to main's own variables, which outlive the run.
    settings.annotated = has("annotated") ? &annotated : nullptr;
    settings.overview = has("overview") ? &overview : nullptr;
    settings.still = stillPath.empty() ? nullptr : &still;
    settings.stillFrame = stillFrame;
    settings.progress = &progress;
    zwtools::VideoStats stats;
    const bool ok = zwtools::RunVideo(&source, settings, &outputs, &stats, &error);
    // Done on success and failure alike, and before the gathered log lines and any error, which go
    // to standard error as well.
    progress.Finish(stats.frames);
    libraryLog.PrintGathered();
    if (!ok) {
        discardAll();
        return zwtools::Fail(kTool, error);
    }
    // Outputs appear only when the whole run succeeded, its log included.
    if (!libraryLog.CloseFile(&error)) {
        discardAll();
        return zwtools::Fail(kTool, error);
    }
    // The commits run in this order, and the first failure skips those after it. A null pointer in
    // settings keeps an output that was not asked for from being committed.
    if (!outputs.Commit(stats.tally.ClassesPresent() | reportedClasses, &error) ||
        (settings.annotated != nullptr && !annotated.Commit(&error)) ||
        (settings.overview != nullptr && !overview.Commit(&error)) ||
        (settings.still != nullptr && !still.Commit(&error))) {
        discardAll();
        return zwtools::Fail(kTool, error);
    }
    // Printed last, so that a summary appears only for a run whose outputs were all committed.
    PrintSummary(stats, source);
    return 0;
}

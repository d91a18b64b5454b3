// zwmot-track: replays recorded detections through the tracking library and
// writes the tracked objects as MOT results rows.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "AtomicOutputFile.h"
#include "CommandLine.h"
#include "DetectionFile.h"
#include "FrameSequence.h"
#include "Nv21FrameImage.h"
#include "Replay.h"
#include "ToolExit.h"

namespace {

constexpr char kTool[] = "zwmot-track";

const char kUsage[] =
    "usage: zwmot-track --input FILE [--format mot|zwmot] [--label N]\n"
    "                   [--width W --height H] --output FILE\n"
    "\n"
    "Feeds recorded detections frame by frame through the tracker and writes\n"
    "the tracked objects.\n"
    "\n"
    "  --input FILE    detections, one per row, comma-separated; further\n"
    "                  columns are ignored, blank lines and '#' lines skipped\n"
    "  --format mot    (default) MOT Challenge rows frame,id,left,top,width,height,conf,...\n"
    "                  box = floor(left), floor(top), floor(left+width),\n"
    "                  floor(top+height), saturated to int32, negatives become 0\n"
    "  --format zwmot  rows frame,label,xmin,ymin,xmax,ymax,conf with int32 values\n"
    "                  passed as they stand\n"
    "  --label N       class of every mot row, 0..6 (default 1, human)\n"
    "  --width W --height H\n"
    "                  size of the NV21 image passed with each frame (default\n"
    "                  1920 x 1080; even, 2..16384)\n"
    "  --output FILE   one row per tracked object:\n"
    "                  frame,id,xmin,ymin,width,height,conf,label,-1,-1\n"
    "\n"
    "Frame numbers are integers 1..10000000. Every frame from the first to the\n"
    "last present is tracked, also frames without rows; at most 210 rows of a\n"
    "frame are passed. The output appears only when the whole run succeeds.\n"
    "A summary goes to standard error.\n";

}  // namespace

int main(int argc, char** argv) {
    zwtools::CommandLine cl;
    std::string error;
    if (!zwtools::ParseCommandLine(argc, argv, {"input", "output", "format", "label", "width", "height"},
                                   &cl, &error)) {
        return zwtools::UsageError(kTool, kUsage, error);
    }
    if (cl.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (cl.values.count("input") == 0 || cl.values.count("output") == 0) {
        return zwtools::UsageError(kTool, kUsage, "--input and --output are required");
    }
    zwtools::DetectionFormat format = zwtools::DetectionFormat::Mot;
    if (cl.values.count("format") != 0) {
        const std::string& name = cl.values["format"];
        if (name == "zwmot") {
            format = zwtools::DetectionFormat::Zwmot;
        } else if (name != "mot") {
            return zwtools::UsageError(kTool, kUsage, "--format must be mot or zwmot, not '" + name + "'");
        }
    }
    int64_t label = MOT_CLASS_HUMAN;
    int64_t width = 1920;
    int64_t height = 1080;
    if (!zwtools::ParseIntOption(cl, "label", 0, MOT_CLASS_NUM - 1, &label, &error) ||
        !zwtools::ParseIntOption(cl, "width", 2, zwtools::kMaxImageSide, &width, &error) ||
        !zwtools::ParseIntOption(cl, "height", 2, zwtools::kMaxImageSide, &height, &error)) {
        return zwtools::UsageError(kTool, kUsage, error);
    }
    if (cl.values.count("width") != cl.values.count("height")) {
        return zwtools::UsageError(kTool, kUsage, "--width and --height go together");
    }
    if (width % 2 != 0 || height % 2 != 0) {
        return zwtools::UsageError(kTool, kUsage, "--width and --height must be even (4:2:0 image)");
    }

    const std::string inputPath = cl.values["input"];
    std::vector<zwtools::Detection> rows;
    if (!zwtools::ReadDetectionFile(inputPath, format, static_cast<int32_t>(label), &rows, &error)) {
        return zwtools::Fail(kTool, error);
    }
    zwtools::SortByFrame(&rows);

    zwtools::AtomicOutputFile output;
    if (!output.Open(cl.values["output"], &error)) return zwtools::Fail(kTool, error);

    zwtools::ReplaySettings settings;
    settings.inputPath = inputPath;
    settings.width = static_cast<uint32_t>(width);
    settings.height = static_cast<uint32_t>(height);
    zwtools::ReplayStats stats;
    if (!zwtools::RunReplay(rows, settings, output.Stream(), &stats, &error)) {
        output.Discard();
        return zwtools::Fail(kTool, error);
    }
    if (!output.Commit(&error)) return zwtools::Fail(kTool, error);

    const double seconds = static_cast<double>(stats.trackingNanoseconds) / 1e9;
    std::fprintf(stderr, "zwmot-track: %" PRId64 " frames, %" PRId64 " detections, %" PRId64
                         " tracks started",
                 stats.frames, stats.detections, stats.tracksStarted);
    if (seconds > 0.0) {
        std::fprintf(stderr, ", %.1f fps (tracking calls only)", static_cast<double>(stats.frames) / seconds);
    }
    if (stats.droppedRows > 0) {
        std::fprintf(stderr, ", %" PRId64 " rows over the per-frame limit dropped", stats.droppedRows);
    }
    std::fputc('\n', stderr);
    return 0;
}

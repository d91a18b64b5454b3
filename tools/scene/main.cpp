// zwmot-scene: writes the bundled synthetic scene as a zwmot detection file
// for zwmot-track. The first header line, "# zwmot-scene ...", is the file's
// format marker, which zwmot-track checks against its --format.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "AtomicOutputFile.h"
#include "CommandLine.h"
#include "SceneGenerator.h"
#include "ToolExit.h"

namespace {

constexpr int64_t kDefaultFrames = 300;
// The usage text spells out this limit and the default length as literals, so a change here needs
// the same change there.
constexpr int64_t kMaxFrames = 1000000;
constexpr char kTool[] = "zwmot-scene";

const char kUsage[] =
    "usage: zwmot-scene --output FILE [--frames N] [--seed S]\n"
    "\n"
    "Writes a deterministic synthetic detection file (same seed, same file)\n"
    "for: zwmot-track --input FILE --format zwmot --output TRACKS\n"
    "\n"
    "  --output FILE  the detection file ('-': standard output)\n"
    "  --frames N     scene length in frames, 1..1000000 (default 300)\n"
    "  --seed S       scene variant, 0..9223372036854775807 (default 1)\n"
    "\n"
    "Format (zwmot): '#' lines are comments; every other line is one detection\n"
    "(the first line, '# zwmot-scene ...', marks the file as zwmot format:\n"
    "zwmot-track refuses it under another --format)\n"
    "  frame,label,xmin,ymin,xmax,ymax,conf\n"
    "frame from 1, label 1 person, 2 cat, 3 dog, 4 cat face, 5 dog face,\n"
    "6 moving thing; integer pixel box in a 1920 x 1080 image, 0 <= xmin < xmax,\n"
    "0 <= ymin < ymax; conf in 0..1 with three decimals. Rows of a frame are\n"
    "consecutive; frames without detections have no rows.\n"
    "\n"
    "The scene repeats 300-frame episodes with varying parameters: two people\n"
    "crossing, one standing, a cat and a dog with their faces, a bouncing ball,\n"
    "a pillar hiding who passes behind it, missed and low-confidence detections,\n"
    "box jitter and occasional false detections.\n";

}  // namespace

int main(int argc, char** argv) {
    zwtools::CommandLine cl;
    std::string error;
    if (!zwtools::ParseCommandLine(argc, argv, {"output", "frames", "seed"}, &cl, &error)) {
        return zwtools::UsageError(kTool, error);
    }
    if (cl.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (cl.values.count("output") == 0) return zwtools::UsageError(kTool, "--output is required");
    // These values apply when the options are absent, and the usage text promises both of them.
    int64_t frames = kDefaultFrames;
    int64_t seed = 1;
    if (!zwtools::ParseIntOption(cl, "frames", 1, kMaxFrames, &frames, &error) ||
        !zwtools::ParseIntOption(cl, "seed", 0, INT64_MAX, &seed, &error)) {
        return zwtools::UsageError(kTool, error);
    }

    // The output is opened only after every option has been accepted, so a usage mistake never
    // touches an existing file.
    zwtools::AtomicOutputFile output;
    if (!output.Open(cl.values["output"], &error)) return zwtools::Fail(kTool, error);
    std::FILE* out = output.Stream();
    // Seed and length are recorded in the header, and they are the two arguments the generator
    // takes, so the header tells how to produce the same scene again.
    std::fprintf(out, "# zwmot-scene seed=%" PRId64 " frames=%" PRId64 " image=%dx%d\n", seed, frames,
                 zwtools::SceneGenerator::kWidth, zwtools::SceneGenerator::kHeight);
    std::fprintf(out, "# frame,label,xmin,ymin,xmax,ymax,conf\n");

    // The cast keeps the value, as the option check has limited the seed to 0 and above.
    zwtools::SceneGenerator scene(static_cast<uint64_t>(seed), frames);
    std::vector<zwtools::SceneDetection> detections;
    // Only spares early reallocations; a frame may hold more than 16 detections.
    detections.reserve(16);
    int64_t rows = 0;
    // Frames count from 1, and rising order keeps the rows of a frame together as the format
    // promises. A frame without detections writes no row, so its number is simply absent from the
    // file.
    for (int64_t frame = 1; frame <= frames; ++frame) {
        // The vector is reused and not cleared in this loop, so Frame has to replace its contents.
        // If it appended, old detections would be written again under the new frame number and
        // counted twice in rows.
        scene.Frame(frame, &detections);
        for (const zwtools::SceneDetection& d : detections) {
            // The field order must match the column line above and the usage text. A person in
            // frame 12 with confidence 0.87654 becomes "12,1,100,200,180,420,0.877" for a box from
            // 100,200 to 180,420.
            std::fprintf(out, "%" PRId64 ",%d,%d,%d,%d,%d,%.3f\n", frame, d.label, d.xmin, d.ymin, d.xmax, d.ymax,
                         static_cast<double>(d.conf));
        }
        rows += static_cast<int64_t>(detections.size());
    }
    // The summary is printed only once the file is committed, and on standard error, so that with
    // "-" as the output it does not mix with the rows.
    if (!output.Commit(&error)) return zwtools::Fail(kTool, error);
    std::fprintf(stderr, "zwmot-scene: %" PRId64 " frames, %" PRId64 " detections\n", frames, rows);
    return 0;
}

// End to end: the bundled scene replayed with the frame dump switched on, one
// of the dumps rendered by zwmot-dump, and the picture checked on the edges
// of a tracked box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DumpColours.h"
#include "PngPicture.h"
#include "algo/DumpPaths.h"
#include "common/MotDumpData.h"
#include "common/VendorRoot.h"
#include "tools/ToolProcess.h"

namespace zwtest {
namespace {

constexpr int kWidth = 960;  // the largest 3:2 frame whose pixels fit a dump
constexpr int kHeight = 640;

bool ReadDump(const std::string& path, zw::MotDumpData* data) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != sizeof *data) return false;
    std::memcpy(data, bytes.data(), sizeof *data);
    return true;
}

// A point on the left edge of a tracked box, clear of every other box of the
// frame and of the id labels, where both frames can be told apart.
struct Probe {
    int x = -1;
    int y = -1;
};

bool NearBox(const zw::MotDumpBox& b, int x, int y, int margin) {
    return x >= b.xmin - margin && x <= b.xmax + margin && y >= b.ymin - margin && y <= b.ymax + margin;
}

Probe FindProbe(const zw::MotDumpData& d) {
    const int outCount = std::min(d.outPut.count, zw::kDumpMaxEntries);
    const int inCount = std::min(d.inPut.count, zw::kDumpMaxEntries);
    for (int k = 0; k < outCount; ++k) {
        const zw::MotDumpBox& box = d.outPut.boxes[k];
        const int x = box.xmin;
        const int yTop = std::max(box.ymin + 16, 4);
        const int yBottom = std::min(box.ymax - 4, kHeight - 4);
        if (x < 4 || x >= kWidth - 4 || yTop > yBottom) continue;
        const int y = (yTop + yBottom) / 2;
        bool clear = true;
        for (int j = 0; j < outCount && clear; ++j) {
            if (j != k && NearBox(d.outPut.boxes[j], x, y, 4)) clear = false;
        }
        for (int j = 0; j < inCount && clear; ++j) {
            const zw::MotDumpBox& in = d.inPut.boxes[j];
            const bool same = in.xmin == box.xmin && in.ymin == box.ymin && in.xmax == box.xmax && in.ymax == box.ymax;
            if (!same && NearBox(in, x, y, 4)) clear = false;
        }
        if (clear) return Probe{x, y};
    }
    return Probe{};
}

TEST(BundledSceneDump, RenderedFrameShowsTheTrackedBoxes) {
    ZWTEST_REQUIRE_VENDOR_ROOT();
    const std::string scene = zwtest::ToolPath("ZWMOT_SCENE_TOOL");
    const std::string track = zwtest::ToolPath("ZWMOT_TRACK_TOOL");
    const std::string dump = zwtest::ToolPath("ZWMOT_DUMP_TOOL");
    ASSERT_FALSE(scene.empty() || track.empty() || dump.empty());

    zwtest::TempDir dir;
    const std::string dumpDir = dir.Path() + zw::kDumpDirectory;
    std::filesystem::create_directories(dumpDir);

    zwtest::ToolRun run = zwtest::RunTool(scene, {"--output", dir.File("scene.txt"), "--frames", "60"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = zwtest::RunTool(track,
                          {"--input", dir.File("scene.txt"), "--format", "zwmot", "--width", std::to_string(kWidth),
                           "--height", std::to_string(kHeight), "--output", dir.File("tracks.txt")},
                          {"vendor.camera.qlx.mot.dumpfile.enable=1", "ZWMOT_VENDOR_ROOT=" + dir.Path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::vector<std::string> dumps;
    for (const auto& entry : std::filesystem::directory_iterator(dumpDir)) {
        if (entry.path().extension() == ".bin") dumps.push_back(entry.path().string());
    }
    std::sort(dumps.begin(), dumps.end());
    ASSERT_EQ(dumps.size(), 60u) << "one dump per frame";

    auto data = std::make_unique<zw::MotDumpData>();
    std::string chosen;
    Probe probe;
    for (const std::string& path : dumps) {
        ASSERT_TRUE(ReadDump(path, data.get())) << path;
        probe = FindProbe(*data);
        if (probe.x >= 0) {
            chosen = path;
            break;
        }
    }
    ASSERT_FALSE(chosen.empty()) << "no tracked box lies clear inside the picture";

    const std::string png = dir.File("frame.png");
    run = zwtest::RunTool(dump, {"--png", png, chosen});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    zwtest::Picture picture;
    ASSERT_TRUE(zwtest::ReadPng(png, &picture));
    ASSERT_EQ(picture.width, static_cast<uint32_t>(kWidth));
    ASSERT_EQ(picture.height, static_cast<uint32_t>(kHeight));

    // The track came from a detection with the same box: the detection's
    // frame lies on the edge, the track's frame just outside it.
    EXPECT_EQ(picture.At(probe.x, probe.y), zwtools::kInputColour) << chosen;
    EXPECT_EQ(picture.At(probe.x - 1, probe.y), zwtools::kOutputColour) << chosen;
    EXPECT_EQ(picture.At(probe.x - 2, probe.y), zwtools::kOutputColour) << chosen;
    // Inside the box the frame's own picture shows, not a drawing colour.
    EXPECT_NE(picture.At(probe.x + 3, probe.y), zwtools::kInputColour);
    EXPECT_NE(picture.At(probe.x + 3, probe.y), zwtools::kOutputColour);
}

}  // namespace

}  // namespace zwtest

// zwmot-scene run as a process: a deterministic, valid scene that the
// replay tool accepts.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "DetectionFile.h"
#include "ToolProcess.h"

namespace zwtest {
namespace {

// Gives each test its own empty directory and the paths of both tools. An ASSERT that fails in
// SetUp keeps the test body from running, so no test starts a tool without a path.
class SceneTool : public testing::Test {
protected:
    void SetUp() override {
        scene = zwtest::ToolPath("ZWMOT_SCENE_TOOL");
        track = zwtest::ToolPath("ZWMOT_TRACK_TOOL");
        ASSERT_FALSE(scene.empty()) << "ZWMOT_SCENE_TOOL is not set";
        ASSERT_FALSE(track.empty()) << "ZWMOT_TRACK_TOOL is not set";
    }
    // Runs the scene tool with its output placed in front of the given options and returns the
    // path of the file. A failed run is recorded with EXPECT, since ASSERT cannot be used in a
    // function that returns a value; the caller goes on and reads whatever is there.
    std::string Generate(const std::string& name, std::vector<std::string> args) {
        const std::string path = dir.File(name);
        args.insert(args.begin(), {"--output", path});
        const ToolRun run = zwtest::RunTool(scene, args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return path;
    }
    std::string scene;
    std::string track;
    zwtest::TempDir dir;
};

TEST_F(SceneTool, SameSeedGivesTheSameFile) {
    const std::string a = zwtest::ReadText(Generate("a.txt", {"--frames", "120", "--seed", "7"}));
    const std::string b = zwtest::ReadText(Generate("b.txt", {"--frames", "120", "--seed", "7"}));
    const std::string c = zwtest::ReadText(Generate("c.txt", {"--frames", "120", "--seed", "8"}));
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    // Shows that the seed is really used; a tool that ignored it would still pass the comparison
    // above.
    EXPECT_NE(a, c);
}

TEST_F(SceneTool, WritesValidRowsOfEveryClassOverTheWholeScene) {
    const std::string path = Generate("scene.txt", {"--frames", "650"});
    std::vector<zwtools::Detection> rows;
    std::string error;
    ASSERT_TRUE(zwtools::ReadDetectionFile(path, zwtools::DetectionFormat::Zwmot, 0, &rows, &error)) << error;
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().frame, 1);
    EXPECT_EQ(rows.back().frame, 650);

    std::map<int, int> perLabel;
    std::map<int, int> humansPerFrame;
    int weak = 0;
    int previousFrame = 0;
    for (const zwtools::Detection& d : rows) {
        // Frames may repeat or go up but never go back, which keeps the rows of one frame
        // together.
        EXPECT_GE(d.frame, previousFrame) << "rows of a frame must be consecutive";
        previousFrame = d.frame;
        EXPECT_TRUE(0 <= d.xmin && d.xmin < d.xmax && d.xmax < 1920) << "line " << d.line;
        EXPECT_TRUE(0 <= d.ymin && d.ymin < d.ymax && d.ymax < 1080) << "line " << d.line;
        EXPECT_TRUE(d.conf > 0.0f && d.conf <= 1.0f) << "line " << d.line;
        ++perLabel[d.label];
        weak += d.conf < 0.5f;
        // Adding 0 for other labels still creates the frame's entry, so a frame with rows but no
        // people counts as a frame with zero people.
        humansPerFrame[d.frame] += d.label == 1;
    }
    for (int label = 1; label <= 6; ++label) EXPECT_GT(perLabel[label], 50) << "label " << label;
    // The loop above looked up labels 1 to 6 and so made an entry for each. A size of six now
    // means that no other label occurred.
    EXPECT_EQ(perLabel.size(), 6u);
    // Weak rows must be present but not dominate: of 1000 rows, more than 50 and fewer than 500
    // may have a confidence below 0.5.
    EXPECT_GT(weak, static_cast<int>(rows.size()) / 20);
    EXPECT_LT(weak, static_cast<int>(rows.size()) / 2);
    // Crossings, occlusions and misses: the number of people seen varies.
    std::set<int> humanCounts;
    for (const auto& entry : humansPerFrame) humanCounts.insert(entry.second);
    EXPECT_GE(humanCounts.size(), 3u);
}

TEST_F(SceneTool, FeedsTheReplayTool) {
    // No frame count is given, so the 300 frames looked for in the replay tool's summary are the
    // scene tool's default.
    const std::string scenePath = Generate("scene.txt", {});
    const std::string tracks = dir.File("tracks.txt");
    const ToolRun run = zwtest::RunTool(track, {"--input", scenePath, "--format", "zwmot", "--output", tracks},
                                        {"vendor.camera.qlx.mot.logi.disable=1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("zwmot-track: 300 frames, "), std::string::npos) << run.err;
    std::set<std::string> labels;
    for (const std::string& line : zwtest::SplitLines(zwtest::ReadText(tracks))) {
        const auto fields = zwtest::SplitFields(line);
        ASSERT_EQ(fields.size(), 10u) << line;
        // The eighth of the ten fields holds the class label. The set gathers it over all rows, so
        // each class has to come out of the tracker at least once.
        labels.insert(fields[7]);
    }
    EXPECT_EQ(labels, (std::set<std::string>{"1", "2", "3", "4", "5", "6"}));
}

TEST_F(SceneTool, RejectsBadOptions) {
    const std::string out = dir.File("x.txt");
    const std::vector<std::vector<std::string>> cases = {
        {"--frames", "0"}, {"--frames", "1000001"}, {"--seed", "-1"}, {"--frames", "ten"}, {"--width", "10"}};
    for (auto args : cases) {
        // With the output pair in front, the option under test moves to args[2], which the failure
        // messages print.
        args.insert(args.begin(), {"--output", out});
        const ToolRun run = zwtest::RunTool(scene, args);
        EXPECT_EQ(run.exitCode, 2) << args[2];
        EXPECT_EQ(run.err.rfind("zwmot-scene: ", 0), 0u) << run.err;
        // A bad option gives one line on standard error and not the whole help text.
        EXPECT_EQ(zwtest::SplitLines(run.err).size(), 1u) << run.err;
        EXPECT_FALSE(zwtest::Exists(out)) << args[2];
    }
    // The output has no default: a run without any options is a usage error as well.
    EXPECT_EQ(zwtest::RunTool(scene, {}).exitCode, 2);
    const ToolRun help = zwtest::RunTool(scene, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("frame,label,xmin,ymin,xmax,ymax,conf"), std::string::npos);
}

}  // namespace

}  // namespace zwtest

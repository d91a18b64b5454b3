// zwmot-track run as a process: option and input handling, output rows,
// summary, the image it passes, and a replay of a real recording.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>

#include "DetectionFile.h"
#include "Nv21FrameImage.h"
#include "ToolProcess.h"
#include "algo/DumpPaths.h"
#include "common/MotDumpData.h"
#include "common/VendorRoot.h"

namespace zwtest {
namespace {

// Checks the tool's rows, messages, exit codes and frame dumps by running it on small inputs with
// results worked out by hand, and on one real recording if it is there. The fixture writes the
// text to a fixed input path, runs the tool and leaves the output for the test to read. With the
// bypass switch the output shows the rows as they were passed to the library; without it the tests
// look at tracks, where a strict row parser checks the form first. Input and output share one
// temporary folder, so listing it also reveals leftover files.
class TrackTool : public testing::Test {
protected:
    void SetUp() override {
        tool = zwtest::ToolPath("ZWMOT_TRACK_TOOL");
        ASSERT_FALSE(tool.empty()) << "ZWMOT_TRACK_TOOL is not set";
        input = dir.File("det.txt");
        output = dir.File("out.txt");
    }
    // Writes the input anew on each call but leaves an existing output alone, which the test of a
    // kept output relies on. The caller's arguments come last, so a test can end the command line
    // with an option that lacks its value.
    ToolRun Track(const std::string& text, std::vector<std::string> args, std::vector<std::string> env = {}) {
        zwtest::WriteText(input, text);
        std::vector<std::string> all = {"--input", input, "--output", output};
        all.insert(all.end(), args.begin(), args.end());
        env.push_back(kQuiet);
        return zwtest::RunTool(tool, all, env);
    }
    std::string tool;
    zwtest::TempDir dir;
    std::string input;
    std::string output;
};

TEST_F(TrackTool, PassesParsedMotRowsGroupedByFrameInFileOrder) {
    // Corners are cut to whole numbers and sizes follow from them: left 281.931 plus 79.93 is
    // 361.861, so the width is 361 - 281 = 80. Negative corners become 0, which turns -3.5 with
    // width 10 into 0 to 6. The right edge from 1e20 stops at 2147483647, and width -5 from left 1
    // gives right edge 0 and width -1.
    const ToolRun run = Track(
        "# frame, id, left, top, width, height, conf\n"
        "2,7.9,-3.5,-0.25,10,10,inf,-1,-1,-1\n"
        "1,-1,281.931,187.466,79.93,209.537,0.25\n"
        "\n"
        "2,-2.5,0,0,1e20,5,nan\n"
        "4,-1,1,1,-5,1,0.5\n",
        {"--label", "4"}, {kBypass});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(zwtest::ReadText(output),
              "1,-1,281,187,80,210,0.250000,4,-1,-1\n"
              "2,7,0,0,6,9,inf,4,-1,-1\n"
              "2,-2,0,0,2147483647,5,nan,4,-1,-1\n"
              "4,-1,1,1,-1,1,0.500000,4,-1,-1\n");
    const auto lines = ToolLines(run.err);
    ASSERT_FALSE(lines.empty());
    // Frame 3 has no rows but counts as a frame. The tracks are the distinct ids -1, 7 and -2, as
    // the two rows with -1 count once.
    EXPECT_NE(lines.back().find("4 frames, 4 detections, 3 tracks reported"), std::string::npos) << lines.back();
}

TEST_F(TrackTool, PassesZwmotIntegersAsTheyStand) {
    // In this format nothing is clamped or cut: corners -10 and 5 give width 15, and 20 and -30
    // give height -50. The second row spans the whole int32 range, so its width of 4294967295 is
    // right only if the subtraction is done in a wider type.
    const ToolRun run =
        Track("3,5,-10,20,5,-30,0.9\n3,6,-2147483648,0,2147483647,1,1e-3\n", {"--format", "zwmot"}, {kBypass});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(zwtest::ReadText(output),
              "3,-1,-10,20,15,-50,0.900000,5,-1,-1\n"
              "3,-1,-2147483648,0,4294967295,1,0.001000,6,-1,-1\n");
}

TEST_F(TrackTool, PassesTheFirst210RowsOfAFrameWithOneWarning) {
    std::ostringstream text;
    // Each row has its own left edge, equal to its index, so the output shows which rows were
    // kept. Row 210 of the output must have left edge 209, and the next one must already belong to
    // frame 2.
    for (int i = 0; i < 215; ++i) text << "1,1," << i << ",0," << i + 10 << ",10,0.9\n";
    text << "2,1,0,0,10,10,0.9\n";
    const ToolRun run = Track(text.str(), {"--format", "zwmot"}, {kBypass});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto rows = zwtest::SplitLines(zwtest::ReadText(output));
    ASSERT_EQ(rows.size(), 211u);
    EXPECT_EQ(rows[209], "1,-1,209,0,10,10,0.900000,1,-1,-1");
    EXPECT_EQ(rows[210].rfind("2,", 0), 0u);

    int warnings = 0;
    for (const std::string& line : ToolLines(run.err)) {
        if (line.find("warning") == std::string::npos) continue;
        ++warnings;
        EXPECT_NE(line.find(input + ":211:"), std::string::npos) << line;
        EXPECT_NE(line.find("frame 1 has 215 rows"), std::string::npos) << line;
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_NE(run.err.find("2 frames, 211 detections"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("5 rows over the per-frame limit dropped"), std::string::npos) << run.err;
}

// One malformed input and the message expected for it. The line is counted from 1 and includes
// comments and blank lines; the reason is only a part of the message, so the wording around it may
// change.
struct BadInput {
    const char* name;
    const char* format;
    const char* text;
    int line;
    const char* reason;
};

// The test framework finds this function by its argument type and prints the case by name instead
// of as raw bytes.
void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.name;
}

// Adds the case parameter to the fixture, so each malformed input runs as a test of its own with a
// fresh folder.
class TrackToolBadInput : public TrackTool, public testing::WithParamInterface<BadInput> {};

TEST_P(TrackToolBadInput, NamesFileAndLineAndWritesNothing) {
    const BadInput& c = GetParam();
    const ToolRun run = Track(c.text, {"--format", c.format});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string where = input + ":" + std::to_string(c.line) + ": ";
    EXPECT_NE(run.err.find(where), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_FALSE(zwtest::Exists(output));
    // The folder must hold the input alone, which also rules out a temporary file left by the
    // failed run.
    EXPECT_EQ(dir.List(), std::vector<std::string>{"det.txt"});
}

// Some cases put the fault after a valid row, a comment or a blank line, to check both the counted
// line and that rows already read do not lead to an output. The last one is just above the highest
// frame number, 10000000. The function at the end uses the case name as the test name.
INSTANTIATE_TEST_SUITE_P(
    Rows, TrackToolBadInput,
    testing::Values(
        BadInput{"FewFields", "mot", "1,-1,1,1,5,5,0.9\n# c\n2,-1,1,1,5,5\n", 3, "at least 7"},
        BadInput{"NotANumber", "mot", "1,-1,1,1,5,5,0.9\n1,-1,1,1,5,five,0.9\n", 2, "'five' is not a number"},
        BadInput{"ConfNotANumber", "zwmot", "1,1,1,1,5,5,0.9f\n", 1, "field 7 (conf)"},
        BadInput{"OutsideInt32", "zwmot", "1,1,1,1,5,5,0.9\n\n1,1,1,1,2147483648,5,0.9\n", 3, "outside int32"},
        BadInput{"NotAnInteger", "zwmot", "1,1,1,1.0,5,5,0.9\n", 1, "not an integer"},
        BadInput{"FrameZero", "mot", "0,-1,1,1,5,5,0.9\n", 1, "frame number 0 is outside 1..10000000"},
        BadInput{"FrameTooLarge", "zwmot", "1,1,1,1,5,5,0.9\n10000001,1,1,1,5,5,0.9\n", 2, "frame number 10000001"}),
    [](const testing::TestParamInfo<BadInput>& param) { return std::string(param.param.name); });

TEST_F(TrackTool, ReportsAnUnreadableInput) {
    // The second path is a folder, which exists but cannot be read as a file. Both must give the
    // same message and no output.
    for (const std::string& path : {dir.File("missing.txt"), dir.Path()}) {
        const ToolRun run = zwtest::RunTool(tool, {"--input", path, "--output", output}, {kQuiet});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("cannot read '" + path + "'"), std::string::npos) << run.err;
        EXPECT_FALSE(zwtest::Exists(output));
    }
}

TEST_F(TrackTool, KeepsAnEarlierOutputWhenTheRunFails) {
    zwtest::WriteText(output, "earlier\n");
    // The first row is valid, so the run fails only at the second. The earlier output has to
    // survive unchanged, and the folder may hold nothing beyond the two known files.
    const ToolRun run = Track("1,1,1,1,5,5,0.9\n1,1,1\n", {"--format", "zwmot"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(zwtest::ReadText(output), "earlier\n");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"det.txt", "out.txt"}));
}

TEST_F(TrackTool, RejectsBadOptions) {
    // Since Track supplies --input and --output, --jobs and --results are wrong here for lack of
    // --dataset, and --dataset is wrong beside --input. The others are unknown options or formats,
    // a label out of range, a missing value, and sizes that are incomplete, odd or zero.
    const std::vector<std::vector<std::string>> cases = {{"--format", "csv"},
                                                         {"--label", "7"},
                                                         {"--label", "x"},
                                                         {"--width", "640"},
                                                         {"--width", "641", "--height", "480"},
                                                         {"--width", "0", "--height", "480"},
                                                         {"--frames", "3"},
                                                         {"stray"},
                                                         {"--label"},
                                                         {"--jobs", "2"},
                                                         {"--results", "r"},
                                                         {"--dataset", "d", "--results", "r"},
                                                         {"--progress=1"}};
    for (const auto& args : cases) {
        const ToolRun run = Track("1,-1,1,1,5,5,0.9\n", args);
        EXPECT_EQ(run.exitCode, 2) << args[0];
        // One line naming the fault, not the whole help.
        EXPECT_EQ(zwtest::SplitLines(run.err).size(), 1u) << run.err;
        EXPECT_EQ(run.err.rfind("zwmot-track: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(" (see zwmot-track --help)\n"), std::string::npos) << run.err;
        EXPECT_FALSE(zwtest::Exists(output)) << args[0];
    }
    // Usage errors return 2, unlike the 1 for a faulty input. The input file still exists from the
    // loop, so the missing output option is the only fault.
    const ToolRun noOutput = zwtest::RunTool(tool, {"--input", input});
    EXPECT_EQ(noOutput.exitCode, 2);
    const ToolRun help = zwtest::RunTool(tool, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--format mot"), std::string::npos);
}

// Output row: frame,id,xmin,ymin,width,height,conf,label,-1,-1
struct OutRow {
    int frame, id, xmin, ymin, width, height, label;
    // Kept as text so that the printed digits are compared and no rounding comes in.
    std::string conf;
};

bool IsInteger(const std::string& text, bool allowSign) {
    // Skips one leading minus if a sign is allowed. An empty text or a lone minus then has nothing
    // left and is refused by the next line.
    size_t i = allowSign && !text.empty() && text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// Non-negative with exactly six decimals, as "%.6f" prints it.
bool IsConf(const std::string& text) {
    // For 0.900000 the dot is at 1, so 8 - 1 - 1 = 6 digits follow. A text without a dot is
    // refused before its position is used in the arithmetic, and inf, nan and negative values fail
    // as well.
    const size_t dot = text.find('.');
    return dot != std::string::npos && IsInteger(text.substr(0, dot), false) && text.size() - dot - 1 == 6 &&
           IsInteger(text.substr(dot + 1), false);
}

// Fits tracked rows only: it demands corners and sizes without a sign and a label from 1 to 6. The
// bypass tests print negative values and inf, so they compare the text directly.
std::vector<OutRow> ParseOutput(const std::string& text) {
    std::vector<OutRow> rows;
    for (const std::string& line : zwtest::SplitLines(text)) {
        const auto f = zwtest::SplitFields(line);
        // The field count is tested first, so the later accesses stay inside the list.
        const bool ok = f.size() == 10 && IsInteger(f[0], false) && IsInteger(f[1], true) && IsInteger(f[2], false) &&
                        IsInteger(f[3], false) && IsInteger(f[4], false) && IsInteger(f[5], false) && IsConf(f[6]) &&
                        f[7].size() == 1 && f[7][0] >= '1' && f[7][0] <= '6' && f[8] == "-1" && f[9] == "-1";
        EXPECT_TRUE(ok) << "bad output row: " << line;
        // A bad row is recorded as a failure and left out, because std::stoi throws on text that
        // is not a number and would hide the other rows.
        if (!ok) continue;
        rows.push_back({std::stoi(f[0]), std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4]),
                        std::stoi(f[5]), std::stoi(f[7]), f[6]});
    }
    return rows;
}

TEST_F(TrackTool, TracksAStaticAndAMovingObjectWithStableIds) {
    std::ostringstream text;
    // The cat stays at one place and the walker moves 4 pixels per frame with a fixed width of 80.
    // Their scores differ as well, so box and score both show whether a row was taken over
    // unchanged.
    for (int f = 1; f <= 10; ++f) {
        text << f << ",2,100,100,200,180,0.9\n";
        text << f << ",1," << 300 + 4 * f << ",50," << 380 + 4 * f << ",250,0.8\n";
    }
    const ToolRun run = Track(text.str(), {"--format", "zwmot"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<OutRow> rows = ParseOutput(zwtest::ReadText(output));
    std::map<int, std::set<int>> idsByLabel;
    std::map<int, int> framesByLabel;
    for (const OutRow& r : rows) {
        idsByLabel[r.label].insert(r.id);
        ++framesByLabel[r.label];
        if (r.label == 2) {
            EXPECT_EQ(std::tie(r.xmin, r.ymin, r.width, r.height), std::make_tuple(100, 100, 100, 80));
            EXPECT_EQ(r.conf, "0.900000");
        } else {
            EXPECT_EQ(r.xmin, 300 + 4 * r.frame);
            EXPECT_EQ(r.conf, "0.800000");
        }
    }
    for (int label : {1, 2}) {
        // Eight of ten frames are enough, which leaves room for a track that is not reported at
        // once. Within those frames the id must not change.
        EXPECT_GE(framesByLabel[label], 8) << "label " << label;
        EXPECT_EQ(idsByLabel[label].size(), 1u) << "label " << label;
    }
    const auto lines = ToolLines(run.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("zwmot-track: 10 frames, 20 detections, 2 tracks reported, ", 0), 0u) << lines.back();
    // The measured speed differs between runs, so only the fixed beginning and end of the summary
    // are compared.
    const std::string fpsTail = " fps (tracking calls only)";
    EXPECT_GT(lines.back().size(), fpsTail.size());
    EXPECT_EQ(lines.back().substr(lines.back().size() - fpsTail.size()), fpsTail) << lines.back();
}

TEST_F(TrackTool, DumpsEveryFrameWithItsPicture) {
    ZWTEST_REQUIRE_VENDOR_ROOT();
    const std::string root = dir.File("root");
    std::error_code ec;
    std::filesystem::create_directories(root + zw::kDumpDirectory, ec);
    ASSERT_FALSE(ec) << ec.message();
    // The rows come with frame 4 before frame 2, and frame 3 has none. The replay covers 2 to 4,
    // so a dump is expected for the empty frame 3, while frames 1 and 5 must have none.
    const ToolRun run =
        Track("4,3,20,10,40,30,0.9\n2,1,10,10,30,40,0.9\n", {"--format", "zwmot", "--width", "64", "--height", "48"},
              {"vendor.camera.qlx.mot.dumpfile.enable=1", "ZWMOT_VENDOR_ROOT=" + root});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    using zwtools::Nv21FrameImage;
    // For each frame, the position of one pixel and the brightness it should have. Position 10,10
    // or 20,10 is the top left corner of the box, where the outline has the brightness for the
    // label. Frame 3 is checked at the same place for the plain background.
    const std::map<int, std::tuple<int, int, uint8_t>> outlinePixel = {
        {2, {10, 10, Nv21FrameImage::OutlineLuma(1)}},
        {3, {10, 10, Nv21FrameImage::kBackgroundLuma}},  // no rows: the plain picture
        {4, {20, 10, Nv21FrameImage::OutlineLuma(3)}}};
    for (const auto& [frame, pixel] : outlinePixel) {
        const std::string path =
            root + zw::kDumpDirectory + "/00_" + std::to_string(frame) + "_" + std::to_string(frame) + ".bin";
        const std::string bytes = zwtest::ReadText(path);
        // The size has to match exactly before the copy below, which would otherwise read past the
        // end of a short file.
        ASSERT_EQ(bytes.size(), sizeof(zw::MotDumpData)) << path;
        auto dump = std::make_unique<zw::MotDumpData>();
        std::memcpy(dump.get(), bytes.data(), sizeof *dump);
        EXPECT_EQ(dump->frameNumber, static_cast<uint64_t>(frame));
        EXPECT_EQ(dump->image.width, 64u);
        EXPECT_EQ(dump->image.height, 48u);
        const auto [x, y, luma] = pixel;
        // Brightness is stored row by row at 64 bytes a row, so position 20,10 is byte 660. Pixel
        // 0 lies outside the boxes, and byte 64 * 48 = 3072 is the first colour byte after the
        // brightness plane.
        EXPECT_EQ(dump->pixels[y * 64 + x], luma) << "frame " << frame;
        EXPECT_EQ(dump->pixels[0], Nv21FrameImage::kBackgroundLuma);
        EXPECT_EQ(dump->pixels[64 * 48], Nv21FrameImage::kNeutralChroma);
    }
    EXPECT_FALSE(zwtest::Exists(root + zw::kDumpDirectory + "/00_1_1.bin"));
    EXPECT_FALSE(zwtest::Exists(root + zw::kDumpDirectory + "/00_5_5.bin"));
}

// A dump the library cannot write is only in its log: the tool says so at
// the start and counts the frames without a dump, whatever the cause. Files
// left by an earlier run do not count as dumped.
TEST_F(TrackTool, SaysWhichFramesCouldNotBeDumped) {
    ZWTEST_REQUIRE_VENDOR_ROOT();
    const std::string threeFrames = "1,1,10,10,30,40,0.9\n2,1,11,10,31,40,0.9\n3,1,12,10,32,40,0.9\n";
    // An NV21 picture takes width * height * 3 / 2 bytes. The limit of 921600 is met exactly by
    // 640 x 960; as heights must be even, 962 is the next one and needs 923520. The default of
    // 1920 x 1080 needs 3110400.
    const struct {
        const char* what;
        bool makeFolder;
        bool staleFiles;
        std::vector<std::string> size;
        const char* warning;  // empty: none
        int notDumped;
    } cases[] = {
        {"fits", true, false, {"--width", "640", "--height", "480"}, "", 0},
        {"fits, over an earlier run's files", true, true, {"--width", "640", "--height", "480"}, "", 0},
        {"default size too large", true, true, {}, "frames of 1920 x 1080 need 3110400 bytes", 3},
        {"one pixel row too many", true, false, {"--width", "640", "--height", "962"}, "more than the 921600", 3},
        {"no folder", false, false, {"--width", "64", "--height", "48"}, "' is not there (", 3},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own root, so dumps of one case cannot be mistaken for those of the
        // next.
        const std::string root = dir.File("root" + std::to_string(n++));
        const std::string folder = root + zw::kDumpDirectory;
        if (c.makeFolder) {
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
            ASSERT_FALSE(ec) << ec.message();
        }
        if (c.staleFiles) {
            for (int frame = 1; frame <= 3; ++frame) {
                const std::string name = folder + "/00_" + std::to_string(frame) + "_" + std::to_string(frame) + ".bin";
                // The old files have the full size of a dump, so neither their presence nor their
                // size tells them from new ones.
                zwtest::WriteText(name, std::string(sizeof(zw::MotDumpData), '\0'));
                // Sets access and modification time far into the past, so that a file written by
                // this run has a clearly newer time even on a file system with coarse time stamps.
                const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
                ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), old, 0), 0) << name;
            }
        }
        std::vector<std::string> args = {"--format", "zwmot"};
        args.insert(args.end(), c.size.begin(), c.size.end());
        const ToolRun run =
            Track(threeFrames, args, {"vendor.camera.qlx.mot.dumpfile.enable=1", "ZWMOT_VENDOR_ROOT=" + root});
        ASSERT_EQ(run.exitCode, 0) << run.err;  // the tracks are whole without the dumps
        const auto lines = ToolLines(run.err);
        ASSERT_FALSE(lines.empty());
        // The warning has to be the first line of the tool, before the replay, while the number of
        // frames without a dump is checked in the last line.
        const bool warned = lines.front().rfind("zwmot-track: warning: ", 0) == 0;
        if (c.warning[0] == '\0') {
            EXPECT_FALSE(warned) << lines.front();
        } else {
            EXPECT_TRUE(warned) << lines.front();
            EXPECT_NE(lines.front().find(c.warning), std::string::npos) << lines.front();
            EXPECT_NE(lines.front().find("no frame will be dumped"), std::string::npos) << lines.front();
        }
        if (c.notDumped > 0) {
            EXPECT_NE(lines.back().find(", " + std::to_string(c.notDumped) + " frames not dumped"), std::string::npos)
                << lines.back();
        } else {
            EXPECT_EQ(lines.back().find("not dumped"), std::string::npos) << lines.back();
        }
    }
}

TEST_F(TrackTool, WalksAHugeSparseFrameRangeInLittleMemory) {
    // Two rows span ten million frames, and the later one comes first. The limit of 200 MiB is
    // about 20 bytes per frame, so storing even a small record for each frame would exceed it.
    const ToolRun run =
        Track("10000000,-1,1,1,5,5,0.9\n1,-1,1,1,5,5,0.9\n", {"--width", "64", "--height", "48"}, {kBypass});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("10000000 frames, 2 detections"), std::string::npos) << run.err;
    EXPECT_LT(run.maxRssKb, 200 * 1024) << "peak RSS in kB";
}

TEST_F(TrackTool, ReplaysARealRecordingConsistently) {
    const char* data = std::getenv("ZWMOT_SHARED_DATA");
    const std::string det = std::string(data != nullptr ? data : "") + "/TUD-Campus/det.txt";
    // The recording is optional: without the variable or the file, the test is skipped and not
    // failed.
    if (data == nullptr || !zwtest::Exists(det)) GTEST_SKIP() << "no " << det;
    const ToolRun run =
        zwtest::RunTool(tool, {"--input", det, "--output", output, "--width", "640", "--height", "480"}, {kQuiet});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::vector<zwtools::Detection> inputs;
    std::string error;
    // Reads the same file in this process to get the boxes with whole-number corners, against
    // which the output rows are matched.
    ASSERT_TRUE(zwtools::ReadDetectionFile(det, zwtools::DetectionFormat::Mot, 1, &inputs, &error)) << error;
    using Key = std::tuple<int, int, int, int, std::string>;  // box and printed conf
    std::map<int, std::set<Key>> inputsByFrame;
    for (const zwtools::Detection& d : inputs) {
        char conf[32];
        // Uses the format of the output's score, so equal scores give equal text and the match
        // needs no tolerance.
        std::snprintf(conf, sizeof conf, "%.6f", static_cast<double>(d.conf));
        inputsByFrame[d.frame].insert({d.xmin, d.ymin, d.xmax - d.xmin, d.ymax - d.ymin, conf});
    }

    const std::vector<OutRow> rows = ParseOutput(zwtest::ReadText(output));
    std::map<int, std::set<int>> idsByFrame;
    std::set<int> ids;
    for (const OutRow& r : rows) {
        EXPECT_EQ(r.label, 1);
        const auto frame = inputsByFrame.find(r.frame);
        ASSERT_NE(frame, inputsByFrame.end()) << "output for frame " << r.frame << " without detections";
        // Each reported box must be one of the frame's detections with its own score, so a
        // predicted or smoothed box would fail here.
        EXPECT_EQ(frame->second.count({r.xmin, r.ymin, r.width, r.height, r.conf}), 1u)
            << "frame " << r.frame << " id " << r.id << " has no matching detection";
        EXPECT_TRUE(idsByFrame[r.frame].insert(r.id).second) << "id " << r.id << " twice in frame " << r.frame;
        ids.insert(r.id);
    }
    for (const auto& [frame, frameIds] : idsByFrame) {
        // With unique ids per frame, there can be no more tracks than distinct detections, nor
        // more than the library's output limit per class.
        EXPECT_LE(frameIds.size(), inputsByFrame[frame].size()) << "frame " << frame;
        EXPECT_LE(frameIds.size(), size_t{MOT_MAX_CLASS_OUTPUT_NUM}) << "frame " << frame;
    }
    // Loose bounds, since exact numbers would tie the test to the tracker's tuning: more than
    // three tenths of the detections must come out as tracks, and an id must last for more than
    // three rows on average.
    EXPECT_GT(rows.size(), inputs.size() * 3 / 10);
    EXPECT_LE(rows.size(), inputs.size());
    EXPECT_GT(ids.size(), 1u);
    EXPECT_LT(ids.size(), rows.size() / 3) << "ids should persist over several frames";
}

}  // namespace

}  // namespace zwtest

// zwmot-dump run as a process on synthetic frame dumps: the text and JSON
// reports, the rendered picture, and refusals of files that are no dumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DumpColours.h"
#include "PngPicture.h"
#include "common/MotDumpData.h"
#include "tools/ToolProcess.h"

namespace zwtest {
namespace {

using zwtools::Rgb;

// The tests below spell out positions and sizes worked out from these two numbers, such as 64 * 48
// * 3 / 2 = 4608 bytes of pixels, so changing either means working those literals out again. The
// largest luma value, 63 + 47 = 110, fits a byte without wrapping.
constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;

// Two detections and one track over a 64 x 48 frame whose luma is x + y and
// whose chroma bytes alternate 200, 128 (V, U for NV21: reddish).
std::unique_ptr<zw::MotDumpData> SampleDump() {
    auto data = std::make_unique<zw::MotDumpData>();
    // The struct goes to disk as raw bytes, so clearing the whole of it gives unused entries and
    // the pixels past the picture a fixed value of zero.
    std::memset(data.get(), 0, sizeof *data);
    data->frameNumber = 12;
    data->frameStamp = 34;
    data->auxValue = -5;
    data->image.width = kWidth;
    data->image.height = kHeight;
    data->inPut.count = 2;
    // Detection 0 and the track share one box, which lets the picture test see how two coinciding
    // rectangles are kept apart. Their confidences and ids differ, so a report that mixed up the
    // two lists would show.
    data->inPut.boxes[0] = {8, 10, 40, 30, 0.9f};
    data->inPut.ids[0] = 7;
    // Nothing in outPut matches this box, and its negative id checks that ids are printed with
    // their sign.
    data->inPut.boxes[1] = {50, 5, 60, 40, 0.25f};
    data->inPut.ids[1] = -3;
    data->outPut.count = 1;
    data->outPut.boxes[0] = {8, 10, 40, 30, 0.75f};
    data->outPut.ids[0] = 3;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) data->pixels[y * kWidth + x] = static_cast<uint8_t>(x + y);
    }
    // Chroma follows the luma plane at offset 64 * 48 = 3072 and takes half as many bytes, 1536.
    // Every pair is the same, so the tint at a pixel does not depend on which pair is read for it.
    for (uint32_t i = 0; i < kWidth * kHeight / 2; ++i) {
        data->pixels[kWidth * kHeight + i] = i % 2 == 0 ? 200 : 128;
    }
    return data;
}

// Returns void because ASSERT_TRUE needs that. A failed write marks the test as failed but leaves
// only this function, so the caller still goes on. The stream closes on return, before a tool run
// can read the file.
void WriteBytes(const std::string& path, const void* bytes, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    ASSERT_TRUE(out.good()) << path;
}

// GoogleTest builds a new fixture object for each test, so each works with its own TempDir. Tests
// write input with WriteDump or WriteBytes, start the tool with Run and judge it by exit code, the
// two output streams and the files it leaves.
class DumpTool : public testing::Test {
protected:
    void SetUp() override {
        tool_ = zwtest::ToolPath("ZWMOT_DUMP_TOOL");
        // A fatal failure in SetUp keeps the test body from running, so no test tries to start a
        // tool with an empty path.
        ASSERT_FALSE(tool_.empty()) << "ZWMOT_DUMP_TOOL is not set";
    }
    // Returns the path exactly as the tool will be given it, since reports and error lines quote
    // it. Calls with the same name overwrite the earlier file, which the loops below rely on to
    // reuse one name.
    std::string WriteDump(const zw::MotDumpData& data, const std::string& name = "00_12_34.bin") {
        const std::string path = dir_.File(name);
        WriteBytes(path, &data, sizeof data);
        return path;
    }
    ToolRun Run(const std::vector<std::string>& args) { return RunTool(tool_, args); }

    std::string tool_;
    TempDir dir_;
};

TEST_F(DumpTool, TextShowsKeysImageAndEntries) {
    const std::string path = WriteDump(*SampleDump());
    const ToolRun run = Run({path});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Compares the whole report, so spacing and line order count too. Confidences are expected in
    // short form: 0.9f is not exactly 0.9 in binary, yet it must print as 0.9 and not as
    // 0.899999976.
    EXPECT_EQ(run.out, path +
                           "\n"
                           "  frameNumber 12\n"
                           "  frameStamp  34\n"
                           "  auxValue    -5\n"
                           "  image       width 64 height 48 (4608 bytes of pixels)\n"
                           "  input       2\n"
                           "    [ 0] box 8,10 - 40,30  conf 0.9  id 7\n"
                           "    [ 1] box 50,5 - 60,40  conf 0.25  id -3\n"
                           "  output      1\n"
                           "    [ 0] box 8,10 - 40,30  conf 0.75  id 3\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(DumpTool, JsonIsOneObjectPerFileAndLine) {
    auto data = SampleDump();
    const std::string first = WriteDump(*data, "a.bin");
    data->frameNumber = 13;
    // Only the counts are cleared; the boxes and ids stay in the struct. The empty entry lists
    // expected for the second file therefore show that the count decides what is listed, not the
    // contents.
    data->inPut.count = 0;
    data->outPut.count = 0;
    const std::string second = WriteDump(*data, "b.bin");
    const ToolRun run = Run({"--json", first, second});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = zwtest::SplitLines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0], "{\"file\":\"" + first +
                            "\",\"frameNumber\":12,\"frameStamp\":34,\"auxValue\":-5,"
                            "\"image\":{\"width\":64,\"height\":48,\"pixelBytes\":4608,\"fitsPixelArea\":true},"
                            "\"input\":{\"count\":2,\"entries\":["
                            "{\"xmin\":8,\"ymin\":10,\"xmax\":40,\"ymax\":30,\"conf\":0.9,\"id\":7},"
                            "{\"xmin\":50,\"ymin\":5,\"xmax\":60,\"ymax\":40,\"conf\":0.25,\"id\":-3}]},"
                            "\"output\":{\"count\":1,\"entries\":["
                            "{\"xmin\":8,\"ymin\":10,\"xmax\":40,\"ymax\":30,\"conf\":0.75,\"id\":3}]}}");
    EXPECT_EQ(lines[1], "{\"file\":\"" + second +
                            "\",\"frameNumber\":13,\"frameStamp\":34,\"auxValue\":-5,"
                            "\"image\":{\"width\":64,\"height\":48,\"pixelBytes\":4608,\"fitsPixelArea\":true},"
                            "\"input\":{\"count\":0,\"entries\":[]},\"output\":{\"count\":0,\"entries\":[]}}");
}

// Counts come from the file: shown as read, with at most 15 entries.
TEST_F(DumpTool, UntrustedCountsShowAtMostFifteenEntries) {
    // The entries field is the count held within 0 to 15, and the header mentions how many are
    // shown only when that changes the number. The count of 15 is the border case: all are listed
    // and no note appears.
    const struct {
        int32_t count;
        const char* header;
        size_t entries;
    } cases[] = {
        {20, "  input       20 (showing 15)", 15},
        {-3, "  input       -3 (showing 0)", 0},
        {INT32_MAX, "  input       2147483647 (showing 15)", 15},
        {15, "  input       15", 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        auto data = SampleDump();
        data->inPut.count = c.count;
        // With no tracks, the output line comes right after the last input entry and can serve as
        // the end mark for counting.
        data->outPut.count = 0;
        const ToolRun run = Run({WriteDump(*data)});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> lines = zwtest::SplitLines(run.out);
        const auto header = std::find(lines.begin(), lines.end(), c.header);
        // Both lines must be found before their distance is taken, as a distance from the end
        // iterator would say nothing about the entries.
        ASSERT_NE(header, lines.end()) << run.out;
        const auto output = std::find(lines.begin(), lines.end(), "  output      0");
        ASSERT_NE(output, lines.end()) << run.out;
        // Counts the lines strictly between the two headers: with the input header at index 4 and
        // the output header at index 20, 20 - 4 - 1 = 15 entries.
        EXPECT_EQ(static_cast<size_t>(output - header - 1), c.entries);
    }
}

TEST_F(DumpTool, PngShowsTheFrameWithBoxesInTheirColours) {
    const std::string path = WriteDump(*SampleDump());
    // The same dump is drawn under each reading of the chroma bytes. The first case passes no
    // option and must look like the second, which pins the default.
    const struct {
        const char* label;
        std::vector<std::string> chromaOption;
        bool redTint;  // V above neutral (NV21 reading of the sample)
    } cases[] = {{"default is NV21", {}, true}, {"nv21", {"--nv21"}, true}, {"nv12", {"--nv12"}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string png = dir_.File("frame.png");
        std::vector<std::string> args = {"--png", png};
        // The chroma option goes between the picture name and the dump, so --png keeps its file
        // name directly after it and the dump stays the last argument.
        args.insert(args.end(), c.chromaOption.begin(), c.chromaOption.end());
        args.push_back(path);
        const ToolRun run = Run(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Asking for a picture does not replace the text report; it is still expected on standard
        // output.
        EXPECT_NE(run.out.find("frameNumber 12"), std::string::npos) << run.out;

        Picture picture;
        ASSERT_TRUE(ReadPng(png, &picture));
        ASSERT_EQ(picture.width, kWidth);
        ASSERT_EQ(picture.height, kHeight);
        // Detection 0 (8,10)-(40,30) on its edges, its track just outside.
        EXPECT_EQ(picture.At(24, 10), zwtools::kInputColour);
        EXPECT_EQ(picture.At(40, 20), zwtools::kInputColour);
        EXPECT_EQ(picture.At(24, 9), zwtools::kOutputColour);
        EXPECT_EQ(picture.At(42, 20), zwtools::kOutputColour);
        // Detection 1 has no track.
        EXPECT_EQ(picture.At(55, 40), zwtools::kInputColour);
        EXPECT_NE(picture.At(55, 41), zwtools::kOutputColour);
        // Labels: the top row of "7" inside detection 0, the top row of "3"
        // below the track (no room above it), each on black.
        EXPECT_EQ(picture.At(10, 12), zwtools::kInputColour);
        EXPECT_EQ(picture.At(9, 11), zwtools::kLabelBackground);
        EXPECT_EQ(picture.At(6, 34), zwtools::kOutputColour);
        EXPECT_EQ(picture.At(5, 33), zwtools::kLabelBackground);
        // Elsewhere the camera image: luma x + y tinted by the chroma order.
        const Rgb inside = picture.At(30, 25);
        if (c.redTint) {
            // A chroma byte of 128 is neutral. Read as NV21, U is 128 and adds nothing to blue,
            // which stays at the luma of 55, while V at 200 raises red and lowers green.
            EXPECT_EQ(inside.b, 55);
            EXPECT_GT(inside.r, inside.g);
        } else {
            // Read as NV12 the two bytes swap roles: V is now the neutral one, so red stays at 55
            // and U at 200 raises blue.
            EXPECT_EQ(inside.r, 55);
            EXPECT_GT(inside.b, inside.g);
        }
    }
}

TEST_F(DumpTool, ImageTooLargeForThePixelAreaIsDrawnOnGrey) {
    auto data = SampleDump();
    // At this size the image would need 1280 * 720 * 3 / 2 = 1382400 bytes, more than the 921600
    // the dump has room for. The file itself keeps its normal length, so it still counts as a
    // dump.
    data->image.width = 1280;
    data->image.height = 720;
    const std::string path = WriteDump(*data);
    const std::string png = dir_.File("frame.png");
    const ToolRun run = Run({"--png", png, path});
    // An image that does not fit is reported on standard error but is no failure: the run ends
    // with 0, and the boxes are still drawn, on a canvas of the stated size.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("  image       width 1280 height 720 (1382400 bytes, more than the 921600-byte pixel area)"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find(path + ": image 1280 x 720 does not fit the pixel area"), std::string::npos) << run.err;
    Picture picture;
    ASSERT_TRUE(ReadPng(png, &picture));
    EXPECT_EQ(picture.width, 1280u);
    EXPECT_EQ(picture.height, 720u);
    EXPECT_EQ(picture.At(30, 25), zwtools::kNoImageGrey);
    EXPECT_EQ(picture.At(24, 10), zwtools::kInputColour);
}

TEST_F(DumpTool, FilesThatAreNoDumpsAreNamedAndNothingIsWritten) {
    const auto data = SampleDump();
    const std::string truncated = dir_.File("truncated.bin");
    WriteBytes(truncated, data.get(), 1000);
    const std::string longer = dir_.File("longer.bin");
    {
        // One byte too many is the smallest excess, so a reader that stopped after a full dump
        // without looking further would fail this case.
        std::vector<char> bytes(sizeof *data + 1, 0);
        std::memcpy(bytes.data(), data.get(), sizeof *data);
        WriteBytes(longer, bytes.data(), bytes.size());
    }
    const std::string emptyFile = dir_.File("empty.bin");
    WriteBytes(emptyFile, "", 0);
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {truncated, "not a frame dump: 1000 bytes, a dump has 946900"},
        {longer, "not a frame dump: more than 946900 bytes"},
        {emptyFile, "not a frame dump: 0 bytes"},
        {dir_.File("absent.bin"), "cannot open"},
        {dir_.Path(), "cannot read"},
    };
    // Taken once all input files exist, so anything the tool creates afterwards, even a partly
    // written picture, makes the listings differ.
    const std::vector<std::string> before = dir_.List();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const ToolRun run = Run({"--png", dir_.File("out.png"), c.path});
        // Exit code 1 stands for a file that cannot be used, as opposed to 2 for a wrong command
        // line in UsageErrorsExitWithTwo.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("zwmot-dump: " + c.path + ": " + c.why), std::string::npos) << run.err;
        EXPECT_EQ(dir_.List(), before);
    }
}

TEST_F(DumpTool, OneBadFileDoesNotHideTheOthers) {
    const std::string good = WriteDump(*SampleDump());
    const std::string bad = dir_.File("bad.bin");
    WriteBytes(bad, "xyz", 3);
    // The bad file comes first, so the report on the good one proves that the tool went on after
    // the failure. The exit code still has to tell of the failure.
    const ToolRun run = Run({"--json", bad, good});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(bad + ": not a frame dump"), std::string::npos) << run.err;
    const std::vector<std::string> lines = zwtest::SplitLines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(lines[0].rfind("{\"file\":\"" + good + "\"", 0), 0u) << lines[0];
}

TEST_F(DumpTool, UsageErrorsExitWithTwo) {
    const std::string dump = WriteDump(*SampleDump());
    // Each case breaks one rule of the command line. The dump they name is a valid one, so the
    // refusal must come from the arguments and not from the file.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "no dump FILE given"},
        {{"--png", dir_.File("o.png"), dump, dump}, "give exactly one FILE"},
        {{dump, "--png"}, "--png needs an output file name"},
        {{"--nv12", dump}, "only matter with --png"},
        {{"--frame", dump}, "unknown option '--frame'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Exactly one line is allowed: the message ends with a pointer to --help instead of
        // printing the whole usage text.
        EXPECT_EQ(zwtest::SplitLines(run.err).size(), 1u) << run.err;
        EXPECT_EQ(run.err.rfind("zwmot-dump: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(" (see zwmot-dump --help)\n"), std::string::npos) << run.err;
        EXPECT_FALSE(zwtest::Exists(dir_.File("o.png")));
    }
    const ToolRun help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: zwmot-dump", 0), 0u);
}

// File names are bytes: the JSON stays valid whatever they hold, and a dump
// piped in as '-' is read from standard input.
TEST_F(DumpTool, JsonEscapesNamesThatAreNotUtf8) {
    struct Case {
        std::string name;
        std::string json;
    };
    // Bytes outside a valid UTF-8 sequence are each escaped by their own value, so the three bytes
    // of the surrogate give three escapes. When adding a case, mind that a hex escape in a C++
    // literal takes in every hex digit that follows; here a dot or another escape ends each one.
    const std::vector<Case> cases = {
        {"plain.bin", "plain.bin"},
        {"caf\xc3\xa9.bin", "caf\xc3\xa9.bin"},  // UTF-8 passes unchanged
        {"latin\xe9.bin", "latin\\u00e9.bin"},   // a lone Latin-1 byte
        {"bad\xff\xfe.bin", "bad\\u00ff\\u00fe.bin"},
        {"over\xc0\xaf.bin", "over\\u00c0\\u00af.bin"},           // overlong '/'
        {"sur\xed\xa0\x80.bin", "sur\\u00ed\\u00a0\\u0080.bin"},  // a surrogate
        {"cut\xe2\x82.bin", "cut\\u00e2\\u0082.bin"},             // truncated sequence
        {"q\"b\\s.bin", "q\\\"b\\\\s.bin"},
    };
    for (const Case& c : cases) {
        const std::string path = WriteDump(*SampleDump(), c.name);
        const ToolRun run = Run({"--json", path});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string expected = "{\"file\":\"" + dir_.Path() + "/" + c.json + "\",";
        // Compares just the start of the line, up to the comma after the name; the remaining
        // fields are covered by JsonIsOneObjectPerFileAndLine.
        EXPECT_EQ(run.out.compare(0, expected.size(), expected), 0) << run.out;
    }
}

TEST_F(DumpTool, DashReadsStandardInput) {
    const std::string path = WriteDump(*SampleDump());
    const ToolRun fromFile = Run({"--json", path});
    // The dump's path is passed as the last argument, to be fed to the tool as its standard input;
    // the tool itself sees only the dash.
    const ToolRun piped = RunTool(tool_, {"--json", "-"}, {}, path);
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    // Everything from the first comma on must agree, so the two reports may differ in the file
    // name alone. This needs a path without a comma, or the cut would fall inside the name.
    EXPECT_EQ(piped.out, "{\"file\":\"-\"" + fromFile.out.substr(fromFile.out.find(',')));
    // A dash is accepted for the input but not as the picture's name, where it counts as a usage
    // error.
    const ToolRun png = Run({"--png", "-", path});
    EXPECT_EQ(png.exitCode, 2);
    EXPECT_NE(png.err.find("standard output"), std::string::npos) << png.err;
}

TEST_F(DumpTool, PictureOverItsOwnDumpIsRefused) {
    const std::string path = WriteDump(*SampleDump());
    const ToolRun run = Run({"--png", path, path});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("is the input"), std::string::npos) << run.err;
    // Opened at the end, the stream's position is the file's length. An unchanged length shows
    // that the dump was not emptied before the refusal.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<size_t>(in.tellg()), sizeof(zw::MotDumpData));
}

}  // namespace

}  // namespace zwtest

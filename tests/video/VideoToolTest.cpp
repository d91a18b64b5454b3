// zwmot-video as a user runs it: the sample video tracked end to end, the
// frame dump holding the real picture, and bad inputs refused cleanly.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "Nv21Picture.h"
#include "common/VendorRoot.h"
#include "tools/ToolProcess.h"

namespace {

constexpr char kDumpSwitch[] = "vendor.camera.qlx.mot.dumpfile.enable=1";
constexpr char kQuietLog[] = "vendor.camera.qlx.mot.logi.disable=1";

std::string SampleVideo() {
    const char* path = std::getenv("ZWMOT_SAMPLE_VIDEO");
    return path != nullptr && zwtest::Exists(path) ? path : "";
}

#define REQUIRE_SAMPLE_VIDEO()                                      \
    const std::string video = SampleVideo();                        \
    if (video.empty())                                              \
    GTEST_SKIP() << "no sample video (vtest.avi of opencv-doc) at " \
                 << (std::getenv("ZWMOT_SAMPLE_VIDEO") ? std::getenv("ZWMOT_SAMPLE_VIDEO") : "(unset)")

// Frames 1..count of a video, as OpenCV decodes them.
std::vector<cv::Mat> ReadFrames(const std::string& path, int count) {
    std::vector<cv::Mat> frames;
    cv::VideoCapture capture(path);
    cv::Mat frame;
    while (static_cast<int>(frames.size()) < count && capture.read(frame)) frames.push_back(frame.clone());
    return frames;
}

double Psnr(const cv::Mat& a, const cv::Mat& b) {
    EXPECT_EQ(a.size(), b.size());
    if (a.size() != b.size()) return 0.0;
    return cv::PSNR(a, b);
}

struct Row {
    int frame, id;
    double left, top, width, height;
};

// MOT Challenge result rows, with the checks evaluators make: ten
// comma-separated numbers, frames from 1, ids from 1 and unique within a
// frame, boxes of positive size.
std::vector<Row> ReadMotResults(const std::string& path) {
    std::vector<Row> rows;
    std::map<int, std::set<int>> idsByFrame;
    int lineNumber = 0;
    for (const std::string& line : zwtest::SplitLines(zwtest::ReadText(path))) {
        ++lineNumber;
        const std::vector<std::string> f = zwtest::SplitFields(line);
        EXPECT_EQ(f.size(), 10u) << path << ":" << lineNumber;
        if (f.size() != 10u) continue;
        for (const std::string& field : f) {
            char* end = nullptr;
            std::strtod(field.c_str(), &end);
            EXPECT_TRUE(!field.empty() && *end == '\0') << path << ":" << lineNumber << " '" << field << "'";
        }
        const Row r{std::atoi(f[0].c_str()), std::atoi(f[1].c_str()), std::atof(f[2].c_str()),
                    std::atof(f[3].c_str()), std::atof(f[4].c_str()), std::atof(f[5].c_str())};
        EXPECT_GE(r.frame, 1) << lineNumber;
        EXPECT_GE(r.id, 1) << lineNumber;
        EXPECT_GT(r.width, 0) << lineNumber;
        EXPECT_GT(r.height, 0) << lineNumber;
        EXPECT_TRUE(idsByFrame[r.frame].insert(r.id).second) << "id " << r.id << " twice in frame " << r.frame;
        rows.push_back(r);
    }
    return rows;
}

// The longest run of consecutive frames in which one id is reported.
int LongestIdRun(const std::vector<Row>& rows) {
    std::map<int, std::set<int>> framesById;
    for (const Row& r : rows) framesById[r.id].insert(r.frame);
    int best = 0;
    for (const auto& [id, frames] : framesById) {
        int run = 0, previous = -1;
        for (int f : frames) {
            run = f == previous + 1 ? run + 1 : 1;
            previous = f;
            best = std::max(best, run);
        }
    }
    return best;
}

std::string DumpDirectory(const zwtest::TempDir& root) {
    const std::string dir = root.Path() + "/data/vendor/camera/mot/exifData";
    std::filesystem::create_directories(dir);
    return dir;
}

// zwmot-dump's picture of a dump file, in OpenCV's BGR.
cv::Mat RenderDump(const std::string& dumpFile, const std::string& png) {
    const zwtest::ToolRun run = zwtest::RunTool(zwtest::ToolPath("ZWMOT_DUMP_TOOL"), {"--png", png, dumpFile});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return cv::imread(png, cv::IMREAD_COLOR);
}

// The picture area inside the boxes zwmot-dump draws: the dump's own boxes
// are masked out of the comparison by taking the frame's pixels there.
cv::Mat WithoutDrawnBoxes(const cv::Mat& rendered, const cv::Mat& reference) {
    cv::Mat out = rendered.clone();
    cv::Mat diff;
    cv::absdiff(rendered, reference, diff);
    for (int y = 0; y < out.rows; ++y) {
        for (int x = 0; x < out.cols; ++x) {
            const cv::Vec3b p = rendered.at<cv::Vec3b>(y, x);
            // zwmot-dump's box colours: pure green, magenta, black labels.
            const bool drawn = p == cv::Vec3b(0, 255, 0) || p == cv::Vec3b(255, 0, 255) || p == cv::Vec3b(0, 0, 0);
            if (drawn) out.at<cv::Vec3b>(y, x) = reference.at<cv::Vec3b>(y, x);
        }
    }
    return out;
}

class VideoTool : public testing::Test {
protected:
    void SetUp() override {
        tool_ = zwtest::ToolPath("ZWMOT_VIDEO_TOOL");
        ASSERT_FALSE(tool_.empty()) << "ZWMOT_VIDEO_TOOL is not set";
    }
    zwtest::ToolRun Run(const std::vector<std::string>& args, std::vector<std::string> env = {}) const {
        env.push_back(kQuietLog);
        return zwtest::RunTool(tool_, args, env);
    }
    std::string tool_;
};

TEST_F(VideoTool, SampleVideoTrackedEndToEnd) {
    ZWTEST_REQUIRE_VENDOR_ROOT();
    REQUIRE_SAMPLE_VIDEO();
    constexpr int kFrames = 60;
    zwtest::TempDir dir;
    const std::string dumps = DumpDirectory(dir);
    const zwtest::ToolRun run =
        Run({"--input", video, "--frames", std::to_string(kFrames), "--annotated", dir.File("out.avi"), "--overview",
             dir.File("overview.png"), "--mot-results", dir.File("results"), "--jsonl", dir.File("tracks.jsonl"),
             "--still", "30:" + dir.File("still.png")},
            {kDumpSwitch, "ZWMOT_VENDOR_ROOT=" + dir.Path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // Detections on most frames, from the summary.
    long long frames = 0, withDetections = 0;
    for (const std::string& line : zwtest::SplitLines(run.err)) {
        if (std::sscanf(line.c_str(), "zwmot-video: %lld frames of 768 x 576 (picture passed 768 x 576), %lld with",
                        &frames, &withDetections) == 2) {
            break;
        }
    }
    EXPECT_EQ(frames, kFrames) << run.err;
    EXPECT_GE(withDetections, kFrames * 8 / 10) << run.err;
    EXPECT_NE(run.err.find("per frame: read"), std::string::npos) << "the time split: " << run.err;

    // Results evaluators accept, with a track that keeps its id.
    const std::vector<Row> rows = ReadMotResults(dir.File("results/human.txt"));
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(LongestIdRun(rows), 30);
    for (const Row& r : rows) {
        EXPECT_LE(r.frame, kFrames);
        EXPECT_GE(r.left, 0);
        EXPECT_LE(r.left + r.width, 768);
        EXPECT_LE(r.top + r.height, 576);
    }
    EXPECT_EQ(zwtest::SplitLines(zwtest::ReadText(dir.File("tracks.jsonl"))).size(), size_t{kFrames});

    // The annotated video decodes to as many frames of the input's size, and
    // shows the input under the drawing.
    const std::vector<cv::Mat> input = ReadFrames(video, kFrames);
    ASSERT_EQ(input.size(), size_t{kFrames});
    const std::vector<cv::Mat> output = ReadFrames(dir.File("out.avi"), kFrames + 5);
    ASSERT_EQ(output.size(), size_t{kFrames});
    for (const cv::Mat& f : output) {
        EXPECT_EQ(f.cols, 768);
        EXPECT_EQ(f.rows, 576);
    }
    EXPECT_GT(Psnr(output[10], input[10]), 20.0) << "frame 11 of the video is frame 11 of the input";
    const cv::Mat still = cv::imread(dir.File("still.png"));
    const cv::Mat overview = cv::imread(dir.File("overview.png"));
    ASSERT_FALSE(still.empty());
    ASSERT_FALSE(overview.empty());
    EXPECT_GT(Psnr(still, input[29]), 15.0) << "the still is frame 30";
    EXPECT_GT(Psnr(overview, input[0]), 15.0) << "the overview is drawn over frame 1";
    EXPECT_LT(Psnr(overview, input[0]), 60.0) << "with the paths drawn";

    // One dump per frame; frame 10's picture is the frame itself (the sample
    // fits the dump, so it is passed at its own size).
    size_t dumpFiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dumps))
        dumpFiles += entry.path().extension() == ".bin";
    EXPECT_EQ(dumpFiles, size_t{kFrames});
    const cv::Mat rendered = RenderDump(dumps + "/00_10_10.bin", dir.File("dump10.png"));
    ASSERT_FALSE(rendered.empty());
    const double psnr = Psnr(WithoutDrawnBoxes(rendered, input[9]), input[9]);
    EXPECT_GE(psnr, 35.0);
    std::printf("NV21 round trip of frame 10: PSNR %.1f dB\n", psnr);
}

// A frame larger than the dump holds reaches the tracker downsized, its
// boxes scaled with it; the results stay in the frame's pixels.
TEST_F(VideoTool, LargeFramesArePassedDownsizedWithTheirBoxes) {
    ZWTEST_REQUIRE_VENDOR_ROOT();
    REQUIRE_SAMPLE_VIDEO();
    zwtest::TempDir dir;
    const std::string dumps = DumpDirectory(dir);
    std::filesystem::create_directories(dir.File("img1"));
    const std::vector<cv::Mat> input = ReadFrames(video, 3);
    ASSERT_EQ(input.size(), 3u);
    std::vector<cv::Mat> large;
    for (size_t i = 0; i < input.size(); ++i) {
        cv::Mat big;
        cv::resize(input[i], big, cv::Size(1280, 720), 0, 0, cv::INTER_LINEAR);
        char name[32];
        std::snprintf(name, sizeof name, "/%06zu.png", i + 1);
        ASSERT_TRUE(cv::imwrite(dir.File("img1") + name, big));
        large.push_back(big);
    }
    // One person standing still, recorded in the frame's pixels.
    zwtest::WriteText(dir.File("det.txt"),
                      "1,-1,400,200,120,300,0.9\n2,-1,401,200,120,300,0.9\n"
                      "3,-1,402,201,120,300,0.9\n");
    const zwtest::ToolRun run =
        Run({"--input", dir.File("img1"), "--detections", dir.File("det.txt"), "--output", dir.File("rows.txt")},
            {kDumpSwitch, "ZWMOT_VENDOR_ROOT=" + dir.Path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const zwtools::PictureSize fit = zwtools::FitPictureSize(1280, 720);
    const std::string passed = "picture passed " + std::to_string(fit.width) + " x " + std::to_string(fit.height);
    EXPECT_NE(run.err.find(passed), std::string::npos) << run.err;

    // The rows come back in the frame's pixels, within a picture pixel.
    const std::vector<std::string> lines = zwtest::SplitLines(zwtest::ReadText(dir.File("rows.txt")));
    ASSERT_FALSE(lines.empty());
    const std::vector<std::string> f = zwtest::SplitFields(lines.back());
    ASSERT_GE(f.size(), 6u);
    EXPECT_EQ(f[0], "3");
    EXPECT_NEAR(std::atoi(f[2].c_str()), 402, 2);
    EXPECT_NEAR(std::atoi(f[3].c_str()), 201, 2);
    EXPECT_NEAR(std::atoi(f[4].c_str()), 120, 3);
    EXPECT_NEAR(std::atoi(f[5].c_str()), 300, 3);

    // The dump holds the downsized picture, and its boxes lie where the
    // person is in that picture.
    const std::string dumpFile = dumps + "/00_2_2.bin";
    ASSERT_TRUE(zwtest::Exists(dumpFile)) << run.err;
    const cv::Mat rendered = RenderDump(dumpFile, dir.File("dump2.png"));
    ASSERT_EQ(rendered.cols, fit.width);
    ASSERT_EQ(rendered.rows, fit.height);
    cv::Mat expected;
    cv::resize(large[1], expected, cv::Size(fit.width, fit.height), 0, 0, cv::INTER_AREA);
    const double psnr = Psnr(WithoutDrawnBoxes(rendered, expected), expected);
    EXPECT_GE(psnr, 35.0);
    const int x = 401 * fit.width / 1280;  // the box's left edge in the picture
    const int y = (200 + 150) * fit.height / 720;
    EXPECT_EQ(rendered.at<cv::Vec3b>(y, x), cv::Vec3b(0, 255, 0)) << "input box edge (green) at " << x << "," << y;
}

TEST_F(VideoTool, BadInputsFailCleanlyAndLeaveNoOutput) {
    zwtest::TempDir dir;
    std::filesystem::create_directories(dir.File("empty"));
    zwtest::WriteText(dir.File("empty/notes.txt"), "no pictures here\n");
    zwtest::WriteText(dir.File("garbage.avi"), std::string(4096, 'x'));
    zwtest::WriteText(dir.File("unreadable.avi"), "x");
    ::chmod(dir.File("unreadable.avi").c_str(), 0);
    zwtest::WriteText(dir.File("bad.xml"), "<opencv_storage></opencv_storage>\n");
    const std::string video = SampleVideo().empty() ? dir.File("garbage.avi") : SampleVideo();
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::string named;  // in the message
    };
    const std::vector<Case> cases = {
        {"missing video", {"--input", dir.File("missing.avi")}, dir.File("missing.avi")},
        {"not a video", {"--input", dir.File("garbage.avi")}, dir.File("garbage.avi")},
        {"folder without images", {"--input", dir.File("empty")}, dir.File("empty")},
        {"missing cascade", {"--input", video, "--cascade", "cat_face=" + dir.File("none.xml")}, dir.File("none.xml")},
        {"cascade that is none",
         {"--input", video, "--cascade", "cat_face=" + dir.File("bad.xml")},
         dir.File("bad.xml")},
        {"unknown cascade class", {"--input", video, "--cascade", "bird=x.xml"}, "bird"},
        {"camera that cannot open", {"--camera", "1023", "--frames", "5"}, "camera 1023"},
        {"still beyond the end",
         {"--input", video, "--frames", "2", "--still", "5:" + dir.File("out/s.png")},
         "frame 5"},
        {"detections that go bad",
         {"--input", video, "--frames", "3", "--detections", dir.File("det.txt")},
         dir.File("det.txt") + ":2"},
        // Read while frame 2 is searched: the failure still ends the run.
        {"image of another size", {"--input", dir.File("sizes")}, dir.File("sizes/3.png") + "' (frame 3)"},
    };
    std::filesystem::create_directories(dir.File("sizes"));
    for (const char* name : {"1.png", "2.png", "3.png", "4.png"}) {
        const bool odd = std::string(name) == "3.png";
        cv::Mat image(odd ? 150 : 160, odd ? 96 : 100, CV_8UC3, cv::Scalar(40, 90, 160));
        ASSERT_TRUE(cv::imwrite(dir.File(std::string("sizes/") + name), image));
    }
    zwtest::WriteText(dir.File("det.txt"), "1,-1,10,10,50,100,0.9\n2,-1,ten,10,50,100,0.9\n");
    if (::geteuid() != 0) {
        // root reads anything: the case only means something for others.
        zwtest::ToolRun run = Run({"--input", dir.File("unreadable.avi"), "--output", dir.File("out/rows.txt")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.File("out"));
        std::filesystem::create_directories(dir.File("out"));
        std::vector<std::string> args = c.args;
        for (const char* a : {"--annotated", "out/v.avi", "--overview", "out/o.png", "--mot-results", "out/res",
                              "--jsonl", "out/t.jsonl", "--output", "out/rows.txt"}) {
            args.push_back(a[0] == '-' ? std::string(a) : dir.File(a));
        }
        const zwtest::ToolRun run = Run(args);
        EXPECT_EQ(run.exitCode, c.what == "unknown cascade class" ? 2 : 1) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.File("out"))) {
            if (!entry.is_directory()) left.push_back(entry.path().string());
        }
        EXPECT_TRUE(left.empty()) << "left behind: " << (left.empty() ? "" : left.front());
    }
}

// A picture that cannot be written in full (a full disk; here a file size
// limit, which the tool inherits) fails the run and leaves nothing behind:
// OpenCV's video writer itself reports no failed write.
TEST_F(VideoTool, OutputsCutShortFailTheRun) {
    REQUIRE_SAMPLE_VIDEO();
    zwtest::TempDir dir;
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"annotated video", {"--annotated", dir.File("out/v.avi")}, "cannot write the video '" + dir.File("out/v.avi")},
        {"overview", {"--overview", dir.File("out/o.png")}, "cannot write the picture '" + dir.File("out/o.png")},
        {"still", {"--still", "3:" + dir.File("out/s.png")}, "cannot write the picture '" + dir.File("out/s.png")},
    };
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignored, SIGXFSZ lets the write fail with EFBIG instead of ending the
    // tool; both settings pass to the child.
    void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.File("out"));
        std::filesystem::create_directories(dir.File("out"));
        std::vector<std::string> args = {"--input", video, "--frames", "5", "--mot-results", dir.File("out/res")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        struct rlimit small = saved;
        small.rlim_cur = 200 * 1024;  // a frame of the sample is larger, encoded or as PNG
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const zwtest::ToolRun run = Run(args);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.File("out"))) {
            if (!entry.is_directory()) left.push_back(entry.path().string());
        }
        EXPECT_TRUE(left.empty()) << "left behind: " << (left.empty() ? "" : left.front());
    }
    std::signal(SIGXFSZ, savedHandler);
}

// A video of a few plain frames, written here so that a case may let the
// tool near its input without risking the sample.
void WriteSmallVideo(const std::string& path, int frames) {
    cv::VideoWriter writer(path, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10.0,
                           cv::Size(128, 96), true);
    ASSERT_TRUE(writer.isOpened()) << path;
    for (int i = 0; i < frames; ++i) writer.write(cv::Mat(96, 128, CV_8UC3, cv::Scalar(40 * i, 90, 160)));
}

// Where the library's lines went in one run: gathered into the summary,
// on standard error as they came, or into a file.
struct LogSeen {
    std::string summaryHead;           // "zwmot-video: library log: ..." or ""
    std::vector<std::string> counted;  // "zwmot-video: <count> x <first line>"
    int rawOnStderr = 0;               // library lines on standard error
};

LogSeen SeeLog(const std::string& err) {
    LogSeen seen;
    for (const std::string& line : zwtest::SplitLines(err)) {
        if (line.rfind("zwmot-video: library log: ", 0) == 0) seen.summaryHead = line;
        if (line.rfind("zwmot-video: ", 0) == 0 && line.find(" x ") != std::string::npos &&
            line.find("/QLX.ZwMotV2.") != std::string::npos) {
            seen.counted.push_back(line);
        }
        if (line.find("/QLX.ZwMotV2.") == 1) ++seen.rawOnStderr;
    }
    return seen;
}

int CountLibraryLines(const std::string& text) {
    int n = 0;
    for (const std::string& line : zwtest::SplitLines(text)) n += line.find("/QLX.ZwMotV2.") == 1 ? 1 : 0;
    return n;
}

// The library's log on the sample's first frames goes where zwmot-track
// sends it: gathered by message into the summary unless --log, --verbose or
// ZWMOT_LOG_FILE asks for every line; the tracks stay the same whichever.
TEST_F(VideoTool, LibraryLogIsGatheredUnlessAskedForWhole) {
    REQUIRE_SAMPLE_VIDEO();
    ::unsetenv("ZWMOT_LOG_FILE");  // the gathered cases need it unset
    zwtest::TempDir dir;
    // The people detector's own boxes, and, recorded, 33 people on frame 1
    // and 32 on frame 2: three and two over the library's 30 of a class,
    // one line each, one message.
    std::string crowd;
    for (int frame = 1; frame <= 2; ++frame) {
        for (int i = 0; i < 34 - frame; ++i) {
            crowd += std::to_string(frame) + ",-1," + std::to_string(20 * i) + ",10,18,40,0.9\n";
        }
    }
    zwtest::WriteText(dir.File("crowd.txt"), crowd);
    const std::string enterInit = "I/QLX.ZwMotV2.MOTInterface: [MotAlgoInit  ,  56] Enter MotAlgoInit";
    const std::string cap = "E/QLX.ZwMotV2.CMotAlgo: [FillInputInfo, ";
    zwtest::WriteText(dir.File("earlier.log"), "earlier line\n");
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string logFile;        // where every line must be, "" for none
        bool gathered;              // the summary counts them
        std::string countedPrefix;  // a counted line that must be there
    };
    const std::vector<Case> cases = {
        {"gathered", {}, {}, "", true, "zwmot-video:        1 x " + enterInit},
        {"gathered, repeated message counted once",
         {"--detections", dir.File("crowd.txt")},
         {},
         "",
         true,
         "zwmot-video:        5 x " + cap},
        {"--verbose", {"--verbose"}, {}, "", false, ""},
        {"--log appends", {"--log", dir.File("earlier.log")}, {}, dir.File("earlier.log"), false, ""},
        {"ZWMOT_LOG_FILE already set", {}, {"ZWMOT_LOG_FILE=" + dir.File("env.log")}, dir.File("env.log"), false, ""},
    };
    std::string firstRows;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--input", video, "--frames", "4", "--output", dir.File("rows.txt")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Info lines on: the sample's first frames log little else.
        const zwtest::ToolRun run = zwtest::RunTool(tool_, args, c.env);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const LogSeen seen = SeeLog(run.err);
        const std::vector<std::string> lines = zwtest::SplitLines(run.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("zwmot-video: per frame: ", 0), 0u) << "the summary ends the run: " << run.err;
        if (c.gathered) {
            EXPECT_EQ(seen.rawOnStderr, 0) << run.err;
            EXPECT_EQ(seen.summaryHead.rfind("zwmot-video: library log: ", 0), 0u) << run.err;
            // As many messages counted as the head says, each once.
            const std::string distinct = std::to_string(seen.counted.size()) + " distinct messages";
            EXPECT_NE(seen.summaryHead.find(distinct), std::string::npos) << run.err;
            const auto found = std::find_if(seen.counted.begin(), seen.counted.end(), [&](const std::string& line) {
                return line.rfind(c.countedPrefix, 0) == 0;
            });
            EXPECT_NE(found, seen.counted.end()) << "no '" << c.countedPrefix << "' in\n" << run.err;
            if (found != seen.counted.end() && c.countedPrefix.find(cap) != std::string::npos) {
                EXPECT_EQ(found->substr(found->size() - 23), "mot class:1 count >= 30") << *found;
            }
        } else {
            EXPECT_TRUE(seen.summaryHead.empty()) << run.err;
            EXPECT_TRUE(seen.counted.empty()) << run.err;
        }
        if (!c.logFile.empty()) {
            const std::string logged = zwtest::ReadText(c.logFile);
            EXPECT_EQ(seen.rawOnStderr, 0) << run.err;
            EXPECT_NE(logged.find(enterInit + "\n"), std::string::npos) << logged;
            if (c.logFile == dir.File("earlier.log")) {
                EXPECT_EQ(logged.rfind("earlier line\n", 0), 0u) << "appended, not replaced";
            }
        } else if (!c.gathered) {
            EXPECT_NE(run.err.find(enterInit + "\n"), std::string::npos) << run.err;
        }
        // Where the lines go never changes what is tracked.
        const std::string rows = zwtest::ReadText(dir.File("rows.txt"));
        if (c.args.empty() || c.args[0] != "--detections") {
            if (firstRows.empty()) firstRows = rows;
            EXPECT_EQ(rows, firstRows);
        }
    }
    EXPECT_FALSE(firstRows.empty()) << "the detector found people in the first frames";
    // Each way sees the same lines: as many on standard error with --verbose
    // as in the file with --log (one run of each, the same frames).
    const zwtest::ToolRun verbose =
        zwtest::RunTool(tool_, {"--input", video, "--frames", "4", "--output", dir.File("rows.txt"), "--verbose"});
    const std::string logPath = dir.File("whole.log");
    const zwtest::ToolRun logged =
        zwtest::RunTool(tool_, {"--input", video, "--frames", "4", "--output", dir.File("rows.txt"), "--log", logPath});
    ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
    ASSERT_EQ(logged.exitCode, 0) << logged.err;
    EXPECT_GT(CountLibraryLines(verbose.err), 0);
    EXPECT_EQ(CountLibraryLines(verbose.err), CountLibraryLines(zwtest::ReadText(logPath)));
}

// A log that cannot be had, or that would land on another file of the run,
// fails the run before the library runs and leaves no output.
TEST_F(VideoTool, LogFileProblemsFailCleanly) {
    zwtest::TempDir dir;
    const std::string small = dir.File("small.avi");
    WriteSmallVideo(small, 3);
    const std::string smallBytes = zwtest::ReadText(small);
    struct Case {
        std::string what;
        std::vector<std::string> args;
        int exitCode;
        std::string named;  // in the message
    };
    const std::vector<Case> cases = {
        {"log in a missing folder", {"--log", dir.File("nowhere/lib.log")}, 1, dir.File("nowhere/lib.log")},
        {"log onto the video", {"--log", small}, 1, "is the input --input '" + small + "'"},
        {"log onto an output", {"--log", dir.File("out/rows.txt")}, 1, "are the same file"},
        {"log and verbose", {"--log", dir.File("out/lib.log"), "--verbose"}, 2, "--log and --verbose"},
        {"two outputs one file", {"--jsonl", dir.File("out/rows.txt")}, 1, "are the same file"},
        {"log that cannot be written", {"--log", "/dev/full"}, 1, "cannot write the log file '/dev/full'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.args[1] == "/dev/full" && !zwtest::Exists("/dev/full")) continue;
        std::filesystem::remove_all(dir.File("out"));
        std::filesystem::create_directories(dir.File("out"));
        std::vector<std::string> args = {
            "--input", small, "--output", dir.File("out/rows.txt"), "--annotated", dir.File("out/v.avi")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const zwtest::ToolRun run = Run(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_TRUE(std::filesystem::is_empty(dir.File("out"))) << "left behind in out/";
        EXPECT_EQ(zwtest::ReadText(small), smallBytes) << "the input is untouched";
    }
}

TEST_F(VideoTool, UsageErrorsExitWithTwo) {
    zwtest::TempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--input", "a.avi"},
        {"--input", "a.avi", "--camera", "0", "--output", "x"},
        {"--camera", "0", "--output", "x"},
        {"--input", "a.avi", "--annotated", "x.mp4"},
        {"--input", "a.avi", "--overview", "x.jpg"},
        {"--input", "a.avi", "--still", "0:x.png"},
        {"--input", "a.avi", "--still", "x.png"},
        {"--input", "a.avi", "--output", "x", "--fps", "25"},
        {"--input", "a.avi", "--annotated", "x.avi", "--fps", "0"},
        {"--input", "a.avi", "--output", "x", "--no-people"},
        {"--input", "a.avi", "--output", "x", "--detections", "d.txt", "--no-people"},
        {"--input", "a.avi", "--output", "x", "--label", "2"},
        {"--input", "a.avi", "--output", "x", "--frames", "0"},
        {"--input", "a.avi", "--output", "x", "--cascade"},
    };
    for (const auto& args : cases) {
        const zwtest::ToolRun run = Run(args);
        std::string line;
        for (const std::string& a : args) line += a + " ";
        EXPECT_EQ(run.exitCode, 2) << line << "\n" << run.err;
        EXPECT_EQ(run.err.rfind("zwmot-video: ", 0), 0u) << line << "\n" << run.err;
    }
    EXPECT_TRUE(dir.List().empty());
}

}  // namespace

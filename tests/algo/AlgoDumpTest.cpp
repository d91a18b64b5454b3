// The frame dump, switched on for this process, written under a temporary
// vendor root and read back byte by byte.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZwMotV2.h"
#include "algo/MotAlgo.h"
#include "common/FailingAllocator.h"
#include "common/LogCapture.h"
#include "common/MotTestSupport.h"
#include "common/VendorRoot.h"

namespace zwtest {
namespace {

// Each test runs frames through a real handle and reads back what the dump left on disk: one
// binary file per frame plus a line in a text list. The suite setup creates a temporary root,
// publishes it through an environment variable and shares its directory with the tests of that
// suite, while the handle is new for each test. The layout tests compare fixed byte offsets with
// the caller's input, output and pixels. The failure tests break one step, such as an allocation,
// the directory, the image or the write, and check that tracking carries on. Tests that move the
// directory or the root must put it back for those that follow.
constexpr const char kTag[] = "CMotAlgo";
constexpr size_t kFileSize = 946900;
// The pixel area runs from here to the end of the file: 946900 - 25300 = 921600 bytes, twice what
// a 640 x 480 image at 3/2 bytes per pixel takes.
constexpr size_t kPixelsAt = 25300;

using Bytes = std::vector<unsigned char>;

// Replaces bytes with the whole file. False means only that the file could not be opened; an empty
// file gives true and no bytes, so callers check the size before using offsets.
bool ReadFile(const std::string& path, Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// lstat does not follow links, so a symbolic link counts as existing whatever it points to.
bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Copies the value out because the offsets are not all aligned for their type: the pointer read at
// 25252 is not on an 8-byte boundary. There is no bounds check, so offset + sizeof(T) must lie
// within bytes.
template <typename T>
T At(const Bytes& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Creates each prefix of an absolute path, parents first: "/a/b" makes "/a", then, once find
// returns npos and substr takes everything, "/a/b". The mkdir results are ignored, since leading
// directories usually exist already.
void MakeDirs(const std::string& path) {
    for (size_t pos = 1; pos != std::string::npos;) {
        pos = path.find('/', pos + 1);
        ::mkdir(path.substr(0, pos).c_str(), 0755);
    }
}

// One dump entry: the first 20 bytes of a record and its id.
void ExpectEntry(const Bytes& file, size_t section, int k, const MotObject& rec) {
    // A section is an int32 count, 210 boxes of 20 bytes from offset 4, then the int32 ids from 4
    // + 210 * 20 = 4204. Entry 2 thus has its box at 44 and its id at 4212, and the section ends
    // at 5044, where the next one starts.
    EXPECT_EQ(std::memcmp(file.data() + section + 4 + 20 * k, &rec, 20), 0) << "box " << k;
    EXPECT_EQ(At<int32_t>(file, section + 4204 + 4 * k), rec.id) << "id " << k;
}

// Checks box and id together, as they lie in separate arrays of the section; a slot counts as
// unused only when both are zero.
bool EntryIsZero(const Bytes& file, size_t section, int k) {
    for (int i = 0; i < 20; ++i) {
        if (file[section + 4 + 20 * k + i] != 0) return false;
    }
    return At<int32_t>(file, section + 4204 + 4 * k) == 0;
}

class DumpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the chosen name over the X characters, so this has to be a modifiable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/zwmot_dump_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        ::setenv("ZWMOT_VENDOR_ROOT", root_.c_str(), 1);
        dir_ = root_ + "/data/vendor/camera/mot/exifData";
        MakeDirs(dir_);
    }
    static void TearDownTestSuite() {
        const std::string cmd = "rm -rf '" + root_ + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    // The handle is a fixture member, so every test starts with fresh trackers and dump buffers.
    // That is why tests can expect id 1 and zero bytes where nothing was written yet.
    void SetUp() override {
        ZWTEST_REQUIRE_VENDOR_ROOT();
        ASSERT_EQ(handle_.InitResult(), RC_OK);
    }

    // A frame built as Frame(n) is dumped with n as both number and stamp, which is why most
    // callers pass the same value twice.
    static std::string DumpPath(uint64_t number, uint64_t stamp) {
        return dir_ + "/00_" + std::to_string(number) + "_" + std::to_string(stamp) + ".bin";
    }
    // The list grows over all tests of the suite, so tests compare its length before and after a
    // frame, or look at the last line, and do not expect a fixed count.
    static std::vector<std::string> ListLines() {
        return zwtest::SplitLines(zwtest::ReadText(dir_ + "/test_images.txt"));
    }
    // A frame with its own pixel buffer, filled with a pattern.
    static void AttachImage(Frame& frame, Bytes& pixels, uint32_t width, uint32_t height, unsigned seed) {
        // The frame keeps only a pointer to this storage, so pixels must outlive the Process call
        // and must not be resized before it.
        pixels.resize(static_cast<size_t>(width) * height * 3 / 2 + 1);
        // The pattern repeats every 256 bytes, and two seeds that differ modulo 256 differ at
        // every index: seeds 1 and 9 give 1 and 9 at index 0. A comparison can therefore tell
        // which frame a byte came from.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7 + seed);
        frame.Image().data = pixels.data();
        frame.Image().width = width;
        frame.Image().height = height;
        // Distinct values in both reserved arrays let the byte comparison of the image header
        // notice a field that was dropped or swapped.
        for (int i = 0; i < 16; ++i) {
            frame.Image().reserved0[i] = static_cast<uint8_t>(0xC0 + i);
            frame.Image().reserved1[i] = static_cast<uint8_t>(0xD0 + i);
        }
    }

    // Tracks one cat in frame, given a 32 x 32 pattern image; log gets what
    // the call wrote.
    MotResult TrackCat(Frame& frame, std::string* log) {
        // Uses the fixture's buffer and not a local one, so the pointer left in the caller's frame
        // stays valid after this returns.
        AttachImage(frame, pixels_, 32, 32, 0);
        frame.Add(MOT_CLASS_CAT, {0, 0, 10, 10});
        StderrCapture capture;
        const MotResult result = handle_.Process(frame);
        *log = capture.Stop();
        return result;
    }

    // Static because the suite setup has no fixture object to store them in. A derived fixture
    // with its own suite runs that setup again and gets a new root here.
    static std::string root_;
    static std::string dir_;
    Handle handle_;
    Bytes pixels_;
};

std::string DumpTest::root_;
std::string DumpTest::dir_;

TEST_F(DumpTest, BuffersExistWhileTheSwitchIsOn) {
    EXPECT_TRUE(static_cast<const zw::MotAlgo*>(handle_.Get())->DumpBuffersAllocated());
}

TEST(DumpBufferTest, AMissingBufferFailsTheInit) {
    // The two buffers are told apart by allocation size, so each pass makes a different one fail.
    // Both must end in the same log lines and a null handle.
    for (size_t size : {sizeof(MotObjectList), sizeof(zw::MotDumpData)}) {
        SCOPED_TRACE(size);
        MotInitParam init{};
        MotHandle handle = nullptr;
        StderrCapture capture;
        FailAllocation(size);
        EXPECT_EQ(MotAlgoInit(&handle, &init, sizeof init), RC_InitFailed);
        // True means the armed failure never fired, in which case the checks below would prove
        // nothing about it.
        const bool unused = CancelAllocationFailure();
        const std::string out = capture.Stop();
        EXPECT_FALSE(unused);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(CountLogLines(out, 'E', kTag, "HandleInit", "HandleInit malloc dump failed"), 1) << out;
        EXPECT_EQ(CountLogLines(out, 'E', kTag, "MotInit", "MotInit failed"), 1) << out;
    }
}

TEST_F(DumpTest, FrameIsWrittenAtTheTabledOffsets) {
    Frame frame;
    frame.Param()->frameNumber = 12;
    frame.Param()->frameStamp = 34;
    frame.Param()->auxValue = -77;
    Bytes pixels;
    AttachImage(frame, pixels, 640, 480, 3);
    for (int i = 0; i < 20; ++i) {
        // The human at index 15 lies beyond the 15 inputs the dump keeps but is still tracked, so
        // three outputs are expected from a file that lists 15 inputs.
        const int32_t label = i % 7 == 1 ? MOT_CLASS_HUMAN : MOT_CLASS_OTHER;  // humans at 1, 8, 15
        frame.Add(label, {i * 30, 10, i * 30 + 20, 60}, 0.5f + 0.01f * static_cast<float>(i));
        frame.List().objs[i].id = 500 + i;
    }
    // Process puts its results in the frame's own list, so the input has to be copied first to be
    // compared with the file.
    const MotObjectList input = frame.List();
    const size_t listLines = ListLines().size();

    ASSERT_EQ(handle_.Process(frame), RC_OK);
    ASSERT_EQ(frame.Count(), 3);

    Bytes file;
    ASSERT_TRUE(ReadFile(dir_ + "/00_12_34.bin", file));
    ASSERT_EQ(file.size(), kFileSize);
    EXPECT_EQ(At<int32_t>(file, 0), 15);
    for (int k = 0; k < 15; ++k) ExpectEntry(file, 0, k, input.objs[k]);
    for (int k = 15; k < MOT_MAX_OBJECT_NUM; ++k) EXPECT_TRUE(EntryIsZero(file, 0, k)) << k;
    EXPECT_EQ(At<int32_t>(file, 5044), 3);
    for (int k = 0; k < 3; ++k) ExpectEntry(file, 5044, k, frame.Out(k));
    for (int k = 3; k < 15; ++k) EXPECT_TRUE(EntryIsZero(file, 5044, k)) << k;
    // 10088 is 2 * 5044, the end of the input and output sections; the bytes from there to the
    // frame keys stay zero.
    for (size_t i = 10088; i < 25232; ++i) ASSERT_EQ(file[i], 0) << i;

    EXPECT_EQ(At<uint64_t>(file, 25232), 12u);
    EXPECT_EQ(At<uint64_t>(file, 25240), 34u);
    EXPECT_EQ(At<int32_t>(file, 25248), -77);
    // This is an address from the moment of the dump; it is only compared, never followed.
    const void* stored = At<const void*>(file, 25252);
    EXPECT_NE(stored, nullptr);
    EXPECT_NE(stored, static_cast<const void*>(pixels.data())) << "the buffer's own pixel area, not the caller's";
    // Skips the 8-byte pointer and compares the other 40 bytes of the image header, which ends at
    // 25252 + 48 = 25300, where the pixels begin.
    EXPECT_EQ(std::memcmp(file.data() + 25252 + 8, reinterpret_cast<const unsigned char*>(&frame.Image()) + 8, 40), 0);

    const size_t size = 640 * 480 * 3 / 2;
    EXPECT_EQ(std::memcmp(file.data() + kPixelsAt, pixels.data(), size), 0);
    // The image fills 460800 of the 921600 bytes; the rest is zero because this handle has dumped
    // no earlier frame.
    for (size_t i = kPixelsAt + size; i < kFileSize; ++i) ASSERT_EQ(file[i], 0) << i;

    const std::vector<std::string> lines = ListLines();
    ASSERT_EQ(lines.size(), listLines + 1);
    EXPECT_EQ(lines.back(), "../../testData/exifData/00_12_34.bin");
}

TEST_F(DumpTest, LaterFramesKeepOlderContentBeyondTheirCounts) {
    Frame first(101);
    Bytes pixels1;
    AttachImage(first, pixels1, 640, 480, 1);
    for (int i = 0; i < 3; ++i) first.Add(MOT_CLASS_DOG, {i * 100, 0, i * 100 + 50, 50});
    ASSERT_EQ(handle_.Process(first), RC_OK);
    ASSERT_EQ(first.Count(), 3);

    Frame second(102);
    Bytes pixels2;
    AttachImage(second, pixels2, 320, 240, 9);
    second.Add(MOT_CLASS_DOG, {0, 0, 50, 50});
    ASSERT_EQ(handle_.Process(second), RC_OK);
    ASSERT_EQ(second.Count(), 1);

    Bytes a, b;
    ASSERT_TRUE(ReadFile(DumpPath(101, 101), a));
    ASSERT_TRUE(ReadFile(DumpPath(102, 102), b));
    ASSERT_EQ(b.size(), kFileSize);
    EXPECT_EQ(At<int32_t>(b, 5044), 1);
    // The second frame overwrites the count and entry 0 only. The 40 bytes are the boxes of
    // entries 1 and 2, and the 8 bytes compared next are their ids.
    EXPECT_EQ(std::memcmp(b.data() + 5044 + 4 + 20, a.data() + 5044 + 4 + 20, 40), 0) << "entries 1 and 2 stay";
    EXPECT_EQ(std::memcmp(b.data() + 5044 + 4204 + 4, a.data() + 5044 + 4204 + 4, 8), 0);
    const size_t small = 320 * 240 * 3 / 2;
    const size_t large = 640 * 480 * 3 / 2;
    EXPECT_EQ(std::memcmp(b.data() + kPixelsAt, pixels2.data(), small), 0);
    // The smaller image covers 115200 bytes, so the 345600 after it must still hold the first
    // frame's pixels.
    EXPECT_EQ(std::memcmp(b.data() + kPixelsAt + small, pixels1.data() + small, large - small), 0);
}

TEST_F(DumpTest, WideFrameKeysNameTheFile) {
    Frame frame;
    // 2^40 + 1 does not fit 32 bits, and the stamp 2^63 + 5 does not fit a signed 64-bit integer,
    // so a narrower or signed conversion would change the file name.
    frame.Param()->frameNumber = (1ULL << 40) + 1;
    frame.Param()->frameStamp = (1ULL << 63) + 5;
    Bytes pixels;
    AttachImage(frame, pixels, 16, 16, 0);
    frame.Add(MOT_CLASS_CAT, {0, 0, 10, 10});
    ASSERT_EQ(handle_.Process(frame), RC_OK);
    EXPECT_TRUE(Exists(dir_ + "/00_1099511627777_9223372036854775813.bin"));
    EXPECT_EQ(ListLines().back(), "../../testData/exifData/00_1099511627777_9223372036854775813.bin");
}

struct ImageRow {
    const char* name;
    uint64_t frameNumber;
    uint32_t width;
    uint32_t height;
    // False passes a null data pointer while keeping width and height.
    bool pixels;
    const char* message;
};

class DumpImageTest : public DumpTest, public ::testing::WithParamInterface<ImageRow> {};

TEST_P(DumpImageTest, BadImageFailsOnlyTheDump) {
    const ImageRow& row = GetParam();
    const uint64_t number = row.frameNumber;
    Frame frame(number);
    // Large enough for 1280 x 720, so the oversized row is a matter of the dump's capacity and not
    // of a short input buffer.
    Bytes pixels(row.pixels ? 1280 * 720 * 3 / 2 : 0, 0x33);
    frame.Image().data = row.pixels ? pixels.data() : nullptr;
    frame.Image().width = row.width;
    frame.Image().height = row.height;
    frame.Add(MOT_CLASS_HUMAN, {10, 10, 50, 90});

    StderrCapture capture;
    ASSERT_EQ(handle_.Process(frame), RC_OK);
    const std::string out = capture.Stop();
    ASSERT_EQ(frame.Count(), 1) << "the frame is tracked";
    EXPECT_EQ(frame.Out(0).id, 1);
    EXPECT_EQ(CountLogLines(out, 'E', kTag, "MotDump", row.message), 1) << out;
    EXPECT_EQ(CountLogLines(out, 'E', kTag, "MotProcess", "MotDump failed!!!!!!!!!!!!!"), 1) << out;
    EXPECT_FALSE(Exists(DumpPath(number, number)));
}

// 1280 x 720 needs 1382400 bytes, more than the 921600 of the pixel area. 65536 x 65536 is 2^32,
// which becomes 0 in 32 bits and is expected to give the same message as a zero width.
INSTANTIATE_TEST_SUITE_P(Rows, DumpImageTest,
                         ::testing::Values(ImageRow{"tooLarge", 901, 1280, 720, true, "memcpy_s img failed eRet[162]"},
                                           ImageRow{"zeroWidth", 902, 0, 480, true, "mot input img size error"},
                                           ImageRow{"sizeWrapsToZero", 903, 65536, 65536, true,
                                                    "mot input img size error"},
                                           ImageRow{"noPixels", 904, 640, 480, false, "memcpy_s img failed eRet[150]"}),
                         [](const ::testing::TestParamInfo<ImageRow>& p) { return p.param.name; });

TEST_F(DumpTest, MissingDirectoryFailsEveryDumpWhileTrackingGoesOn) {
    const std::string away = dir_ + ".away";
    ASSERT_EQ(std::rename(dir_.c_str(), away.c_str()), 0);
    // The second frame shows that a failed dump does not disturb the track: its object must keep
    // id 1.
    for (uint64_t number : {200u, 201u}) {
        Frame frame(number);
        Bytes pixels;
        AttachImage(frame, pixels, 32, 32, 0);
        frame.Add(MOT_CLASS_MOVING, {10, 10, 30, 30});
        StderrCapture capture;
        ASSERT_EQ(handle_.Process(frame), RC_OK);
        const std::string out = capture.Stop();
        ASSERT_EQ(frame.Count(), 1);
        EXPECT_EQ(frame.Out(0).id, 1) << "the same track in both frames";
        EXPECT_EQ(CountLogLines(out, 'E', kTag, "MotDump", "MotDump() Can't Open file: " + DumpPath(number, number)), 1)
            << out;
    }
    EXPECT_FALSE(Exists(dir_)) << "the library never creates the directory";
    // Later tests of the suite write to the same directory, so it has to return under its old
    // name.
    ASSERT_EQ(std::rename(away.c_str(), dir_.c_str()), 0);
}

TEST_F(DumpTest, ShortWriteIsReported) {
    // Opening /dev/full succeeds but writing to it fails for lack of space, so the link leads the
    // dump past its open step and into the write error.
    ASSERT_EQ(::symlink("/dev/full", DumpPath(77, 77).c_str()), 0);
    const size_t listLines = ListLines().size();
    Frame frame(77);
    std::string out;
    ASSERT_EQ(TrackCat(frame, &out), RC_OK);
    ::unlink(DumpPath(77, 77).c_str());

    const std::string text = "MotDump() write buffer failed: size=946900, real=";
    int found = 0;
    // The number of bytes written is not fixed, so the text is matched by its prefix and the
    // number after it is parsed and checked to be below the full size.
    for (const std::string& logged : zwtest::LogTexts(out, 'E', kTag, "MotDump")) {
        if (logged.compare(0, text.size(), text) != 0) continue;
        ++found;
        EXPECT_LT(std::stoll(logged.substr(text.size())), 946900) << logged;
    }
    EXPECT_EQ(found, 1) << out;
    EXPECT_EQ(ListLines().size(), listLines) << "no list line for a failed dump";
}

TEST_F(DumpTest, UnwritableListFileLosesOnlyTheLine) {
    const std::string list = dir_ + "/test_images.txt";
    const std::string away = list + ".away";
    // Whether the list exists depends on which tests ran before; when this one runs alone there
    // may be nothing to move aside.
    const bool hadList = Exists(list);
    if (hadList) {
        ASSERT_EQ(std::rename(list.c_str(), away.c_str()), 0);
    }
    // A directory in the list's place makes opening it for writing fail even for root, whom file
    // permissions would not stop.
    ASSERT_EQ(::mkdir(list.c_str(), 0755), 0);

    Frame frame(300);
    std::string out;
    ASSERT_EQ(TrackCat(frame, &out), RC_OK);

    ::rmdir(list.c_str());
    if (hadList) {
        ASSERT_EQ(std::rename(away.c_str(), list.c_str()), 0);
    }
    EXPECT_EQ(CountLogLines(out, 'E', kTag, "MotDump", "data2.txt文件打开失败!"), 1) << out;
    // Unlike a failure on the dump file, losing the list line does not count as a failed dump, so
    // this message must be absent.
    EXPECT_EQ(CountLogLines(out, 'E', kTag, "MotProcess", "MotDump failed!!!!!!!!!!!!!"), 0) << out;
    Bytes file;
    ASSERT_TRUE(ReadFile(DumpPath(300, 300), file));
    EXPECT_EQ(file.size(), kFileSize);
}

// Memory running out while the dump builds a path fails only the dump: the
// frame succeeds and its track goes on. For the dump file nothing is
// written; for the list file only the line is lost.
TEST_F(DumpTest, OutOfMemoryForAPathFailsOnlyTheDump) {
    // Runs a frame with one cat; with `skip` set, lets that many of the
    // call's allocations succeed and fails the next. Returns the number of
    // allocations the call made.
    struct Run {
        MotResult result;
        size_t allocations;
        bool unused;
        std::string out;
    };
    auto track = [this](uint64_t number, const size_t* skip) {
        Frame frame(number);
        AttachImage(frame, pixels_, 32, 32, 0);
        frame.Add(MOT_CLASS_CAT, {0, 0, 10, 10});
        Run run{};
        StderrCapture capture;
        // Taken after the frame, image and capture are set up, so the difference covers the
        // Process call alone.
        const size_t before = AllocationCount();
        // Size 0 matches an allocation of any size; the first *skip succeed and the next one
        // fails.
        if (skip != nullptr) FailAllocation(0, *skip);
        run.result = handle_.Process(frame);
        run.allocations = AllocationCount() - before;
        run.unused = CancelAllocationFailure();
        run.out = capture.Stop();
        EXPECT_EQ(frame.Count(), 1);
        EXPECT_EQ(frame.Out(0).id, 1) << "the same track throughout";
        return run;
    };
    // Settled: after a few frames the dump's paths are the frame's only
    // allocations, the file's first and the list's last.
    for (uint64_t n = 395; n < 401; ++n) ASSERT_EQ(track(n, nullptr).result, RC_OK);
    const Run measured = track(401, nullptr);
    ASSERT_EQ(measured.result, RC_OK);
    // With a single allocation the first and the last would be the same one, and the two cases
    // below could not be told apart.
    ASSERT_GT(measured.allocations, 1u) << measured.out;

    struct Case {
        uint64_t number;
        size_t skip;
        bool fileWritten;
        const char* text;
    };
    // With N allocations measured, skip 0 fails the first, the dump file's path, and skip N - 1
    // fails the last, the list's path. This relies on the frame making as many allocations as the
    // measured one.
    const Case cases[] = {
        {402, 0, false, "MotDump() Can't build file name"},
        {403, measured.allocations - 1, true, "data2.txt文件打开失败!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const size_t listLines = ListLines().size();
        const Run run = track(c.number, &c.skip);
        ASSERT_FALSE(run.unused) << run.out;
        ASSERT_EQ(run.result, RC_OK) << run.out;
        EXPECT_EQ(CountLogLines(run.out, 'E', kTag, "MotDump", c.text), 1) << run.out;
        // Together with the line above, this shows that the expected error is the only one MotDump
        // logged.
        EXPECT_EQ(zwtest::LogTexts(run.out, 'E', kTag, "MotDump").size(), 1u) << run.out;
        EXPECT_EQ(CountLogLines(run.out, 'E', kTag, "MotProcess", "MotDump failed!!!!!!!!!!!!!"), c.fileWritten ? 0 : 1)
            << run.out;
        EXPECT_EQ(Exists(DumpPath(c.number, c.number)), c.fileWritten);
        EXPECT_EQ(ListLines().size(), listLines) << "no list line either way";
    }

    // And the next dump is whole again.
    const size_t listLines = ListLines().size();
    // The same track goes on through both failures, as the id check inside track confirms for this
    // frame too.
    ASSERT_EQ(track(404, nullptr).result, RC_OK);
    EXPECT_TRUE(Exists(DumpPath(404, 404)));
    EXPECT_EQ(ListLines().size(), listLines + 1);
}

TEST_F(DumpTest, ANameLongerThanTheBufferIsRefusedNotCut) {
    // Root chosen so that the directory part is 290 characters: the full name
    // needs 309, and its first 299 would name ".../00_12345" in that directory.
    const size_t dirLength = 290;
    const std::string suffix = "/data/vendor/camera/mot/exifData";
    std::string root = root_ + "/long";
    // Adds "/" plus up to 59 letters per turn, keeping each component well below the usual
    // 255-character limit. If 231 characters are left, the turns add 60, 60, 60 and 51. left is at
    // least 1 inside the loop, so left - 1 cannot wrap.
    while (root.size() + suffix.size() < dirLength) {
        const size_t left = dirLength - suffix.size() - root.size();
        root += "/" + std::string(left > 60 ? 59 : left - 1, 'd');
    }
    ASSERT_EQ(root.size() + suffix.size(), dirLength);
    const std::string longDir = root + suffix;
    MakeDirs(longDir);
    ::setenv("ZWMOT_VENDOR_ROOT", root.c_str(), 1);

    // The handle was initialised under the old root, so the long path is used only because the
    // root is looked up while the frame is processed.
    Frame frame(123456789);
    // A one-digit stamp makes "/00_123456789_1.bin" 19 characters, giving the full length of 290 +
    // 19 = 309.
    frame.Param()->frameStamp = 1;
    std::string out;
    const MotResult result = TrackCat(frame, &out);
    ::setenv("ZWMOT_VENDOR_ROOT", root_.c_str(), 1);

    ASSERT_EQ(result, RC_OK);
    // The message carries the first 299 characters: the 290 of the directory and the 9 of
    // "/00_12345".
    EXPECT_EQ(CountLogLines(out, 'E', kTag, "MotDump", "MotDump() Can't Open file: " + longDir + "/00_12345"), 1)
        << out;
    EXPECT_FALSE(Exists(longDir + "/00_12345")) << "nothing written under the cut name";
}

}  // namespace
}  // namespace zwtest

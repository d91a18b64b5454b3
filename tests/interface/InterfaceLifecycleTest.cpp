// Exported functions with no debug switch set: argument checks, result codes,
// the lines that always print, and the handle lifecycle.
#include <cctype>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "ZwMotV2.h"
#include "common/LogCapture.h"
#include "common/MotTestSupport.h"
#include "common/ResultCode.h"

namespace zwtest {
namespace {

// Calls the exported functions with good and bad arguments and checks three things together: the
// result code, what happened to the handle or record passed in, and the log lines captured from
// stderr. Argument errors are table-driven: a row says which pointers are passed and what size is
// claimed, and one test body builds the call and the expected log text from it. Cases about later
// behaviour use the Handle helper, while those that watch init or deinit themselves hold a raw
// handle. A capture is stopped before its text is examined, and where a case has several steps
// each has its own capture.
constexpr const char kTag[] = "MOTInterface";
// A non-null filler put in a handle before init, so that a later null or a new address proves init
// wrote it. It is compared, not dereferenced, in these tests.
MotHandle const kStale = reinterpret_cast<MotHandle>(static_cast<uintptr_t>(0x5a5a5a5a));

// The two hexadecimal rows do not fit a signed 32-bit integer, so without the cast the braces
// would reject them as narrowing. The value -1, which MotAlgoReset gives for a null handle, has no
// name of its own and takes the fallback text.
TEST(ResultCodeNameTest, NamesEveryCodeAndFallsBackForUnknownOnes) {
    struct Row {
        int32_t code;
        const char* name;
    };
    const Row rows[] = {
        {RC_NG, "RC_NG"},
        {RC_Error, "RC_Error"},
        {RC_NoImplementation, "RC_NoImplementation"},
        {RC_NullPointer, "RC_NullPointer"},
        {RC_OutOfMemory, "RC_OutOfMemory"},
        {RC_NoEntity, "RC_NoEntity"},
        {RC_NoInterface, "RC_NoInterface"},
        {RC_Busy, "RC_Busy"},
        {RC_InvalidArgument, "RC_InvalidArgument"},
        {RC_IndexOutOfRange, "RC_IndexOutOfRange"},
        {RC_OutOfTime, "RC_OutOfTime"},
        {RC_Retry, "RC_Retry"},
        {static_cast<int32_t>(0x8000000Bu), "unknow error code"},
        {RC_OpenFailed, "RC_OpenFailed"},
        {RC_RWFailed, "RC_RWFailed"},
        {RC_InitFailed, "RC_InitFailed"},
        {static_cast<int32_t>(0x8000000Fu), "unknow error code"},
        {-1, "unknow error code"},
        {2, "unknow error code"},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(zw::ResultCodeName(row.code), row.name) << std::hex << row.code;
    }
}

TEST(VersionTest, BannerAndGetVersionAgree) {
    StderrCapture capture;
    // Built while the capture runs, because the banner is written during init.
    Handle handle;
    const std::string out = capture.Stop();
    ASSERT_EQ(handle.InitResult(), RC_OK);

    const char* version = GetVersion();
    ASSERT_NE(version, nullptr);
    // Compares the pointers, not the characters: two calls must return the same address.
    EXPECT_EQ(version, GetVersion()) << "a static text";
    EXPECT_NE(std::string(version), "");

    // "QLXCompute.ZwMotV2 V<x.y.z> , Version Info: <v>. Last Commit: <40 hex>
    //  Compiled at HH:MM:SS Mmm dd yyyy From branch <b>"
    std::string banner;
    // Keeps the last matching line. With no match the banner stays empty, the search for "] "
    // finds nothing and the assertion after it ends the test before any offset is used.
    for (const std::string& line : zwtest::SplitLines(out)) {
        if (line.find("QLXCompute.") != std::string::npos) banner = line;
    }
    const std::string head =
        std::string("QLXCompute.ZwMotV2 V" ZWMOT_PROJECT_VERSION " , Version Info: ") + version + ". Last Commit: ";
    // The log prefix ends in "] ", so the message starts two characters further on.
    const size_t text = banner.find("] ");
    ASSERT_NE(text, std::string::npos) << out;
    // The expected message is cut from the banner itself, so this checks only the prefix: level,
    // tag and function. The message is checked from the next line on.
    EXPECT_TRUE(zwtest::IsLogLine(banner, 'I', "CBaseAlgo", "ShowVersion", banner.substr(text + 2))) << banner;
    ASSERT_EQ(banner.compare(text + 2, head.size(), head), 0) << banner;

    const std::string rest = banner.substr(text + 2 + head.size());
    // The fixed layout is 40 hash digits, 13 characters of " Compiled at ", 8 of time, 12 of date
    // and 13 of " From branch ", 86 in all; 87 leaves at least one for the branch name. This must
    // be an assertion, since the fixed offsets below read up to that length.
    ASSERT_GE(rest.size(), 40u + 13u + 9u + 12u + 13u) << rest;
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(rest[i]))) << rest;
    EXPECT_EQ(rest.compare(40, 13, " Compiled at "), 0) << rest;
    const std::string time = rest.substr(53, 8);
    for (int i : {0, 1, 3, 4, 6, 7}) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(time[i]))) << time;
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
    const std::string date = rest.substr(61, 12);  // " Mmm dd yyyy", day blank-padded
    EXPECT_EQ(date[0], ' ');
    for (int i : {1, 2, 3}) EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(date[i]))) << date;
    EXPECT_EQ(date[4], ' ');
    // A one-digit day such as 5 gives a blank here and '5' at index 6, so index 6 must be a digit
    // while this one may be either.
    EXPECT_TRUE(date[5] == ' ' || std::isdigit(static_cast<unsigned char>(date[5]))) << date;
    for (int i : {6, 8, 9, 10, 11}) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(date[i]))) << date;
    EXPECT_EQ(date[7], ' ');
    EXPECT_EQ(rest.compare(73, 13, " From branch "), 0) << rest;
    EXPECT_GT(rest.size(), 86u) << "branch name";
}

// One call's arguments: whether the handle (pointer) and the parameter record
// are passed, and the record size given.
struct ArgsRow {
    // Becomes part of the test's name, so it must be unique within its table and hold only
    // letters, digits and underscores, as googletest requires.
    const char* name;
    bool handle;
    bool param;
    // 64 bits wide so that a row can set bits above the low 32.
    uint64_t size;
};

std::string RowName(const ::testing::TestParamInfo<ArgsRow>& p) {
    return p.param.name;
}

class InitArgumentTest : public ::testing::TestWithParam<ArgsRow> {};

// The handle starts as kStale, so finding it null afterwards shows that a rejected init clears it,
// whether the size or the parameter was wrong.
TEST_P(InitArgumentTest, RejectsAndLeavesTheHandleNull) {
    const ArgsRow& row = GetParam();
    MotInitParam init{};
    MotHandle handle = kStale;
    MotHandle* handlePtr = row.handle ? &handle : nullptr;
    const MotInitParam* paramPtr = row.param ? &init : nullptr;

    StderrCapture capture;
    EXPECT_EQ(MotAlgoInit(handlePtr, paramPtr, row.size), RC_InvalidArgument);
    const std::string out = capture.Stop();

    if (row.handle) {
        EXPECT_EQ(handle, nullptr);
    }
    // The message shows only the low 32 bits of the size. For sizeHighBits, 2^32 + 64 is printed
    // as 64, the same as the right size, yet the call must still be rejected: the check has to
    // compare the full 64 bits.
    const std::string text =
        Format("algoPtr = %p, param = %p, sizeofParam = %d, sizeof(MotInitParam) = 64", static_cast<void*>(handlePtr),
               static_cast<const void*>(paramPtr), static_cast<int>(static_cast<uint32_t>(row.size)));
    EXPECT_EQ(CountLogLines(out, 'E', kTag, "MotAlgoInit", text), 1) << out;
    EXPECT_EQ(CountLogLines(out, 'I', kTag, "MotAlgoInit", "Enter MotAlgoInit"), 1) << out;
    EXPECT_EQ(out.find("QLXCompute."), std::string::npos) << "no banner before the checks pass";
}

// Each row breaks one condition and keeps the others right, so a rejection can be put down to that
// condition. Sizes 63 and 65 sit on either side of the accepted 64.
INSTANTIATE_TEST_SUITE_P(Rows, InitArgumentTest,
                         ::testing::Values(ArgsRow{"size63", true, true, 63}, ArgsRow{"size65", true, true, 65},
                                           ArgsRow{"size0", true, true, 0},
                                           ArgsRow{"sizeHighBits", true, true, (1ULL << 32) | 64},
                                           ArgsRow{"nullHandle", false, true, 64},
                                           ArgsRow{"nullParam", true, false, 64}),
                         RowName);

TEST(InitTest, SuccessStoresTheObjectAddressAndLogs) {
    MotInitParam init{};
    MotHandle handle = kStale;
    StderrCapture capture;
    ASSERT_EQ(MotAlgoInit(&handle, &init, sizeof init), RC_OK);
    const std::string out = capture.Stop();
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(handle, kStale);

    EXPECT_EQ(CountLogLines(out, 'I', "CMotAlgo", "MotInit", "mot init success!"), 1) << out;
    // Two different addresses are expected: first that of the caller's variable, then the value
    // stored in it.
    EXPECT_EQ(CountLogLines(out, 'I', kTag, "MotAlgoInit",
                            Format("MotAlgoInit success. handle address [%p], MotAlgo address [%p]",
                                   static_cast<void*>(&handle), handle)),
              1)
        << out;
    EXPECT_EQ(zwtest::CountLinesStartingWith(out, "D/"), 0) << "debug lines stay off: " << out;
    MotAlgoDeinit(&handle);
    EXPECT_EQ(handle, nullptr);
}

class ProcessArgumentTest : public ::testing::TestWithParam<ArgsRow> {};

TEST_P(ProcessArgumentTest, RejectsBeforeAnyWork) {
    const ArgsRow& row = GetParam();
    Handle handle;
    ASSERT_EQ(handle.InitResult(), RC_OK);
    Frame frame;
    frame.Add(MOT_CLASS_HUMAN, {10, 10, 50, 90});
    // A copy taken before the call, compared byte for byte afterwards to show that a rejected call
    // wrote nothing to the list.
    const MotObjectList before = frame.List();

    MotHandle h = row.handle ? handle.Get() : nullptr;
    MotProcessParam* p = row.param ? frame.Param() : nullptr;
    StderrCapture capture;
    EXPECT_EQ(MotAlgoProcess(h, p, row.size), RC_InvalidArgument);
    const std::string out = capture.Stop();

    // Built from the very pointers passed, since the addresses differ from run to run.
    const std::string text = Format("algo = %p, param = %p, sizeofParam = %d, sizeof(MotProcessParam) = 56", h,
                                    static_cast<void*>(p), static_cast<int>(static_cast<uint32_t>(row.size)));
    EXPECT_EQ(CountLogLines(out, 'E', kTag, "MotAlgoProcess", text), 1) << out;
    EXPECT_EQ(std::memcmp(&before, &frame.List(), sizeof before), 0) << "list untouched";
}

INSTANTIATE_TEST_SUITE_P(Rows, ProcessArgumentTest,
                         ::testing::Values(ArgsRow{"zeroHandle", false, true, 56},
                                           ArgsRow{"nullParam", true, false, 56}, ArgsRow{"size55", true, true, 55},
                                           ArgsRow{"size57", true, true, 57},
                                           ArgsRow{"sizeHighBits", true, true, (1ULL << 32) | 56}),
                         RowName);

// The record itself is valid here, so the call gets past the argument check and fails on the
// record's members. The log names RC_NullPointer while the caller receives RC_InvalidArgument, so
// both are checked.
TEST(ProcessTest, NullImageOrListFailsAsInvalidArgumentNamedNullPointer) {
    Handle handle;
    ASSERT_EQ(handle.InitResult(), RC_OK);

    for (bool nullImage : {true, false}) {
        SCOPED_TRACE(nullImage ? "null ibuf" : "null objects");
        Frame frame;
        if (nullImage) {
            frame.Param()->ibuf = nullptr;
        } else {
            frame.Param()->objects = nullptr;
        }
        StderrCapture capture;
        EXPECT_EQ(handle.Process(frame), RC_InvalidArgument);
        const std::string out = capture.Stop();
        // Expected in both rounds: the ibuf line is written even when it is the object list that
        // is null.
        EXPECT_EQ(CountLogLines(out, 'E', kTag, "CheckProcessParam",
                                Format("ibuf = %p", static_cast<void*>(frame.Param()->ibuf))),
                  1)
            << out;
        EXPECT_EQ(CountLogLines(out, 'E', kTag, "MotAlgoProcess", "CheckInit Failed! ret = RC_NullPointer"), 1) << out;
    }

    // The handle stays usable.
    Frame frame;
    frame.Add(MOT_CLASS_HUMAN, {10, 10, 50, 90});
    EXPECT_EQ(handle.Process(frame), RC_OK);
    ASSERT_EQ(frame.Count(), 1);
    // Id 1 shows that the two failed calls used up no track number.
    EXPECT_EQ(frame.Out(0).id, 1);
}

TEST(ResetTest, NullHandleGivesMinusOneAndValidHandleSucceeds) {
    StderrCapture capture;
    // The result is a plain -1, not one of the RC_ codes, and the "Enter" line comes out even
    // though the handle is null.
    EXPECT_EQ(MotAlgoReset(nullptr), -1);
    std::string out = capture.Stop();
    EXPECT_EQ(CountLogLines(out, 'E', kTag, "MotAlgoReset", "algo is nullptr"), 1) << out;
    EXPECT_EQ(CountLogLines(out, 'I', kTag, "MotAlgoReset", "Enter MotAlgoReset"), 1) << out;

    Handle handle;
    ASSERT_EQ(handle.InitResult(), RC_OK);
    // Started after the handle is ready, so only the reset's own lines are counted.
    StderrCapture again;
    EXPECT_EQ(handle.Reset(), RC_OK);
    out = again.Stop();
    EXPECT_EQ(CountLogLines(out, 'I', "CMotAlgo", "MotReset", "enter"), 1) << out;
    EXPECT_EQ(CountLogLines(out, 'I', kTag, "MotAlgoReset", "MotAlgoReset success"), 1) << out;
}

TEST(DeinitTest, NullPointerOnlyLogsAndSecondCallDoesNothing) {
    StderrCapture capture;
    MotAlgoDeinit(nullptr);
    std::string out = capture.Stop();
    EXPECT_EQ(CountLogLines(out, 'E', kTag, "MotAlgoDeinit", "algo is nullptr"), 1) << out;

    MotInitParam init{};
    MotHandle handle = nullptr;
    ASSERT_EQ(MotAlgoInit(&handle, &init, sizeof init), RC_OK);
    StderrCapture first;
    MotAlgoDeinit(&handle);
    out = first.Stop();
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(CountLogLines(out, 'I', kTag, "MotAlgoDeinit", "MotAlgoDeinit success"), 1) << out;

    StderrCapture second;
    // The first call set the handle to null, so this one passes a valid pointer to a null handle.
    // It must log the same error as a null pointer and stop short of the success line.
    MotAlgoDeinit(&handle);
    out = second.Stop();
    EXPECT_EQ(CountLogLines(out, 'I', kTag, "MotAlgoDeinit", "Enter MotAlgoDeinit"), 1) << out;
    EXPECT_EQ(CountLogLines(out, 'E', kTag, "MotAlgoDeinit", "algo is nullptr"), 1) << out;
    EXPECT_EQ(CountLogLines(out, 'I', kTag, "MotAlgoDeinit", "MotAlgoDeinit success"), 0) << out;
}

TEST(HandleTest, HandlesAreIndependent) {
    // Both handles live at the same time; otherwise the second could be given the first one's
    // address and the comparison below would mean nothing.
    Handle a;
    Handle b;
    ASSERT_EQ(a.InitResult(), RC_OK);
    ASSERT_EQ(b.InitResult(), RC_OK);
    ASSERT_NE(a.Get(), b.Get());

    Frame first;
    first.Add(MOT_CLASS_DOG, {0, 0, 40, 40}).Add(MOT_CLASS_DOG, {100, 0, 140, 40});
    ASSERT_EQ(a.Process(first), RC_OK);
    ASSERT_EQ(first.Count(), 2);

    Frame other;
    other.Add(MOT_CLASS_DOG, {300, 300, 340, 340});
    ASSERT_EQ(b.Process(other), RC_OK);
    ASSERT_EQ(other.Count(), 1);
    // The first handle already holds two tracks, so a counter shared between handles would give
    // this dog an id above 1.
    EXPECT_EQ(other.Out(0).id, 1) << "b numbers its own tracks";
}

}  // namespace
}  // namespace zwtest

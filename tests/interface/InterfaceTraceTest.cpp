// With the systrace switch on and the camera tag enabled, every exported call
// that gets past its argument checks leaves one complete trace section, also
// when it fails; calls rejected earlier leave none.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZwMotV2.h"
#include "common/LogCapture.h"
#include "common/MotTestSupport.h"

namespace zwtest {
namespace {

// The trace records written since construction.
class TraceTail {
public:
    // Building a std::string from a null pointer is undefined, so an unset variable becomes an
    // empty path, which Usable reports as false.
    TraceTail() : path_(std::getenv("ZWMOT_TRACE_FILE") ? std::getenv("ZWMOT_TRACE_FILE") : "") {
        // Remembers the file length in bytes, so records of earlier tests are skipped. The object
        // must be created before the first call it is to observe.
        start_ = Read().size();
    }
    // Reads the file anew on each call. The trace file may only grow meanwhile, since substr
    // throws when start_ lies beyond the end.
    std::vector<std::string> Records() const { return zwtest::SplitLines(Read().substr(start_)); }
    bool Usable() const { return !path_.empty(); }

private:
    std::string Read() const { return zwtest::ReadText(path_); }
    std::string path_;
    size_t start_ = 0;
};

// The end record carries the process id but no name, so only its position right after the begin
// record ties the two together.
std::vector<std::string> Section(const char* name) {
    const std::string pid = std::to_string(::getpid());
    return {"B|" + pid + "|" + name, "E|" + pid};
}

std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(InterfaceTraceTest, EachCallLeavesOneCompleteSection) {
    TraceTail trace;
    ASSERT_TRUE(trace.Usable()) << "run with ZWMOT_TRACE_FILE set";

    MotInitParam init{};
    MotHandle handle = nullptr;
    ASSERT_EQ(MotAlgoInit(&handle, &init, sizeof init), RC_OK);
    Frame frame;
    frame.Add(MOT_CLASS_HUMAN, {10, 10, 50, 90});
    ASSERT_EQ(MotAlgoProcess(handle, frame.Param(), sizeof(MotProcessParam)), RC_OK);
    ASSERT_EQ(MotAlgoReset(handle), RC_OK);
    MotAlgoDeinit(&handle);

    // Comparing whole lists also fixes the order of the calls and rules out extra records.
    EXPECT_EQ(trace.Records(), Concat({Section("MotAlgoInit"), Section("MotAlgoProcess"), Section("MotAlgoReset"),
                                       Section("MotAlgoDeinit")}));
}

TEST(InterfaceTraceTest, FailuresAfterTheChecksStillEndTheirSection) {
    Handle handle;
    ASSERT_EQ(handle.InitResult(), RC_OK);
    Frame noImage;
    noImage.Param()->ibuf = nullptr;
    Frame noList;
    noList.Param()->objects = nullptr;

    // Created after the handle, so the section of MotAlgoInit lies before start_ and only the two
    // failing calls are seen.
    TraceTail trace;
    EXPECT_EQ(handle.Process(noImage), RC_InvalidArgument);
    EXPECT_EQ(handle.Process(noList), RC_InvalidArgument);
    EXPECT_EQ(trace.Records(), Concat({Section("MotAlgoProcess"), Section("MotAlgoProcess")}));
}

TEST(InterfaceTraceTest, CallsRejectedByTheirChecksOpenNoSection) {
    Frame frame;
    MotInitParam init{};
    MotHandle handle = nullptr;

    TraceTail trace;
    EXPECT_EQ(MotAlgoInit(&handle, &init, 63), RC_InvalidArgument);
    EXPECT_EQ(MotAlgoInit(nullptr, &init, sizeof init), RC_InvalidArgument);
    EXPECT_EQ(MotAlgoProcess(nullptr, frame.Param(), sizeof(MotProcessParam)), RC_InvalidArgument);
    EXPECT_EQ(MotAlgoReset(nullptr), -1);
    MotAlgoDeinit(nullptr);
    // The handle is still null here because the init with size 63 was rejected, so this release is
    // turned away too.
    MotAlgoDeinit(&handle);
    EXPECT_TRUE(trace.Records().empty());
}

}  // namespace
}  // namespace zwtest

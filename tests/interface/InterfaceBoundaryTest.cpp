// The exported functions' own lines with their fixed line numbers, and the
// order of those lines against what the caller writes between calls (each
// call's lines are written when it returns).
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "ZwMotV2.h"
#include "common/LogCapture.h"
#include "common/MotTestSupport.h"

namespace zwtest {
namespace {

// Compares what the exported functions write to standard error with log lines built here from
// level, tag, function, line number and message. The first test makes refused calls with caller
// output between them and compares the whole capture as one string, so an extra, missing or
// misplaced line fails it. The second takes one handle through init, reset and deinit, and
// compares just the first and last line of each call, leaving what is logged between them open.
constexpr const char kTag[] = "MOTInterface";

// The result ends with a newline, which is why the second test adds one to the lines it gets from
// SplitLines.
std::string Interface(char level, const char* function, int line, const std::string& text) {
    return LogLine(level, kTag, function, line, text);
}

TEST(InterfaceLines, RefusalsLogTheirFixedLinesInCallOrder) {
    MotInitParam init{};
    MotHandle handle = nullptr;
    Frame frame;
    // The null buffer is for the third refusal. The call with a null handle is refused before the
    // buffer is looked at, so its expected output has no CheckProcessParam line.
    frame.Param()->ibuf = nullptr;
    // Created before the capture starts, so that its own init lines stay out of the compared text.
    Handle valid;
    ASSERT_EQ(valid.InitResult(), RC_OK);

    StderrCapture capture;
    // One byte less than the 64 the message reports as the struct's size.
    EXPECT_EQ(MotAlgoInit(&handle, &init, 63), RC_InvalidArgument);
    // These markers go to the same stream as the log: a line written late, after its call had
    // returned, would land behind the marker and break the comparison.
    std::fputs("caller 1\n", stderr);
    EXPECT_EQ(MotAlgoProcess(nullptr, frame.Param(), sizeof(MotProcessParam)), RC_InvalidArgument);
    std::fputs("caller 2\n", stderr);
    EXPECT_EQ(MotAlgoProcess(valid.Get(), frame.Param(), sizeof(MotProcessParam)), RC_InvalidArgument);
    std::fputs("caller 3\n", stderr);
    EXPECT_EQ(MotAlgoReset(nullptr), -1);
    std::fputs("caller 4\n", stderr);
    // Returns no code, so the log is what shows the refusal.
    MotAlgoDeinit(nullptr);
    std::fputs("caller 5\n", stderr);

    // Line numbers and struct sizes are literal parts of the text, so moving a log statement or
    // resizing a parameter struct means updating this string. Pointers are formatted with %p from
    // the same variables the calls received, and a null one prints as (nil).
    const std::string expected =
        Interface('I', "MotAlgoInit", 56, "Enter MotAlgoInit") +
        Interface('E', "MotAlgoInit", 62,
                  Format("algoPtr = %p, param = %p, sizeofParam = 63, sizeof(MotInitParam) = 64",
                         static_cast<void*>(&handle), static_cast<void*>(&init))) +
        "caller 1\n" +
        Interface('E', "MotAlgoProcess", 100,
                  Format("algo = (nil), param = %p, sizeofParam = 56, sizeof(MotProcessParam) = 56",
                         static_cast<void*>(frame.Param()))) +
        "caller 2\n" + Interface('E', "CheckProcessParam", 44, "ibuf = (nil)") +
        Interface('E', "MotAlgoProcess", 112, "CheckInit Failed! ret = RC_NullPointer") + "caller 3\n" +
        Interface('I', "MotAlgoReset", 124, "Enter MotAlgoReset") +
        Interface('E', "MotAlgoReset", 129, "algo is nullptr") + "caller 4\n" +
        Interface('I', "MotAlgoDeinit", 150, "Enter MotAlgoDeinit") +
        Interface('E', "MotAlgoDeinit", 154, "algo is nullptr") + "caller 5\n";
    EXPECT_EQ(capture.Stop(), expected);
}

TEST(InterfaceLines, SuccessLinesKeepTheirFixedLines) {
    MotInitParam init{};
    MotHandle handle = nullptr;
    // A failed ASSERT inside the lambda leaves only the lambda, so the handle is checked again
    // outside before the test goes on.
    const std::string initOut = StderrOf([&] { ASSERT_EQ(MotAlgoInit(&handle, &init, sizeof init), RC_OK); });
    ASSERT_NE(handle, nullptr);
    const Lines initLines = SplitLines(initOut);
    ASSERT_FALSE(initLines.empty());
    EXPECT_EQ(initLines.front() + "\n", Interface('I', "MotAlgoInit", 56, "Enter MotAlgoInit"));
    // The message holds both the address of the caller's variable and the handle stored in it, so
    // the expected text has to be built after the call.
    EXPECT_EQ(initLines.back() + "\n",
              Interface('I', "MotAlgoInit", 89,
                        Format("MotAlgoInit success. handle address [%p], MotAlgo address [%p]",
                               static_cast<void*>(&handle), handle)));

    const Lines resetLines = StderrLinesOf([&] { EXPECT_EQ(MotAlgoReset(handle), RC_OK); });
    ASSERT_FALSE(resetLines.empty());
    EXPECT_EQ(resetLines.front() + "\n", Interface('I', "MotAlgoReset", 124, "Enter MotAlgoReset"));
    EXPECT_EQ(resetLines.back() + "\n", Interface('I', "MotAlgoReset", 144, "MotAlgoReset success"));

    // Receives the handle's address, which lets it set the caller's variable to null, as the next
    // check requires.
    const Lines deinitLines = StderrLinesOf([&] { MotAlgoDeinit(&handle); });
    EXPECT_EQ(handle, nullptr);
    ASSERT_FALSE(deinitLines.empty());
    EXPECT_EQ(deinitLines.front() + "\n", Interface('I', "MotAlgoDeinit", 150, "Enter MotAlgoDeinit"));
    EXPECT_EQ(deinitLines.back() + "\n", Interface('I', "MotAlgoDeinit", 169, "MotAlgoDeinit success"));
}

}  // namespace
}  // namespace zwtest

// Android log lines with default switches: level letters, tag prefix and cut,
// the message prefix, the level mask, printer install/release and logging
// after the exit-time release.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "TimePrefixShape.h"
#include "common/LogCapture.h"
#include "diagnostics/Log.h"
#include "diagnostics/LogManager.h"

using QLX::LogManager;

namespace zwtest {
namespace {

// Logs from a static destructor, i.e. after the manager released its printer
// at exit. Only armed inside a death-test child.
bool g_logAtExit = false;
// Static objects are destroyed in reverse order of construction. This one is built before main, so
// it outlives any static first built while the tests run, and its destructor can still log after
// those are gone.
struct LateLogger {
    ~LateLogger() {
        if (!g_logAtExit) return;
        // Read before logging: a message sent with no printer installed installs the Android one
        // and raises the count to 1, which would hide the 0 left by the exit-time release.
        const int count = LogManager::Instance().InstallCount();
        QLX::LogError("LateLogger", "install count %d after exit", count);
    }
} g_lateLogger;

// Brings the manager back to "no printer, count 0".
void ReleaseAll() {
    // The tests of one process share this manager, so installs left by earlier tests are still
    // counted here. Releasing takes one install off at a time, hence the loop.
    LogManager& manager = LogManager::Instance();
    while (manager.InstallCount() > 0) manager.ReleaseLogPrinter();
}

using LogFunction = void (*)(const char*, const char*, ...);

}  // namespace

TEST(AndroidLogLines, ExampleInfoLine) {
    // The prefix pads the function name to 13 characters and right-aligns the line number in 4:
    // "MotInit" gains six spaces, 28 gains two.
    const Lines lines =
        StderrLinesOf([] { QLX::LogInfo("CMotAlgo", ZW_LOG_PREFIX "mot init success!", "MotInit", 28); });
    EXPECT_EQ(lines, Lines{"I/QLX.ZwMotV2.CMotAlgo: [MotInit      ,  28] mot init success!"});
}

TEST(AndroidLogLines, LevelsAndMessagePrefix) {
    struct Case {
        LogFunction log;
        const char* function;
        int line;
        const char* expected;
    };
    // One name shorter than the 13-character field, then two longer ones that are cut to it:
    // "LinearAssignment" loses its last three letters. The four-digit line number fills its field
    // exactly.
    const Case cases[] = {
        {QLX::LogInfo, "Update", 5, "I/QLX.ZwMotV2.MotTracker: [Update       ,   5] n=3"},
        {QLX::LogWarning, "FillInputInfoAndMore", 77, "W/QLX.ZwMotV2.MotTracker: [FillInputInfo,  77] n=3"},
        {QLX::LogError, "LinearAssignment", 1234, "E/QLX.ZwMotV2.MotTracker: [LinearAssignm, 1234] n=3"},
    };
    for (const Case& c : cases) {
        const Lines lines = StderrLinesOf([&] { c.log("MotTracker", ZW_LOG_PREFIX "n=%d", c.function, c.line, 3); });
        EXPECT_EQ(lines, Lines{c.expected}) << c.function;
    }
}

TEST(AndroidLogLines, DebugSilentWithoutSwitch) {
    EXPECT_FALSE(QLX::DebugLogEnabled());
    EXPECT_TRUE(StderrLinesOf([] { QLX::LogDebug("CMotAlgo", ZW_LOG_PREFIX "hidden", "MotProcess", 1); }).empty());
}

TEST(AndroidLogLines, TagCutToFortyCharacters) {
    struct Case {
        const char* tag;
        const char* expectedTag;
    };
    // The fixed prefix "QLX.ZwMotV2." takes 12 of the 40 characters and leaves 28 for the tag, so
    // a tag of 30 loses its last two.
    const Case cases[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01", "QLX.ZwMotV2.ABCDEFGHIJKLMNOPQRSTUVWXYZ01"},    // 28: whole
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "QLX.ZwMotV2.ABCDEFGHIJKLMNOPQRSTUVWXYZ01"},  // 30: cut
        {"", "QLX.ZwMotV2."},
    };
    for (const Case& c : cases) {
        const Lines lines = StderrLinesOf([&] { QLX::LogError(c.tag, "cut"); });
        EXPECT_EQ(lines, Lines{std::string("E/") + c.expectedTag + ": cut"}) << c.tag;
    }
}

TEST(AndroidLogLines, NullTagAndFormatAreHarmless) {
    LogFunction log = QLX::LogError;
    // A null tag gives the bare prefix, just as an empty tag does, and a null format gives an
    // empty message. The line itself is still written.
    EXPECT_EQ(StderrLinesOf([&] { log(nullptr, nullptr); }), Lines{"E/QLX.ZwMotV2.: "});
}

TEST(LogLevelMask, ZeroSilencesAllEightKeepsErrors) {
    LogManager& manager = LogManager::Instance();
    // The mask lives in the shared manager and would silence later tests. The destructor puts all
    // four level bits back (15) on every way out of the test.
    struct Restore {
        ~Restore() { LogManager::Instance().SetLogLevelMask(15); }
    } restore;
    const auto logAll = [] {
        QLX::LogInfo("Mask", "info");
        QLX::LogWarning("Mask", "warning");
        QLX::LogError("Mask", "error");
    };
    manager.SetLogLevelMask(0);
    EXPECT_TRUE(StderrLinesOf(logAll).empty());
    manager.SetLogLevelMask(8);
    EXPECT_EQ(StderrLinesOf(logAll), Lines{"E/QLX.ZwMotV2.Mask: error"});
}

// A text given whole writes the line its "%s" format writes, byte for byte,
// through the platform log and through an installed file printer, under
// tags cut like every other, and not at all while errors are masked.
TEST(PreparedText, SameLineAsItsFormatOnEveryPrinter) {
    // The last two tags sit on either side of the cut: 28 characters fit whole, 30 do not.
    const char* const tags[] = {"CMotAlgo", "", "ExactlyTwentyEightCharacters", "LongerThanThePlatformTagAllows"};
    const std::string texts[] = {"", "[FillInputInfo,  45] mot class:0 count >= 400", "ends\n", "two\n\n",
                                 std::string(900, 'x')};
    LogManager& manager = LogManager::Instance();
    const std::string path = testing::TempDir() + "zwmot_prepared_text.log";
    for (bool toFile : {false, true}) {
        size_t fileSeen = 0;
        // Only the first install takes effect, so a printer left from before would keep the file
        // printer from being used.
        ReleaseAll();
        if (toFile) {
            manager.UseFileLogPrinter(path);
            // The stream keeps the left adjustment of the first line: from
            // the second on, lines differ in their time stamp alone.
            QLX::LogError("Warm", "up");
            // The file's length so far marks where the next line starts; each check below reads
            // only what was added after it.
            fileSeen = zwtest::ReadText(path).size();
            ASSERT_GT(fileSeen, 0u);
        }
        for (const char* tag : tags) {
            const QLX::PreparedTag prepared(tag);
            for (const std::string& text : texts) {
                SCOPED_TRACE(zwtest::Format("%s, tag '%s', text of %zu bytes", toFile ? "file" : "platform log", tag,
                                            text.size()));
                std::string viaFormat;
                std::string viaText;
                // The formatted line comes first, then the whole text, each with its own capture,
                // so the two results can be compared afterwards.
                for (bool whole : {false, true}) {
                    StderrCapture capture;
                    if (whole) {
                        QLX::LogErrorText(prepared, text.c_str());
                    } else {
                        QLX::LogError(tag, "%s", text.c_str());
                    }
                    std::string out = capture.Stop();
                    if (toFile) {  // what the file gained
                        const std::string file = zwtest::ReadText(path);
                        // The new line must hold more than its 24-character time stamp. The stamp
                        // is checked for shape and then dropped, as two lines written moments
                        // apart may differ in it.
                        ASSERT_GT(file.size(), fileSeen + kTimePrefixLength);
                        ASSERT_TRUE(StartsWithTimePrefix(file.substr(fileSeen))) << file.substr(fileSeen);
                        out += file.substr(fileSeen + kTimePrefixLength);
                        fileSeen = file.size();
                    }
                    (whole ? viaText : viaFormat) = out;
                }
                // Two equally wrong lines would still compare equal, so the text must also be
                // found in the output. Only the part before the first newline is searched for:
                // "two" for the text with two newlines.
                EXPECT_NE(viaFormat.find(text.substr(0, text.find('\n'))), std::string::npos) << viaFormat;
                EXPECT_EQ(viaText, viaFormat);
            }
        }
    }
    ReleaseAll();
    // The mask is a set of levels, not a threshold: with the warning bit alone, errors are dropped
    // although they are more severe.
    manager.SetLogLevelMask(QLX::Warning);
    const QLX::PreparedTag masked("Mask");
    EXPECT_TRUE(StderrLinesOf([&masked] { QLX::LogErrorText(masked, "dropped"); }).empty());
    manager.SetLogLevelMask(QLX::Error);
    EXPECT_EQ(StderrLinesOf([&masked] { QLX::LogErrorText(masked, "kept"); }), Lines{"E/QLX.ZwMotV2.Mask: kept"});
    manager.SetLogLevelMask(QLX::Debug | QLX::Info | QLX::Warning | QLX::Error);
}

TEST(LogPrinterInstall, FirstInstallStaysUntilEveryInstallIsReleased) {
    LogManager& manager = LogManager::Instance();
    // Holds whether or not an earlier test left the lazy printer in place, since a message adds an
    // install only when there is none.
    QLX::LogError("Install", "lazy");  // the lazy Android printer counts as one install
    ASSERT_EQ(manager.InstallCount(), 1);
    manager.ReleaseLogPrinter();
    ASSERT_EQ(manager.InstallCount(), 0);

    // The console printer comes first and stays in use; the two installs after it only raise the
    // count.
    manager.UseConsoleLogPrinter();
    manager.UseAndroidSystemLogPrinter();
    manager.UseFileLogPrinter(testing::TempDir() + "zwmot_ignored_install.log");
    EXPECT_EQ(manager.InstallCount(), 3);

    const zwtest::Captured console = OutputOf([] { QLX::LogError("Install", "to console %d", 7); });
    EXPECT_TRUE(console.err.empty());
    ASSERT_EQ(console.out.size(), 1u);
    ASSERT_TRUE(StartsWithTimePrefix(console.out[0])) << console.out[0];
    const int pid = static_cast<int>(::getpid());
    const int tid = static_cast<int>(::syscall(SYS_gettid));
    // Right-padded numbers only if standard output was left-adjusted before.
    const std::string rest = console.out[0].substr(kTimePrefixLength);
    // In both layouts the prefix fills 20 columns and the tag 10; they differ in the side on which
    // the numbers and the prefix are padded.
    EXPECT_TRUE(rest == zwtest::Format("%6d %6d E         QLX.ZwMotV2.Install   : to console 7", pid, tid) ||
                rest == zwtest::Format("%-6d %-6d E QLX.ZwMotV2.        Install   : to console 7", pid, tid))
        << rest;

    for (int expected : {2, 1, 0}) {
        manager.ReleaseLogPrinter();
        EXPECT_EQ(manager.InstallCount(), expected);
    }
    // With the count back at 0 the console printer is gone, so this message installs the Android
    // printer afresh.
    const zwtest::Captured android = OutputOf([] { QLX::LogError("Install", "fresh"); });
    EXPECT_TRUE(android.out.empty());
    EXPECT_EQ(android.err, Lines{"E/QLX.ZwMotV2.Install: fresh"});
    EXPECT_EQ(manager.InstallCount(), 1);
}

TEST(LogPrinterInstall, FileInstallAfterFirstMessageLeavesAndroidPrinter) {
    LogManager& manager = LogManager::Instance();
    QLX::LogError("Install", "first");
    // Earlier tests may have left several installs, so the checks compare with this count instead
    // of a fixed number.
    const int32_t before = manager.InstallCount();
    ASSERT_GE(before, 1);
    const std::string path = testing::TempDir() + "zwmot_late_install.log";
    manager.UseFileLogPrinter(path);
    EXPECT_EQ(manager.InstallCount(), before + 1);

    EXPECT_EQ(StderrLinesOf([] { QLX::LogError("Install", "still android"); }),
              Lines{"E/QLX.ZwMotV2.Install: still android"});
    EXPECT_EQ(zwtest::ReadText(path), "");
    // An install that was ignored still counts and needs its own release.
    manager.ReleaseLogPrinter();
    EXPECT_EQ(manager.InstallCount(), before);
}

TEST(LogPrinterInstall, FileInMissingDirectoryWritesNothing) {
    const std::string dir = testing::TempDir() + "zwmot_no_such_dir";
    const std::string path = dir + "/log.txt";
    LogManager& manager = LogManager::Instance();
    ReleaseAll();
    manager.UseFileLogPrinter(path);
    // The install is counted although the file cannot be opened. Messages then go nowhere rather
    // than falling back to the Android printer.
    ASSERT_EQ(manager.InstallCount(), 1);

    const zwtest::Captured output = OutputOf([] { QLX::LogError("File", "dropped"); });
    EXPECT_TRUE(output.out.empty());
    EXPECT_TRUE(output.err.empty());
    struct stat info {};
    // The printer must not create the missing directory either.
    EXPECT_NE(::stat(dir.c_str(), &info), 0);

    manager.ReleaseLogPrinter();
    EXPECT_EQ(manager.InstallCount(), 0);
}

TEST(LogManagerExit, MessageAfterExitReleaseStillPrints) {
    // The block runs in a child process, so the flag stays false in the parent and its own exit
    // prints nothing. The child must leave through std::exit, which runs static destructors.
    EXPECT_EXIT(
        {
            QLX::LogError("CMotAlgo", "before exit");
            g_logAtExit = true;
            std::exit(0);
        },
        testing::ExitedWithCode(0), "before exit\nE/QLX.ZwMotV2.LateLogger: install count 0 after exit\n");
}

}  // namespace zwtest

// Stream printer lines, the growing format buffer and the time stamp.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "TimePrefixShape.h"
#include "common/LogCapture.h"
#include "diagnostics/FormatLogText.h"
#include "diagnostics/Log.h"
#include "diagnostics/LogManager.h"
#include "diagnostics/TimePrefix.h"

namespace zwtest {
namespace {

// The format is argument 5 and its values start at 6, which is what the attribute needs for
// compile-time checking.
void PrintVia(QLX::ILogPrinter& printer, int level, const char* letter, const char* tag, const char* fmt, ...)
    ZW_PRINTF_LIKE(5, 6);
// Turns plain arguments into the va_list that Print takes. The call goes straight to the given
// printer, without passing through the log functions.
void PrintVia(QLX::ILogPrinter& printer, int level, const char* letter, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    printer.Print(level, letter, tag, fmt, args);
    va_end(args);
}

// Deliberately unchecked, so that bad formats can be passed.
std::string FormatVia(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = QLX::FormatLogText(fmt, args);
    va_end(args);
    return text;
}

}  // namespace

TEST(FileLogPrinter, LineLayoutAndStickyLeftAdjustment) {
    const std::string path = testing::TempDir() + "zwmot_file_printer.log";
    {
        // The old content must be gone afterwards: the printer has to start the file afresh, or
        // the line count below would be four instead of three.
        std::FILE* stale = std::fopen(path.c_str(), "w");
        ASSERT_NE(stale, nullptr);
        std::fputs("stale content\n", stale);
        std::fclose(stale);
    }
    const std::string longText(5000, 'x');
    {
        // The printer lives only in this block, so it is destroyed before the file is read back.
        auto printer = QLX::LogManager::CreateFileLogPrinter(path);
        ASSERT_NE(printer, nullptr);
        PrintVia(*printer, QLX::Error, "E ", "CMotAlgo", ZW_LOG_PREFIX "first %d", "MotInit", 28, 1);
        PrintVia(*printer, QLX::Warning, "W ", "T", "second");
        PrintVia(*printer, QLX::Info, "I ", "TagLongerThanTen", "%s", longText.c_str());
    }
    const int pid = static_cast<int>(::getpid());
    const int tid = static_cast<int>(::syscall(SYS_gettid));
    // Left adjustment begins with the tag of the first line and then sticks. A pid of 123 is "
    // 123" in the first line and "123   " in the next two. Ten is a minimum width for the tag, so
    // "TagLongerThanTen" stays whole with no padding.
    const zwtest::Lines expected = {
        Format("%6d %6d E %20s%-10s: [MotInit      ,  28] first 1", pid, tid, "QLX.ZwMotV2.", "CMotAlgo"),
        Format("%-6d %-6d W %-20s%-10s: second", pid, tid, "QLX.ZwMotV2.", "T"),
        Format("%-6d %-6d I %-20s%s: ", pid, tid, "QLX.ZwMotV2.", "TagLongerThanTen") + longText,
    };
    const zwtest::Lines lines = zwtest::SplitLines(zwtest::ReadText(path));
    // Stops the test on a wrong count, since the loop indexes both lists with the same i.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(StartsWithTimePrefix(lines[i])) << lines[i];
        EXPECT_EQ(lines[i].substr(kTimePrefixLength), expected[i]) << "line " << i;
    }
}

TEST(FileLogPrinter, UnopenablePathDropsEveryMessage) {
    const std::string path = testing::TempDir() + "zwmot_missing_dir/log.txt";
    auto printer = QLX::LogManager::CreateFileLogPrinter(path);
    // Even for a path that can't be opened the caller gets a printer object, one that drops what
    // it is given.
    ASSERT_NE(printer, nullptr);
    const zwtest::Captured output = zwtest::OutputOf([&] { PrintVia(*printer, QLX::Error, "E ", "T", "lost"); });
    EXPECT_TRUE(output.out.empty());
    EXPECT_TRUE(output.err.empty());
    EXPECT_EQ(std::fopen(path.c_str(), "r"), nullptr);
}

TEST(FormatLogText, TextOfAnyLengthComesBackWhole) {
    // Around the first buffer size (1024 with its NUL) and well past it.
    for (size_t length : {size_t{0}, size_t{1023}, size_t{1024}, size_t{5000}}) {
        // 1023 characters plus the NUL just fill the first buffer, and 1024 is the shortest text
        // that needs a larger one.
        const std::string text(length, 'a');
        EXPECT_EQ(FormatVia("%s", text.c_str()), text) << length;
    }
    // 2.25 is exact in binary and lies halfway between 2.2 and 2.3, so it rounds to the even digit
    // and is then padded to five characters.
    EXPECT_EQ(FormatVia("%d-%s-%5.1f", 42, "x", 2.25), "42-x-  2.2");
}

TEST(FormatLogText, InvalidFormatGivesEmptyText) {
    EXPECT_EQ(FormatVia("%a", 1.0), "");
    EXPECT_EQ(FormatVia(nullptr), "");
}

TEST(TimePrefix, LocalTimeWithTruncatedMilliseconds) {
    // The test runs with TZ=UTC.
    struct Case {
        int64_t micros;
        const char* expected;
    };
    // Milliseconds are cut, not rounded: 123999 microseconds give .123. Times before 1970 round
    // down, so -1 is the last millisecond of 1969 rather than .000 of 1970. The largest value lies
    // about 292,000 years ahead, beyond a four-digit year, and gives empty text.
    const Case cases[] = {
        {0, "1970-01-01 00:00:00.000 "},           {1700000000123999, "2023-11-14 22:13:20.123 "},
        {999, "1970-01-01 00:00:00.000 "},         {-1, "1969-12-31 23:59:59.999 "},
        {std::numeric_limits<int64_t>::max(), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(QLX::FormatTimePrefix(c.micros), c.expected) << c.micros;
    // Seconds visited again, and in turn, give their own dates.
    for (const Case& c : {cases[1], cases[0], cases[2], cases[3], cases[1], cases[4], cases[0]}) {
        // The order jumps between seconds and returns to them, which would expose a date kept over
        // from the previous call. The steps through 0 and 999 stay within one second.
        EXPECT_EQ(QLX::FormatTimePrefix(c.micros), c.expected) << c.micros;
    }
    const std::string now = QLX::CurrentTimePrefix();
    // The shape check accepts longer text, so the length is compared as well.
    EXPECT_TRUE(StartsWithTimePrefix(now) && now.size() == kTimePrefixLength) << now;
}

TEST(FileLogPrinter, FileIsClosedOnExec) {
    const std::string path = testing::TempDir() + "zwmot_cloexec.log";
    auto printer = QLX::LogManager::CreateFileLogPrinter(path);
    ASSERT_NE(printer, nullptr);
    char wanted[PATH_MAX];
    // The links under /proc/self/fd show resolved paths, so the wanted path is resolved too; a
    // symbolic link in the temp directory would otherwise prevent a match. The file must already
    // exist here, which creating the printer ensures.
    ASSERT_NE(::realpath(path.c_str(), wanted), nullptr);
    int found = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    ASSERT_NE(fds, nullptr);
    while (const dirent* entry = ::readdir(fds)) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[PATH_MAX];
        // readlink adds no NUL, so one byte is held back for the terminator written below.
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        // The entries "." and ".." are not links; readlink fails on them and they are skipped.
        if (n <= 0) continue;
        target[n] = '\0';
        if (std::string(target) != wanted) continue;
        ++found;
        EXPECT_NE(::fcntl(std::atoi(entry->d_name), F_GETFD) & FD_CLOEXEC, 0);
    }
    ::closedir(fds);
    // Without this count the test would also pass when no descriptor matched and the flag was
    // never looked at.
    EXPECT_EQ(found, 1);
}

}  // namespace zwtest

// ZWMOT_LOG_FILE, read at the first message of the process: the host log
// appends its lines to that file (created 0644 when missing) instead of
// standard error; a file that cannot be opened sends them to standard error
// after one line saying why. One case per process, chosen by
// ZW_LOG_FILE_CASE, since only the first message decides.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ZwMotV2.h"
#include "common/LogCapture.h"
#include "diagnostics/Log.h"

#define ZW_CASE_CREATED 1
#define ZW_CASE_APPENDED 2
#define ZW_CASE_UNOPENABLE 3
#define ZW_CASE_EMPTY 4

namespace zwtest {
namespace {

// A few lines from inside an exported call and one from outside.
void LogSome() {
    EXPECT_EQ(MotAlgoReset(nullptr), -1);
    QLX::LogWarning("FileCase", ZW_LOG_PREFIX "outside a call %d", "LogSome", 7, 42);
}

std::string Expected() {
    return LogLine('I', "MOTInterface", "MotAlgoReset", 124, "Enter MotAlgoReset") +
           LogLine('E', "MOTInterface", "MotAlgoReset", 129, "algo is nullptr") +
           LogLine('W', "FileCase", "LogSome", 7, "outside a call 42");
}

[[maybe_unused]] bool WriteFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && ok;
}

TEST(HostLogFile, LinesGoWhereTheVariableSays) {
    const char* variable = std::getenv("ZWMOT_LOG_FILE");
    ASSERT_NE(variable, nullptr);
    const std::string path = variable;
#if ZW_LOG_FILE_CASE == ZW_CASE_CREATED
    ::unlink(path.c_str());
    ::umask(0);  // the mode is then exactly what the log asks for
    EXPECT_EQ(StderrOf(LogSome), "");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << std::strerror(errno);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(ReadText(path), Expected());
#elif ZW_LOG_FILE_CASE == ZW_CASE_APPENDED
    const std::string earlier = "earlier content\n";
    ASSERT_TRUE(WriteFile(path, earlier));
    EXPECT_EQ(StderrOf(LogSome), "");
    EXPECT_EQ(ReadText(path), earlier + Expected());
    // A second batch goes after the first.
    EXPECT_EQ(StderrOf(LogSome), "");
    EXPECT_EQ(ReadText(path), earlier + Expected() + Expected());
#elif ZW_LOG_FILE_CASE == ZW_CASE_UNOPENABLE
    const std::string out = StderrOf(LogSome);
    EXPECT_EQ(out, "ZwMotV2: cannot open the log file \"" + path +
                       "\" named by ZWMOT_LOG_FILE (No such file or directory); logging to standard error\n" +
                       Expected());
    EXPECT_EQ(StderrOf(LogSome), Expected());  // said once only
#elif ZW_LOG_FILE_CASE == ZW_CASE_EMPTY
    EXPECT_EQ(path, "");
    EXPECT_EQ(StderrOf(LogSome), Expected());
#else
#error "ZW_LOG_FILE_CASE must name a case"
#endif
}

}  // namespace
}  // namespace zwtest

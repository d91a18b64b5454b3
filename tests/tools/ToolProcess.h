// Runs the built command-line tools as child processes for the tests. The
// shared text helpers (SplitLines, ReadText, log line matching) come along.
#pragma once

#include <string>
#include <vector>

#include "common/LogCapture.h"

namespace zwtest {

struct ToolRun {
    int exitCode = -1;  // -1 when the child did not exit normally
    std::string out;    // standard output
    std::string err;    // standard error
    long maxRssKb = 0;  // peak resident memory of the child
};

// Path of a tool from the environment variable set by the build; empty
// when unset.
std::string ToolPath(const char* variable);

// Runs the tool with args, prefixed by $ZWMOT_EMULATOR when that is set
// (cross builds), with env entries ("NAME=value") added to this process's
// environment.
// stdinPath, when not empty, is opened as the child's standard input.
ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                const std::string& stdinPath = "");

// A fresh directory, removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }
    // Names of the entries directly inside, sorted.
    std::vector<std::string> List() const;

private:
    std::string mPath;
};

void WriteText(const std::string& path, const std::string& text);
bool Exists(const std::string& path);
std::vector<std::string> SplitFields(const std::string& line, char separator = ',');

// Switch settings for zwmot-track's runs: info lines off; bypass, with which
// the library returns the list as passed, showing exactly what the tool
// handed over.
constexpr char kQuiet[] = "vendor.camera.qlx.mot.logi.disable=1";
constexpr char kBypass[] = "vendor.camera.qlx.MotAlgo.bypass=1";

// zwmot-track's own lines on standard error (the library logs there too).
inline std::vector<std::string> ToolLines(const std::string& err) {
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(err)) {
        if (line.rfind("zwmot-track:", 0) == 0) lines.push_back(line);
    }
    return lines;
}

}  // namespace zwtest

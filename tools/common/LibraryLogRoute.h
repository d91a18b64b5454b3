// Where a tool sends the tracking library's log lines, the same for every
// tool: appended to a file (--log FILE), written to standard error as they
// come (--verbose), or, by default, gathered by message and printed with the
// summary. A ZWMOT_LOG_FILE already set in the environment is left alone:
// its file gets the lines, as it would without the tool.
#pragma once

#include <string>

#include "CommandLine.h"
#include "LibraryLogPipe.h"
#include "LogFileRelay.h"

namespace zwtools {

// What the command line asked for.
struct LibraryLogChoice {
    bool toFile = false;  // --log given
    std::string file;     // its value
    bool verbose = false;
};

// The choice of a command line parsed with the option "log" (whose
// --verbose flag was taken out before).
LibraryLogChoice LibraryLogChoiceOf(const CommandLine& cl, bool verbose);

class LibraryLogRoute {
public:
    LibraryLogRoute(const char* tool, LibraryLogChoice choice);
    LibraryLogRoute(const LibraryLogRoute&) = delete;
    LibraryLogRoute& operator=(const LibraryLogRoute&) = delete;

    // The usage check: --log and --verbose exclude each other.
    bool CheckOptions(std::string* error) const;

    // Before the library's first line: starts gathering unless the lines
    // are wanted whole. A pipe that cannot be had is warned about and leaves
    // the lines on standard error.
    void StartGathering();

    // Starts appending to the --log file (nothing to do without one). Call
    // once the run's files are known not to collide and before the library's
    // first line; on failure error names the file and the cause.
    bool OpenFile(std::string* error);

    // After the library's last call: the gathered messages with their
    // counts, on standard error (nothing when none was gathered).
    void PrintGathered();

    // After the library's last call: false, with error, when a line could
    // not be written to the --log file.
    bool CloseFile(std::string* error);

private:
    const char* tool_;
    LibraryLogChoice choice_;
    LogFileRelay file_;
    LibraryLogPipe pipe_;
};

}  // namespace zwtools

// Appends the library's log lines to a file while watching every write.
//
// The library writes its host log to the file named by a variable and, so
// as never to fail its caller, drops what it cannot write. A tool that
// promises a complete log must hear about a full disk: the library is
// pointed at a pipe instead, and a thread of the tool appends what comes
// through to the file, keeping the first write error. Lines stay whole: the
// pipe is made large (1 MiB where the system allows) and drained at once, so
// a batch of lines the library writes in one call goes through in one piece.
#pragma once

#include <string>
#include <thread>

namespace zwtools {

class LogFileRelay {
public:
    LogFileRelay() = default;
    ~LogFileRelay();
    LogFileRelay(const LogFileRelay&) = delete;
    LogFileRelay& operator=(const LogFileRelay&) = delete;

    // Opens path for appending (created when missing) and sets variable to
    // the pipe's name. Call before the library logs its first line. On
    // failure error names the file and the cause.
    bool Start(const std::string& path, const char* variable, std::string* error);

    // Once the library has returned from its last call: writes out what is
    // still in the pipe and stops. False when any write failed, with error
    // naming the file and the cause. Safe to call when not started.
    bool Finish(std::string* error);

private:
    void Relay();

    std::string path_;
    int fileFd_ = -1;
    int pipeRead_ = -1;
    int pipeWrite_ = -1;
    int stopRead_ = -1;
    int stopWrite_ = -1;
    int writeErrno_ = 0;
    std::thread thread_;
};

}  // namespace zwtools

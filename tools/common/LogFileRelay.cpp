#include "LogFileRelay.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace zwtools {

namespace {

constexpr int kPipeBytes = 1 << 20;
constexpr size_t kChunk = size_t{64} << 10;

void CloseFd(int* fd) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
}

}  // namespace

LogFileRelay::~LogFileRelay() {
    std::string ignored;
    Finish(&ignored);
}

bool LogFileRelay::Start(const std::string& path, const char* variable, std::string* error) {
    path_ = path;
    fileFd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fileFd_ < 0) {
        *error = "cannot append to the log file '" + path + "': " + std::strerror(errno);
        return false;
    }
    int data[2] = {-1, -1};
    int stop[2] = {-1, -1};
    if (::pipe2(data, O_CLOEXEC) != 0 || ::pipe2(stop, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe for the log file: ") + std::strerror(errno);
        for (int fd : {data[0], data[1]}) {
            if (fd >= 0) ::close(fd);
        }
        CloseFd(&fileFd_);
        return false;
    }
    pipeRead_ = data[0];
    pipeWrite_ = data[1];
    stopRead_ = stop[0];
    stopWrite_ = stop[1];
#ifdef F_SETPIPE_SZ
    (void)::fcntl(pipeWrite_, F_SETPIPE_SZ, kPipeBytes);  // the default size still works, with less slack
#endif
    const std::string name = "/proc/self/fd/" + std::to_string(pipeWrite_);
    if (::setenv(variable, name.c_str(), 1) != 0) {
        *error = std::string("cannot set ") + variable + ": " + std::strerror(errno);
        Finish(error);
        return false;
    }
    thread_ = std::thread(&LogFileRelay::Relay, this);
    return true;
}

void LogFileRelay::Relay() {
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    char* const buffer = chunk.get();
    bool stopping = false;
    while (true) {
        if (!stopping) {
            struct pollfd fds[2] = {{pipeRead_, POLLIN, 0}, {stopRead_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                if (writeErrno_ == 0) writeErrno_ = errno;
                return;
            }
            if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
                stopping = true;
                // From now on only what is already in the pipe is wanted.
                (void)::fcntl(pipeRead_, F_SETFL, ::fcntl(pipeRead_, F_GETFL) | O_NONBLOCK);
            }
            if (!stopping && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        }
        const ssize_t got = ::read(pipeRead_, buffer, kChunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0 && errno == EAGAIN && !stopping) continue;
            if (got < 0 && errno != EAGAIN && writeErrno_ == 0) writeErrno_ = errno;
            if (stopping || got == 0) return;
            continue;
        }
        // After a failed write the rest is still read, so the library never
        // blocks on a full pipe, and dropped.
        for (size_t done = 0; writeErrno_ == 0 && done < static_cast<size_t>(got);) {
            const ssize_t n = ::write(fileFd_, buffer + done, static_cast<size_t>(got) - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                writeErrno_ = n < 0 ? errno : EIO;
                break;
            }
            done += static_cast<size_t>(n);
        }
    }
}

bool LogFileRelay::Finish(std::string* error) {
    if (thread_.joinable()) {
        CloseFd(&stopWrite_);
        thread_.join();
    }
    if (fileFd_ >= 0 && ::close(fileFd_) != 0 && writeErrno_ == 0) writeErrno_ = errno;
    fileFd_ = -1;
    CloseFd(&stopRead_);
    CloseFd(&stopWrite_);
    // Both ends of the pipe stay open: the library keeps the descriptor it
    // opened from its name for the life of the process, and a line logged
    // after this (there should be none) must neither raise SIGPIPE nor find
    // a closed pipe; it stays in the pipe, unwritten.
    if (writeErrno_ != 0) {
        *error = "cannot write the log file '" + path_ + "': " + std::strerror(writeErrno_);
        writeErrno_ = 0;
        return false;
    }
    return true;
}

}  // namespace zwtools

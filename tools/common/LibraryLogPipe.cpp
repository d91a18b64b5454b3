#include "LibraryLogPipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>

namespace zwtools {

bool LibraryLogPipe::Start(std::string* error) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        *error = std::string("cannot open a pipe for the library's log: ") + std::strerror(errno);
        return false;
    }
    mReadEnd = ends[0];
    mWriteEnd = ends[1];
    // The library opens the path itself; /dev/fd/N opens this pipe again.
    const std::string path = "/dev/fd/" + std::to_string(mWriteEnd);
    // A line the library cannot log: its lines all start "<level>/".
    mEndMark = "end of the library log " + std::to_string(::getpid());
    try {
        mReader = std::thread(&LibraryLogPipe::Read, this);
    } catch (const std::exception& e) {
        *error = std::string("cannot start the library log reader: ") + e.what();
        ::close(mReadEnd);
        ::close(mWriteEnd);
        mReadEnd = mWriteEnd = -1;
        return false;
    }
    if (::setenv("ZWMOT_LOG_FILE", path.c_str(), 1) != 0) {
        *error = std::string("cannot set ZWMOT_LOG_FILE: ") + std::strerror(errno);
        Finish();
        return false;
    }
    return true;
}

void LibraryLogPipe::Finish() {
    if (mWriteEnd < 0) return;
    // The library keeps its end open for the life of the process, so the
    // reader sees no end of file: it stops at this line, which follows
    // every line the library has written.
    const std::string mark = mEndMark + "\n";
    size_t written = 0;
    while (written < mark.size()) {
        const ssize_t n = ::write(mWriteEnd, mark.data() + written, mark.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    ::close(mWriteEnd);
    mWriteEnd = -1;
    if (written == mark.size()) mDone.get_future().wait();
    // The reader goes on emptying the pipe, touching nothing of this object:
    // a line the library still wrote, with no reader, would end the process
    // by SIGPIPE or block it on a full pipe.
    mReader.detach();
}

LibraryLogPipe::~LibraryLogPipe() {
    Finish();
}

void LibraryLogPipe::Read() {
    const int fd = mReadEnd;
    std::string pending;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // not before the mark: the library holds a write end
        pending.append(buffer, static_cast<size_t>(n));
        size_t begin = 0;
        for (size_t end; (end = pending.find('\n', begin)) != std::string::npos; begin = end + 1) {
            const std::string_view line(pending.data() + begin, end - begin);
            if (line == mEndMark) {
                mDone.set_value();
                Drain(fd);
                return;
            }
            mTally.Add(line);
        }
        pending.erase(0, begin);
    }
    mDone.set_value();
    ::close(fd);
}

void LibraryLogPipe::Drain(int fd) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
    }
    ::close(fd);
}

}  // namespace zwtools

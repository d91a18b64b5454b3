/*
 * Hands out lines as views into one fixed buffer filled from a raw file descriptor. Open checks
 * the input and allocates the buffer, Next searches the unread bytes for a newline and calls
 * Refill for another chunk when there is none, and Seek moves the read position. begin_ and end_
 * bound the unread bytes, and bufferOffset_ ties buffer index 0 to a file position, so a line
 * starts at bufferOffset_ + begin_. A view from Next is valid only until the next call to Next,
 * which may move or overwrite the bytes.
 */
#include "LineReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zwtools {

namespace {

constexpr size_t kReadChunk = size_t{64} << 10;

}  // namespace

LineReader::~LineReader() {
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

bool LineReader::Open(const std::string& path, std::string* error) {
    if (path == "-") {
        name_ = "standard input";
        fd_ = STDIN_FILENO;
        ownsFd_ = false;
    } else {
        name_ = path;
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            *error = "cannot read '" + path + "': " + std::strerror(errno);
            return false;
        }
        ownsFd_ = true;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        *error = "cannot read '" + name_ + "': " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *error = "cannot read '" + name_ + "': " + std::strerror(EISDIR);
        return false;
    }
    // Offsets are counted from 0 while lseek takes absolute positions, so a regular file on
    // standard input that has already been read in part does not count as seekable.
    seekable_ = S_ISREG(st.st_mode) && ::lseek(fd_, 0, SEEK_CUR) == 0;
    fileSize_ = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
    // Room for the longest line, its newline and one more read.
    capacity_ = kMaxLineBytes + 1 + kReadChunk;
    buffer_.reset(new char[capacity_]);
    begin_ = end_ = 0;
    bufferOffset_ = 0;
    lineNumber_ = 0;
    lineOffset_ = 0;
    atEnd_ = false;
    return true;
}

bool LineReader::Refill(std::string* error) {
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        bufferOffset_ += static_cast<int64_t>(begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    // Next calls this with at most kMaxLineBytes unread bytes, so after the move at least
    // kReadChunk + 1 bytes are free. The request is therefore never 0 bytes, and a read that
    // returns 0 can only mean the end of the input.
    const size_t room = capacity_ - end_;
    const size_t want = room < kReadChunk ? room : kReadChunk;
    while (true) {
        const ssize_t got = ::read(fd_, buffer_.get() + end_, want);
        if (got > 0) {
            end_ += static_cast<size_t>(got);
            return true;
        }
        if (got == 0) {
            atEnd_ = true;
            return true;
        }
        if (errno == EINTR) continue;
        *error = "cannot read '" + name_ + "': " + std::strerror(errno);
        return false;
    }
}

bool LineReader::Next(std::string_view* line, std::string* error) {
    // Cleared first, so that a false return with an empty error means the end of the input.
    error->clear();
    if (fd_ < 0) return false;
    size_t scanned = begin_;  // bytes before this hold no newline
    while (true) {
        const void* nl = std::memchr(buffer_.get() + scanned, '\n', end_ - scanned);
        if (nl != nullptr) {
            const size_t stop = static_cast<size_t>(static_cast<const char*>(nl) - buffer_.get());
            // A chunk can carry the newline in beyond the limit: with 1048576 unread bytes and two
            // more before the newline, the length is 1048578 and the line is refused.
            if (stop - begin_ > kMaxLineBytes) break;
            *line = std::string_view(buffer_.get() + begin_, stop - begin_);
            lineOffset_ = bufferOffset_ + static_cast<int64_t>(begin_);
            ++lineNumber_;
            begin_ = stop + 1;
            return true;
        }
        scanned = end_;
        if (end_ - begin_ > kMaxLineBytes) break;
        if (atEnd_) {
            if (begin_ == end_) return false;
            *line = std::string_view(buffer_.get() + begin_, end_ - begin_);
            lineOffset_ = bufferOffset_ + static_cast<int64_t>(begin_);
            ++lineNumber_;
            begin_ = end_;
            return true;
        }
        // Kept relative to begin_ because Refill moves the data: begin_ 100 and scanned 300 become
        // 0 and 200, so the search resumes at the new bytes and no byte is searched twice.
        const size_t scannedAfterBegin = scanned - begin_;
        if (!Refill(error)) return false;  // moves the unread bytes to the front
        scanned = begin_ + scannedAfterBegin;
    }
    *error = name_ + ":" + std::to_string(lineNumber_ + 1) + ": line longer than " + std::to_string(kMaxLineBytes) +
             " bytes";
    return false;
}

bool LineReader::Seek(int64_t offset, long long lineNumber, std::string* error) {
    if (!seekable_) {
        *error = "cannot reposition '" + name_ + "'";
        return false;
    }
    // Stay in the buffer when the line is still there.
    if (offset >= bufferOffset_ && offset <= bufferOffset_ + static_cast<int64_t>(end_)) {
        // Lines already returned stay in the buffer until the next Refill, so a short step back
        // needs no system call. An offset equal to the end of the buffered bytes also lands here,
        // since the descriptor already stands there.
        begin_ = static_cast<size_t>(offset - bufferOffset_);
    } else {
        if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
            *error = "cannot reposition '" + name_ + "': " + std::strerror(errno);
            return false;
        }
        begin_ = end_ = 0;
        bufferOffset_ = offset;
        atEnd_ = false;
    }
    lineNumber_ = lineNumber - 1;
    return true;
}

}  // namespace zwtools

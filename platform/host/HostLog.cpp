// Host stand-in for the Android log: one line per message, "<L>/<tag>: <text>",
// so that users and tools can grep it. Lines go to standard error, or, when
// ZWMOT_LOG_FILE names a file at the first message of the process, are
// appended to that file.
//
// A write system call per line cost more than the rest of a frame, so each
// thread collects its lines in a buffer, formatting each line straight into
// it, and writes the buffer out in one piece when the outermost exported call
// of the thread ends (EndPlatformLogBatch); a line logged while no call is
// open goes out at once, so lines never stay behind across calls and keep
// their order against what the caller writes between calls. A full buffer is
// written at once. The price: when the process dies inside a call (a signal,
// abort, _exit), the lines that call logged and not yet written -- at most
// one buffer of them -- are lost. exit() does write them.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PlatformApi.h"
#include "host/HostLogFormat.h"

namespace {

// Most lines fit on the stack; longer ones take the heap.
constexpr size_t kLineBytes = 1024;
// Lines of one thread waiting to be written.
constexpr size_t kBatchBytes = 8192;

// The batch depth sits beside the lines, so that one thread-local look-up
// per line serves both.
struct PendingLines {
    size_t used;
    int depth;  // exported calls open on the thread
    char data[kBatchBytes];
};
thread_local PendingLines t_pending;  // zero-initialised, nothing to destroy

// The calling thread's lines. Out of line: the compiler would otherwise look
// the address up again after every call (a library's thread-locals cost a
// call to the dynamic linker each).
__attribute__((noinline)) PendingLines& ThreadPending() {
    return t_pending;
}

// Where the lines go, chosen at the first message: a file descriptor of the
// ZWMOT_LOG_FILE file (kept open for the life of the process), or -1 for
// standard error.
int OpenLogFile() {
    const char* path = std::getenv("ZWMOT_LOG_FILE");
    if (path == nullptr || path[0] == '\0') return -1;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        std::fprintf(stderr,
                     "ZwMotV2: cannot open the log file \"%s\" named by ZWMOT_LOG_FILE (%s); "
                     "logging to standard error\n",
                     path, std::strerror(error));
        std::fflush(stderr);
    }
    return fd;
}

void FlushAtExit();

int LogFileDescriptor() {
    static const int fd = [] {
        const int opened = OpenLogFile();
        // exit() from inside a call (the matrix code's fatal paths) still
        // writes the calling thread's pending lines.
        std::atexit(&FlushAtExit);
        return opened;
    }();
    return fd;
}

void WriteOut(const char* data, size_t size) {
    const int fd = LogFileDescriptor();
    if (fd < 0) {
        // Through stdio, so that the order against the caller's own stderr
        // output holds whatever buffering it chose.
        std::fwrite(data, 1, size, stderr);
        std::fflush(stderr);
        return;
    }
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the log must not fail its caller
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void Flush(PendingLines& pending) {
    if (pending.used == 0) return;
    const size_t size = pending.used;
    pending.used = 0;  // first, so that nothing is written twice
    WriteOut(pending.data, size);
}

void FlushAtExit() {
    Flush(ThreadPending());
}

// A line formatted elsewhere (one longer than kLineBytes).
void Emit(PendingLines& pending, const char* line, size_t size) {
    if (size > kBatchBytes - pending.used) Flush(pending);
    if (size > kBatchBytes) {
        WriteOut(line, size);
        return;
    }
    std::memcpy(pending.data + pending.used, line, size);
    pending.used += size;
}

char PriorityLetter(int prio) {
    switch (prio) {
        case 2: return 'V';
        case ANDROID_LOG_DEBUG: return 'D';
        case ANDROID_LOG_INFO: return 'I';
        case ANDROID_LOG_WARN: return 'W';
        case ANDROID_LOG_ERROR: return 'E';
        case 7: return 'F';
        default: return '?';
    }
}

void PutHead(std::string& line, int prio, const char* tag, size_t tagLength) {
    line += PriorityLetter(prio);
    line += '/';
    line.append(tag, tagLength);
    line += ": ";
}

// A line longer than kLineBytes, or a tag of absurd length.
__attribute__((format(printf, 5, 0))) int WriteLongLine(PendingLines& pending, int prio, const char* tag,
                                                        size_t tagLength, const char* fmt, va_list ap) {
    std::string line;
    PutHead(line, prio, tag, tagLength);
    const size_t headLength = line.size();
    if (fmt != nullptr) {
        va_list copy;
        va_copy(copy, ap);
        const int n = std::vsnprintf(nullptr, 0, fmt, copy);
        va_end(copy);
        if (n > 0) {
            line.resize(headLength + static_cast<size_t>(n) + 1);
            va_copy(copy, ap);
            std::vsnprintf(&line[headLength], static_cast<size_t>(n) + 1, fmt, copy);
            va_end(copy);
            line.resize(headLength + static_cast<size_t>(n));
        }
    }
    if (line.size() > headLength && line.back() == '\n') line.pop_back();
    line += '\n';
    Emit(pending, line.data(), line.size());
    return static_cast<int>(line.size());
}

// Writes "<L>/<tag>: " at line; tagLength + 4 bytes.
void PutHead(char* line, int prio, const char* tag, size_t tagLength) {
    line[0] = PriorityLetter(prio);
    line[1] = '/';
    std::memcpy(line + 2, tag, tagLength);
    line[2 + tagLength] = ':';
    line[3 + tagLength] = ' ';
}

// Writes the line "<L>/<tag>: <text>\n" into line, which has capacity bytes
// (at most kLineBytes). Returns its size, or 0 when it needs more room.
__attribute__((format(printf, 6, 0))) size_t PutLine(char* line, size_t capacity, int prio, const char* tag,
                                                     size_t tagLength, const char* fmt, va_list ap) {
    const size_t headLength = tagLength + 4;  // "L/" tag ": "
    // Room for the head, at least one character of text and the newline.
    if (headLength + 2 > capacity) return 0;
    PutHead(line, prio, tag, tagLength);

    char* text = line + headLength;
    const size_t room = capacity - headLength - 1;  // one byte kept for the newline
    int n = 0;
    if (fmt != nullptr) {
        n = zw::FormatCommonConversions(text, room, fmt, ap);
        if (n < 0) {
            va_list copy;
            va_copy(copy, ap);
            n = std::vsnprintf(text, room, fmt, copy);
            va_end(copy);
            if (n < 0) {
                n = 0;  // an encoding error: the line goes out without text
            } else if (static_cast<size_t>(n) >= room) {
                return 0;
            }
        }
    }
    size_t size = headLength + static_cast<size_t>(n);
    if (n > 0 && line[size - 1] == '\n') --size;  // one trailing newline of the text is dropped
    line[size++] = '\n';
    return size;
}

// PutLine for a text given whole: the same line as the format "%s" gives,
// under the same limits, with no format to walk.
size_t PutText(char* line, size_t capacity, int prio, const char* tag, size_t tagLength, const char* text,
               size_t textLength) {
    const size_t headLength = tagLength + 4;
    if (headLength + 2 > capacity) return 0;
    if (textLength >= capacity - headLength - 1) return 0;
    PutHead(line, prio, tag, tagLength);
    std::memcpy(line + headLength, text, textLength);
    size_t size = headLength + textLength;
    if (textLength > 0 && line[size - 1] == '\n') --size;
    line[size++] = '\n';
    return size;
}

// Puts a line where it waits, after the lines held already, through
// put(line, capacity) (PutLine's contract). One that does not fit there goes
// into the buffer emptied by a flush: the same writes as formatting it aside
// and appending it. Returns the line's size, or 0 when it needs more than
// kLineBytes.
template <typename Put>
size_t PlaceLine(PendingLines& pending, Put put) {
    LogFileDescriptor();  // the destination is fixed by the first message
    const size_t room = kBatchBytes - pending.used;
    size_t size = put(pending.data + pending.used, room < kLineBytes ? room : kLineBytes);
    if (size == 0 && room < kLineBytes) {
        Flush(pending);
        size = put(pending.data, kLineBytes);
    }
    pending.used += size;
    return size;
}

__attribute__((format(printf, 4, 0))) int WriteLine(PendingLines& pending, int prio, const char* tag, const char* fmt,
                                                    va_list ap) {
    const size_t tagLength = std::strlen(tag);
    const size_t size = PlaceLine(
        pending, [&](char* line, size_t capacity) { return PutLine(line, capacity, prio, tag, tagLength, fmt, ap); });
    if (size == 0) return WriteLongLine(pending, prio, tag, tagLength, fmt, ap);
    return static_cast<int>(size);
}

int WriteText(PendingLines& pending, int prio, const char* tag, const char* text) {
    const size_t tagLength = std::strlen(tag);
    const size_t textLength = std::strlen(text);
    const size_t size = PlaceLine(pending, [&](char* line, size_t capacity) {
        return PutText(line, capacity, prio, tag, tagLength, text, textLength);
    });
    if (size != 0) return static_cast<int>(size);
    std::string line;
    PutHead(line, prio, tag, tagLength);
    line.append(text, textLength);
    if (textLength > 0 && line.back() == '\n') line.pop_back();
    line += '\n';
    Emit(pending, line.data(), line.size());
    return static_cast<int>(line.size());
}

}  // namespace

namespace zw {

void BeginPlatformLogBatch() {
    ++ThreadPending().depth;
}

void EndPlatformLogBatch() {
    PendingLines& pending = ThreadPending();
    if (--pending.depth == 0) Flush(pending);
}

}  // namespace zw

extern "C" int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
    PendingLines& pending = ThreadPending();
    int written;
    try {
        written = WriteLine(pending, prio, tag != nullptr ? tag : "", fmt, ap);  // a null fmt logs an empty text
    } catch (...) {
        written = -1;  // out of memory: the message is lost, the caller goes on
    }
    if (pending.depth == 0) Flush(pending);  // outside an exported call: at once
    return written;
}

extern "C" int __android_log_write(int prio, const char* tag, const char* text) {
    PendingLines& pending = ThreadPending();
    int written;
    try {
        written = WriteText(pending, prio, tag != nullptr ? tag : "", text != nullptr ? text : "");
    } catch (...) {
        written = -1;
    }
    if (pending.depth == 0) Flush(pending);
    return written;
}

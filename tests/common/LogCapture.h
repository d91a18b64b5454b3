// What the tests need to check the library's output: capturing standard
// error (and standard output) around a block, splitting the text into lines,
// and finding host log lines "<L>/QLX.ZwMotV2.<tag>: <text>" in it.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zwtest {

using Lines = std::vector<std::string>;

// ---- capture ---------------------------------------------------------------

// Points a file descriptor at an unnamed temporary file until Stop() or the
// end of the scope. A file, unlike a pipe, takes any amount of output without
// a reader. Captures nest: the inner one saves and restores the outer one's
// file.
class OutputCapture {
public:
    explicit OutputCapture(int fd) : fd_(fd) {
        FlushAll();
        file_ = std::tmpfile();
        if (file_ == nullptr) throw std::runtime_error("output capture: no temporary file");
        saved_ = ::dup(fd_);
        if (saved_ < 0 || ::dup2(::fileno(file_), fd_) < 0) {
            if (saved_ >= 0) ::close(saved_);
            saved_ = -1;
            std::fclose(file_);
            file_ = nullptr;
            throw std::runtime_error("output capture: cannot redirect descriptor " + std::to_string(fd));
        }
    }
    ~OutputCapture() { Stop(); }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Restores the descriptor and returns everything written meanwhile; later
    // calls return the same text.
    std::string Stop() {
        if (file_ == nullptr) return text_;
        FlushAll();
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
        char buf[4096];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(::fileno(file_), buf, sizeof buf, at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text_.append(buf, static_cast<size_t>(n));
            at += n;
        }
        std::fclose(file_);
        file_ = nullptr;
        return text_;
    }

private:
    // Text still buffered in the process belongs to whoever had the
    // descriptor when it was written.
    static void FlushAll() {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
    }

    int fd_;
    int saved_ = -1;
    std::FILE* file_ = nullptr;
    std::string text_;
};

class StderrCapture : public OutputCapture {
public:
    StderrCapture() : OutputCapture(STDERR_FILENO) {}
};

inline Lines SplitLines(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Standard error written while run() runs.
template <class F>
std::string StderrOf(F&& run) {
    StderrCapture capture;
    std::forward<F>(run)();
    return capture.Stop();
}

template <class F>
Lines StderrLinesOf(F&& run) {
    return SplitLines(StderrOf(std::forward<F>(run)));
}

struct Captured {
    Lines out;
    Lines err;
};

// Standard output and standard error written while run() runs.
template <class F>
Captured OutputOf(F&& run) {
    OutputCapture out(STDOUT_FILENO);
    StderrCapture err;
    std::forward<F>(run)();
    Captured captured;
    captured.err = SplitLines(err.Stop());
    captured.out = SplitLines(out.Stop());
    return captured;
}

// ---- text ------------------------------------------------------------------

// The whole content of a file (a log or trace file, say); empty when it
// cannot be read.
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// printf into a std::string of any length, for building expected lines.
inline std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

// ---- host log lines --------------------------------------------------------

// "<level>/QLX.ZwMotV2.<tag>: ", the start of every host log line.
inline std::string LogHead(char level, const std::string& tag) {
    return std::string(1, level) + "/QLX.ZwMotV2." + tag + ": ";
}

// The exact line, newline included, of a message logged with the usual
// "[<function>, <line>] " prefix.
inline std::string LogLine(char level, const std::string& tag, const std::string& function, int line,
                           const std::string& text) {
    return LogHead(level, tag) + Format("[%-13.13s, %3d] ", function.c_str(), line) + text + "\n";
}

namespace detail {

// With head = LogHead + "[<function cut or padded to 13>, ": true when line
// is head, a source line number and "] ", then the text (stored in text).
inline bool SplitPrefixedLine(const std::string& line, const std::string& head, std::string* text) {
    if (line.compare(0, head.size(), head) != 0) return false;
    size_t pos = head.size();
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const size_t digits = pos;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
    if (pos == digits || line.compare(pos, 2, "] ") != 0) return false;
    *text = line.substr(pos + 2);
    return true;
}

inline std::string PrefixedHead(char level, const std::string& tag, const std::string& function) {
    return LogHead(level, tag) + Format("[%-13.13s, ", function.c_str());
}

}  // namespace detail

// True when line is "<level>/QLX.ZwMotV2.<tag>: [<function>, <n>] <text>"
// with the function cut or padded to 13 characters and any source line n.
inline bool IsLogLine(const std::string& line, char level, const std::string& tag, const std::string& function,
                      const std::string& text) {
    std::string found;
    return detail::SplitPrefixedLine(line, detail::PrefixedHead(level, tag, function), &found) && found == text;
}

// The texts of all lines of output that function logged at level under tag,
// in order, whatever their source line.
inline Lines LogTexts(const std::string& output, char level, const std::string& tag, const std::string& function) {
    const std::string head = detail::PrefixedHead(level, tag, function);
    Lines texts;
    std::string text;
    for (const std::string& line : SplitLines(output)) {
        if (detail::SplitPrefixedLine(line, head, &text)) texts.push_back(text);
    }
    return texts;
}

// How many lines of output are IsLogLine(line, level, tag, function, text).
inline int CountLogLines(const std::string& output, char level, const std::string& tag, const std::string& function,
                         const std::string& text) {
    int n = 0;
    for (const std::string& found : LogTexts(output, level, tag, function)) n += found == text ? 1 : 0;
    return n;
}

inline bool HasLogLine(const std::string& output, char level, const std::string& tag, const std::string& function,
                       const std::string& text) {
    return CountLogLines(output, level, tag, function, text) > 0;
}

inline int CountLinesStartingWith(const std::string& output, const std::string& start) {
    int n = 0;
    for (const std::string& line : SplitLines(output)) n += line.compare(0, start.size(), start) == 0 ? 1 : 0;
    return n;
}

// ---- timer lines -----------------------------------------------------------

// A timer line up to its value: "D/QLX.ZwMotV2.<tag>: [Time] <section padded
// to 40>: ", tag being the timer's log tag ("<name>.Timer").
inline std::string TimerLineHead(const std::string& tag, const std::string& section) {
    return LogHead('D', tag) + Format("[Time] %-40s: ", section.c_str());
}

// True for "<digits> <unit>", the rest of a timer line.
inline bool IsValueAndUnit(const std::string& rest, const std::string& unit) {
    const size_t digits = rest.find_first_not_of("0123456789");
    return digits != 0 && digits != std::string::npos && rest.compare(digits, std::string::npos, " " + unit) == 0;
}

inline int CountTimerLines(const std::string& output, const std::string& tag, const std::string& section,
                           const std::string& unit) {
    const std::string head = TimerLineHead(tag, section);
    int n = 0;
    for (const std::string& line : SplitLines(output)) {
        if (line.compare(0, head.size(), head) == 0 && IsValueAndUnit(line.substr(head.size()), unit)) ++n;
    }
    return n;
}

}  // namespace zwtest

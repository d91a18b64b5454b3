// The frame reader as zwmot-track runs it: a regular file (scanned, and
// indexed when its frames do not ascend) or standard input (a pipe), with
// the line limit and the format markers. Every input either fails with
// "NAME:LINE: ..." at a line where a separate line-by-line reading of the
// same bytes finds a fault, or gives exactly the frames that reading
// expects: each number from the first to the last present, each with its
// rows in file order and at most 210 of them kept.
//
// Input: byte 0 = options (bit 0 zwmot format, bit 4 standard input, bit 5
// a comment line of the longest allowed length first, bit 6 that line one
// byte longer), byte 1 = label; the rest is the file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "DetectionFile.h"
#include "FrameSource.h"
#include "FuzzCheck.h"
#include "FuzzScratchFile.h"
#include "LineReader.h"

namespace zwtest {
namespace {

constexpr int64_t kMaxWalkedFrames = 100000;  // longer empty ranges only cost time

struct Expected {
    std::map<int32_t, std::vector<zwtools::Detection>> frames;
    // The rows before the first descending one: all that standard input,
    // read in one pass, can hand out before it meets that row and stops.
    std::map<int32_t, std::vector<zwtools::Detection>> ascendingPrefix;
    std::vector<long long> faultLines;  // lines a reader may report
    bool descending = false;            // a frame after a larger one
};

Expected ReadLineByLine(const std::string& text, zwtools::DetectionFormat format, int32_t label) {
    Expected e;
    bool seenRow = false;
    int32_t previous = 0;
    long long number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        ++number;
        if (line.size() > zwtools::LineReader::kMaxLineBytes) {
            e.faultLines.push_back(number);
            return e;  // nothing after it is read
        }
        if (zwtools::IsSkippedLine(line)) {
            zwtools::DetectionFormat marked = format;
            if (!seenRow && zwtools::MarkedFormat(line, number, &marked) && marked != format) {
                e.faultLines.push_back(number);
            }
            continue;
        }
        seenRow = true;
        zwtools::Detection d{};
        std::string why;
        if (!zwtools::ParseDetectionLine(line, format, label, &d, &why)) {
            e.faultLines.push_back(number);
            continue;
        }
        d.line = number;
        if (d.frame < previous) e.descending = true;
        previous = d.frame;
        e.frames[d.frame].push_back(d);
        if (!e.descending) e.ascendingPrefix[d.frame].push_back(d);
    }
    return e;
}

bool SameRow(const zwtools::Detection& a, const zwtools::Detection& b) {
    return a.frame == b.frame && a.label == b.label && a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax &&
           a.ymax == b.ymax && std::memcmp(&a.conf, &b.conf, sizeof a.conf) == 0 && a.id == b.id && a.line == b.line;
}

// "NAME:LINE: ..." with LINE one of the expected fault lines.
void CheckFaultMessage(const std::string& error, const std::string& name, const Expected& e) {
    ZWFUZZ_CHECK(error.compare(0, name.size() + 1, name + ":") == 0, "error not naming the input: %s", error.c_str());
    const long long line = std::atoll(error.c_str() + name.size() + 1);
    bool known = false;
    for (long long l : e.faultLines) known = known || l == line;
    ZWFUZZ_CHECK(known, "error at a line the line reading finds no fault in: %s", error.c_str());
}

}  // namespace
}  // namespace zwtest

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zwtest;
    if (size < 2) return 0;
    const uint8_t options = data[0];
    const zwtools::DetectionFormat format =
        (options & 1) != 0 ? zwtools::DetectionFormat::Zwmot : zwtools::DetectionFormat::Mot;
    const int32_t label = data[1] % 7;
    const bool streamed = (options & 0x10) != 0;
    std::string text;
    if ((options & 0x20) != 0) {
        text = "#" + std::string(zwtools::LineReader::kMaxLineBytes - 1 + ((options & 0x40) != 0 ? 1 : 0), 'x') + "\n";
    }
    text.append(reinterpret_cast<const char*>(data + 2), size - 2);
    const Expected e = ReadLineByLine(text, format, label);
    if (!e.frames.empty() && e.frames.rbegin()->first - e.frames.begin()->first > kMaxWalkedFrames) return 0;

    std::string path = ScratchFile("/tmp/zwfuzz-frames-XXXXXX");
    std::thread writer;
    int savedStdin = -1;
    if (streamed) {
        int fds[2];
        if (::pipe(fds) != 0) std::abort();
        savedStdin = ::dup(STDIN_FILENO);
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
        writer = std::thread([fd = fds[1], &text] {
            for (size_t done = 0; done < text.size();) {
                const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
                if (n <= 0) break;  // the reader stopped early
                done += static_cast<size_t>(n);
            }
            ::close(fd);
        });
        path = "-";
    } else {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
        ::close(fd);
    }
    const std::string name = streamed ? "standard input" : path;

    std::string error;
    bool failed = false;
    {
        zwtools::FrameSource source;
        if (!source.Open(path, format, label, &error)) {
            failed = true;
        } else {
            static zwtools::ReplayFrame frame;
            const auto& frames = streamed && e.descending ? e.ascendingPrefix : e.frames;
            int64_t expectedFrame = frames.empty() ? 0 : frames.begin()->first;
            while (source.Next(&frame, &error)) {
                ZWFUZZ_CHECK(frame.frame == expectedFrame, "frame %d where %lld was due", frame.frame,
                             static_cast<long long>(expectedFrame));
                const auto it = frames.find(frame.frame);
                const size_t want = it == frames.end() ? 0 : it->second.size();
                ZWFUZZ_CHECK(frame.totalRows == static_cast<int64_t>(want), "frame %d: %lld rows, %zu expected",
                             frame.frame, static_cast<long long>(frame.totalRows), want);
                ZWFUZZ_CHECK(frame.count == (want < 210 ? want : 210), "frame %d keeps %zu rows", frame.frame,
                             frame.count);
                for (size_t i = 0; i < frame.count; ++i) {
                    ZWFUZZ_CHECK(SameRow(frame.rows[i], it->second[i]), "frame %d row %zu (line %lld) differs",
                                 frame.frame, i, it->second[i].line);
                }
                ++expectedFrame;
            }
            if (!error.empty()) {
                failed = true;
            } else {
                ZWFUZZ_CHECK(e.faultLines.empty(), "line %lld has a fault, yet the whole input was read",
                             e.faultLines[0]);
                ZWFUZZ_CHECK(!(streamed && e.descending), "descending frames accepted on standard input");
                const int64_t last = e.frames.empty() ? 0 : e.frames.rbegin()->first + 1;
                ZWFUZZ_CHECK(e.frames.empty() || expectedFrame == last, "stopped before frame %lld",
                             static_cast<long long>(expectedFrame));
            }
        }
    }
    if (failed) {
        const std::string ascending = "(give a file to replay frames in any order)";
        if (streamed && error.size() > ascending.size() &&
            error.compare(error.size() - ascending.size(), ascending.size(), ascending) == 0) {
            ZWFUZZ_CHECK(e.descending, "ascending frames refused on standard input: %s", error.c_str());
        } else {
            CheckFaultMessage(error, name, e);
        }
    }
    if (streamed) {
        // What the reader left unread goes, so the writer finishes.
        char sink[65536];
        while (::read(STDIN_FILENO, sink, sizeof sink) > 0) {
        }
        writer.join();
        ::dup2(savedStdin, STDIN_FILENO);
        ::close(savedStdin);
    }
    return 0;
}

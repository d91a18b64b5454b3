// The dataset reader: a collection of one sequence whose seqinfo.ini holds
// the input (after an optional line of the longest allowed length, or one
// byte more), read as zwmot-track --dataset reads it. The size it gives is
// checked against a separate reading of the same bytes with the C library's
// own number parsing: the last imWidth and imHeight lines win, each an even
// integer from 2 to 16384, and a bad one is an error naming the file and
// its line; a missing key keeps 1920 x 1080 and is said.
//
// Input: byte 0 = options (bit 0 a longest line first, bit 1 one byte
// longer, bit 2 the detections under det/ instead of beside seqinfo.ini).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "DatasetLayout.h"
#include "FuzzCheck.h"
#include "LineReader.h"

namespace zwtest {
namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && Blank(s[a])) ++a;
    while (b > a && Blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// 0 when text is not a plain decimal integer (strtoll over all of it).
bool Decimal(const std::string& text, long long* value) {
    if (text.empty() || text.find_first_not_of("+-0123456789") != std::string::npos) return false;
    errno = 0;
    char* end = nullptr;
    *value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end == text.c_str() + text.size();
}

struct Reading {
    long long faultLine = 0;  // 0: none
    bool longLine = false;
    long long size[2] = {1920, 1080};
    bool given[2] = {false, false};
};

Reading ReadSeparately(const std::string& text) {
    Reading r;
    long long number = 0;
    const char* keys[2] = {"imWidth", "imHeight"};
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (line.size() > zwtools::LineReader::kMaxLineBytes) {
            r.faultLine = number;
            r.longLine = true;
            return r;
        }
        const std::string trimmed = Trim(line);
        const size_t eq = trimmed.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = Trim(trimmed.substr(0, eq));
        for (int k = 0; k < 2; ++k) {
            if (key != keys[k]) continue;
            long long v = 0;
            if (!Decimal(Trim(trimmed.substr(eq + 1)), &v) || v < 2 || v > 16384 || v % 2 != 0) {
                r.faultLine = number;
                return r;
            }
            r.size[k] = v;
            r.given[k] = true;
        }
    }
    return r;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) std::abort();
}

const std::string& Root() {
    static std::string root;
    if (root.empty()) {
        char name[] = "/tmp/zwfuzz-dataset-XXXXXX";
        if (::mkdtemp(name) == nullptr) std::abort();
        root = name;
        ::mkdir((root + "/S").c_str(), 0700);
        ::mkdir((root + "/S/det").c_str(), 0700);
        std::atexit([] {
            for (const char* f : {"/S/det/det.txt", "/S/det.txt", "/S/seqinfo.ini"}) ::unlink((root + f).c_str());
            ::rmdir((root + "/S/det").c_str());
            ::rmdir((root + "/S").c_str());
            ::rmdir(root.c_str());
        });
    }
    return root;
}

}  // namespace
}  // namespace zwtest

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zwtest;
    if (size < 1) return 0;
    const uint8_t options = data[0];
    std::string text;
    if ((options & 1) != 0) {
        text = std::string(zwtools::LineReader::kMaxLineBytes + ((options & 2) != 0 ? 1 : 0), 'n') + "\n";
    }
    text.append(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string& root = Root();
    const bool underDet = (options & 4) != 0;
    ::unlink((root + (underDet ? "/S/det.txt" : "/S/det/det.txt")).c_str());
    const std::string det = root + (underDet ? "/S/det/det.txt" : "/S/det.txt");
    WriteFile(det, "1,-1,1,1,5,5,0.9\n");
    const std::string info = root + "/S/seqinfo.ini";
    WriteFile(info, text);

    const Reading want = ReadSeparately(text);
    std::vector<zwtools::DatasetSequence> sequences;
    std::string error;
    const bool ok = zwtools::FindSequences(root, &sequences, &error);
    if (want.faultLine != 0) {
        ZWFUZZ_CHECK(!ok, "seqinfo.ini line %lld has a fault, yet it was accepted", want.faultLine);
        const std::string at = info + ":" + std::to_string(want.faultLine) + ": ";
        ZWFUZZ_CHECK(error.rfind(at, 0) == 0, "error '%s' is not at %s", error.c_str(), at.c_str());
        return 0;
    }
    ZWFUZZ_CHECK(ok, "refused: %s", error.c_str());
    ZWFUZZ_CHECK(sequences.size() == 1 && sequences[0].name == "S" && sequences[0].detections == det,
                 "sequences found: %zu", sequences.size());
    const zwtools::DatasetSequence& s = sequences[0];
    ZWFUZZ_CHECK(s.width == want.size[0] && s.height == want.size[1], "size %u x %u, %lld x %lld expected", s.width,
                 s.height, want.size[0], want.size[1]);
    ZWFUZZ_CHECK(s.missingSize.empty() == (want.given[0] && want.given[1]), "missing size said as '%s'",
                 s.missingSize.c_str());
    return 0;
}

// The detection-file rows of both formats and the number readers under
// them. A row either parses into a detection whose fields keep the
// documented ranges, or fails with a reason; the number readers give what
// strtod/strtof/strtoll give on the whole text, bit for bit.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DetectionFile.h"
#include "FuzzCheck.h"
#include "NumberText.h"

namespace zwtest {
namespace {

// Feeds each input to the detection-row parser, and inputs of up to 64 bytes to the number readers
// as well. The readers are compared with strtod, strtof and strtoll: a text counts as a number
// when the C function consumes it to the end and the checks here also admit it. LikeNumberStart
// adds the first such check, because the C functions skip leading white space and would take " 1",
// which the readers must refuse. The row is then parsed once in each format, and either the fields
// or the reason for refusal is checked.
bool LikeNumberStart(const std::string& text) {
    if (text.empty()) return false;
    const char c = text[0];
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'i' || c == 'I' || c == 'n' || c == 'N';
}

void CheckNumberReaders(const std::string& text) {
    // For an empty text the C functions leave end at the start, which is also the text's end, so
    // without this test it would pass as fully read.
    const bool candidate = LikeNumberStart(text) && text.find('\0') == std::string::npos;
    char* end = nullptr;
    const double wantD = std::strtod(text.c_str(), &end);
    const bool wholeD = candidate && end == text.c_str() + text.size();
    const float wantF = std::strtof(text.c_str(), &end);
    const bool wholeF = candidate && end == text.c_str() + text.size();
    double d = 0;
    float f = 0;
    ZWFUZZ_CHECK(zwtools::ParseDouble(text, &d) == wholeD, "ParseDouble('%s')", text.c_str());
    ZWFUZZ_CHECK(zwtools::ParseFloat(text, &f) == wholeF, "ParseFloat('%s')", text.c_str());
    // Comparing bytes tells -0.0 from 0.0 and lets a NaN match itself, neither of which == would
    // do.
    if (wholeD) ZWFUZZ_CHECK(std::memcmp(&d, &wantD, sizeof d) == 0, "ParseDouble('%s') %.17g", text.c_str(), d);
    if (wholeF) ZWFUZZ_CHECK(std::memcmp(&f, &wantF, sizeof f) == 0, "ParseFloat('%s') %.9g", text.c_str(), double(f));

    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // spoil the comparison. 9223372036854775808 is consumed to its end and clamped, and errno is
    // the sign of that.
    errno = 0;
    const long long wantI = std::strtoll(text.c_str(), &end, 10);
    const bool wholeI = candidate && text[0] != '.' && end == text.c_str() + text.size() && errno != ERANGE &&
                        text.find_first_not_of("+-0123456789") == std::string::npos;
    int64_t i = 0;
    ZWFUZZ_CHECK(zwtools::ParseInt64(text, &i) == wholeI, "ParseInt64('%s')", text.c_str());
    if (wholeI) ZWFUZZ_CHECK(i == wantI, "ParseInt64('%s') %lld", text.c_str(), static_cast<long long>(i));
}

}  // namespace
}  // namespace zwtest

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zwtest;
    const std::string line(reinterpret_cast<const char*>(data), size);
    if (size <= 64) CheckNumberReaders(line);
    (void)zwtools::IsSkippedLine(line);
    for (const zwtools::DetectionFormat format : {zwtools::DetectionFormat::Mot, zwtools::DetectionFormat::Zwmot}) {
        // Both are fresh for each format, so a reason left by the first parse cannot satisfy the
        // check on the second.
        zwtools::Detection detection{};
        std::string why;
        // The label follows from the row's own first byte and lies in 0 to 6: a row starting with
        // '-' (45) gets 3.
        const int32_t label = size > 0 ? data[0] % 7 : 1;
        if (zwtools::ParseDetectionLine(line, format, label, &detection, &why)) {
            ZWFUZZ_CHECK(detection.frame >= 1 && detection.frame <= zwtools::kMaxFrameNumber, "frame %d",
                         detection.frame);
            // A Mot row must carry the label passed in, while a Zwmot row must come back with id
            // -1.
            if (format == zwtools::DetectionFormat::Mot) {
                ZWFUZZ_CHECK(detection.label == label, "label %d", detection.label);
                ZWFUZZ_CHECK(detection.xmin >= 0 && detection.ymin >= 0 && detection.xmax >= 0 && detection.ymax >= 0,
                             "box %d,%d,%d,%d", detection.xmin, detection.ymin, detection.xmax, detection.ymax);
            } else {
                ZWFUZZ_CHECK(detection.id == -1, "id %d", detection.id);
            }
        } else {
            ZWFUZZ_CHECK(!why.empty(), "a refused row without a reason");
        }
    }
    return 0;
}

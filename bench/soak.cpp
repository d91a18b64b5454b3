// Soak run through the exported interface: at least 1,000,000 frames with
// constant churn (a few steady objects of several classes plus a new
// short-lived false detection every frame). Per-frame time and peak memory
// must stay flat: the program exits non-zero when the median per-frame time
// of the last windows exceeds kMaxSlowdown times that of the early windows,
// or when peak RSS grew after frame kRssReferenceFrame by more than
// kRssMarginKb. Usage: zwmot_soak [--frames N] (N >= 200000, default 1000000).
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "ZwMotV2.h"
#include "common/MotTestSupport.h"

namespace {

constexpr int64_t kDefaultFrames = 1000000;
constexpr int64_t kMinFrames = 200000;
constexpr int64_t kWindow = 10000;   // frames per timing window
constexpr int kWindowsCompared = 5;  // median over this many windows
constexpr double kMaxSlowdown = 1.5;
constexpr int64_t kRssReferenceFrame = 100000;
constexpr long kRssMarginKb = 1024;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Peak resident set size of this process in kB.
long PeakRssKb() {
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kb = -1;
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
        }
        std::fclose(status);
        if (kb >= 0) return kb;
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// 0, 1, ..., span, span - 1, ..., 0, ... : bounded steady motion.
int32_t Triangle(int64_t t, int32_t span) {
    const int64_t phase = t % (2 * int64_t{span});
    return static_cast<int32_t>(phase <= span ? phase : 2 * span - phase);
}

uint32_t Hash(uint64_t x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDULL;
    x ^= x >> 33;
    return static_cast<uint32_t>(x);
}

// Appends an object not tracked by the caller (id -1), box by corner and size.
void Add(MotObjectList* list, int32_t label, int32_t x, int32_t y, int32_t w, int32_t h, float conf) {
    MotObject& o = list->objs[list->count];
    o = zwtest::Detection(label, {x, y, x + w, y + h}, conf, list->count);
    o.id = -1;
    ++list->count;
}

// Steady objects live below y = 400; false detections above it, so the
// churn never steals a steady object's match.
void FillFrame(int64_t f, MotObjectList* list) {
    list->count = 0;
    Add(list, MOT_CLASS_HUMAN, 100 + Triangle(f, 600), 500, 90, 240, 0.9f);
    Add(list, MOT_CLASS_HUMAN, 1500 - Triangle(f, 500), 450, 100, 260, 0.85f);
    Add(list, MOT_CLASS_CAT, 800, 880 - Triangle(f / 2, 60), 160, 110, 0.8f);
    Add(list, MOT_CLASS_CAT_FACE, 910, 885 - Triangle(f / 2, 60), 48, 45, 0.7f);
    Add(list, MOT_CLASS_DOG, 1200 + Triangle(f, 300), 760, 220, 150, 0.88f);
    Add(list, MOT_CLASS_DOG_FACE, 1200 + Triangle(f, 300), 765, 66, 60, 0.75f);
    Add(list, MOT_CLASS_MOVING, 200 + Triangle(3 * f, 1400), 400 + Triangle(2 * f, 600), 60, 60, 0.9f);
    // A confident false detection appears every frame and lives two frames.
    for (int64_t born = f - 1; born <= f; ++born) {
        if (born < 1) continue;
        const uint32_t h = Hash(static_cast<uint64_t>(born));
        const int32_t label = MOT_CLASS_HUMAN + static_cast<int32_t>(born % 6);
        Add(list, label, static_cast<int32_t>(h % 1800), static_cast<int32_t>((h >> 16) % 280), 60, 80, 0.9f);
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

}  // namespace

int main(int argc, char** argv) {
    int64_t frames = kDefaultFrames;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::strtoll(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: %s [--frames N]\n", argv[0]);
            return 2;
        }
    }
    if (frames < kMinFrames) {
        std::fprintf(stderr, "zwmot_soak: --frames must be at least %" PRId64 "\n", kMinFrames);
        return 2;
    }
    // One info line per frame would dominate the run; honour an explicit setting.
    setenv("vendor.camera.qlx.mot.logi.disable", "1", 0);

    zwtest::Handle handle;  // the interface tests' handle and frame set-up
    if (handle.InitResult() != RC_OK) {
        std::fprintf(stderr, "zwmot_soak: MotAlgoInit failed\n");
        return 1;
    }
    std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 3 / 2, 128);
    zwtest::Frame frame;
    frame.Image().data = pixels.data();
    frame.Image().width = kWidth;
    frame.Image().height = kHeight;
    MotObjectList* list = &frame.List();

    std::vector<double> windowMicros;  // mean per-frame time of each window
    windowMicros.reserve(static_cast<size_t>(frames / kWindow));
    int64_t windowNs = 0;
    long rssAtReference = 0;
    int64_t returned = 0;
    for (int64_t f = 1; f <= frames; ++f) {
        FillFrame(f, list);
        frame.Param()->frameNumber = static_cast<uint64_t>(f);
        frame.Param()->frameStamp = static_cast<uint64_t>(f);
        const auto start = std::chrono::steady_clock::now();
        const MotResult rc = handle.Process(frame);
        const auto stop = std::chrono::steady_clock::now();
        if (rc != RC_OK || list->count < 0 || list->count > MOT_CLASS_NUM * MOT_MAX_CLASS_OUTPUT_NUM) {
            std::fprintf(stderr, "zwmot_soak: frame %" PRId64 " failed (code 0x%08" PRIX32 ", count %d)\n", f,
                         static_cast<uint32_t>(rc), list->count);
            return 1;
        }
        returned += list->count;
        windowNs += std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count();
        if (f % kWindow == 0) {
            windowMicros.push_back(static_cast<double>(windowNs) / 1000.0 / static_cast<double>(kWindow));
            windowNs = 0;
        }
        if (f == kRssReferenceFrame) rssAtReference = PeakRssKb();
    }
    const long rssAtEnd = PeakRssKb();

    // Skip the first window (warm-up); compare the next ones with the last ones.
    const std::vector<double> early(windowMicros.begin() + 1, windowMicros.begin() + 1 + kWindowsCompared);
    const std::vector<double> late(windowMicros.end() - kWindowsCompared, windowMicros.end());
    const double earlyMedian = Median(early);
    const double lateMedian = Median(late);
    const double ratio = earlyMedian > 0.0 ? lateMedian / earlyMedian : 0.0;
    const bool timeFlat = ratio <= kMaxSlowdown;
    const bool memoryFlat = rssAtEnd - rssAtReference <= kRssMarginKb;

    std::printf("frames                 %" PRId64 " (%.1f tracked objects per frame)\n", frames,
                static_cast<double>(returned) / static_cast<double>(frames));
    std::printf("per-frame time, early  %.2f us (median of windows 2..%d of %" PRId64 " frames)\n", earlyMedian,
                kWindowsCompared + 1, kWindow);
    std::printf("per-frame time, late   %.2f us (median of the last %d windows)\n", lateMedian, kWindowsCompared);
    std::printf("late / early           %.3f (limit %.2f) %s\n", ratio, kMaxSlowdown, timeFlat ? "ok" : "GREW");
    std::printf("peak RSS at %" PRId64 "    %ld kB\n", kRssReferenceFrame, rssAtReference);
    std::printf("peak RSS at end        %ld kB (limit +%ld kB) %s\n", rssAtEnd, kRssMarginKb,
                memoryFlat ? "ok" : "GREW");
    return timeFlat && memoryFlat ? 0 : 1;
}

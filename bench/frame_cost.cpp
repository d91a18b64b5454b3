// Instructions per frame, counted only inside the calls of MotAlgoProcess
// of the measured frames. Replays one of the frame sequences of the
// benchmarks through the exported interface; each measured call is marked
// as a span for the counter that runs the program:
//   x86-64:  valgrind --tool=callgrind --collect-atstart=no zwmot_frame_cost steady
//            (the callgrind totals, divided by the frames measured)
//   aarch64: qemu-aarch64 -plugin libzwmot_qemu_count.so,out=count.txt zwmot_frame_cost steady
//            (the mean= of count.txt; see bench/qemu-count/)
// bench/frame_cost_table.sh runs every scenario on both and prints the table.
// Scenarios: steady, worst, churn, scene, mot17, and copy (one 60512-byte
// object-list copy per "frame", a unit to compare with). By default each is
// measured over one full pass of its sequence after its warm-up.
// The last line is a digest of every frame's results (FNV-1a over the
// returned records), to hold builds against each other.
// Linked against the shared library, so that another build's library can be
// measured with the same program (LD_LIBRARY_PATH).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "CostMarker.h"
#include "ZwMotV2.h"
#include "common/MotTestSupport.h"
#include "frame_scenarios.h"

#if !defined(__aarch64__) && defined(ZWMOT_HAVE_CALLGRIND_H)
#include <valgrind/callgrind.h>
#define ZWMOT_SPAN_BEGIN() CALLGRIND_TOGGLE_COLLECT
#define ZWMOT_SPAN_END() CALLGRIND_TOGGLE_COLLECT
#else
#define ZWMOT_SPAN_BEGIN() ZWMOT_COST_SPAN_BEGIN()
#define ZWMOT_SPAN_END() ZWMOT_COST_SPAN_END()
#endif

namespace {

int CopyOnly(long frames) {
    auto from = std::make_unique<MotObjectList>();
    auto to = std::make_unique<MotObjectList>();
    std::memset(from.get(), 1, sizeof(MotObjectList));
    for (long k = 0; k < frames; ++k) {
        ZWMOT_SPAN_BEGIN();
        std::memcpy(to.get(), from.get(), sizeof(MotObjectList));
        asm volatile("" : : "r"(to.get()) : "memory");
        ZWMOT_SPAN_END();
    }
    std::printf("copy: %ld frames measured after 0\n", frames);
    return to->count == 0x01010101 ? 0 : 1;
}

// FNV-1a, 64 bits, continued from hash over n bytes.
uint64_t Fold(uint64_t hash, const void* bytes, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t k = 0; k < n; ++k) hash = (hash ^ p[k]) * 1099511628211ull;
    return hash;
}

// A non-negative count from the command line, or -1 when absent.
bool ParseCount(const char* text, long* value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 0) return false;
    *value = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long frames = -1;
    long warmup = -1;
    if (argc < 2 || argc > 4 || (argc > 2 && !ParseCount(argv[2], &frames)) ||
        (argc > 3 && !ParseCount(argv[3], &warmup))) {
        std::fprintf(stderr, "usage: %s steady|worst|churn|scene|mot17|copy [frames [warmup]]\n", argv[0]);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "copy") return CopyOnly(frames < 0 ? 200 : frames);

    zwbench::Scenario scenario;
    long defaultWarmup = 0;
    if (name == "steady") {
        scenario = zwbench::SteadyScenario();
        defaultWarmup = 480;
    } else if (name == "worst") {
        scenario = zwbench::WorstCaseScenario();
        defaultWarmup = 360;
    } else if (name == "churn") {
        scenario = zwbench::ChurnScenario();
        defaultWarmup = 480;
    } else if (name == "scene") {
        scenario = zwbench::BundledScenario();
    } else if (name == "mot17") {
        scenario = zwbench::Mot17Scenario();
    } else {
        std::fprintf(stderr, "unknown scenario %s\n", name.c_str());
        return 2;
    }
    if (scenario.frames.empty()) {
        std::fprintf(stderr, "%s\n", scenario.error.c_str());
        return 1;
    }
    if (warmup < 0) warmup = defaultWarmup;
    if (frames < 0) frames = static_cast<long>(scenario.frames.size());
    setenv("vendor.camera.qlx.mot.logi.disable", "1", 0);
    zwtest::Handle handle;
    if (handle.InitResult() != RC_OK) return 1;
    zwtest::Frame frame;
    size_t next = 0;
    long tracked = 0;
    uint64_t digest = 14695981039346656037ull;
    for (long k = 0; k < warmup + frames; ++k) {
        if (next == scenario.frames.size()) next = 0;
        zwbench::LoadFrame(scenario.frames[next++], frame.List());
        frame.Param()->frameNumber = static_cast<uint64_t>(k + 1);
        frame.Param()->frameStamp = static_cast<uint64_t>(k + 1);
        MotResult rc;
        if (k >= warmup) {
            ZWMOT_SPAN_BEGIN();
            rc = MotAlgoProcess(handle.Get(), frame.Param(), sizeof(MotProcessParam));
            ZWMOT_SPAN_END();
        } else {
            rc = MotAlgoProcess(handle.Get(), frame.Param(), sizeof(MotProcessParam));
        }
        if (rc != RC_OK) {
            std::fprintf(stderr, "MotAlgoProcess failed with %d in frame %ld\n", rc, k + 1);
            return 1;
        }
        tracked += frame.Count();
        const int32_t count = frame.Count();
        digest = Fold(digest, &count, sizeof count);
        if (count > 0) digest = Fold(digest, frame.List().objs, static_cast<size_t>(count) * sizeof(MotObject));
    }
    std::printf("%s: %ld frames measured after %ld, %.1f tracks per frame\n", name.c_str(), frames, warmup,
                warmup + frames > 0 ? static_cast<double>(tracked) / static_cast<double>(warmup + frames) : 0.0);
    std::printf("digest: %016llx\n", static_cast<unsigned long long>(digest));
    return 0;
}

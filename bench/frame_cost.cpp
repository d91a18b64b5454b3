// Instruction counts per frame under callgrind. Replays one of the frame
// sequences of the benchmarks through the exported interface and collects
// only while the measured frames run:
//   valgrind --tool=callgrind --collect-atstart=no zwmot_frame_cost steady 200
// then Ir / frames is the cost of one frame. Scenarios: steady, worst,
// scene, mot17, and copy (one 60512-byte object-list copy per "frame").
// Linked against the shared library, so that another build's library can be
// measured with the same program (LD_LIBRARY_PATH) in the same run.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ZwMotV2.h"
#include "common/MotTestSupport.h"
#include "frame_scenarios.h"

namespace {

int CopyOnly(long frames) {
    auto from = std::make_unique<MotObjectList>();
    auto to = std::make_unique<MotObjectList>();
    std::memset(from.get(), 1, sizeof(MotObjectList));
    CALLGRIND_TOGGLE_COLLECT;
    for (long k = 0; k < frames; ++k) {
        std::memcpy(to.get(), from.get(), sizeof(MotObjectList));
        asm volatile("" : : "r"(to.get()) : "memory");
    }
    CALLGRIND_TOGGLE_COLLECT;
    return to->count == 0x01010101 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s steady|worst|scene|mot17|copy [frames [warmup]]\n", argv[0]);
        return 2;
    }
    const std::string name = argv[1];
    const long frames = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 200;
    long warmup = argc > 3 ? std::strtol(argv[3], nullptr, 10) : -1;
    if (name == "copy") return CopyOnly(frames);

    zwbench::Scenario scenario;
    if (name == "steady") {
        scenario = zwbench::SteadyScenario();
        if (warmup < 0) warmup = 480;
    } else if (name == "worst") {
        scenario = zwbench::WorstCaseScenario();
        if (warmup < 0) warmup = 360;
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
    if (warmup < 0) warmup = 0;
    setenv("vendor.camera.qlx.mot.logi.disable", "1", 0);
    zwtest::Handle handle;
    if (handle.InitResult() != RC_OK) return 1;
    zwtest::Frame frame;
    size_t next = 0;
    long tracked = 0;
    for (long k = 0; k < warmup + frames; ++k) {
        if (next == scenario.frames.size()) next = 0;
        zwbench::LoadFrame(scenario.frames[next++], frame.List());
        if (k == warmup) CALLGRIND_TOGGLE_COLLECT;
        if (handle.Process(frame) != RC_OK) return 1;
        tracked += frame.Count();
    }
    if (frames > 0) CALLGRIND_TOGGLE_COLLECT;
    std::printf("%s: %ld frames measured after %ld, %.1f tracks per frame\n", name.c_str(), frames, warmup,
                frames > 0 ? static_cast<double>(tracked) / static_cast<double>(warmup + frames) : 0.0);
    return 0;
}

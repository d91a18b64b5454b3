// Per-frame cost of the tracker through the exported interface: the steady
// 180-object frame, the bundled scene, the worst case of 210 records with
// full lost pools and the churn of objects crossing the frame (the
// MOT17-04-DPM replay lives in replay_bench.cpp and is linked into the same
// program). Every frame benchmark reports frame/copy,
// its time per frame divided by one copy of the caller's 60512-byte object
// list measured in the same run. Timings include copying each frame's
// records into the list, as a caller does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "frame_replay.h"
#include "frame_scenarios.h"

namespace {

// One copy of the whole object list: the unit of the frame/copy counters.
void BM_CopyObjectList(benchmark::State& state) {
    auto from = std::make_unique<MotObjectList>();
    auto to = std::make_unique<MotObjectList>();
    std::memset(from.get(), 1, sizeof(MotObjectList));
    for (auto _ : state) {
        benchmark::DoNotOptimize(from.get());
        std::memcpy(to.get(), from.get(), sizeof(MotObjectList));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof(MotObjectList)));
}
BENCHMARK(BM_CopyObjectList);

void BM_SteadyFrame180(benchmark::State& state) {
    static const zwbench::Scenario scenario = zwbench::SteadyScenario();
    // Two periods first: every object tracked, pools at their steady size.
    zwbench::ReplayFrames(state, scenario, {static_cast<int64_t>(2 * scenario.frames.size()), false});
}
BENCHMARK(BM_SteadyFrame180)->Unit(benchmark::kMicrosecond);

void BM_BundledScene(benchmark::State& state) {
    static const zwbench::Scenario scenario = zwbench::BundledScenario();
    zwbench::ReplayFrames(state, scenario, {0, true});
}
BENCHMARK(BM_BundledScene)->Unit(benchmark::kMicrosecond);

void BM_WorstCase210(benchmark::State& state) {
    static const zwbench::Scenario scenario = zwbench::WorstCaseScenario();
    // One full sequence first: the lost pools fill up within 18 frames.
    zwbench::ReplayFrames(state, scenario, {static_cast<int64_t>(scenario.frames.size()), false});
}
BENCHMARK(BM_WorstCase210)->Unit(benchmark::kMicrosecond);

void BM_Churn180(benchmark::State& state) {
    static const zwbench::Scenario scenario = zwbench::ChurnScenario();
    // Enough frames first for every lost pool to hold its 16 frames of leavers.
    zwbench::ReplayFrames(state, scenario, {static_cast<int64_t>(8 * scenario.frames.size()), false});
}
BENCHMARK(BM_Churn180)->Unit(benchmark::kMicrosecond);

}  // namespace

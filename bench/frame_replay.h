// Replays a prepared frame sequence through the exported interface inside a
// Google Benchmark loop, with the handle and frame set-up of the interface
// tests, and reports the time per frame also as a multiple of one copy of
// the caller's whole object list measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ZwMotV2.h"
#include "common/MotTestSupport.h"
#include "frame_scenarios.h"

namespace zwbench {

// Nanoseconds of one copy of a whole MotObjectList (60512 bytes), the best
// of a few rounds.
inline double ObjectListCopyNanos() {
    auto from = std::make_unique<MotObjectList>();
    auto to = std::make_unique<MotObjectList>();
    std::memset(from.get(), 1, sizeof(MotObjectList));
    constexpr int kCopies = 2000;
    double best = 0.0;
    for (int round = 0; round < 7; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < kCopies; ++k) {
            benchmark::DoNotOptimize(from.get());
            std::memcpy(to.get(), from.get(), sizeof(MotObjectList));
            benchmark::ClobberMemory();
        }
        const auto stop = std::chrono::steady_clock::now();
        const double ns = std::chrono::duration<double, std::nano>(stop - start).count() / kCopies;
        if (round == 0 || ns < best) best = ns;
    }
    return best;
}

struct ReplayOptions {
    int64_t warmupFrames = 0;  // run before timing starts (steady pools)
    bool resetAtWrap = false;  // start the sequence again from clean trackers
};

inline void ReplayFrames(benchmark::State& state, const Scenario& scenario, ReplayOptions options) {
    if (scenario.frames.empty()) {
        state.SkipWithError(scenario.error.c_str());
        return;
    }
    setenv("vendor.camera.qlx.mot.logi.disable", "1", 0);  // no info line per frame
    zwtest::Handle handle;
    if (handle.InitResult() != RC_OK) {
        state.SkipWithError("MotAlgoInit failed");
        return;
    }
    zwtest::Frame frame;
    size_t next = 0;
    uint64_t number = 0;
    auto runOne = [&]() -> bool {
        LoadFrame(scenario.frames[next], frame.List());
        frame.Param()->frameNumber = ++number;
        frame.Param()->frameStamp = number;
        ++next;
        return handle.Process(frame) == RC_OK;
    };
    for (int64_t k = 0; k < options.warmupFrames; ++k) {
        if (next == scenario.frames.size()) next = 0;
        if (!runOne()) {
            state.SkipWithError("MotAlgoProcess failed");
            return;
        }
    }
    int64_t tracked = 0;
    double timedNs = 0.0;
    for (auto _ : state) {
        if (next == scenario.frames.size()) {
            next = 0;
            if (options.resetAtWrap) {
                state.PauseTiming();
                handle.Reset();
                state.ResumeTiming();
            }
        }
        const auto start = std::chrono::steady_clock::now();
        const bool ok = runOne();
        timedNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("MotAlgoProcess failed");
            break;
        }
        tracked += frame.Count();
    }
    const double copyNs = ObjectListCopyNanos();
    const double frames = static_cast<double>(state.iterations());
    int64_t detections = 0;
    for (const auto& f : scenario.frames) detections += static_cast<int64_t>(f.size());
    state.SetItemsProcessed(state.iterations());
    state.counters["dets/frame"] = static_cast<double>(detections) / static_cast<double>(scenario.frames.size());
    state.counters["tracks/frame"] = frames > 0 ? static_cast<double>(tracked) / frames : 0.0;
    state.counters["copy_ns"] = copyNs;
    state.counters["frame/copy"] = frames > 0 && copyNs > 0 ? timedNs / frames / copyNs : 0.0;
}

}  // namespace zwbench

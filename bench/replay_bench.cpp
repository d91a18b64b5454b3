// Per-frame cost of tracking a real recording (MOT17-04-DPM, 1050 frames of
// a crowded street) through the exported interface. The detection file is
// looked up in $ZWMOT_SHARED_DATA, else in the shared data folder the build
// was configured with (CMake variable ZWMOT_SHARED_DATA); without it the
// benchmark is skipped with a message.
#include <benchmark/benchmark.h>

#include "frame_replay.h"
#include "frame_scenarios.h"

namespace {

void BM_TrackMot17Frame(benchmark::State& state) {
    static const zwbench::Scenario recording = zwbench::Mot17Scenario();
    zwbench::ReplayFrames(state, recording, {0, true});
}
BENCHMARK(BM_TrackMot17Frame)->Unit(benchmark::kMicrosecond);

}  // namespace

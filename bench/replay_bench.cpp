// Per-frame cost of tracking a real recording (MOT17-04-DPM, 1050 frames of
// a crowded street) through the exported interface. The detection file is
// looked up in $ZWMOT_SHARED_DATA, else in the shared data folder next to the
// source tree.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DetectionFile.h"
#include "FrameSequence.h"
#include "ObjectListFill.h"
#include "ZwMotV2.h"

namespace {

std::string DetectionPath() {
    const char* data = std::getenv("ZWMOT_SHARED_DATA");
    const std::string base = data != nullptr && data[0] != '\0' ? data : ZWMOT_DEFAULT_SHARED_DATA;
    return base + "/MOT17-04-DPM/det.txt";
}

// Every frame's object list, prepared once so that only tracking is timed.
struct Recording {
    std::vector<MotObjectList> frames;
    std::string error;
    int64_t detections = 0;
};

const Recording& LoadRecording() {
    static const Recording recording = [] {
        Recording r;
        std::vector<zwtools::Detection> rows;
        if (!zwtools::ReadDetectionFile(DetectionPath(), zwtools::DetectionFormat::Mot, MOT_CLASS_HUMAN, &rows,
                                        &r.error)) {
            return r;
        }
        zwtools::SortByFrame(&rows);
        zwtools::FrameSequence sequence(rows);
        r.frames.resize(static_cast<size_t>(sequence.FrameCount()));
        zwtools::FrameRows frame;
        for (size_t i = 0; sequence.Next(&frame); ++i) {
            r.detections += static_cast<int64_t>(zwtools::FillObjectList(frame, &r.frames[i]));
        }
        return r;
    }();
    return recording;
}

void BM_TrackMot17Frame(benchmark::State& state) {
    const Recording& recording = LoadRecording();
    if (recording.frames.empty()) {
        state.SkipWithError(("no recording: " + recording.error).c_str());
        return;
    }
    setenv("vendor.camera.qlx.mot.logi.disable", "1", 0);  // no info line per frame
    MotHandle handle = nullptr;
    MotInitParam init;
    std::memset(&init, 0, sizeof init);
    if (MotAlgoInit(&handle, &init, sizeof init) != RC_OK) {
        state.SkipWithError("MotAlgoInit failed");
        return;
    }
    std::vector<uint8_t> pixels(size_t{1920} * 1080 * 3 / 2, 128);
    MotImageInfo image;
    std::memset(&image, 0, sizeof image);
    image.data = pixels.data();
    image.width = 1920;
    image.height = 1080;
    auto list = std::make_unique<MotObjectList>();

    size_t next = 0;
    int64_t tracked = 0;
    for (auto _ : state) {
        if (next == recording.frames.size()) {
            // Start the recording again from a clean tracker.
            state.PauseTiming();
            MotAlgoReset(handle);
            next = 0;
            state.ResumeTiming();
        }
        const MotObjectList& input = recording.frames[next];
        list->count = input.count;
        std::memcpy(list->objs, input.objs, sizeof(MotObject) * static_cast<size_t>(input.count));
        MotProcessParam param;
        std::memset(&param, 0, sizeof param);
        param.frameNumber = next + 1;
        param.frameStamp = next + 1;
        param.ibuf = &image;
        param.objects = list.get();
        if (MotAlgoProcess(handle, &param, sizeof param) != RC_OK) {
            state.SkipWithError("MotAlgoProcess failed");
            break;
        }
        tracked += list->count;
        ++next;
    }
    MotAlgoDeinit(&handle);
    state.SetItemsProcessed(state.iterations());
    state.counters["detections/frame"] =
        static_cast<double>(recording.detections) / static_cast<double>(recording.frames.size());
    state.counters["tracks/frame"] =
        benchmark::Counter(static_cast<double>(tracked), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TrackMot17Frame)->Unit(benchmark::kMicrosecond);

}  // namespace

#include "Replay.h"

#include <chrono>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "FrameSequence.h"
#include "Nv21FrameImage.h"
#include "ObjectListFill.h"
#include "TrackRowWriter.h"
#include "ZwMotV2.h"

namespace zwtools {

namespace {

std::string CodeText(MotResult code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, static_cast<uint32_t>(code));
    return text;
}

class TrackingHandle {
public:
    ~TrackingHandle() { MotAlgoDeinit(&mHandle); }
    MotResult Init() {
        MotInitParam param;
        std::memset(&param, 0, sizeof param);
        return MotAlgoInit(&mHandle, &param, sizeof param);
    }
    MotHandle Get() const { return mHandle; }

private:
    MotHandle mHandle = nullptr;
};

}  // namespace

bool RunReplay(const std::vector<Detection>& rows, const ReplaySettings& settings, std::FILE* out,
               ReplayStats* stats, std::string* error) {
    *stats = ReplayStats{};
    Nv21FrameImage image;
    if (!image.Create(settings.width, settings.height, error)) return false;

    TrackingHandle handle;
    const MotResult initResult = handle.Init();
    if (initResult != RC_OK) {
        *error = "the tracker failed to initialise (code " + CodeText(initResult) + ")";
        return false;
    }

    // 60 KB: on the heap, kept for the whole run.
    auto list = std::make_unique<MotObjectList>();
    std::memset(list.get(), 0, sizeof *list);
    std::set<std::pair<int32_t, int32_t>> tracks;

    FrameSequence frames(rows);
    FrameRows frame;
    while (frames.Next(&frame)) {
        const size_t passed = FillObjectList(frame, list.get());
        if (passed < frame.count) {
            std::fprintf(stderr,
                         "zwmot-track: warning: %s:%lld: frame %d has %zu rows; only the first %d "
                         "are passed to the tracker\n",
                         settings.inputPath.c_str(), frame.rows[passed].line, frame.frame, frame.count,
                         MOT_MAX_OBJECT_NUM);
            stats->droppedRows += static_cast<int64_t>(frame.count - passed);
        }
        image.Draw(list->objs, passed);

        MotProcessParam param;
        std::memset(&param, 0, sizeof param);
        param.frameNumber = static_cast<uint64_t>(frame.frame);
        param.frameStamp = static_cast<uint64_t>(frame.frame);
        param.ibuf = image.Info();
        param.auxValue = 0;
        param.objects = list.get();

        const auto start = std::chrono::steady_clock::now();
        const MotResult result = MotAlgoProcess(handle.Get(), &param, sizeof param);
        const auto stop = std::chrono::steady_clock::now();
        stats->trackingNanoseconds +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count();
        if (result != RC_OK) {
            *error = "the tracker failed at frame " + std::to_string(frame.frame) + " (code " +
                     CodeText(result) + ")";
            return false;
        }
        ++stats->frames;
        stats->detections += static_cast<int64_t>(passed);

        if (!WriteTrackRows(out, frame.frame, *list)) {
            *error = "cannot write the output";
            return false;
        }
        const int returned = ReturnedCount(*list);
        for (int i = 0; i < returned; ++i) {
            tracks.insert({list->objs[i].label, list->objs[i].id});  // allocates only for new pairs
        }
    }
    stats->tracksStarted = static_cast<int64_t>(tracks.size());
    return true;
}

}  // namespace zwtools

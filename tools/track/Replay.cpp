/*
 * Pulls frames from a source one at a time, copies their rows into one object list, hands that
 * list to the tracker and writes what comes back in it. The list is therefore input before
 * MotAlgoProcess and output after it, and the tallies are placed around the call accordingly.
 * Counters build up in the caller's ReplayStats and keep their values when a run stops early.
 * Neither outcome commits or discards the outputs: that is the caller's part.
 */
#include "Replay.h"

#include <strings.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FrameDumpCheck.h"
#include "Nv21FrameImage.h"
#include "ObjectListFill.h"
#include "TrackingHandle.h"
#include "ZwMotV2.h"

namespace zwtools {

bool PropertySwitchOn(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0') return false;
    // Only the beginning counts: "10" and "TRUEish" are on, "yes" and " 1" are off.
    return value[0] == '1' || strncasecmp(value, "true", 4) == 0;
}

bool RunReplay(FrameSource* source, const ReplaySettings& settings, TrackOutputs* outputs, ReplayStats* stats,
               std::string* error) {
    Nv21FrameImage image;
    if (!image.Create(settings.width, settings.height, settings.drawFrames, error)) return false;
    if (settings.drawFrames) {
        const std::string tooLarge = DumpSizeProblem(settings.width, settings.height);
        if (!tooLarge.empty())
            std::fprintf(stderr, "zwmot-track: warning: %s: %s\n", source->Name().c_str(), tooLarge.c_str());
    }

    TrackingHandle handle;
    if (!handle.Init(error)) return false;

    // Large: on the heap, kept for the whole run.
    auto list = std::make_unique<MotObjectList>();
    std::memset(list.get(), 0, sizeof *list);
    auto frame = std::make_unique<ReplayFrame>();

    while (source->Next(frame.get(), error)) {
        for (size_t i = 0; i < frame->count; ++i) stats->tally.CountRow(frame->rows[i].label);
        const size_t passed = FillObjectList(frame->Rows(), list.get());
        // With 215 rows and 210 passed, the 5 left over are added to droppedRows. Their labels
        // reach the tally through droppedByLabel, since the loop above sees just the stored rows.
        if (frame->totalRows > static_cast<int64_t>(passed)) {
            for (int32_t label = 0; label <= MOT_CLASS_NUM; ++label) {
                stats->tally.CountRow(label, frame->droppedByLabel[label]);  // MOT_CLASS_NUM: bad labels
            }
            std::fprintf(stderr,
                         "zwmot-track: warning: %s:%lld: frame %d has %" PRId64
                         " rows; only the first %d "
                         "are passed to the tracker\n",
                         source->Name().c_str(), frame->firstDroppedLine, frame->frame, frame->totalRows,
                         MOT_MAX_OBJECT_NUM);
            stats->droppedRows += frame->totalRows - static_cast<int64_t>(passed);
        }
        // Has to run before the call, which puts its results into the same list.
        stats->tally.CountInput(*list);
        image.Draw(list->objs, passed);

        MotProcessParam param;
        std::memset(&param, 0, sizeof param);
        param.frameNumber = static_cast<uint64_t>(frame->frame);
        param.frameStamp = static_cast<uint64_t>(frame->frame);
        param.ibuf = image.Info();
        param.auxValue = 0;
        param.objects = list.get();

        // Taken before the call, so that it precedes a dump the call writes.
        const timespec dumpSince = settings.drawFrames ? DumpClock() : timespec{};
        const auto start = std::chrono::steady_clock::now();
        const MotResult result = MotAlgoProcess(handle.Get(), &param, sizeof param);
        const auto stop = std::chrono::steady_clock::now();
        stats->trackingNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count();
        if (result != RC_OK) {
            *error = "the tracker failed at frame " + std::to_string(frame->frame) + " (code " +
                     ResultCodeText(result) + ")";
            return false;
        }
        ++stats->frames;
        if (settings.drawFrames && !FrameDumped(settings.dumpFolder, frame->frame, dumpSince)) ++stats->framesNotDumped;
        stats->detections += static_cast<int64_t>(passed);
        if (!outputs->WriteFrame(frame->frame, *list, error)) return false;
        stats->tally.CountOutput(*list);
        if (settings.progress != nullptr) settings.progress->Update(stats->frames);
    }
    // Next returns false both at the end of the recording and on a failure; the text in error
    // tells them apart, so error must be empty on entry.
    return error->empty();
}

}  // namespace zwtools

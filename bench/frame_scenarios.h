// The frame sequences the per-frame benchmarks replay through the exported
// interface. Every sequence is prepared in full before it is replayed, so
// that only the copy of a frame's records into the caller's list and the
// library's own work are timed.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DetectionFile.h"
#include "FrameSequence.h"
#include "ObjectListFill.h"
#include "SceneGenerator.h"
#include "ZwMotV2.h"
#include "common/MotTestSupport.h"

namespace zwbench {

using FrameObjects = std::vector<MotObject>;

struct Scenario {
    std::vector<FrameObjects> frames;
    std::string error;  // why frames is empty
};

// A record as a caller hands in an object it has not tracked (id -1): box by
// corner and size, the record's place in the list as its user data.
inline MotObject Object(int32_t label, int32_t x, int32_t y, int32_t w, int32_t h, float conf, int32_t index) {
    MotObject o = zwtest::Detection(label, {x, y, x + w, y + h}, conf, index);
    o.id = -1;
    return o;
}

// 0, 1, ..., span, span - 1, ..., 0, ...: bounded steady motion.
inline int32_t Triangle(int64_t t, int32_t span) {
    const int64_t phase = t % (2 * int64_t{span});
    return static_cast<int32_t>(phase <= span ? phase : 2 * span - phase);
}

// The steady frame: 30 objects for each of the classes 1..6 (180 records),
// every one moving a pixel or two per frame on its own path, none
// overlapping another of its class; each object is weak (score 0.3) in one
// frame of seven, so the second association has work too. The motion
// repeats after period frames.
inline Scenario SteadyScenario(int64_t period = 240) {
    Scenario s;
    for (int64_t f = 0; f < period; ++f) {
        FrameObjects objs;
        for (int32_t label = MOT_CLASS_HUMAN; label <= MOT_CLASS_MOVING; ++label) {
            for (int32_t k = 0; k < MOT_MAX_CLASS_OBJECT_NUM; ++k) {
                const int32_t x = 40 + (k % 6) * 300 + Triangle(f + 11 * k + label, 60);
                const int32_t y = 30 + (k / 6) * 200 + Triangle(2 * f + 7 * k, 20);
                const bool weak = (f + k + label) % 7 == 0;
                objs.push_back(
                    Object(label, x, y, 110 + 3 * label, 140, weak ? 0.3f : 0.8f, static_cast<int32_t>(objs.size())));
            }
        }
        s.frames.push_back(objs);
    }
    return s;
}

// The worst case: a full list of 210 records, 35 for each of the classes
// 1..6 (30 of which the library keeps). Every object lives for two frames
// (long enough to be confirmed) and then vanishes, while the next group
// appears elsewhere, so every lost pool holds all the tracks of the last
// fifteen frames and the first association of each class solves 30
// detections against some 250 tracks. A place is used again only after its
// last track has been given up.
inline Scenario WorstCaseScenario(int64_t frames = 360) {
    Scenario s;
    constexpr int32_t kGroups = 9;  // places reused after 18 frames
    constexpr int32_t kPerClass = MOT_MAX_OBJECT_NUM / 6;
    for (int64_t f = 0; f < frames; ++f) {
        FrameObjects objs;
        const int32_t group = static_cast<int32_t>((f / 2) % kGroups);
        for (int32_t label = MOT_CLASS_HUMAN; label <= MOT_CLASS_MOVING; ++label) {
            for (int32_t k = 0; k < kPerClass; ++k) {
                const int32_t cell = group * kPerClass + k;  // 315 places of 40 x 40 on a 48-pixel grid
                const int32_t x = 8 + (cell % 39) * 48;
                const int32_t y = 8 + (cell / 39) * 48;
                objs.push_back(Object(label, x, y, 40, 40, 0.9f, static_cast<int32_t>(objs.size())));
            }
        }
        s.frames.push_back(objs);
    }
    return s;
}

// Churn: 30 objects for each of the classes 1..6 cross a 1920-pixel frame
// from left to right, 32 pixels a frame, in five lanes of six. An object
// leaves at the right edge, its box clipped as it goes, and comes back at
// the left as a new object, so each class loses a track about every other
// frame and starts another, and its lost pool holds the leavers of the last
// sixteen frames. Each object is also missed in one frame of sixteen (lost
// and found again) and weak in one of eight. The sequence repeats after 64
// frames.
inline Scenario ChurnScenario() {
    Scenario s;
    constexpr int32_t kFrameWidth = 1920;
    constexpr int32_t kLanes = 5;
    constexpr int32_t kPerLane = MOT_MAX_CLASS_OBJECT_NUM / kLanes;
    constexpr int32_t kLoop = 2048;  // the frame and the way round outside it
    constexpr int32_t kSpeed = 32;
    constexpr int32_t kMinVisible = 16;
    for (int32_t f = 0; f < kLoop / kSpeed; ++f) {
        FrameObjects objs;
        for (int32_t label = MOT_CLASS_HUMAN; label <= MOT_CLASS_MOVING; ++label) {
            const int32_t w = 110 + 3 * label;
            for (int32_t lane = 0; lane < kLanes; ++lane) {
                for (int32_t slot = 0; slot < kPerLane; ++slot) {
                    const int32_t left =
                        (kSpeed * f + slot * (kLoop / kPerLane) + 57 * label + 23 * lane) % kLoop - 128;
                    const int32_t xmin = left < 0 ? 0 : left;
                    const int32_t xmax = left + w > kFrameWidth ? kFrameWidth : left + w;
                    if (xmax - xmin < kMinVisible) continue;
                    if ((f + 5 * slot + 3 * lane + label) % 16 == 0) continue;  // missed
                    const bool weak = (f + slot + lane + label) % 8 == 0;
                    objs.push_back(Object(label, xmin, 40 + 200 * lane, xmax - xmin, 140, weak ? 0.3f : 0.8f,
                                          static_cast<int32_t>(objs.size())));
                }
            }
        }
        s.frames.push_back(objs);
    }
    return s;
}

// Copies frame into list (count and records) as a caller would before each call.
inline void LoadFrame(const FrameObjects& frame, MotObjectList& list) {
    list.count = static_cast<int32_t>(frame.size());
    if (!frame.empty()) std::memcpy(list.objs, frame.data(), frame.size() * sizeof(MotObject));
}

// Where the shared detection files are: $ZWMOT_SHARED_DATA, else the folder
// the build was configured with.
inline std::string SharedDataDir() {
    const char* data = std::getenv("ZWMOT_SHARED_DATA");
    return data != nullptr && data[0] != '\0' ? data : ZWMOT_DEFAULT_SHARED_DATA;
}

// The bundled scene of zwmot-scene (seed 1, 1000 frames, as the reference
// replays use it).
inline Scenario BundledScenario(uint64_t seed = 1, int64_t frames = 1000) {
    Scenario s;
    zwtools::SceneGenerator scene(seed, frames);
    std::vector<zwtools::SceneDetection> dets;
    for (int64_t f = 1; f <= frames; ++f) {
        scene.Frame(f, &dets);
        FrameObjects objs;
        for (const auto& d : dets) {
            if (objs.size() == MOT_MAX_OBJECT_NUM) break;
            objs.push_back(Object(d.label, d.xmin, d.ymin, d.xmax - d.xmin, d.ymax - d.ymin, d.conf,
                                  static_cast<int32_t>(objs.size())));
        }
        s.frames.push_back(objs);
    }
    return s;
}

// MOT17-04-DPM (1050 frames of a crowded street, people only) from the
// shared data folder; empty with the reason when the file is not there.
inline Scenario Mot17Scenario() {
    Scenario s;
    const std::string path = SharedDataDir() + "/MOT17-04-DPM/det.txt";
    std::vector<zwtools::Detection> rows;
    if (!zwtools::ReadDetectionFile(path, zwtools::DetectionFormat::Mot, MOT_CLASS_HUMAN, &rows, &s.error)) {
        s.error = "no MOT17-04-DPM detections (" + s.error + "); set ZWMOT_SHARED_DATA or the CMake variable";
        return s;
    }
    zwtools::SortByFrame(&rows);
    zwtools::FrameSequence sequence(rows);
    zwtools::FrameRows frame;
    MotObjectList list;
    while (sequence.Next(&frame)) {
        zwtools::FillObjectList(frame, &list);
        s.frames.emplace_back(list.objs, list.objs + list.count);
    }
    return s;
}

}  // namespace zwbench

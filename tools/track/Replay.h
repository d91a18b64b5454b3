// Feeds a recording through one tracking handle, frame by frame as it is
// read, and writes the tracked objects of each frame before the next.
#pragma once

#include <cstdint>
#include <string>

#include "ClassTally.h"
#include "FrameSource.h"
#include "ProgressMeter.h"
#include "TrackOutputs.h"

namespace zwtools {

struct ReplaySettings {
    uint32_t width = 1920;
    uint32_t height = 1080;
    // Paint the boxes into the picture passed with each frame. Only the
    // library's frame dump reads the picture, so this follows its switch.
    bool drawFrames = false;
    // With drawFrames, the folder the library dumps into: each frame's dump
    // is looked for there and the frames without one are counted.
    std::string dumpFolder;
    ProgressMeter* progress = nullptr;  // optional
};

struct ReplayStats {
    int64_t frames = 0;
    int64_t detections = 0;           // rows passed to the tracker
    int64_t droppedRows = 0;          // rows over the per-frame list capacity
    int64_t trackingNanoseconds = 0;  // inside MotAlgoProcess only
    int64_t framesNotDumped = 0;      // with the frame dump on
    ClassTally tally;
};

// Warnings go to standard error, among them, with the dump on, one at the
// start when the frames are too large for a dump. Returns false with error set when the
// input, the tracker or an output fails.
bool RunReplay(FrameSource* source, const ReplaySettings& settings, TrackOutputs* outputs, ReplayStats* stats,
               std::string* error);

// True when the property (an environment variable on the host) is on the
// way the library reads its switches: set, and starting with "1" or, in any
// letter case, "true".
bool PropertySwitchOn(const char* name);

constexpr char kBypassProperty[] = "vendor.camera.qlx.MotAlgo.bypass";
constexpr char kDumpProperty[] = "vendor.camera.qlx.mot.dumpfile.enable";

}  // namespace zwtools

// One run of zwmot-video: every frame of the source detected (or its
// recorded detections taken), passed to one tracking handle with its NV21
// picture as the camera service passes frames, the tracks written and
// drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ClassTally.h"
#include "FrameDetector.h"
#include "Nv21Picture.h"
#include "ProgressMeter.h"
#include "RecordedDetections.h"
#include "StagedOutputFile.h"
#include "TrackOutputs.h"
#include "VideoSource.h"

namespace zwtools {

struct VideoSettings {
    int64_t maxFrames = -1;  // -1: the whole source
    double fps = 0.0;        // of the annotated video; 0: the source's, else 10
    // Exactly one of the two gives the detections.
    FrameDetector* detector = nullptr;
    RecordedDetections* recorded = nullptr;
    // Optional pictures; null when not asked for.
    StagedOutputFile* annotated = nullptr;  // Motion JPEG in AVI
    StagedOutputFile* overview = nullptr;   // PNG
    StagedOutputFile* still = nullptr;      // PNG of the annotated frame stillFrame
    int64_t stillFrame = 0;
    ProgressMeter* progress = nullptr;
};

// Nanoseconds spent per stage over the whole run. read to write add up to
// the run's time. decode, picture and encode run beside the search, inside
// detect (on the frame's own thread only where nothing is searched in
// parallel: with recorded detections, with cascades alone).
struct StageTimes {
    int64_t read = 0;     // decoding the first frame
    int64_t detect = 0;   // the detectors, or reading the recorded rows
    int64_t convert = 0;  // the boxes to the picture, the object list
    int64_t track = 0;    // MotAlgoProcess alone
    int64_t draw = 0;     // trails, boxes, ids, legend
    int64_t write = 0;    // result rows, pictures, closing the video
    int64_t decode = 0;   // decoding the frames
    int64_t picture = 0;  // the NV21 picture (and downsizing)
    int64_t encode = 0;   // encoding the annotated video
};

struct VideoStats {
    int64_t frames = 0;
    int64_t framesWithDetections = 0;
    int64_t detections = 0;   // passed to the tracker
    int64_t droppedRows = 0;  // over the 210 a frame's list holds
    PictureSize picture;
    StageTimes times;
    ClassTally tally;
};

// The annotated video's frame rate for a source declaring sourceFps.
double AnnotatedFps(double requested, double sourceFps);

bool RunVideo(VideoSource* source, const VideoSettings& settings, TrackOutputs* outputs, VideoStats* stats,
              std::string* error);

}  // namespace zwtools

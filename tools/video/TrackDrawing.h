// Drawing tracks over frames: each tracked object's box in its class's
// colour with its id above it, a short trail of where its box's bottom
// centre was in the last frames, and a legend with the frame number and the
// counts; and the overview, every track's whole path over one frame.
// Drawing is clipped to the image: nothing outside it is touched.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "ZwMotV2.h"

namespace zwtools {

// BGR colour of a class's boxes and trails; grey outside 1..6.
cv::Scalar ClassColour(int32_t label);

// The box outline's width in pixels, drawn inwards from the box's edges
// (xmin..xmax, ymin..ymax inclusive), so the edge pixels themselves carry
// the class colour.
constexpr int kBoxLineWidth = 2;

// Outlines xmin..xmax, ymin..ymax (inclusive; clipped to the image).
void DrawBox(cv::Mat& image, int64_t xmin, int64_t ymin, int64_t xmax, int64_t ymax, const cv::Scalar& colour);

struct FrameLegend {
    int64_t frame = 0;
    int64_t totalFrames = -1;  // -1: unknown
    int detections = 0;
};

class TrackDrawing {
public:
    // trailFrames: how many past positions a trail shows.
    explicit TrackDrawing(int trailFrames = 20) : trailFrames_(trailFrames) {}

    // Records the frame's tracks: call once per frame, also for frames
    // without tracks and whether or not the frame is drawn.
    void Record(const MotObjectList& tracks, int64_t frame);
    // Draws the tracks with the trails recorded so far and the legend.
    void DrawFrame(cv::Mat& image, const MotObjectList& tracks, const FrameLegend& legend) const;

    // Every track's path, in the order the tracks first appeared, over image.
    void DrawOverview(cv::Mat& image) const;

private:
    using Key = std::pair<int32_t, int32_t>;  // label, id
    struct Trail {
        std::vector<cv::Point> points;  // bottom centres, oldest first
        int64_t lastFrame = 0;
    };
    struct Path {
        std::vector<cv::Point> points;  // centres, every frame reported
        int64_t order = 0;
    };
    int trailFrames_;
    std::map<Key, Trail> trails_;
    std::map<Key, Path> paths_;
};

}  // namespace zwtools

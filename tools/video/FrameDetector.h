// The detectors of zwmot-video: OpenCV's HOG people detector (class human)
// and any number of Haar cascades, each reporting one class. Boxes are in
// the frame's pixels, clipped to it, with confidences from ScoreConfidence.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include "DetectionFile.h"

namespace zwtools {

constexpr char kCascadeFolder[] = "/usr/share/opencv4/haarcascades";

struct CascadeChoice {
    int32_t label = 0;
    std::string path;
};

// "CLASS=FILE": CLASS a class name (human, cat, dog, cat_face, dog_face,
// moving) or number 1..6; FILE a cascade XML file, looked up in
// kCascadeFolder when it names no folder and is not in the current one.
bool ParseCascadeOption(const std::string& text, CascadeChoice* choice, std::string* error);

// The class number of a name or number; -1 when it is none of 1..6.
int32_t ClassOfName(const std::string& name);

class FrameDetector {
public:
    // people: run the HOG people detector. Fails, naming the file, on a
    // cascade that cannot be loaded.
    bool Init(bool people, const std::vector<CascadeChoice>& cascades, std::string* error);

    // Replaces detections with those of the frame (8-bit BGR), people
    // first, then each cascade in the order given. beside, when given, runs
    // once during the search, as one more task among the scales: work for
    // other frames (decoding the next, encoding the last) done there costs
    // the run no time of its own. OpenCV runs one parallel loop at a time
    // process-wide and any other started meanwhile on its caller's thread
    // alone, so such work on a thread of its own would, whenever it started
    // a loop first, leave the search to one core. beside must not touch
    // frameBgr.
    void Detect(const cv::Mat& frameBgr, int32_t frameNumber, std::vector<Detection>* detections,
                const std::function<void()>& beside = {});

private:
    struct Cascade {
        int32_t label;
        cv::CascadeClassifier classifier;
    };
    void Add(const cv::Rect& r, int32_t label, float conf, int32_t frameNumber, const cv::Size& size,
             std::vector<Detection>* detections) const;

    // The people detector's raw windows of every scale into rects_ and
    // weights_, in a fixed order.
    void DetectPeopleWindows(const cv::Mat& frameBgr, const std::function<void()>& beside);

    struct Level {
        double scale;
        std::vector<cv::Rect> rects;
        std::vector<double> weights;
    };
    bool people_ = false;
    std::vector<Level> levels_;
    cv::HOGDescriptor hog_;
    std::vector<Cascade> cascades_;
    // Reused from frame to frame.
    cv::Mat grey_;
    std::vector<cv::Rect> rects_;
    std::vector<double> weights_;
    std::vector<int> neighbours_;
};

}  // namespace zwtools

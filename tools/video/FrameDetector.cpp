#include "FrameDetector.h"

#include <sys/stat.h>

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "ScoreConfidence.h"
#include "TrackOutputs.h"

namespace zwtools {

namespace {

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int32_t ClassOfName(const std::string& name) {
    for (int32_t label = 1; label < MOT_CLASS_NUM; ++label) {
        if (name == ClassFileName(label) || name == std::to_string(label)) return label;
    }
    return -1;
}

bool ParseCascadeSpec(const std::string& text, CascadeSpec* spec, std::string* error) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) {
        *error = "--cascade takes CLASS=FILE, not '" + text + "'";
        return false;
    }
    const std::string name = text.substr(0, eq);
    spec->label = ClassOfName(name);
    if (spec->label < 0) {
        *error = "--cascade: unknown class '" + name + "' (human, cat, dog, cat_face, dog_face, moving or 1..6)";
        return false;
    }
    spec->path = text.substr(eq + 1);
    if (spec->path.find('/') == std::string::npos && !IsFile(spec->path)) {
        spec->path = std::string(kCascadeFolder) + "/" + spec->path;
    }
    return true;
}

bool FrameDetector::Init(bool people, const std::vector<CascadeSpec>& cascades, std::string* error) {
    people_ = people;
    if (people_) hog_.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
    cascades_.clear();
    for (const CascadeSpec& spec : cascades) {
        if (!IsFile(spec.path)) {
            *error = "no cascade file '" + spec.path + "'";
            return false;
        }
        Cascade c{spec.label, cv::CascadeClassifier()};
        bool loaded = false;
        try {
            loaded = c.classifier.load(spec.path) && !c.classifier.empty();
        } catch (const cv::Exception&) {
            loaded = false;
        }
        if (!loaded) {
            *error = "'" + spec.path + "' is not a cascade OpenCV can load";
            return false;
        }
        cascades_.push_back(std::move(c));
    }
    return true;
}

void FrameDetector::Add(const cv::Rect& r, int32_t label, float conf, int32_t frameNumber, const cv::Size& size,
                        std::vector<Detection>* detections) const {
    // Windows may reach past the border; the library wants
    // 0 <= xmin < xmax and 0 <= ymin < ymax inside the picture.
    const int32_t xmin = std::max(r.x, 0);
    const int32_t ymin = std::max(r.y, 0);
    const int32_t xmax = std::min(r.x + r.width, size.width - 1);
    const int32_t ymax = std::min(r.y + r.height, size.height - 1);
    if (xmin >= xmax || ymin >= ymax) return;
    detections->push_back(Detection{frameNumber, label, xmin, ymin, xmax, ymax, conf, -1, 0});
}

void FrameDetector::Detect(const cv::Mat& frameBgr, int32_t frameNumber, std::vector<Detection>* detections) {
    detections->clear();
    const cv::Size size = frameBgr.size();
    if (people_) {
        hog_.detectMultiScale(frameBgr, rects_, weights_);
        for (size_t i = 0; i < rects_.size(); ++i) {
            const double margin = i < weights_.size() ? weights_[i] : 0.0;
            Add(rects_[i], MOT_CLASS_HUMAN, PeopleScoreConfidence(margin), frameNumber, size, detections);
        }
    }
    if (cascades_.empty()) return;
    cv::cvtColor(frameBgr, grey_, cv::COLOR_BGR2GRAY);
    cv::equalizeHist(grey_, grey_);
    for (Cascade& c : cascades_) {
        // One neighbour suffices to report a detection; how many agreed
        // becomes its confidence.
        c.classifier.detectMultiScale(grey_, rects_, neighbours_, 1.1, 1);
        for (size_t i = 0; i < rects_.size(); ++i) {
            const int n = i < neighbours_.size() ? neighbours_[i] : 1;
            Add(rects_[i], c.label, CascadeNeighbourConfidence(n), frameNumber, size, detections);
        }
    }
}

}  // namespace zwtools

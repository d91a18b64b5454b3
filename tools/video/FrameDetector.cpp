#include "FrameDetector.h"

#include <sys/stat.h>

#include <algorithm>
#include <tuple>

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

bool ParseCascadeOption(const std::string& text, CascadeChoice* choice, std::string* error) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) {
        *error = "--cascade takes CLASS=FILE, not '" + text + "'";
        return false;
    }
    const std::string name = text.substr(0, eq);
    choice->label = ClassOfName(name);
    if (choice->label < 0) {
        *error = "--cascade: unknown class '" + name + "' (human, cat, dog, cat_face, dog_face, moving or 1..6)";
        return false;
    }
    choice->path = text.substr(eq + 1);
    if (choice->path.find('/') == std::string::npos && !IsFile(choice->path)) {
        choice->path = std::string(kCascadeFolder) + "/" + choice->path;
    }
    return true;
}

bool FrameDetector::Init(bool people, const std::vector<CascadeChoice>& cascades, std::string* error) {
    people_ = people;
    if (people_) hog_.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
    cascades_.clear();
    for (const CascadeChoice& choice : cascades) {
        if (!IsFile(choice.path)) {
            *error = "no cascade file '" + choice.path + "'";
            return false;
        }
        Cascade c{choice.label, cv::CascadeClassifier()};
        bool loaded = false;
        try {
            loaded = c.classifier.load(choice.path) && !c.classifier.empty();
        } catch (const cv::Exception&) {
            loaded = false;
        }
        if (!loaded) {
            *error = "'" + choice.path + "' is not a cascade OpenCV can load";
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

namespace {

// The detectors scan the picture on several threads, so their raw windows
// come in a different order from run to run, and grouping overlapping
// windows depends on that order: the same frame could give other groups or
// weights. The raw windows are therefore sorted before they are grouped.
template <class Weight>
void SortWindows(std::vector<cv::Rect>* rects, std::vector<Weight>* weights) {
    std::vector<size_t> order(rects->size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto key = [&](size_t i) {
        const cv::Rect& r = (*rects)[i];
        return std::make_tuple(r.y, r.x, r.height, r.width, i < weights->size() ? (*weights)[i] : Weight{});
    };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
    std::vector<cv::Rect> sortedRects;
    std::vector<Weight> sortedWeights;
    sortedRects.reserve(order.size());
    sortedWeights.reserve(order.size());
    for (size_t i : order) {
        sortedRects.push_back((*rects)[i]);
        sortedWeights.push_back(i < weights->size() ? (*weights)[i] : Weight{});
    }
    rects->swap(sortedRects);
    weights->swap(sortedWeights);
}

// OpenCV's defaults for both detectors.
constexpr int kPeopleLevels = 64;
constexpr double kPeopleScaleStep = 1.05;
constexpr int kPeopleGroupThreshold = 2;
constexpr double kGroupEps = 0.2;

}  // namespace

void FrameDetector::DetectPeopleWindows(const cv::Mat& frameBgr, const std::function<void()>& beside) {
    // The pyramid of OpenCV's multi-scale search, its levels searched in
    // parallel as it does, but each level's windows kept apart: its own
    // search appends a level's boxes and their scores to the shared lists
    // in two separate steps, so a level on another thread can slip in
    // between and hand the boxes of one level the scores of another.
    levels_.clear();
    double scale = 1.0;
    for (int level = 0; level < kPeopleLevels; ++level) {
        levels_.push_back(Level{scale, {}, {}});
        if (cvRound(frameBgr.cols / scale) < hog_.winSize.width ||
            cvRound(frameBgr.rows / scale) < hog_.winSize.height) {
            break;
        }
        scale *= kPeopleScaleStep;
    }
    // The last level pushed is left out: it is the one too small to search
    // (on a frame large enough for all the levels, the last of them). A
    // frame smaller than the window has no level at all: searched, it would
    // be read past its end.
    levels_.pop_back();
    rects_.clear();
    weights_.clear();
    if (levels_.empty()) {
        if (beside) beside();
        return;
    }
    // Task 0 is beside (when given), started first with the largest scale.
    const int first = beside ? 0 : 1;
    const int tasks = static_cast<int>(levels_.size()) + 1;
    cv::parallel_for_(
        cv::Range(first, tasks),
        [&](const cv::Range& range) {
            cv::Mat smaller;
            std::vector<cv::Point> locations;
            for (int task = range.start; task < range.end; ++task) {
                if (task == 0) {
                    beside();
                    continue;
                }
                Level& l = levels_[static_cast<size_t>(task - 1)];
                const cv::Size size(cvRound(frameBgr.cols / l.scale), cvRound(frameBgr.rows / l.scale));
                if (size == frameBgr.size()) {
                    smaller = frameBgr;
                } else {
                    cv::resize(frameBgr, smaller, size, 0, 0, cv::INTER_LINEAR_EXACT);
                }
                hog_.detect(smaller, locations, l.weights, 0.0, cv::Size(), cv::Size());
                const cv::Size window(cvRound(hog_.winSize.width * l.scale), cvRound(hog_.winSize.height * l.scale));
                l.rects.clear();
                for (const cv::Point& p : locations) {
                    l.rects.emplace_back(cvRound(p.x * l.scale), cvRound(p.y * l.scale), window.width, window.height);
                }
            }
        },
        tasks - first);
    for (const Level& l : levels_) {
        rects_.insert(rects_.end(), l.rects.begin(), l.rects.end());
        weights_.insert(weights_.end(), l.weights.begin(), l.weights.end());
    }
}

void FrameDetector::Detect(const cv::Mat& frameBgr, int32_t frameNumber, std::vector<Detection>* detections,
                           const std::function<void()>& beside) {
    detections->clear();
    const cv::Size size = frameBgr.size();
    if (people_) {
        DetectPeopleWindows(frameBgr, beside);
        SortWindows(&rects_, &weights_);
        hog_.groupRectangles(rects_, weights_, kPeopleGroupThreshold, kGroupEps);
        for (size_t i = 0; i < rects_.size(); ++i) {
            const double margin = i < weights_.size() ? weights_[i] : 0.0;
            Add(rects_[i], MOT_CLASS_HUMAN, PeopleScoreConfidence(margin), frameNumber, size, detections);
        }
    }
    // The cascades search in parallel loops of their own, so beside cannot
    // join them: without the people detector it runs before them.
    if (!people_ && beside) beside();
    if (cascades_.empty()) return;
    cv::cvtColor(frameBgr, grey_, cv::COLOR_BGR2GRAY);
    cv::equalizeHist(grey_, grey_);
    for (Cascade& c : cascades_) {
        // Every window, ungrouped; grouped here with one neighbour enough
        // to report a detection, and how many agreed becomes its confidence.
        c.classifier.detectMultiScale(grey_, rects_, 1.1, 0);
        neighbours_.assign(rects_.size(), 0);
        SortWindows(&rects_, &neighbours_);
        cv::groupRectangles(rects_, neighbours_, 1, kGroupEps);
        for (size_t i = 0; i < rects_.size(); ++i) {
            const int n = i < neighbours_.size() ? neighbours_[i] : 1;
            Add(rects_[i], c.label, CascadeNeighbourConfidence(n), frameNumber, size, detections);
        }
    }
}

}  // namespace zwtools

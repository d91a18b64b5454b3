/*
 * Keeps two histories for each track and paints them with OpenCV: a short trail of bottom-centre
 * points for the running video, and the whole path of box centres for one overview picture. Both
 * are keyed by label and id together, so equal ids in two classes stay separate tracks. Record
 * adds a frame's tracks and drops stale trails; DrawFrame and DrawOverview only read what it
 * stored. Record therefore goes before DrawFrame if the trails are to reach the current boxes.
 */
#include "TrackDrawing.h"

#include <algorithm>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "TrackOutputs.h"
#include "TrackRowWriter.h"

namespace zwtools {

namespace {

constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
constexpr double kIdScale = 0.5;
constexpr double kLegendScale = 0.55;
const cv::Scalar kTextBackground(0, 0, 0);
const cv::Scalar kLegendText(255, 255, 255);

// Distinct colours for the overview's paths, one per track in turn.
const cv::Scalar kPathColours[] = {
    {0, 215, 255}, {255, 0, 255}, {255, 191, 0}, {0, 0, 255},     {0, 255, 0},   {255, 255, 0},
    {0, 128, 255}, {255, 0, 128}, {128, 255, 0}, {203, 192, 255}, {42, 42, 165}, {255, 255, 255},
};

// Clipped to the image's pixel grid; inclusive corners in any order.
void FillClipped(cv::Mat& image, int64_t x0, int64_t y0, int64_t x1, int64_t y1, const cv::Scalar& colour) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, image.cols - 1);
    y1 = std::min<int64_t>(y1, image.rows - 1);
    // Nothing is left when the area lies wholly outside: in an image 100 wide, 120..130 is clipped
    // to 120..99.
    if (x0 > x1 || y0 > y1) return;
    // Both corners are inclusive, hence the added 1: columns 3..5 are three pixels wide.
    const cv::Rect r(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0 + 1),
                     static_cast<int>(y1 - y0 + 1));
    image(r).setTo(colour);
}

// Text on a dark box whose top-left corner is (x, y), kept inside the image
// where it fits.
void Label(cv::Mat& image, const std::string& text, int x, int y, double scale, const cv::Scalar& colour) {
    int baseline = 0;
    const cv::Size size = cv::getTextSize(text, kFont, scale, 1, &baseline);
    // The 4 is a margin of two pixels on either side. The inner max keeps the upper bound from
    // going below zero when the text is larger than the image; the label then starts at the edge
    // and is cut off at the far side.
    x = std::clamp(x, 0, std::max(0, image.cols - size.width - 4));
    y = std::clamp(y, 0, std::max(0, image.rows - size.height - baseline - 4));
    FillClipped(image, x, y, int64_t{x} + size.width + 3, int64_t{y} + size.height + baseline + 3, kTextBackground);
    // putText takes the left end of the baseline, not the top corner, so the text height is added
    // to y.
    cv::putText(image, text, cv::Point(x + 2, y + 2 + size.height), kFont, scale, colour, 1, cv::LINE_8);
}

cv::Point ClampPoint(int64_t x, int64_t y) {
    // Far-off coordinates would overflow OpenCV's fixed-point line maths.
    constexpr int64_t kLimit = 1 << 20;
    return cv::Point(static_cast<int>(std::clamp<int64_t>(x, -kLimit, kLimit)),
                     static_cast<int>(std::clamp<int64_t>(y, -kLimit, kLimit)));
}

}  // namespace

// Scalars hold blue, green, red, in that order, as the images do. A label outside the known
// classes is still drawn, in grey.
cv::Scalar ClassColour(int32_t label) {
    switch (label) {
        case MOT_CLASS_HUMAN: return cv::Scalar(0, 215, 255);  // amber
        case 2: return cv::Scalar(255, 0, 255);                // magenta: cat
        case 3: return cv::Scalar(255, 191, 0);                // sky blue: dog
        case 4: return cv::Scalar(0, 0, 255);                  // red: cat face
        case 5: return cv::Scalar(0, 255, 0);                  // green: dog face
        case 6: return cv::Scalar(255, 255, 0);                // cyan: moving
        default: return cv::Scalar(160, 160, 160);
    }
}

void DrawBox(cv::Mat& image, int64_t xmin, int64_t ymin, int64_t xmax, int64_t ymax, const cv::Scalar& colour) {
    if (xmin > xmax) std::swap(xmin, xmax);
    if (ymin > ymax) std::swap(ymin, ymax);
    // The line grows inward from the box edge. The min and max below stop each side at the
    // opposite edge, so with a line width of 2 a box one pixel high fills just that row instead of
    // spilling into the next.
    const int64_t t = kBoxLineWidth - 1;
    FillClipped(image, xmin, ymin, xmax, std::min(ymin + t, ymax), colour);  // top
    FillClipped(image, xmin, std::max(ymax - t, ymin), xmax, ymax, colour);  // bottom
    FillClipped(image, xmin, ymin, std::min(xmin + t, xmax), ymax, colour);  // left
    FillClipped(image, std::max(xmax - t, xmin), ymin, xmax, ymax, colour);  // right
}

void TrackDrawing::Record(const MotObjectList& tracks, int64_t frame) {
    const int count = ReturnedCount(tracks);
    for (int i = 0; i < count; ++i) {
        const MotObject& o = tracks.objs[i];
        const Key key{o.label, o.id};
        // Added in 64 bits, since two large 32-bit coordinates could overflow before the halving.
        const int64_t cx = (int64_t{o.xmin} + o.xmax) / 2;
        Trail& trail = trails_[key];
        trail.points.push_back(ClampPoint(cx, o.ymax));
        // Drops the oldest point, so a trail holds at most trailFrames_ points.
        if (trail.points.size() > static_cast<size_t>(trailFrames_)) trail.points.erase(trail.points.begin());
        trail.lastFrame = frame;
        auto inserted = paths_.emplace(key, Path{});
        // The size is read after the insertion, so the first track gets 1, the second 2, and so
        // on. Record never removes a path, which keeps these numbers unique and lets DrawOverview
        // use them for order and colour.
        if (inserted.second) inserted.first->second.order = static_cast<int64_t>(paths_.size());
        inserted.first->second.points.push_back(ClampPoint(cx, (int64_t{o.ymin} + o.ymax) / 2));
    }
    // A trail fades out once its track has been gone as long as it is.
    for (auto it = trails_.begin(); it != trails_.end();) {
        // With a limit of 30, a track last seen in frame 10 loses its trail at frame 40. If it
        // returns earlier, a straight line bridges the gap.
        if (frame - it->second.lastFrame >= trailFrames_) {
            it = trails_.erase(it);
        } else {
            ++it;
        }
    }
}

void TrackDrawing::DrawFrame(cv::Mat& image, const MotObjectList& tracks, const FrameLegend& legend) const {
    for (const auto& [key, trail] : trails_) {
        if (trail.points.size() >= 2) {
            cv::polylines(image, trail.points, false, ClassColour(key.first), 2, cv::LINE_8);
        }
    }
    const int count = ReturnedCount(tracks);
    int perClass[MOT_CLASS_NUM] = {};
    for (int i = 0; i < count; ++i) {
        const MotObject& o = tracks.objs[i];
        DrawBox(image, o.xmin, o.ymin, o.xmax, o.ymax, ClassColour(o.label));
        // The range check guards the array index; a track with any other label gets its box but is
        // not counted in the legend.
        if (o.label >= 0 && o.label < MOT_CLASS_NUM) ++perClass[o.label];
    }
    // Ids last, so that no box crosses them: above the box, inside the
    // image.
    for (int i = 0; i < count; ++i) {
        const MotObject& o = tracks.objs[i];
        // A box wholly outside the image gets no id inside it.
        if (std::max(o.xmin, o.xmax) < 0 || std::min(o.xmin, o.xmax) >= image.cols || std::max(o.ymin, o.ymax) < 0 ||
            std::min(o.ymin, o.ymax) >= image.rows) {
            continue;
        }
        // Starts 20 pixels above the box, subtracting in 64 bits so that an extreme ymin cannot
        // wrap. Label then moves the text the rest of the way into the image.
        const int x = static_cast<int>(std::clamp<int64_t>(o.xmin, 0, image.cols));
        const int y = static_cast<int>(std::clamp<int64_t>(int64_t{o.ymin} - 20, 0, image.rows));
        Label(image, std::to_string(o.id), x, y, kIdScale, ClassColour(o.label));
    }
    char text[256];
    int used = legend.totalFrames >= 0 ? std::snprintf(text, sizeof text, "frame %lld/%lld  detections %d  tracks",
                                                       static_cast<long long>(legend.frame),
                                                       static_cast<long long>(legend.totalFrames), legend.detections)
                                       : std::snprintf(text, sizeof text, "frame %lld  detections %d  tracks",
                                                       static_cast<long long>(legend.frame), legend.detections);
    bool any = false;
    // snprintf returns the length it wanted, not what it wrote, so used can exceed the buffer. The
    // test on used ends the loop before text + used could point past the end; the legend is then
    // merely cut short.
    for (int32_t label = 1; label < MOT_CLASS_NUM && used > 0 && static_cast<size_t>(used) < sizeof text; ++label) {
        if (perClass[label] == 0) continue;
        // The comma goes before every class but the first, as in "tracks 2 human, 1 cat".
        used += std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "%s %d %s", any ? "," : "",
                              perClass[label], ClassFileName(label));
        any = true;
    }
    // With no class to list, the line ends as "tracks 0".
    if (!any && used > 0 && static_cast<size_t>(used) < sizeof text) {
        std::snprintf(text + used, sizeof text - static_cast<size_t>(used), " 0");
    }
    Label(image, text, 4, 4, kLegendScale, kLegendText);
}

void TrackDrawing::DrawOverview(cv::Mat& image) const {
    // The map is keyed by label and id, so the order of first appearance has to be restored by
    // sorting. Later tracks are then painted over earlier ones. The pointers into paths_ hold
    // because nothing here changes it.
    std::vector<std::pair<int64_t, const std::pair<const Key, Path>*>> byOrder;
    for (const auto& entry : paths_) byOrder.emplace_back(entry.second.order, &entry);
    std::sort(byOrder.begin(), byOrder.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const size_t palette = sizeof kPathColours / sizeof kPathColours[0];
    for (const auto& [order, entry] : byOrder) {
        // Orders count from 1, so track 1 takes the first colour; with twelve colours, track 13
        // takes it again.
        const cv::Scalar colour = kPathColours[static_cast<size_t>(order - 1) % palette];
        const std::vector<cv::Point>& points = entry->second.points;
        if (points.size() >= 2) cv::polylines(image, points, false, colour, 2, cv::LINE_8);
        // front() needs a point to exist, and one does: Record adds a point right after it creates
        // a path. A track seen once shows as this dot alone.
        cv::circle(image, points.front(), 3, colour, cv::FILLED, cv::LINE_8);
    }
    // Ids at the start of each path, over every line.
    for (const auto& [order, entry] : byOrder) {
        const cv::Scalar colour = kPathColours[static_cast<size_t>(order - 1) % palette];
        const cv::Point start = entry->second.points.front();
        std::string text = std::to_string(entry->first.second);
        // People show the bare id, other classes their name as well, as in "cat 7", because ids
        // may repeat between classes.
        if (entry->first.first != MOT_CLASS_HUMAN) text = std::string(ClassFileName(entry->first.first)) + " " + text;
        // Four pixels to the right clears the dot of radius 3, unless Label has to pull the text
        // back from the image edge.
        Label(image, text, start.x + 4, start.y - 8, kIdScale, colour);
    }
    char legend[96];
    std::snprintf(legend, sizeof legend, "%zu tracks", paths_.size());
    Label(image, legend, 4, 4, kLegendScale, kLegendText);
}

}  // namespace zwtools

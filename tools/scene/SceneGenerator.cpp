/*
 * Computes the detections of one frame from the seed and the frame number. Frame loads the
 * parameters of the episode the frame falls in, places each actor by a closed formula in local
 * time, and passes its box through Judge, which turns occlusion and chance into a quality, and
 * Emit, which clips, jitters and scores it. Episodes and frames draw from separate random streams,
 * so frames can be asked for in any order with the same result. Within a stream the order and
 * number of draws are part of the output: an added or moved draw changes the values after it.
 */
#include "SceneGenerator.h"

#include <algorithm>
#include <cmath>

#include "SceneRandom.h"

namespace zwtools {

namespace {

constexpr double kPillarLeft = 1400.0;
constexpr double kPillarRight = 1500.0;

enum Label : int32_t { kHuman = 1, kCat = 2, kDog = 3, kCatFace = 4, kDogFace = 5, kMoving = 6 };

// Position of a point moving from `start` at speed v inside [0, span],
// bouncing off both ends. fmod and floor are exact, so this is bit-identical
// everywhere.
double Reflect(double start, double v, int t, double span) {
    if (span <= 0.0) return 0.0;
    // The path is unfolded over a period of twice the span, and its second half runs backwards.
    // With span 100, start 90 and v 7, t = 3 gives 111, folded to 200 - 111 = 89.
    double s = std::fmod(start + v * t, 2.0 * span);
    // fmod keeps the sign of its first argument: -10 becomes 190 here, which folds to 10.
    if (s < 0.0) s += 2.0 * span;
    return s > span ? 2.0 * span - s : s;
}

// Inverted edges count as zero, so the intersection of two disjoint boxes has no area.
double Area(double xmin, double ymin, double xmax, double ymax) {
    return std::max(0.0, xmax - xmin) * std::max(0.0, ymax - ymin);
}

struct Visible {
    double xmin, ymin, xmax, ymax;
};

// Fraction of a's area covered by b.
double Coverage(const Visible& a, const Visible& b) {
    const double inter =
        Area(std::max(a.xmin, b.xmin), std::max(a.ymin, b.ymin), std::min(a.xmax, b.xmax), std::min(a.ymax, b.ymax));
    const double area = Area(a.xmin, a.ymin, a.xmax, a.ymax);
    // The share is of a alone, so the arguments cannot be exchanged. A walker at x 1350..1450 has
    // half its width behind the pillar at 1400..1500 and gets 0.5.
    return area > 0.0 ? inter / area : 0.0;
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
int32_t Round(double v) {
    return static_cast<int32_t>(std::floor(v + 0.5));
}

enum class Quality { Missed, Weak, Normal };

// Confidence of a detection, or missed: occlusion from 0 (clear) to 1.
struct Detector {
    // A reference, so that Judge, Emit and the caller advance one sequence; a copy would repeat
    // the same numbers.
    SceneRandom& random;

    Quality Judge(double occlusion, double missRate) {
        // The number of draws depends on the outcome: none above 0.6, one for a chance miss or for
        // occlusion above 0.25, otherwise two. Reordering the tests would change the rest of the
        // frame.
        if (occlusion > 0.6) return Quality::Missed;
        if (random.Chance(missRate)) return Quality::Missed;
        if (occlusion > 0.25 || random.Chance(0.08)) return Quality::Weak;
        return Quality::Normal;
    }

    // Appends the jittered, clipped box unless missed or mostly outside.
    void Emit(int32_t label, const Visible& box, Quality quality, double confLow, double confHigh,
              std::vector<SceneDetection>* out) {
        if (quality == Quality::Missed) return;
        const Visible clipped{std::max(box.xmin, 0.0), std::max(box.ymin, 0.0),
                              std::min(box.xmax, double{SceneGenerator::kWidth - 1}),
                              std::min(box.ymax, double{SceneGenerator::kHeight - 1})};
        const double full = Area(box.xmin, box.ymin, box.xmax, box.ymax);
        const double seen = Area(clipped.xmin, clipped.ymin, clipped.xmax, clipped.ymax);
        // At least 30 percent of the box must lie in the image. This is also what makes actors
        // vanish as they walk out, since they may still count as present.
        if (full <= 0.0 || seen < 0.3 * full) return;
        SceneDetection d;
        d.label = label;
        // The jitter can push a clipped edge out again by up to 2 pixels, hence the second clamp.
        d.xmin = std::clamp(Round(clipped.xmin) + random.Integer(-2, 2), 0, SceneGenerator::kWidth - 1);
        d.ymin = std::clamp(Round(clipped.ymin) + random.Integer(-2, 2), 0, SceneGenerator::kHeight - 1);
        d.xmax = std::clamp(Round(clipped.xmax) + random.Integer(-2, 2), 0, SceneGenerator::kWidth - 1);
        d.ymax = std::clamp(Round(clipped.ymax) + random.Integer(-2, 2), 0, SceneGenerator::kHeight - 1);
        // Jitter can shrink a side by 4 pixels. The minimum of 6 also guarantees xmin < xmax and
        // ymin < ymax in every row.
        if (d.xmax - d.xmin < 6 || d.ymax - d.ymin < 6) return;
        // confLow and confHigh are ignored for weak detections, whose range is fixed.
        const double conf = quality == Quality::Weak ? random.Range(0.15, 0.5) : random.Range(confLow, confHigh);
        // Rounded to thousandths, the precision the file is printed with: 0.7126 becomes 0.713.
        d.conf = static_cast<float>(Round(conf * 1000.0)) / 1000.0f;
        out->push_back(d);
    }
};

}  // namespace

SceneGenerator::SceneGenerator(uint64_t seed, int64_t frames) : mSeed(seed), mFrames(frames) {}

void SceneGenerator::LoadEpisode(int64_t index) {
    // Consecutive frames share an episode, so its parameters are drawn once. The initial index -1
    // matches no real episode and forces the first load.
    if (index == mEpisodeIndex) return;
    mEpisodeIndex = index;
    // The last argument is 0 here and 1 in Frame, which keeps episode n and frame n on different
    // streams.
    SceneRandom r = SceneRandom::Stream(mSeed, static_cast<uint64_t>(index), 0);
    const int last = kEpisodeFrames - 1;
    // The signs are drawn before any actor. The braced lists below evaluate left to right, so
    // their draws have a fixed order too.
    const double sign1 = r.Chance(0.5) ? 1.0 : -1.0;
    const double sign2 = r.Chance(0.5) ? 1.0 : -1.0;
    const double sign3 = r.Chance(0.5) ? 1.0 : -1.0;
    Episode& e = mEpisode;
    // Near walker, left to right over the whole episode.
    e.walkerNear = {r.Range(-140, -60),
                    r.Range(520, 600),
                    r.Range(7.0, 8.5),
                    r.Range(-0.3, 0.3),
                    r.Range(100, 120),
                    r.Range(280, 320),
                    0,
                    last,
                    false};
    // Far walker, right to left, slightly higher and smaller: crosses behind.
    e.walkerFar = {kWidth + r.Range(0, 60),
                   r.Range(470, 530),
                   -r.Range(6.5, 8.0),
                   r.Range(-0.3, 0.3),
                   r.Range(90, 105),
                   r.Range(240, 270),
                   r.Integer(10, 40),
                   last,
                   false};
    e.stander = {r.Range(250, 400),
                 r.Range(330, 420),
                 r.Range(-0.15, 0.15),
                 r.Range(-0.15, 0.15),
                 90,
                 240,
                 r.Integer(15, 40),
                 r.Integer(220, 270),
                 false};
    e.cat = {r.Range(100, 900),
             r.Range(820, 900),
             sign1 * r.Range(1.5, 3.0),
             sign2 * r.Range(0.2, 0.6),
             r.Range(150, 180),
             r.Range(100, 120),
             0,
             last,
             true};
    // The dog stays present until the episode ends, even after it has run out at the left; Emit
    // drops it there.
    e.dog = {kWidth + 10.0,
             r.Range(700, 780),
             -r.Range(11, 15),
             r.Range(-0.5, 0.5),
             r.Range(200, 240),
             r.Range(140, 170),
             r.Integer(60, 100),
             last,
             false};
    e.ball = {r.Range(0, 1800), r.Range(0, 1000), sign3 * r.Range(6, 11), r.Range(5, 9), 60, 60, 0, last, true};
}

bool SceneGenerator::Present(const Motion& m, int t) {
    return t >= m.start && t <= m.end;
}

SceneGenerator::Box SceneGenerator::Place(const Motion& m, int t) {
    // Time counts from the actor's own entry, so x0 and y0 are its position at frame m.start, not
    // at the start of the episode.
    const int dt = t - m.start;
    double x, y;
    if (m.bounce) {
        // The span leaves room for the box: the 60 pixel ball moves its left edge in 0..1859, so
        // its right edge reaches 1919 at most.
        x = Reflect(m.x0, m.vx, dt, kWidth - 1 - m.w);
        y = Reflect(m.y0, m.vy, dt, kHeight - 1 - m.h);
    } else {
        x = m.x0 + m.vx * dt;
        y = m.y0 + m.vy * dt;
    }
    return {x, y, x + m.w, y + m.h};
}

void SceneGenerator::Frame(int64_t frame, std::vector<SceneDetection>* out) {
    out->clear();
    if (frame < 1 || frame > mFrames) return;
    // Frames count from 1, episodes and local time from 0: frame 300 is episode 0 at t = 299,
    // frame 301 is episode 1 at t = 0.
    LoadEpisode((frame - 1) / kEpisodeFrames);
    const int t = static_cast<int>((frame - 1) % kEpisodeFrames);
    SceneRandom random = SceneRandom::Stream(mSeed, static_cast<uint64_t>(frame), 1);
    Detector detector{random};
    const Episode& e = mEpisode;
    const Visible pillar{kPillarLeft, 0.0, kPillarRight, double{kHeight}};
    auto visible = [](const Box& b) { return Visible{b.xmin, b.ymin, b.xmax, b.ymax}; };

    const bool nearIn = Present(e.walkerNear, t);
    const Visible nearBox = visible(Place(e.walkerNear, t));
    if (nearIn) {
        detector.Emit(kHuman, nearBox, detector.Judge(Coverage(nearBox, pillar), 0.03), 0.7, 0.98, out);
    }
    if (Present(e.walkerFar, t)) {
        const Visible box = visible(Place(e.walkerFar, t));
        // The larger of the two shares is taken, not their sum, because pillar and near walker may
        // hide the same part.
        const double hidden = std::max(Coverage(box, pillar), nearIn ? Coverage(box, nearBox) : 0.0);
        detector.Emit(kHuman, box, detector.Judge(hidden, 0.03), 0.7, 0.98, out);
    }
    if (Present(e.stander, t)) {
        const Visible box = visible(Place(e.stander, t));
        // Occlusion is fixed at 0: the stander stays far left of the pillar, and walkers passing
        // by are not counted as hiding it.
        detector.Emit(kHuman, box, detector.Judge(0.0, 0.03), 0.75, 0.98, out);
    }
    if (Present(e.cat, t)) {
        const Visible cat = visible(Place(e.cat, t));
        detector.Emit(kCat, cat, detector.Judge(Coverage(cat, pillar), 0.05), 0.65, 0.95, out);
        // The face sits at the front end of the body, by the direction of travel.
        const bool right = Place(e.cat, t + 1).xmin >= cat.xmin;
        const double w = cat.xmax - cat.xmin, h = cat.ymax - cat.ymin;
        // The face is inset by 2 percent of the width at either end. For a body at x 200..300 it
        // spans 268..298 going right and 202..232 going left.
        const double fx = right ? cat.xmax - 0.32 * w : cat.xmin + 0.02 * w;
        const Visible face{fx, cat.ymin + 0.02 * h, fx + 0.3 * w, cat.ymin + 0.45 * h};
        detector.Emit(kCatFace, face, detector.Judge(Coverage(face, pillar), 0.12), 0.55, 0.9, out);
    }
    if (Present(e.dog, t)) {
        const Visible dog = visible(Place(e.dog, t));
        detector.Emit(kDog, dog, detector.Judge(Coverage(dog, pillar), 0.05), 0.65, 0.95, out);
        const double w = dog.xmax - dog.xmin, h = dog.ymax - dog.ymin;
        const Visible face{dog.xmin, dog.ymin, dog.xmin + 0.3 * w, dog.ymin + 0.45 * h};  // runs left
        detector.Emit(kDogFace, face, detector.Judge(Coverage(face, pillar), 0.12), 0.55, 0.9, out);
    }
    {
        // The ball is in front of everything and never missed on the first
        // and last frame, so the file spans the whole scene.
        const Visible ball = visible(Place(e.ball, t));
        // Judge is skipped on these frames, draws included. The ball lies inside the image and is
        // large enough to pass Emit's tests, so both frames get a row.
        const bool edge = frame == 1 || frame == mFrames;
        detector.Emit(kMoving, ball, edge ? Quality::Normal : detector.Judge(0.0, 0.02), 0.7, 0.98, out);
    }
    // At most one false detection per frame. The second chance is drawn only when the first fails,
    // so its effective rate is 0.88 * 0.02, about 1.8 percent.
    if (random.Chance(0.12)) {
        // Weak false detection.
        const double w = random.Range(30, 140), h = random.Range(30, 160);
        const double x = random.Range(0, kWidth - 1 - w), y = random.Range(0, kHeight - 1 - h);
        // The zero confidence bounds are unused, as the quality is Weak.
        detector.Emit(random.Integer(kHuman, kMoving), {x, y, x + w, y + h}, Quality::Weak, 0, 0, out);
    } else if (random.Chance(0.02)) {
        // Confident false detection, a single frame.
        const double w = random.Range(40, 120), h = random.Range(40, 120);
        const double x = random.Range(0, kWidth - 1 - w), y = random.Range(0, kHeight - 1 - h);
        detector.Emit(random.Integer(kHuman, kMoving), {x, y, x + w, y + h}, Quality::Normal, 0.6, 0.8, out);
    }
}

}  // namespace zwtools

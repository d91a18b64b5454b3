// A deterministic synthetic street scene for the replay tool: a 1920 x 1080
// view replayed in episodes of kEpisodeFrames frames, each with two people
// walking across in opposite directions (they cross, the nearer one hides
// the farther), a person standing still for a while, a cat strolling with its
// face, a dog running through with its face, a bouncing ball (class 6) and a
// pillar that hides whoever walks behind it. Detections are missed now and
// then, some come with low confidence, boxes jitter by a few pixels, and
// weak false detections pop up. Episodes differ by their random parameters.
#pragma once

#include <cstdint>
#include <vector>

namespace zwtools {

struct SceneDetection {
    int32_t label;
    int32_t xmin;
    int32_t ymin;
    int32_t xmax;
    int32_t ymax;
    float conf;
};

class SceneGenerator {
public:
    static constexpr int kWidth = 1920;
    static constexpr int kHeight = 1080;
    static constexpr int kEpisodeFrames = 300;

    // frames: the scene's length, so that its first and last frame are
    // never empty.
    SceneGenerator(uint64_t seed, int64_t frames);

    // The detections of a frame (1..frames), in a fixed order.
    void Frame(int64_t frame, std::vector<SceneDetection>* out);

private:
    struct Motion {
        double x0, y0, vx, vy, w, h;
        int start, end;  // local frames in which the actor is in the scene
        bool bounce;     // reflect at the image borders instead of leaving
    };
    struct Episode {
        Motion walkerNear, walkerFar, stander, cat, dog, ball;
    };
    struct Box {
        double xmin, ymin, xmax, ymax;
    };

    void LoadEpisode(int64_t index);
    static bool Present(const Motion& m, int t);
    static Box Place(const Motion& m, int t);

    uint64_t mSeed;
    int64_t mFrames;
    int64_t mEpisodeIndex = -1;
    Episode mEpisode{};
};

}  // namespace zwtools

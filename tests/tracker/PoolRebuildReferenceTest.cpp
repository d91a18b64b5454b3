// MotTracker::Update rebuilds its pools in place (moves, id filters, sorted
// insertion). This test runs it beside a reference cascade written plainly
// from the record forms of the track-set operations (JoinTracks,
// SubtractTracks, RemoveDuplicateTracks) with every list a list of copies
// and every given-up record kept, and compares outputs, both pools, the
// given-up ids still in reach and the id counter frame by frame on random
// scenes: objects that move, vanish and return after gaps around the
// lost-track limit, duplicates, weak and NaN scores, empty frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "estimation/HungarianAlgorithm.h"
#include "estimation/KalmanFilter.h"
#include "estimation/Lcg.h"
#include "estimation/ObjInfo.h"
#include "estimation/STrack.h"
#include "tracker/LinearAssignment.h"
#include "tracker/MotTracker.h"
#include "tracker/TrackSet.h"

namespace zwtest {
namespace {

using ZWCF::STrack;
using Tracks = std::vector<STrack>;

// The cascade of one Update with plain lists of copies.
class ReferenceCascade {
public:
    // Plays one frame: split the detections by score, predict, associate three times, start new
    // tracks, expire old ones, then rebuild the pools. The reference lists made on the way point
    // into tracked_ and lost_, so neither vector may be resized before the rebuild at the end;
    // until then tracks are changed in place and copied to side lists.
    Tracks Update(const std::vector<MotObject>& objects) {
        ++frameId_;
        Tracks detections;
        Tracks detectionsLow;
        for (const MotObject& obj : objects) {
            // Zeroed first, because SameTracks compares the whole block and bytes that no field
            // covers must match as well.
            uint8_t info[ZWCF::kObjInfoSize] = {};
            std::memcpy(info + ZWCF::kObjInfoLabel, &obj.label, sizeof obj.label);
            std::memcpy(info + ZWCF::kObjInfoId, &obj.id, sizeof obj.id);
            std::memcpy(info + ZWCF::kObjInfoMass, &obj.mass, sizeof obj.mass);
            std::memcpy(info + ZWCF::kObjInfoHeadcenter, &obj.headcenter, sizeof obj.headcenter);
            std::memcpy(info + ZWCF::kObjInfoUserFlag, &obj.userFlag, sizeof obj.userFlag);
            std::memcpy(info + ZWCF::kObjInfoVelocity, &obj.velocity, sizeof obj.velocity);
            std::memcpy(info + ZWCF::kObjInfoReserved, &obj.reserved0, sizeof obj.reserved0);
            const float x1 = static_cast<float>(obj.xmin), y1 = static_cast<float>(obj.ymin);
            const float x2 = static_cast<float>(obj.xmax), y2 = static_cast<float>(obj.ymax);
            // The box goes in as left, top, width and height, and again as the integer corners. A
            // NaN confidence fails the >= test below and so joins the weak detections.
            const STrack det({x1, y1, x2 - x1, y2 - y1}, info, {obj.xmin, obj.ymin, obj.xmax, obj.ymax}, obj.conf);
            (obj.conf >= 0.4f ? detections : detectionsLow).push_back(det);
        }

        ZWCF::TrackRefs confirmed;
        ZWCF::TrackRefs unconfirmed;
        for (STrack& t : tracked_) (t.is_activated ? confirmed : unconfirmed).push_back(&t);
        ZWCF::TrackRefs pool;
        // Unconfirmed tracks stay out of this pool: they are not predicted here and only compete
        // in the last association.
        ZWCF::JoinTracks(confirmed, lost_, pool);
        STrack::PredictAll(pool, kalman_);

        Tracks activated;
        Tracks refind;
        Tracks lostNow;
        Tracks removedNow;
        // The record is changed in place before it is copied, so the side list holds the new
        // state. The state before the change decides which list that is.
        auto apply = [&](STrack& track, const STrack& det) {
            if (track.state == ZWCF::Tracked) {
                track.Update(det, frameId_, det.outDet);
                activated.push_back(track);
            } else {
                track.Reactivate(det, frameId_, det.outDet, idCounter_, false);
                refind.push_back(track);
            }
        };

        Association first(pool, Refs(detections), solver_);
        for (const auto& m : first.matches) apply(*pool[m.first], detections[m.second]);
        // The last association counts positions in this shorter list, not in detections. If
        // detections 1 and 3 are left over, its index 1 means detection 3.
        Tracks detectionsCp;
        for (int32_t j : first.uDetection) detectionsCp.push_back(detections[j]);
        ZWCF::TrackRefs rTracked;
        for (int32_t i : first.uTrack) {
            // Only tracks that were still followed get a second try with the weak detections; a
            // track already lost cannot be re-found by one.
            if (pool[i]->state == ZWCF::Tracked) rTracked.push_back(pool[i]);
        }

        Association second(rTracked, Refs(detectionsLow), solver_);
        for (const auto& m : second.matches) apply(*rTracked[m.first], detectionsLow[m.second]);
        for (int32_t i : second.uTrack) {
            if (rTracked[i]->state == ZWCF::Lost) continue;
            // Marking comes before the copy so that lostNow holds the lost state. The mark on the
            // original also makes the filter on tracked_ below leave it out.
            rTracked[i]->MarkLost();
            lostNow.push_back(*rTracked[i]);
        }

        Association last(unconfirmed, Refs(detectionsCp), solver_);
        for (const auto& m : last.matches) {
            unconfirmed[m.first]->Update(detectionsCp[m.second], frameId_, detectionsCp[m.second].outDet);
            activated.push_back(*unconfirmed[m.first]);
        }
        // An unconfirmed track gets no grace period: one frame without a match removes it, and it
        // never enters the lost pool.
        for (int32_t i : last.uTrack) {
            unconfirmed[i]->MarkRemoved();
            removedNow.push_back(*unconfirmed[i]);
        }
        for (int32_t j : last.uDetection) {
            STrack& det = detectionsCp[j];
            // Scores from 0.4 up to 0.45 may continue a track but not start one; the scene's 0.42
            // detections exercise this gap. Ids are handed out in list order, which the comparison
            // of the pools relies on.
            if (det.score < 0.45f) continue;
            det.Activate(kalman_, frameId_, idCounter_);
            activated.push_back(det);
        }

        for (STrack& t : lost_) {
            // With a last match in frame 1, frame 16 gives 15 and the track stays; frame 17 gives
            // 16 and it is given up. Tracks lost in this frame are not checked, as they join lost_
            // only further down.
            if (frameId_ - t.EndFrame() > 15) {
                t.MarkRemoved();
                removedNow.push_back(t);
            }
        }
        Tracks swap;
        for (const STrack& t : tracked_) {
            if (t.state == ZWCF::Tracked) swap.push_back(t);
        }
        // The order of the joins fixes the order of the pool, which the test compares record by
        // record: tracks that stayed, then activated ones, then re-found ones.
        tracked_ = ZWCF::JoinTracks(ZWCF::JoinTracks(swap, activated), refind);
        // This takes re-found tracks out of the lost pool. It runs before lostNow is appended, so
        // the newly lost are not held against tracked_.
        lost_ = ZWCF::SubtractTracks(lost_, tracked_);
        for (const STrack& t : lostNow) lost_.push_back(t);
        // removed_ still holds only earlier frames' records here. A track given up in this frame
        // therefore stays in the lost pool until the next call; appending removedNow first would
        // drop it one frame too soon.
        lost_ = ZWCF::SubtractTracks(lost_, removed_);
        for (const STrack& t : removedNow) removed_.push_back(t);
        Tracks resA;
        Tracks resB;
        // The results go to separate lists because both pools are still being read as inputs.
        ZWCF::RemoveDuplicateTracks(tracked_, lost_, resA, resB);
        tracked_ = resA;
        lost_ = resB;

        Tracks out;
        for (const STrack& t : tracked_) {
            if (t.is_activated) out.push_back(t);
        }
        return out;
    }

    const Tracks& Tracked() const { return tracked_; }
    const Tracks& Lost() const { return lost_; }
    const Tracks& Removed() const { return removed_; }
    int32_t IdCounter() const { return idCounter_; }
    void SetIdCounter(int32_t ids) { idCounter_ = ids; }

private:
    // The constructor does all the work and the members are the result. Matches and unmatched
    // lists hold positions in a and b, not track ids, so they are only meaningful next to the
    // lists passed in.
    struct Association {
        Association(const ZWCF::TrackRefs& a, const ZWCF::TrackRefs& b, ZWCF::HungarianAlgorithm& solver) {
            ZWCF::CostMatrix dists;
            int32_t rows = 0;
            int32_t cols = 0;
            ZWCF::IouDistance(a, b, dists, rows, cols);
            ZWCF::LinearAssignment(&solver, dists, rows, cols, matches, uTrack, uDetection);
        }
        ZWCF::Matches matches;
        std::vector<int32_t> uTrack;
        std::vector<int32_t> uDetection;
    };
    // The pointers lead into the caller's list and hold only until that list is resized.
    static ZWCF::TrackRefs Refs(Tracks& list) {
        ZWCF::TrackRefs refs;
        for (STrack& t : list) refs.push_back(&t);
        return refs;
    }

    int frameId_ = 0;
    int32_t idCounter_ = 0;
    Tracks tracked_;
    Tracks lost_;
    // Grows for the whole scene, unlike the tracker's own list of ids, and can hold a track twice:
    // one given up is still in lost_ in the next frame and expires again.
    Tracks removed_;
    ZWCF::KalmanFilter kalman_;
    ZWCF::HungarianAlgorithm solver_;
};

// Comparing bytes lets a NaN score equal itself, which == would not, and tells 0.0 from -0.0.
bool SameBits(const void* a, const void* b, size_t n) {
    return std::memcmp(a, b, n) == 0;
}

// actual: the tracker's tracked list or its lost pool (size() and operator[]).
template <typename Actual>
::testing::AssertionResult SameTracks(const Tracks& expected, const Actual& actual) {
    if (expected.size() != actual.size()) {
        return ::testing::AssertionFailure() << expected.size() << " records expected, " << actual.size() << " seen";
    }
    for (size_t k = 0; k < expected.size(); ++k) {
        const STrack& e = expected[k];
        const STrack& a = actual[k];
        bool same = e.trackId == a.trackId && e.state == a.state && e.is_activated == a.is_activated &&
                    e.startFrame == a.startFrame && e.lastFrame == a.lastFrame && e.outDet == a.outDet &&
                    SameBits(&e.score, &a.score, sizeof e.score) && SameBits(e.tlbr.data(), a.tlbr.data(), 16) &&
                    SameBits(e.tlwh.data(), a.tlwh.data(), 16) && SameBits(e.objInfo, a.objInfo, sizeof e.objInfo);
        // Mean is read into locals so that its bits can be compared; the loop ends at the first
        // difference.
        for (int c = 0; same && c < 8; ++c) {
            const float x = e.kalmanState.Mean(c);
            const float y = a.kalmanState.Mean(c);
            same = SameBits(&x, &y, sizeof x);
        }
        if (!same) return ::testing::AssertionFailure() << "record " << k << " (id " << e.trackId << ") differs";
    }
    return ::testing::AssertionSuccess();
}

// A scene of up to 24 objects with their own paths; each is visible in
// stretches separated by gaps of up to 20 frames (around the 15-frame
// limit), sometimes weak or unscored, now and then seen twice.
class RandomScene {
public:
    explicit RandomScene(uint32_t seed) : rng_(seed) {
        const int n = 1 + rng_.Below(24);
        for (int k = 0; k < n; ++k) {
            Actor a;
            a.x = static_cast<float>(rng_.Below(1500));
            a.y = static_cast<float>(rng_.Below(800));
            a.vx = rng_.Range(-6.0f, 6.0f);
            a.vy = rng_.Range(-3.0f, 3.0f);
            a.w = 30 + rng_.Below(150);
            a.h = 40 + rng_.Below(200);
            actors_.push_back(a);
        }
    }

    std::vector<MotObject> Next() {
        std::vector<MotObject> objs;
        // Returns before anything moves, so an empty frame also pauses the paths and the hidden
        // counters.
        if (rng_.Below(25) == 0) return objs;  // an empty frame
        for (Actor& a : actors_) {
            // Hidden actors keep moving and so reappear further along their path.
            a.x += a.vx;
            a.y += a.vy;
            if (a.hidden > 0) {
                --a.hidden;
                continue;
            }
            // The actor is still reported in this frame and skipped in the following 1 to 20.
            // After 15 skipped frames it returns 16 frames after its last sighting, still in time
            // for a match, since expiry runs after the associations.
            if (rng_.Below(30) == 0) a.hidden = 1 + rng_.Below(20);
            MotObject o{};
            o.xmin = static_cast<int32_t>(a.x) + rng_.Below(5) - 2;
            o.ymin = static_cast<int32_t>(a.y) + rng_.Below(5) - 2;
            o.xmax = o.xmin + a.w + rng_.Below(3);
            o.ymax = o.ymin + a.h;
            const int pick = rng_.Below(20);
            // Of 20 picks, 0 gives NaN, 1 to 3 a weak score, 4 and 5 a score that can continue but
            // not start a track, and the other 14 a strong one.
            o.conf = pick == 0 ? std::numeric_limits<float>::quiet_NaN() : pick < 4 ? 0.3f : pick < 6 ? 0.42f : 0.9f;
            o.label = 1;
            o.id = static_cast<int32_t>(objs.size());
            o.userFlag = rng_.Below(4);
            objs.push_back(o);
            if (rng_.Below(15) == 0) objs.push_back(o);  // a duplicate detection
            // The cap is checked after a possible duplicate, so a frame holds at most 31 objects.
            // Actors behind the break do not move in this frame.
            if (objs.size() >= 30) break;
        }
        return objs;
    }

private:
    struct Actor {
        float x, y, vx, vy;
        int w, h;
        int hidden = 0;
    };
    Lcg rng_;
    std::vector<Actor> actors_;
};

// Reduces the full history to what the tracker still keeps: ids of given-up tracks that one of the
// pools holds. Sorting and removing repeats is needed because removed_ is in order of removal and
// may list an id twice.
std::vector<int32_t> GivenUpIdsInReach(const ReferenceCascade& ref) {
    std::vector<int32_t> ids;
    for (const STrack& r : ref.Removed()) {
        auto has = [&r](const Tracks& list) {
            return std::any_of(list.begin(), list.end(), [&r](const STrack& t) { return t.trackId == r.trackId; });
        };
        if (has(ref.Tracked()) || has(ref.Lost())) ids.push_back(r.trackId);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

TEST(PoolRebuildReference, UpdateMatchesTheCascadeOfTheRecordForms) {
    int64_t framesCompared = 0;
    int64_t lostSeen = 0;
    int64_t givenUpSeen = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        RandomScene scene(seed);
        ReferenceCascade ref;
        ZWCF::MotTracker tracker(30, 15);
        ASSERT_EQ(tracker.Init(), 0);
        for (int f = 1; f <= 150; ++f) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", frame " << f);
            const std::vector<MotObject> objs = scene.Next();
            const Tracks expected = ref.Update(objs);
            // Without a caller's id source the tracker counts by itself, and its counter is
            // compared with the reference's below.
            const Tracks actual = tracker.Update(objs, 0, nullptr);
            // Fatal checks, because each frame builds on the pools of the one before and later
            // differences would only be echoes of the first.
            ASSERT_TRUE(SameTracks(expected, actual)) << "output";
            ASSERT_TRUE(SameTracks(ref.Tracked(), tracker.TrackedStracks())) << "tracked pool";
            ASSERT_TRUE(SameTracks(ref.Lost(), tracker.LostStracks())) << "lost pool";
            ASSERT_EQ(GivenUpIdsInReach(ref), tracker.RemovedTrackIds());
            ASSERT_EQ(ref.IdCounter(), tracker.idCounter);
            ++framesCompared;
            lostSeen += static_cast<int64_t>(ref.Lost().size());
            givenUpSeen += static_cast<int64_t>(tracker.RemovedTrackIds().size());
        }
        tracker.Deinit();
    }
    EXPECT_EQ(framesCompared, 60 * 150);
    // Guards against scenes in which nothing is ever lost or given up, where the comparison would
    // prove little. Both sums count per frame, so a track lost for ten frames adds ten.
    EXPECT_GT(lostSeen, 0);
    EXPECT_GT(givenUpSeen, 0);
}

// A caller's id source that steps back now and then: started tracks then
// take ids that tracked, lost or re-found tracks of the same call hold, and
// the pools share ids (the confirmed tracks with the lost pool, too). A
// given-up id is forgotten once neither pool holds it, so a scene is
// followed only until an id given up is handed out again.
TEST(PoolRebuildReference, AnIdSourceSteppingBackGivesTheCascadesPools) {
    int64_t sharedIds = 0;
    int64_t framesCompared = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        RandomScene scene(seed);
        // The steps have a generator of their own, so they do not disturb the scene's random
        // sequence: a seed shows the same objects as in the test above.
        Lcg steps(seed + 1000u);
        ReferenceCascade ref;
        ZWCF::MotTracker tracker(30, 15);
        ASSERT_EQ(tracker.Init(), 0);
        int32_t ids = 0;
        for (int f = 1; f <= 150; ++f) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", frame " << f);
            // In about one frame of three the source steps back by 0 to 9, but not below zero: 4
            // less 7 becomes 0.
            if (steps.Below(3) == 0) ids = std::max(0, ids - static_cast<int32_t>(steps.Below(10)));
            // Looks ahead at the ids this frame could hand out. Each new track needs its own
            // detection and a frame has at most 31, so a window of 32 covers them. The check must
            // come before either side is updated.
            const bool reusesGivenUp = std::any_of(ref.Removed().begin(), ref.Removed().end(), [&](const STrack& r) {
                return r.trackId > ids && r.trackId <= ids + 32;
            });
            if (reusesGivenUp) break;
            // Set anew in each frame because ids may have stepped back; the tracker then advances
            // ids itself through the pointer, and both must end at the same value.
            ref.SetIdCounter(ids);
            const std::vector<MotObject> objs = scene.Next();
            const Tracks expected = ref.Update(objs);
            const Tracks actual = tracker.Update(objs, 0, &ids);
            ASSERT_TRUE(SameTracks(expected, actual)) << "output";
            ASSERT_TRUE(SameTracks(ref.Tracked(), tracker.TrackedStracks())) << "tracked pool";
            ASSERT_TRUE(SameTracks(ref.Lost(), tracker.LostStracks())) << "lost pool";
            ASSERT_EQ(GivenUpIdsInReach(ref), tracker.RemovedTrackIds());
            ASSERT_EQ(ref.IdCounter(), ids);
            for (const STrack& t : tracker.TrackedStracks()) {
                // Counts tracked and lost records with equal ids, to show that the scenes reach
                // the case this test is for.
                for (const STrack& l : tracker.LostStracks()) sharedIds += t.trackId == l.trackId ? 1 : 0;
            }
            ++framesCompared;
        }
        tracker.Deinit();
    }
    EXPECT_GT(sharedIds, 0);
    // A floor and not an exact count, since a scene may stop early when a given-up id comes up
    // again.
    EXPECT_GT(framesCompared, 1000);
}

}  // namespace
}  // namespace zwtest

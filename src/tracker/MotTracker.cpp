#include "tracker/MotTracker.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/IntMath.h"
#include "bounded/SecureFunctions.h"
#include "diagnostics/Log.h"
#include "diagnostics/Timer.h"
#include "estimation/ObjInfo.h"
#include "tracker/FrameCount.h"

namespace ZWCF {
namespace {

const char kTag[] = "MotTracker";

// Destroys the records last to first and gives the storage back.
template <typename T>
void ReleaseList(std::vector<T>& list) {
    while (!list.empty()) list.pop_back();
    std::vector<T>().swap(list);
}

// Removes the members whose flag is set, keeping the order of the others.
void EraseFlagged(std::vector<STrack>& list, const std::vector<uint8_t>& flags) {
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (flags[i]) continue;
        if (kept != i) list[kept] = std::move(list[i]);  // the tail is dropped below
        ++kept;
    }
    while (list.size() > kept) list.pop_back();
}

bool SortedContains(const std::vector<int32_t>& sorted, int32_t id) {
    return std::binary_search(sorted.begin(), sorted.end(), id);
}

void InsertSortedUnique(std::vector<int32_t>& sorted, int32_t id) {
    auto pos = std::lower_bound(sorted.begin(), sorted.end(), id);
    if (pos == sorted.end() || *pos != id) sorted.insert(pos, id);
}

// lostStracks is kept in strictly ascending id order (see RebuildLost).
std::vector<STrack>::iterator LowerBoundById(std::vector<STrack>& list, int32_t id) {
    return std::lower_bound(list.begin(), list.end(), id,
                            [](const STrack& t, int32_t value) { return t.trackId < value; });
}

bool ContainsIdSorted(const std::vector<STrack>& list, int32_t id) {
    auto pos = std::lower_bound(list.begin(), list.end(), id,
                                [](const STrack& t, int32_t value) { return t.trackId < value; });
    return pos != list.end() && pos->trackId == id;
}

void SortedIdsOf(const std::vector<STrack>& list, std::vector<int32_t>& ids) {
    ids.clear();
    for (const STrack& t : list) ids.push_back(t.trackId);
    std::sort(ids.begin(), ids.end());
}

template <typename T>
void CopyField(uint8_t (&block)[kObjInfoSize], size_t offset, const T& value) {
    static_assert(sizeof(T) <= kObjInfoSize, "field larger than the block");
    std::memcpy(block + offset, &value, sizeof(T));
}

}  // namespace

MotTracker::MotTracker(int32_t frameRate, int32_t trackBuffer)
    : maxLostFrames(zw::TruncToInt32(static_cast<float>(frameRate) / 30.0f * static_cast<float>(trackBuffer))) {}

MotTracker::~MotTracker() { ClearPools(); }

int32_t MotTracker::Init() {
    if (mHungarianAlgorithm) return 0;
    mHungarianAlgorithm.reset(new (std::nothrow) HungarianAlgorithm());
    if (!mHungarianAlgorithm) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "mHungarianAlgorithm fail!!!", "Init", 16);
        return -1;
    }
    return 0;
}

int32_t MotTracker::Reset() {
    QLX::LogInfo(kTag, ZW_LOG_PREFIX "enter", "Reset", 853);
    ClearPools();
    frameId = 0;
    idCounter = 0;
    return 0;
}

int32_t MotTracker::Deinit() {
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "Deinit", "Deinit", 865);
    mHungarianAlgorithm.reset();
    ClearPools();
    return 0;
}

void MotTracker::ClearPools() {
    ReleaseFrameLists();
    ReleaseList(trackedStracks);
    ReleaseList(lostStracks);
    ReleaseList(removedTrackIds);
}

void MotTracker::ReleaseFrameLists() {
    detections_.clear();
    detectionsLow_.clear();
    confirmed_.clear();
    unconfirmed_.clear();
    strackPool_.clear();
    rTracked_.clear();
    detRefs_.clear();
    remainingDets_.clear();
    activated_.clear();
    refind_.clear();
    lostThisFrame_.clear();
    removedThisFrame_.clear();
    appendTracked_.clear();
    lostAppend_.clear();
    removedLogCopies_.clear();
    removedIdsNow_.clear();
    matches_.clear();
    uTrack_.clear();
    uDetection_.clear();
}

// ---- logging helpers: all debug level, all skipped while debug logging is off

void MotTracker::LogCount(int line, const char* label, size_t count) const {
    if (!debugLog_) return;
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "%s: %d", "Update", line, label, static_cast<int>(count));
}

void MotTracker::LogTrack(int line, const char* label, const STrack& t) const {
    if (!debugLog_) return;
    QLX::LogDebug(kTag,
                  ZW_LOG_PREFIX
                  "%s: [frameId: %d], [trackId: %d], [state: %d], [is_activated: %d], [conf: %f], "
                  "[index: %f, %f, %f, %f]",
                  "Update", line, label, frameId, t.trackId, t.state, t.is_activated ? 1 : 0,
                  static_cast<double>(t.score), static_cast<double>(t.tlbr[0]), static_cast<double>(t.tlbr[1]),
                  static_cast<double>(t.tlbr[2]), static_cast<double>(t.tlbr[3]));
}

void MotTracker::LogTracks(int line, const char* label, const TrackRefs& tracks) const {
    if (!debugLog_) return;
    for (const STrack* t : tracks) LogTrack(line, label, *t);
}

void MotTracker::LogTracks(int line, const char* label, const std::vector<STrack>& tracks) const {
    if (!debugLog_) return;
    for (const STrack& t : tracks) LogTrack(line, label, t);
}

void MotTracker::LogTracksAt(int line, const char* label, const TrackRefs& tracks,
                             const std::vector<int32_t>& indices) const {
    if (!debugLog_) return;
    for (int32_t i : indices) LogTrack(line, label, *tracks[static_cast<size_t>(i)]);
}

void MotTracker::LogText(int line, const char* text) const {
    if (!debugLog_) return;
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "%s", "Update", line, text);
}

void MotTracker::LogDetInfo(int line, const STrack& det) const {
    if (!debugLog_) return;
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "detectInfo_of_matches: [frameId: %d], [conf: %f], [index: %f, %f, %f, %f]",
                  "Update", line, frameId, static_cast<double>(det.score), static_cast<double>(det.tlbr[0]),
                  static_cast<double>(det.tlbr[1]), static_cast<double>(det.tlbr[2]),
                  static_cast<double>(det.tlbr[3]));
}

void MotTracker::LogTrackInfo(int line, bool idLabel, const STrack& t) const {
    if (!debugLog_) return;
    const double score = static_cast<double>(t.score);
    const double x1 = static_cast<double>(t.tlbr[0]);
    const double y1 = static_cast<double>(t.tlbr[1]);
    const double x2 = static_cast<double>(t.tlbr[2]);
    const double y2 = static_cast<double>(t.tlbr[3]);
    if (idLabel) {
        QLX::LogDebug(kTag,
                      ZW_LOG_PREFIX "trackInfo_of_matches: [frameId: %d], [id: %d],  [conf: %f], "
                                    "[index: %f, %f, %f, %f]",
                      "Update", line, frameId, t.trackId, score, x1, y1, x2, y2);
    } else {
        QLX::LogDebug(kTag,
                      ZW_LOG_PREFIX "trackInfo_of_matches: [frameId: %d], [trackId: %d],  [conf: %f], "
                                    "[index: %f, %f, %f, %f]",
                      "Update", line, frameId, t.trackId, score, x1, y1, x2, y2);
    }
}

// ---- the frame update

std::vector<STrack> MotTracker::Update(const std::vector<MotObject>& objects, int32_t isHuman, int32_t* idSource) {
    std::vector<STrack> output;
    Update(objects, isHuman, idSource, output);
    return output;
}

void MotTracker::Update(const std::vector<MotObject>& objects, int32_t isHuman, int32_t* idSource,
                        std::vector<STrack>& output) {
    output.clear();
    int32_t& ids = idSource != nullptr ? *idSource : idCounter;
    debugLog_ = QLX::DebugLogEnabled();

    QLX::Timer timer("MotTracker", QLX::Milliseconds, false);
    timer.Start("Update");
    frameId = NextFrameCount(frameId);
    LogCount(74, "objects.size() of MOT input", objects.size());

    if (!BuildCandidates(objects, isHuman)) {
        ReleaseFrameLists();
        return;
    }
    SplitTracked();
    FirstAssociation(ids);
    SecondAssociation(ids);
    FinalAssociation();
    StartNewTracks(ids);
    RebuildPools();
    CollectOutput(output);
    timer.Stop();
    if (debugLog_) {
        for (const STrack& t : output) {
            MotPoint head;
            MotPoint mass;
            std::memcpy(&head, t.objInfo + kObjInfoHeadcenter, sizeof(head));
            std::memcpy(&mass, t.objInfo + kObjInfoMass, sizeof(mass));
            QLX::LogDebug(kTag, ZW_LOG_PREFIX "11 head %d, %d, %f, mass: %d, %d, %f", "Update", 569, head.x, head.y,
                          static_cast<double>(head.conf), mass.x, mass.y, static_cast<double>(mass.conf));
        }
    }
    ReleaseFrameLists();
}

bool MotTracker::BuildCandidates(const std::vector<MotObject>& objects, int32_t isHuman) {
    detections_.clear();
    detectionsLow_.clear();
    for (const MotObject& obj : objects) {
        if (debugLog_) {
            QLX::LogDebug(kTag, ZW_LOG_PREFIX "det: %d, %d, %d, %d", "Update", 86, obj.xmin, obj.ymin, obj.xmax,
                          obj.ymax);
        }
        uint8_t info[kObjInfoSize] = {};
        CopyField(info, kObjInfoLabel, obj.label);
        CopyField(info, kObjInfoId, obj.id);
        CopyField(info, kObjInfoMass, obj.mass);
        CopyField(info, kObjInfoHeadcenter, obj.headcenter);
        if ((isHuman & 1) != 0) {
            const int ret = memcpy_s(info + kObjInfoHumanKypts, MOT_HUMAN_KYPTS_SIZE, obj.humanKypts,
                                     MOT_HUMAN_KYPTS_SIZE);
            if (ret != EOK) {
                QLX::LogError(kTag, ZW_LOG_PREFIX "humanKypts memecpy fail!!!!", "Update", 107);
                return false;
            }
        }
        CopyField(info, kObjInfoUserFlag, obj.userFlag);
        CopyField(info, kObjInfoVelocity, obj.velocity);
        CopyField(info, kObjInfoReserved, obj.reserved0);
        if (debugLog_) {
            QLX::LogDebug(kTag, ZW_LOG_PREFIX "detection score: %f", "Update", 129, static_cast<double>(obj.conf));
        }

        const float x1 = static_cast<float>(obj.xmin);
        const float y1 = static_cast<float>(obj.ymin);
        const float x2 = static_cast<float>(obj.xmax);
        const float y2 = static_cast<float>(obj.ymax);
        const Box4f tlwh{x1, y1, x2 - x1, y2 - y1};
        const Box4i outDet{obj.xmin, obj.ymin, obj.xmax, obj.ymax};
        const bool high = obj.conf >= scoreSplitThresh;  // a NaN score is low
        (high ? detections_ : detectionsLow_).emplace_back(tlwh, info, outDet, obj.conf);
        if (!debugLog_) continue;
        if (high) {
            QLX::LogDebug(kTag, ZW_LOG_PREFIX "highScore_objectInfo_input: %f, %f, %f, %f, %f, id: %d", "Update",
                          145, static_cast<double>(obj.conf), static_cast<double>(x1), static_cast<double>(y1),
                          static_cast<double>(x2), static_cast<double>(y2), obj.id);
        } else {
            QLX::LogDebug(kTag, ZW_LOG_PREFIX "lowScore_objectInfo_input: %f, %f, %f, %f, %f, id: %d", "Update",
                          148, static_cast<double>(obj.conf), static_cast<double>(x1), static_cast<double>(y1),
                          static_cast<double>(x2), static_cast<double>(y2), obj.id);
        }
    }
    return true;
}

void MotTracker::SplitTracked() {
    LogCount(153, "tracked_stracks_num_input", trackedStracks.size());
    for (STrack& t : trackedStracks) (t.is_activated ? confirmed_ : unconfirmed_).push_back(&t);
    LogCount(165, "unconfirmed_stracks_num", unconfirmed_.size());
    LogTracks(168, "unconfirmed[i]", unconfirmed_);
    LogCount(171, "tracked_stracks_num", confirmed_.size());
    LogTracks(174, "trackedStracks[i]", confirmed_);
    LogCount(177, "this_lostStracks_num", lostStracks.size());
    LogTracks(180, "this_lostStracks[i]", lostStracks);
}

void MotTracker::Associate(const TrackRefs& tracks, const TrackRefs& dets, int dumpLine) {
    int32_t rows = 0;
    int32_t cols = 0;
    IouDistance(tracks, dets, dists_, rows, cols, iouScratch_);
    if (debugLog_ && rows >= 1 && cols >= 1) {
        for (int32_t i = 0; i < rows; ++i) {
            for (int32_t j = 0; j < cols; ++j) {
                QLX::LogDebug(kTag, ZW_LOG_PREFIX "dists[%d][%d]: %f", "Update", dumpLine, i, j,
                              static_cast<double>(dists_[static_cast<size_t>(i)][static_cast<size_t>(j)]));
            }
        }
    }
    matches_.clear();
    uTrack_.clear();
    uDetection_.clear();
    LinearAssignment(mHungarianAlgorithm.get(), dists_, rows, cols, matches_, uTrack_, uDetection_,
                     assignScratch_);
}

void MotTracker::ApplyMatch(STrack& track, const STrack& det, int32_t& ids) {
    if (track.state == Tracked) {
        track.Update(det, frameId, det.outDet);
        activated_.push_back(&track);
    } else {
        track.Reactivate(det, frameId, det.outDet, ids, false);
        refind_.push_back(&track);
    }
}

void MotTracker::FirstAssociation(int32_t& ids) {
    LogText(184, "=========First association using high score dets=========");
    JoinTracks(confirmed_, lostStracks, strackPool_);
    LogTracks(188, "strackPool[i]", strackPool_);
    // Boxes are not refreshed: this call's IoUs use each track's last corrected box.
    STrack::PredictAll(strackPool_, kalmanFilter);

    LogText(195, "IoU_dist_firstAssociation");
    for (STrack& d : detections_) detRefs_.push_back(&d);
    Associate(strackPool_, detRefs_, 199);
    for (const auto& m : matches_) {
        STrack& track = *strackPool_[static_cast<size_t>(m.first)];
        const STrack& det = *detRefs_[static_cast<size_t>(m.second)];
        LogDetInfo(236, det);
        LogTrackInfo(237, false, track);
        ApplyMatch(track, det, ids);
    }
    LogCount(250, "matches_num_after_firstAssosication", matches_.size());
    LogCount(252, "u_detection_num_after_firstAssosication", uDetection_.size());
    LogTracksAt(255, "detections[uDetection[i]]", detRefs_, uDetection_);
    LogCount(258, "uTrack_num_after_firstAssosication", uTrack_.size());
    LogTracksAt(261, "strackPool[uTrack[i]]", strackPool_, uTrack_);
    LogCount(264, "activatedStracks_num_after_firstAssosication", activated_.size());
    LogTracks(267, "activatedStracks[i]", activated_);
    LogCount(270, "refindStracks_num_after_firstAssosication", refind_.size());
    LogTracks(273, "refindStracks[i]", refind_);
}

void MotTracker::SecondAssociation(int32_t& ids) {
    LogText(277, "=========Second association using low score dets=========");
    // The high-score candidates left over wait for the final association.
    for (int32_t idx : uDetection_) {
        STrack* det = detRefs_[static_cast<size_t>(idx)];
        remainingDets_.push_back(det);
        if (debugLog_) {
            QLX::LogDebug(kTag,
                          ZW_LOG_PREFIX
                          "detections_cp[i] - uDetection of first association: [frameId: %d], [trackId: %d], "
                          "[conf: %f], [index: %f, %f, %f, %f]",
                          "Update", 281, frameId, det->trackId, static_cast<double>(det->score),
                          static_cast<double>(det->tlbr[0]), static_cast<double>(det->tlbr[1]),
                          static_cast<double>(det->tlbr[2]), static_cast<double>(det->tlbr[3]));
        }
    }
    for (int32_t idx : uTrack_) {
        STrack* track = strackPool_[static_cast<size_t>(idx)];
        if (track->state != Tracked) continue;
        rTracked_.push_back(track);
        LogTrack(290, "rTrackedStracks[i]", *track);
    }

    LogText(295, "IoU_dist_secondAssociation");
    detRefs_.clear();
    for (STrack& d : detectionsLow_) detRefs_.push_back(&d);
    Associate(rTracked_, detRefs_, 299);
    for (const auto& m : matches_) {
        STrack& track = *rTracked_[static_cast<size_t>(m.first)];
        const STrack& det = *detRefs_[static_cast<size_t>(m.second)];
        LogDetInfo(318, det);
        LogTrackInfo(319, true, track);
        ApplyMatch(track, det, ids);
    }
    for (int32_t idx : uTrack_) {
        STrack* track = rTracked_[static_cast<size_t>(idx)];
        if (track->state == Lost) continue;
        track->MarkLost();
        lostThisFrame_.push_back(track);
    }
    // Low-score candidates left here are dropped: they never start or confirm a track.
    LogCount(339, "matches_num_after_secondAssosication", matches_.size());
    LogCount(340, "u_detection_num_after_secondAssosication", uDetection_.size());
    LogTracksAt(344, "detections[uDetection[i]]", detRefs_, uDetection_);
    LogCount(346, "uTrack_num_after_secondAssosication", uTrack_.size());
    LogTracksAt(350, "rTrackedStracks[uTrack[i]]", rTracked_, uTrack_);
    LogCount(352, "activatedStracks_num_after_secondAssosication", activated_.size());
    LogTracks(355, "activatedStracks[i]", activated_);
    LogCount(357, "refindStracks_num_after_secondAssosication", refind_.size());
    LogTracks(360, "refindStracks[i]", refind_);
    LogCount(362, "lost_stracks_num_after_secondAssosication", lostThisFrame_.size());
    LogTracks(365, "lostStracks[i]", lostThisFrame_);
}

void MotTracker::FinalAssociation() {
    LogText(369, "=========Final association using low score dets=========");
    LogText(374, "IoU_dist_finalAssociation");
    Associate(unconfirmed_, remainingDets_, 378);
    for (const auto& m : matches_) {
        STrack& track = *unconfirmed_[static_cast<size_t>(m.first)];
        const STrack& det = *remainingDets_[static_cast<size_t>(m.second)];
        track.Update(det, frameId, det.outDet);
        activated_.push_back(&track);
        LogDetInfo(401, det);
        LogTrackInfo(403, true, track);
    }
    for (int32_t idx : uTrack_) {
        STrack* track = unconfirmed_[static_cast<size_t>(idx)];
        track->MarkRemoved();
        removedThisFrame_.push_back(track);
    }
    LogCount(413, "unconfirmed_stracks_num_before_finalAssosication", unconfirmed_.size());
    LogTracks(416, "unconfirmed[i]", unconfirmed_);
    LogCount(419, "matches_num_after_finalAssosication", matches_.size());
    LogCount(421, "u_detection_num_after_finalAssosication", uDetection_.size());
    LogTracksAt(424, "detections[uDetection[i]]", remainingDets_, uDetection_);
    LogCount(427, "u_unconfirmed_num_after_finalAssosication", uTrack_.size());
    LogTracksAt(431, "unconfirmed[u_unconfirmed[i]]", unconfirmed_, uTrack_);
    LogCount(434, "removed_stracks_num_after_finalAssosication", removedThisFrame_.size());
    LogTracks(437, "removedStracks[i]", removedThisFrame_);
}

void MotTracker::StartNewTracks(int32_t& ids) {
    LogText(441, "=========Init new stracks after all assosications=========");
    firstStarted_ = activated_.size();
    for (int32_t idx : uDetection_) {
        STrack& det = *remainingDets_[static_cast<size_t>(idx)];
        if (debugLog_) {
            QLX::LogDebug(kTag, ZW_LOG_PREFIX "id: %d, track: %f, %f, %f, %f, conf: %f", "Update", 444, det.trackId,
                          static_cast<double>(det.tlbr[0]), static_cast<double>(det.tlbr[1]),
                          static_cast<double>(det.tlbr[2]), static_cast<double>(det.tlbr[3]),
                          static_cast<double>(det.score));
        }
        if (det.score < highThresh) {
            LogText(446, "detection->score < this->highThresh");
            continue;
        }
        det.Activate(kalmanFilter, frameId, ids);
        activated_.push_back(&det);
    }
    LogCount(453, "activatedStracks_num_after_InitNewStracks", activated_.size());
    LogTracks(456, "activatedStracks[i]", activated_);
}

void MotTracker::RebuildPools() {
    LogText(460, "====================Update state start===================");
    ExpireLost();
    // Everything needed from the references is taken now: the rebuild below
    // moves records inside the pools.
    for (const STrack* t : removedThisFrame_) removedIdsNow_.push_back(t->trackId);
    if (debugLog_) {
        for (const STrack* t : removedThisFrame_) removedLogCopies_.push_back(*t);
    }
    for (const STrack* t : lostThisFrame_) lostAppend_.push_back(*t);
    RebuildTracked();
    RebuildLost();
    RecordRemovals();
    DropDuplicates();
    PruneRemovedIds();
}

void MotTracker::ExpireLost() {
    for (STrack& t : lostStracks) {
        if (FramesBetween(frameId, t.EndFrame()) <= maxLostFrames) continue;
        t.MarkRemoved();
        removedThisFrame_.push_back(&t);
        LogTrack(467, "removedStracks[i]", t);
    }
}

void MotTracker::RebuildTracked() {
    // The records still Tracked stay in place, followed by the started and the
    // re-found tracks whose id is not present yet. The activated records taken
    // from trackedStracks itself are all Tracked and therefore already present,
    // so only the started ones (from firstStarted_ on) can join.
    std::vector<int32_t>& seen = idScratch_;
    seen.clear();
    for (const STrack& t : trackedStracks) {
        if (t.state == Tracked) seen.push_back(t.trackId);
    }
    auto consider = [this, &seen](STrack* t) {
        if (std::find(seen.begin(), seen.end(), t->trackId) != seen.end()) return;
        seen.push_back(t->trackId);
        appendTracked_.push_back(t);
    };
    for (size_t k = firstStarted_; k < activated_.size(); ++k) consider(activated_[k]);
    for (STrack* t : refind_) consider(t);

    trackedStracks.erase(std::remove_if(trackedStracks.begin(), trackedStracks.end(),
                                        [](const STrack& t) { return t.state != Tracked; }),
                         trackedStracks.end());
    LogTracks(477, "tracked_stracks_swap[i]", trackedStracks);
    LogCount(481, "tracked_stracks_swap_num", trackedStracks.size());

    // The joining records live in the candidate list and in lostStracks, both untouched so far.
    trackedStracks.reserve(trackedStracks.size() + appendTracked_.size());
    for (const STrack* t : appendTracked_) trackedStracks.push_back(*t);
    LogTracks(490, "this->trackedStracks[i]", trackedStracks);
    LogCount(492, "this->trackedStracks_num", trackedStracks.size());
}

void MotTracker::RebuildLost() {
    // lostStracks is strictly ascending by id after every update (it is the
    // result of an id-ordered subtraction, then filtered), and ids do not
    // change within a call, so the id-ordered subtractions reduce to filters
    // and ordered insertion.
    SortedIdsOf(trackedStracks, idScratch_);
    lostStracks.erase(std::remove_if(lostStracks.begin(), lostStracks.end(),
                                     [this](const STrack& t) { return SortedContains(idScratch_, t.trackId); }),
                      lostStracks.end());
    LogTracks(500, "this->lostStracks[i]", lostAppend_);
    LogCount(502, "this->lostStracks_num", lostStracks.size() + lostAppend_.size());

    // Given-up ids as they were before this call; a record already in the
    // pool wins over a newly lost one with the same id.
    lostStracks.erase(std::remove_if(lostStracks.begin(), lostStracks.end(),
                                     [this](const STrack& t) { return SortedContains(removedTrackIds, t.trackId); }),
                      lostStracks.end());
    for (const STrack& t : lostAppend_) {
        if (SortedContains(removedTrackIds, t.trackId)) continue;
        auto pos = LowerBoundById(lostStracks, t.trackId);
        if (pos != lostStracks.end() && pos->trackId == t.trackId) continue;
        lostStracks.insert(pos, t);
    }
}

void MotTracker::RecordRemovals() {
    LogTracks(508, "this->removedStracks[i]", removedLogCopies_);
    for (int32_t id : removedIdsNow_) InsertSortedUnique(removedTrackIds, id);
}

void MotTracker::DropDuplicates() {
    FindDuplicateTracks(trackedStracks, lostStracks, dists_, dupTracked_, dupLost_, iouScratch_);
    LogTracks(514, "this->lostStracks[i]", lostStracks);
    LogCount(516, "this->lostStracks_num", lostStracks.size());
    EraseFlagged(trackedStracks, dupTracked_);
    EraseFlagged(lostStracks, dupLost_);
    LogTracks(525, "this->trackedStracks[i]", trackedStracks);
    LogCount(527, "this->trackedStracks_num", trackedStracks.size());
}

void MotTracker::PruneRemovedIds() {
    // A track enters the pools only from the pools or with a fresh id, so a
    // given-up id in neither pool can never be looked up again.
    if (removedTrackIds.empty()) return;
    SortedIdsOf(trackedStracks, idScratch_);
    removedTrackIds.erase(std::remove_if(removedTrackIds.begin(), removedTrackIds.end(),
                                         [this](int32_t id) {
                                             return !SortedContains(idScratch_, id) &&
                                                    !ContainsIdSorted(lostStracks, id);
                                         }),
                          removedTrackIds.end());
}

void MotTracker::CollectOutput(std::vector<STrack>& out) const {
    out.reserve(trackedStracks.size());
    for (const STrack& t : trackedStracks) {
        if (t.is_activated) {
            out.push_back(t);
        } else {
            LogTrack(536, "unactivated_track", t);
        }
    }
    LogText(557, "=====================Update state end====================");
    LogCount(558, "output_stracks_num", out.size());
    LogTracks(561, "output_stracks[i]", out);
}

}  // namespace ZWCF

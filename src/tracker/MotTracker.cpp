#include "tracker/MotTracker.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "common/IntMath.h"
#include "diagnostics/DebugSwitches.h"
#include "diagnostics/Log.h"
#include "diagnostics/Timer.h"
#include "estimation/ObjInfo.h"
#include "tracker/FrameCount.h"

namespace ZWCF {
namespace {

const char kTag[] = "MotTracker";

// Line values of the lifecycle lines and of the debug trace of Update.
constexpr int kInitFailedLine = 16;
constexpr int kResetEnterLine = 853;
constexpr int kDeinitLine = 865;

// These values reach the log calls only as arguments; no decision depends on them. The direct log
// calls in the stage helpers pass the name "Update" with them, so a trace reads as one function
// even though the work is spread over several methods.
constexpr int kInputCountLine = 74;
constexpr int kDetBoxLine = 86;
constexpr int kDetScoreLine = 129;
constexpr int kHighScoreInputLine = 145;
constexpr int kLowScoreInputLine = 148;

constexpr int kTrackedInputCountLine = 153;
constexpr int kUnconfirmedCountLine = 165;
constexpr int kUnconfirmedTracksLine = 168;
constexpr int kConfirmedCountLine = 171;
constexpr int kConfirmedTracksLine = 174;
constexpr int kLostCountLine = 177;
constexpr int kLostTracksLine = 180;

constexpr int kFirstBannerLine = 184;
constexpr int kStrackPoolLine = 188;
constexpr int kFirstDistsTextLine = 195;
constexpr int kFirstDistsLine = 199;
constexpr int kFirstMatchDetLine = 236;
constexpr int kFirstMatchTrackLine = 237;
constexpr int kFirstMatchesCountLine = 250;
constexpr int kFirstUnmatchedDetCountLine = 252;
constexpr int kFirstUnmatchedDetsLine = 255;
constexpr int kFirstUnmatchedTrackCountLine = 258;
constexpr int kFirstUnmatchedTracksLine = 261;
constexpr int kFirstActivatedCountLine = 264;
constexpr int kFirstActivatedTracksLine = 267;
constexpr int kFirstRefindCountLine = 270;
constexpr int kFirstRefindTracksLine = 273;

constexpr int kSecondBannerLine = 277;
constexpr int kSecondLeftoverDetLine = 281;
constexpr int kSecondTrackedLine = 290;
constexpr int kSecondDistsTextLine = 295;
constexpr int kSecondDistsLine = 299;
constexpr int kSecondMatchDetLine = 318;
constexpr int kSecondMatchTrackLine = 319;
constexpr int kSecondMatchesCountLine = 339;
constexpr int kSecondUnmatchedDetCountLine = 340;
constexpr int kSecondUnmatchedDetsLine = 344;
constexpr int kSecondUnmatchedTrackCountLine = 346;
constexpr int kSecondUnmatchedTracksLine = 350;
constexpr int kSecondActivatedCountLine = 352;
constexpr int kSecondActivatedTracksLine = 355;
constexpr int kSecondRefindCountLine = 357;
constexpr int kSecondRefindTracksLine = 360;
constexpr int kSecondLostCountLine = 362;
constexpr int kSecondLostTracksLine = 365;

constexpr int kFinalBannerLine = 369;
constexpr int kFinalDistsTextLine = 374;
constexpr int kFinalDistsLine = 378;
constexpr int kFinalMatchDetLine = 401;
constexpr int kFinalMatchTrackLine = 403;
constexpr int kFinalUnconfirmedCountLine = 413;
constexpr int kFinalUnconfirmedTracksLine = 416;
constexpr int kFinalMatchesCountLine = 419;
constexpr int kFinalUnmatchedDetCountLine = 421;
constexpr int kFinalUnmatchedDetsLine = 424;
constexpr int kFinalUnmatchedTrackCountLine = 427;
constexpr int kFinalUnmatchedTracksLine = 431;
constexpr int kFinalRemovedCountLine = 434;
constexpr int kFinalRemovedTracksLine = 437;

constexpr int kNewTracksBannerLine = 441;
constexpr int kNewTrackCandidateLine = 444;
constexpr int kNewTrackLowScoreLine = 446;
constexpr int kNewTracksActivatedCountLine = 453;
constexpr int kNewTracksActivatedTracksLine = 456;

constexpr int kUpdateStateStartLine = 460;
constexpr int kExpiredTrackLine = 467;
constexpr int kKeptTrackedTracksLine = 477;
constexpr int kKeptTrackedCountLine = 481;
constexpr int kJoinedTrackedTracksLine = 490;
constexpr int kJoinedTrackedCountLine = 492;
constexpr int kNewlyLostTracksLine = 500;
constexpr int kLostAfterFilterCountLine = 502;
constexpr int kRemovedTracksLine = 508;
constexpr int kDedupLostTracksLine = 514;
constexpr int kDedupLostCountLine = 516;
constexpr int kDedupTrackedTracksLine = 525;
constexpr int kDedupTrackedCountLine = 527;
constexpr int kUnactivatedTrackLine = 536;
constexpr int kUpdateStateEndLine = 557;
constexpr int kOutputCountLine = 558;
constexpr int kOutputTracksLine = 561;
constexpr int kOutputHeadMassLine = 569;

// Destroys the records last to first and gives the storage back.
template <typename T>
void ReleaseList(std::vector<T>& list) {
    while (!list.empty()) list.pop_back();
    // pop_back leaves the capacity in place. Swapping with an empty temporary hands the buffer to
    // that temporary, which frees it at the end of the statement.
    std::vector<T>().swap(list);
}

// Appends to positions those of the ascending ids (n of them) that are in
// sorted (m of them, ascending), in order: the longer list is walked beside
// the shorter one.
__attribute__((always_inline)) inline void AppendCommonPositions(const int32_t* ids, size_t n, const int32_t* sorted,
                                                                 size_t m, std::vector<uint32_t>& positions) {
    if (n > m) {
        size_t p = 0;
        for (size_t j = 0; j < m; ++j) {
            const int32_t id = sorted[j];
            while (p < n && ids[p] < id) ++p;
            if (p == n) return;
            for (; p < n && ids[p] == id; ++p) positions.push_back(static_cast<uint32_t>(p));
        }
        return;
    }
    const int32_t* s = sorted;
    const int32_t* end = sorted + m;
    for (size_t p = 0; p < n; ++p) {
        const int32_t id = ids[p];
        while (s != end && *s < id) ++s;
        if (s == end) return;
        if (*s == id) positions.push_back(static_cast<uint32_t>(p));
    }
}

}  // namespace

MotTracker::MotTracker(int32_t frameRate, int32_t trackBuffer)
    : maxLostFrames_(zw::TruncToInt32(static_cast<float>(frameRate) / 30.0f * static_cast<float>(trackBuffer))) {}

MotTracker::~MotTracker() {
    ClearPools();
}

int32_t MotTracker::Init() {
    if (solver_) return 0;
    solver_.reset(new (std::nothrow) HungarianAlgorithm());
    if (!solver_) {
        QLX::LogError(kTag, ZW_LOG_PREFIX "mHungarianAlgorithm fail!!!", "Init", kInitFailedLine);
        return -1;
    }
    return 0;
}

int32_t MotTracker::Reset() {
    QLX::LogInfo(kTag, ZW_LOG_PREFIX "enter", "Reset", kResetEnterLine);
    ClearPools();
    frameId_ = 0;
    idCounter = 0;
    return 0;
}

int32_t MotTracker::Deinit() {
    QLX::LogDebug(kTag, ZW_LOG_PREFIX "Deinit", "Deinit", kDeinitLine);
    solver_.reset();
    ClearPools();
    return 0;
}

void MotTracker::ClearPools() {
    frame_.Clear();
    ReleaseList(trackedStracks_);
    lostStracks_.Release();
    lostOldestValid_ = false;
    lostBoxes_.Release();
    ReleaseList(removedTrackIds_);
}

// Empties the per-frame lists while the vectors keep their capacity for the next frame. The inputs
// and output lists are left out on purpose of use: the copying Update passes frame_.output as the
// result list and still reads it after the inner Update has run this method.
void FrameScratch::Clear() {
    detections.clear();
    detectionsLow.clear();
    confirmed.clear();
    unconfirmed.clear();
    strackPool.clear();
    rTracked.clear();
    detRefs.clear();
    remainingDets.clear();
    activated.clear();
    refind.clear();
    lostThisFrame.clear();
    removedThisFrame.clear();
    appendTracked.clear();
    lostAppend.clear();
    removedLogCopies.clear();
    removedIdsNow.clear();
    matches.clear();
    uTrack.clear();
    uDetection.clear();
}

// ---- the frame update

std::vector<STrack> MotTracker::Update(const std::vector<MotObject>& objects, int32_t isHuman, int32_t* idSource) {
    std::vector<STrack> output;
    Update(objects, isHuman, idSource, output);
    return output;
}

// Wraps the pointer-based Update and copies the resulting records, so the caller's list stays
// valid when the pools change in later calls. The inputs are passed as pointers to the caller's
// objects, without copying them.
void MotTracker::Update(const std::vector<MotObject>& objects, int32_t isHuman, int32_t* idSource,
                        std::vector<STrack>& output) {
    output.clear();
    TrackRefs& refs = frame_.output;
    std::vector<const MotObject*>& inputs = frame_.inputs;
    inputs.clear();
    for (const MotObject& obj : objects) inputs.push_back(&obj);
    Update(inputs.data(), inputs.size(), isHuman, idSource, refs);
    // Emptied at once, as the pointers refer to the caller's vector, which may be gone by the next
    // call.
    inputs.clear();
    output.reserve(refs.size());
    for (const STrack* t : refs) output.push_back(*t);
    refs.clear();
}

void MotTracker::Update(const MotObject* const* objects, size_t count, int32_t isHuman, int32_t* idSource,
                        TrackRefs& output) {
    output.clear();
    int32_t& ids = idSource != nullptr ? *idSource : idCounter;
    debugLog_ = QLX::DebugLogEnabled();

    // The timer does something only under the time switch: without it, not
    // even its construction is paid for.
    std::optional<QLX::Timer> timer;
    if (QLX::GetDebugSwitches().timeEnable) {
        timer.emplace("MotTracker", QLX::Milliseconds, false);
        timer->Start("Update");
    }
    frameId_ = NextFrameCount(frameId_);
    LogCount(kInputCountLine, "objects.size() of MOT input", count);

    BuildCandidates(objects, count, isHuman);
    SplitTracked();
    FirstAssociation();
    SecondAssociation();
    FinalAssociation();
    StartNewTracks(ids);
    RebuildPools();
    CollectOutput(output);
    if (timer) timer->Stop();
    if (debugLog_) {
        for (const STrack* t : output) {
            MotPoint head;
            MotPoint mass;
            std::memcpy(&head, t->objInfo + kObjInfoHeadcenter, sizeof(head));
            std::memcpy(&mass, t->objInfo + kObjInfoMass, sizeof(mass));
            QLX::LogDebug(kTag, ZW_LOG_PREFIX "11 head %d, %d, %f, mass: %d, %d, %f", "Update", kOutputHeadMassLine,
                          head.x, head.y, static_cast<double>(head.conf), mass.x, mass.y,
                          static_cast<double>(mass.conf));
        }
    }
    frame_.Clear();
}

void MotTracker::BuildCandidates(const MotObject* const* objects, size_t count, int32_t isHuman) {
    frame_.detections.clear();
    frame_.detectionsLow.clear();
    withKypts_ = (isHuman & 1) != 0;
    if (!debugLog_) {
        // The loop without the debug lines: nothing to keep for them.
        const float split = scoreSplitThresh_;
        CandidateList& high = frame_.detections;
        CandidateList& low = frame_.detectionsLow;
        for (size_t k = 0; k < count; ++k) {
            const MotObject& obj = *objects[k];
            (obj.conf >= split ? high : low).Add(obj);  // a NaN score is low
        }
        return;
    }
    for (size_t k = 0; k < count; ++k) {
        const MotObject& obj = *objects[k];
        QLX::LogDebug(kTag, ZW_LOG_PREFIX "det: %d, %d, %d, %d", "Update", kDetBoxLine, obj.xmin, obj.ymin, obj.xmax,
                      obj.ymax);
        QLX::LogDebug(kTag, ZW_LOG_PREFIX "detection score: %f", "Update", kDetScoreLine,
                      static_cast<double>(obj.conf));
        const bool high = obj.conf >= scoreSplitThresh_;  // a NaN score is low
        (high ? frame_.detections : frame_.detectionsLow).Add(obj);
        const double x1 = static_cast<double>(static_cast<float>(obj.xmin));
        const double y1 = static_cast<double>(static_cast<float>(obj.ymin));
        const double x2 = static_cast<double>(static_cast<float>(obj.xmax));
        const double y2 = static_cast<double>(static_cast<float>(obj.ymax));
        if (high) {
            QLX::LogDebug(kTag, ZW_LOG_PREFIX "highScore_objectInfo_input: %f, %f, %f, %f, %f, id: %d", "Update",
                          kHighScoreInputLine, static_cast<double>(obj.conf), x1, y1, x2, y2, obj.id);
        } else {
            QLX::LogDebug(kTag, ZW_LOG_PREFIX "lowScore_objectInfo_input: %f, %f, %f, %f, %f, id: %d", "Update",
                          kLowScoreInputLine, static_cast<double>(obj.conf), x1, y1, x2, y2, obj.id);
        }
    }
}

void MotTracker::SplitTracked() {
    LogCount(kTrackedInputCountLine, "tracked_stracks_num_input", trackedStracks_.size());
    for (STrack& t : trackedStracks_) (t.is_activated ? frame_.confirmed : frame_.unconfirmed).push_back(&t);
    LogCount(kUnconfirmedCountLine, "unconfirmed_stracks_num", frame_.unconfirmed.size());
    LogTracks(kUnconfirmedTracksLine, "unconfirmed[i]", frame_.unconfirmed);
    LogCount(kConfirmedCountLine, "tracked_stracks_num", frame_.confirmed.size());
    LogTracks(kConfirmedTracksLine, "trackedStracks[i]", frame_.confirmed);
    LogCount(kLostCountLine, "this_lostStracks_num", lostStracks_.size());
    LogTracks(kLostTracksLine, "this_lostStracks[i]", lostStracks_);
}

void MotTracker::Associate(const TrackRefs& tracks, const TrackRefs& dets, CostMatrix& dists, int dumpLine,
                           const LostBoxIndex* tail) {
    int32_t rows = 0;
    int32_t cols = 0;
    // Only the dump reads every cell: otherwise the overlapping cells are
    // the whole matrix.
    if (debugLog_) {
        IouDistance(tracks, dets, dists, rows, cols, frame_.iou, &frame_.overlaps);
    } else if (tail != nullptr) {
        IouListed(tracks, tracks.size() - tail->size(), *tail, dets, rows, cols, frame_.iou, frame_.overlaps);
    } else {
        IouListed(tracks, dets, rows, cols, frame_.iou, frame_.overlaps);
    }
    if (debugLog_ && rows >= 1 && cols >= 1) {
        for (int32_t i = 0; i < rows; ++i) {
            for (int32_t j = 0; j < cols; ++j) {
                QLX::LogDebug(kTag, ZW_LOG_PREFIX "dists[%d][%d]: %f", "Update", dumpLine, i, j,
                              static_cast<double>(dists[static_cast<size_t>(i)][static_cast<size_t>(j)]));
            }
        }
    }
    frame_.matches.clear();
    frame_.uTrack.clear();
    frame_.uDetection.clear();
    LinearAssignmentListed(solver_.get(), frame_.overlaps, rows, cols, frame_.matches, frame_.uTrack, frame_.uDetection,
                           frame_.assign);
}

// Inlined into both associations' match loops: out of line (clang -O2 keeps
// it so) each match pays a full register save and restore around Update.
__attribute__((always_inline)) inline void MotTracker::ApplyMatch(STrack& track, const STrack& det,
                                                                  const MotObject& source) {
    // Re-finding a lost track keeps its id: the same step as updating.
    const bool followed = track.state == Tracked;
    track.Update(det, source, withKypts_, frameId_);
    (followed ? frame_.activated : frame_.refind).push_back(&track);
}

void MotTracker::FirstAssociation() {
    LogText(kFirstBannerLine, "=========First association using high score dets=========");
    JoinTracks(frame_.confirmed, lostStracks_, frame_.strackPool, frame_.idScratch);
    LogTracks(kStrackPoolLine, "strackPool[i]", frame_.strackPool);
    // Boxes are not refreshed: this call's IoUs use each track's last corrected box.
    STrack::PredictAll(frame_.strackPool, kalmanFilter_);

    LogText(kFirstDistsTextLine, "IoU_dist_firstAssociation");
    for (STrack& d : frame_.detections) frame_.detRefs.push_back(&d);
    // The pool is the confirmed tracks followed by the lost ones, all of
    // them when none has a confirmed id (the rebuild keeps it so): the lost
    // ones' boxes are then the kept index's.
    const LostBoxIndex* lostIndex = nullptr;
    if (!debugLog_ && frame_.strackPool.size() == frame_.confirmed.size() + lostStracks_.size()) {
        lostIndex = IndexedLostBoxes();
    }
    Associate(frame_.strackPool, frame_.detRefs, frame_.firstDists, kFirstDistsLine, lostIndex);
    for (const auto& m : frame_.matches) {
        STrack& track = *frame_.strackPool[static_cast<size_t>(m.first)];
        // detRefs lists every high-score candidate in order.
        const size_t d = static_cast<size_t>(m.second);
        const STrack& det = *frame_.detRefs[d];
        LogDetInfo(kFirstMatchDetLine, det);
        LogTrackInfo(kFirstMatchTrackLine, false, track);
        ApplyMatch(track, det, frame_.detections.SourceAt(d));
    }
    LogCount(kFirstMatchesCountLine, "matches_num_after_firstAssosication", frame_.matches.size());
    LogCount(kFirstUnmatchedDetCountLine, "u_detection_num_after_firstAssosication", frame_.uDetection.size());
    LogTracksAt(kFirstUnmatchedDetsLine, "detections[uDetection[i]]", frame_.detRefs, frame_.uDetection);
    LogCount(kFirstUnmatchedTrackCountLine, "uTrack_num_after_firstAssosication", frame_.uTrack.size());
    LogTracksAt(kFirstUnmatchedTracksLine, "strackPool[uTrack[i]]", frame_.strackPool, frame_.uTrack);
    LogCount(kFirstActivatedCountLine, "activatedStracks_num_after_firstAssosication", frame_.activated.size());
    LogTracks(kFirstActivatedTracksLine, "activatedStracks[i]", frame_.activated);
    LogCount(kFirstRefindCountLine, "refindStracks_num_after_firstAssosication", frame_.refind.size());
    LogTracks(kFirstRefindTracksLine, "refindStracks[i]", frame_.refind);
}

void MotTracker::SecondAssociation() {
    LogText(kSecondBannerLine, "=========Second association using low score dets=========");
    // The high-score candidates left over wait for the final association.
    for (int32_t idx : frame_.uDetection) {
        STrack* det = frame_.detRefs[static_cast<size_t>(idx)];
        frame_.remainingDets.push_back(det);
        if (debugLog_) {
            QLX::LogDebug(kTag,
                          ZW_LOG_PREFIX
                          "detections_cp[i] - uDetection of first association: [frameId: %d], [trackId: %d], "
                          "[conf: %f], [index: %f, %f, %f, %f]",
                          "Update", kSecondLeftoverDetLine, frameId_, det->trackId, static_cast<double>(det->score),
                          static_cast<double>(det->tlbr[0]), static_cast<double>(det->tlbr[1]),
                          static_cast<double>(det->tlbr[2]), static_cast<double>(det->tlbr[3]));
        }
    }
    for (int32_t idx : frame_.uTrack) {
        STrack* track = frame_.strackPool[static_cast<size_t>(idx)];
        if (track->state != Tracked) continue;
        frame_.rTracked.push_back(track);
        LogTrack(kSecondTrackedLine, "rTrackedStracks[i]", *track);
    }

    LogText(kSecondDistsTextLine, "IoU_dist_secondAssociation");
    frame_.detRefs.clear();
    for (STrack& d : frame_.detectionsLow) frame_.detRefs.push_back(&d);
    Associate(frame_.rTracked, frame_.detRefs, frame_.secondDists, kSecondDistsLine);
    for (const auto& m : frame_.matches) {
        STrack& track = *frame_.rTracked[static_cast<size_t>(m.first)];
        // detRefs lists every low-score candidate in order.
        const size_t d = static_cast<size_t>(m.second);
        const STrack& det = *frame_.detRefs[d];
        LogDetInfo(kSecondMatchDetLine, det);
        LogTrackInfo(kSecondMatchTrackLine, true, track);
        ApplyMatch(track, det, frame_.detectionsLow.SourceAt(d));
    }
    for (int32_t idx : frame_.uTrack) {
        STrack* track = frame_.rTracked[static_cast<size_t>(idx)];
        if (track->state == Lost) continue;
        track->MarkLost();
        frame_.lostThisFrame.push_back(track);
    }
    // Low-score candidates left here are dropped: they never start or confirm a track.
    LogCount(kSecondMatchesCountLine, "matches_num_after_secondAssosication", frame_.matches.size());
    LogCount(kSecondUnmatchedDetCountLine, "u_detection_num_after_secondAssosication", frame_.uDetection.size());
    LogTracksAt(kSecondUnmatchedDetsLine, "detections[uDetection[i]]", frame_.detRefs, frame_.uDetection);
    LogCount(kSecondUnmatchedTrackCountLine, "uTrack_num_after_secondAssosication", frame_.uTrack.size());
    LogTracksAt(kSecondUnmatchedTracksLine, "rTrackedStracks[uTrack[i]]", frame_.rTracked, frame_.uTrack);
    LogCount(kSecondActivatedCountLine, "activatedStracks_num_after_secondAssosication", frame_.activated.size());
    LogTracks(kSecondActivatedTracksLine, "activatedStracks[i]", frame_.activated);
    LogCount(kSecondRefindCountLine, "refindStracks_num_after_secondAssosication", frame_.refind.size());
    LogTracks(kSecondRefindTracksLine, "refindStracks[i]", frame_.refind);
    LogCount(kSecondLostCountLine, "lost_stracks_num_after_secondAssosication", frame_.lostThisFrame.size());
    LogTracks(kSecondLostTracksLine, "lostStracks[i]", frame_.lostThisFrame);
}

void MotTracker::FinalAssociation() {
    LogText(kFinalBannerLine, "=========Final association using low score dets=========");
    LogText(kFinalDistsTextLine, "IoU_dist_finalAssociation");
    Associate(frame_.unconfirmed, frame_.remainingDets, frame_.finalDists, kFinalDistsLine);
    for (const auto& m : frame_.matches) {
        STrack& track = *frame_.unconfirmed[static_cast<size_t>(m.first)];
        const STrack& det = *frame_.remainingDets[static_cast<size_t>(m.second)];
        track.Update(det, frame_.detections.SourceOf(det), withKypts_, frameId_);
        frame_.activated.push_back(&track);
        LogDetInfo(kFinalMatchDetLine, det);
        LogTrackInfo(kFinalMatchTrackLine, true, track);
    }
    for (int32_t idx : frame_.uTrack) {
        STrack* track = frame_.unconfirmed[static_cast<size_t>(idx)];
        track->MarkRemoved();
        frame_.removedThisFrame.push_back(track);
    }
    LogCount(kFinalUnconfirmedCountLine, "unconfirmed_stracks_num_before_finalAssosication", frame_.unconfirmed.size());
    LogTracks(kFinalUnconfirmedTracksLine, "unconfirmed[i]", frame_.unconfirmed);
    LogCount(kFinalMatchesCountLine, "matches_num_after_finalAssosication", frame_.matches.size());
    LogCount(kFinalUnmatchedDetCountLine, "u_detection_num_after_finalAssosication", frame_.uDetection.size());
    LogTracksAt(kFinalUnmatchedDetsLine, "detections[uDetection[i]]", frame_.remainingDets, frame_.uDetection);
    LogCount(kFinalUnmatchedTrackCountLine, "u_unconfirmed_num_after_finalAssosication", frame_.uTrack.size());
    LogTracksAt(kFinalUnmatchedTracksLine, "unconfirmed[u_unconfirmed[i]]", frame_.unconfirmed, frame_.uTrack);
    LogCount(kFinalRemovedCountLine, "removed_stracks_num_after_finalAssosication", frame_.removedThisFrame.size());
    LogTracks(kFinalRemovedTracksLine, "removedStracks[i]", frame_.removedThisFrame);
}

void MotTracker::StartNewTracks(int32_t& ids) {
    LogText(kNewTracksBannerLine, "=========Init new stracks after all assosications=========");
    frame_.firstStarted = frame_.activated.size();
    for (int32_t idx : frame_.uDetection) {
        STrack& det = *frame_.remainingDets[static_cast<size_t>(idx)];
        if (debugLog_) {
            QLX::LogDebug(kTag, ZW_LOG_PREFIX "id: %d, track: %f, %f, %f, %f, conf: %f", "Update",
                          kNewTrackCandidateLine, det.trackId, static_cast<double>(det.tlbr[0]),
                          static_cast<double>(det.tlbr[1]), static_cast<double>(det.tlbr[2]),
                          static_cast<double>(det.tlbr[3]), static_cast<double>(det.score));
        }
        if (det.score < highThresh_) {
            LogText(kNewTrackLowScoreLine, "detection->score < this->highThresh");
            continue;
        }
        det.Activate(kalmanFilter_, frameId_, ids);
        det.TakeObjInfo(frame_.detections.SourceOf(det), withKypts_);
        frame_.activated.push_back(&det);
    }
    LogCount(kNewTracksActivatedCountLine, "activatedStracks_num_after_InitNewStracks", frame_.activated.size());
    LogTracks(kNewTracksActivatedTracksLine, "activatedStracks[i]", frame_.activated);
}

void MotTracker::RebuildPools() {
    LogText(kUpdateStateStartLine, "====================Update state start===================");
    ExpireLost();
    // Everything needed from the references is taken now: the rebuild below
    // moves records inside the pools.
    for (const STrack* t : frame_.removedThisFrame) frame_.removedIdsNow.push_back(t->trackId);
    if (debugLog_) {
        for (const STrack* t : frame_.removedThisFrame) frame_.removedLogCopies.push_back(*t);
    }
    RebuildTracked();
    RebuildLost();
    RecordRemovals();
    DropDuplicates();
    PruneRemovedIds();
}

void MotTracker::ExpireLost() {
    if (lostStracks_.empty()) return;
    if (lostOldestValid_ && FramesBetween(frameId_, lostOldestEnd_) <= maxLostFrames_) return;
    // The walk finds the oldest record for the next calls, the expired ones
    // included: they stay in the pool until the next call's filter, and that
    // call's walk marks them again.
    int32_t oldestAge = INT32_MIN;
    for (STrack& t : lostStracks_) {
        const int32_t age = FramesBetween(frameId_, t.EndFrame());
        oldestAge = std::max(oldestAge, age);
        if (age <= maxLostFrames_) continue;
        t.MarkRemoved();
        frame_.removedThisFrame.push_back(&t);
        LogTrack(kExpiredTrackLine, "removedStracks[i]", t);
    }
    lostOldestValid_ = true;
    lostOldestEnd_ = FramesBetween(frameId_, oldestAge);  // the frame oldestAge frames back
}

void MotTracker::RebuildTracked() {
    // The records still Tracked stay in place, followed by the started and the
    // re-found tracks whose id is not present yet. The activated records taken
    // from trackedStracks_ itself are all Tracked and therefore already present,
    // so only the started ones (from frame_.firstStarted on) can join.
    // The ids present are gathered only when some record may join.
    if (frame_.firstStarted < frame_.activated.size() || !frame_.refind.empty()) {
        std::vector<int32_t>& seen = frame_.idScratch;
        seen.clear();
        for (const STrack& t : trackedStracks_) {
            if (t.state == Tracked) seen.push_back(t.trackId);
        }
        // The pool's ids sorted once; the few joining ones are checked one by one.
        SortIds(seen);
        const int32_t* const seenBegin = seen.data();
        const int32_t* const seenEnd = seenBegin + seen.size();
        const auto present = [seenBegin, seenEnd](int32_t id) {
            if (seenBegin == seenEnd || id > seenEnd[-1]) return false;  // the started tracks' fresh ids
            const int32_t* at = std::lower_bound(seenBegin, seenEnd, id);
            return *at == id;
        };
        // The started tracks keep the range of their joined ids: an id
        // outside it is new among them, which are scanned only otherwise
        // (their fresh ids mostly ascend, above the re-found ones'). The
        // re-found records are distinct records of the lost pool, matched
        // once each, so their ids are distinct: only a started one can
        // repeat one of them.
        struct Group {
            size_t count = 0;
            int32_t low = 0;
            int32_t high = 0;
        };
        TrackRefs& joined = frame_.appendTracked;
        const auto joinedIn = [&joined](const Group& g, int32_t id) {
            if (g.count == 0 || id < g.low || id > g.high) return false;
            for (size_t k = 0; k < g.count; ++k) {
                if (joined[k]->trackId == id) return true;
            }
            return false;
        };
        Group started;
        for (size_t k = frame_.firstStarted; k < frame_.activated.size(); ++k) {
            STrack* t = frame_.activated[k];
            const int32_t id = t->trackId;
            if (present(id) || joinedIn(started, id)) continue;
            started.low = started.count == 0 ? id : std::min(started.low, id);
            started.high = started.count == 0 ? id : std::max(started.high, id);
            ++started.count;
            joined.push_back(t);
        }
        for (STrack* t : frame_.refind) {
            const int32_t id = t->trackId;
            if (present(id) || joinedIn(started, id)) continue;
            joined.push_back(t);
        }
    }

    // The newly lost records leave trackedStracks_ below, so they are moved
    // out, straight into the lost pool's slots (their ids and states stay
    // behind for the filters); the pool takes them in or frees them later.
    // A pool that grows may move its records: the re-found ones joining
    // are then found at the same place in the new storage.
    if (!frame_.lostThisFrame.empty()) StageNewlyLost();

    trackedStracks_.erase(std::remove_if(trackedStracks_.begin(), trackedStracks_.end(),
                                         [](const STrack& t) { return t.state != Tracked; }),
                          trackedStracks_.end());
    LogTracks(kKeptTrackedTracksLine, "tracked_stracks_swap[i]", trackedStracks_);
    LogCount(kKeptTrackedCountLine, "tracked_stracks_swap_num", trackedStracks_.size());

    // The joining records live in the candidate list, discarded after this
    // call, and in lostStracks_, which drops them below because their ids are
    // now tracked; both are moved. What stays behind keeps its id.
    trackedStracks_.reserve(trackedStracks_.size() + frame_.appendTracked.size());
    for (STrack* t : frame_.appendTracked) trackedStracks_.push_back(std::move(*t));
    LogTracks(kJoinedTrackedTracksLine, "this->trackedStracks[i]", trackedStracks_);
    LogCount(kJoinedTrackedCountLine, "this->trackedStracks_num", trackedStracks_.size());
}

void MotTracker::StageNewlyLost() {
    // (Compared as addresses: the old storage is gone by then.)
    const uintptr_t oldBegin = reinterpret_cast<uintptr_t>(lostStracks_.SlotData());
    const uintptr_t oldEnd = oldBegin + lostStracks_.SlotCount() * sizeof(STrack);
    lostStracks_.ReserveStaging(frame_.lostThisFrame.size());
    for (STrack* t : frame_.lostThisFrame) lostStracks_.Stage(std::move(*t));
    STrack* newSlots = lostStracks_.SlotData();
    if (reinterpret_cast<uintptr_t>(newSlots) != oldBegin) {
        for (STrack*& t : frame_.appendTracked) {
            const uintptr_t at = reinterpret_cast<uintptr_t>(t);
            if (at >= oldBegin && at < oldEnd) t = newSlots + (at - oldBegin) / sizeof(STrack);
        }
    }
}

void MotTracker::RebuildLost() {
    // lostStracks_ is strictly ascending by id after every update (it is the
    // result of an id-ordered subtraction, then filtered), and ids do not
    // change within a call, so the id-ordered subtractions reduce to filters
    // and ordered insertion, each a walk along sorted id lists.
    //
    // Both filters drop, first, the records whose ids are now tracked, then
    // those of the given-up ids as they were before this call. The count line
    // reports the pool between the two.
    // An empty pool has nothing to filter: the ids are not needed then.
    std::vector<int32_t>& trackedIds = frame_.idScratch;
    const size_t pooled = lostStracks_.size();
    size_t keptByFirst = pooled;
    if (pooled != 0) SortedIdsOf(trackedStracks_, trackedIds);
    if (pooled > trackedIds.size()) {
        // A pool longer than the tracked ids: the positions to drop are found
        // walking each list of ids beside the pool's (the staged records'
        // list is free until the join), and only the runs after the first
        // drop move.
        std::vector<uint32_t>& drops = frame_.lostJoining;
        drops.clear();
        const int32_t* ids = lostStracks_.Ids();
        AppendCommonPositions(ids, pooled, trackedIds.data(), trackedIds.size(), drops);
        const size_t byTracked = drops.size();
        keptByFirst = pooled - byTracked;
        AppendCommonPositions(ids, pooled, removedTrackIds_.data(), removedTrackIds_.size(), drops);
        if (!drops.empty()) {
            lostStracks_.EraseAt(drops.data(), byTracked, drops.data() + byTracked, drops.size() - byTracked);
        }
    } else if (pooled != 0) {
        // Otherwise both filters in one walk along the pool.
        const int32_t* tracked = trackedIds.data();
        const int32_t* trackedEnd = tracked + trackedIds.size();
        const int32_t* removed = removedTrackIds_.data();
        const int32_t* removedEnd = removed + removedTrackIds_.size();
        keptByFirst = 0;
        lostStracks_.FilterIds([&](size_t, int32_t id) {
            while (tracked != trackedEnd && *tracked < id) ++tracked;
            if (tracked != trackedEnd && *tracked == id) return false;
            ++keptByFirst;
            while (removed != removedEnd && *removed < id) ++removed;
            return !(removed != removedEnd && *removed == id);
        });
    }
    const size_t staged = lostStracks_.StagedCount();
    if (debugLog_) {
        TrackRefs& fresh = frame_.lostAppend;
        for (size_t k = 0; k < staged; ++k) fresh.push_back(&lostStracks_.Staged(k));
        TraceTracks(kNewlyLostTracksLine, "this->lostStracks[i]", fresh);
    }
    LogCount(kLostAfterFilterCountLine, "this->lostStracks_num", keptByFirst + staged);
    if (staged != 0) JoinNewlyLost();
}

void MotTracker::JoinNewlyLost() {
    // A record already in the pool wins over a newly lost one with the same
    // id, and of newly lost ones with one id the first; given-up ids stay
    // out. The joining ones, by id (a handful: insertion sort), are merged
    // into the pool's order, each moved once into a slot.
    const LostPool& pool = lostStracks_;
    std::vector<uint32_t>& joining = frame_.lostJoining;
    joining.clear();
    const bool anyGivenUp = !removedTrackIds_.empty();
    for (size_t k = 0; k < pool.StagedCount(); ++k) {
        const int32_t id = pool.StagedId(k);
        if (anyGivenUp && SortedContains(removedTrackIds_, id)) continue;
        size_t m = joining.size();
        joining.push_back(static_cast<uint32_t>(k));
        for (; m > 0 && pool.StagedId(joining[m - 1]) > id; --m) joining[m] = joining[m - 1];
        joining[m] = static_cast<uint32_t>(k);
    }
    // Equal ids are adjacent, the first met first: that one is kept, and
    // only when the pool lacks the id. The ids ascend, so the pool's are
    // walked beside them, unless the pool is so much longer that searching
    // it for each costs less.
    size_t count = 0;
    const int32_t* pooled = pool.Ids();
    const int32_t* const pooledEnd = pooled + pool.size();
    const bool walk = pool.size() <= 16 * joining.size();
    for (size_t q = 0; q < joining.size(); ++q) {
        const int32_t id = pool.StagedId(joining[q]);
        if (count > 0 && pool.StagedId(joining[count - 1]) == id) continue;
        if (walk) {
            while (pooled != pooledEnd && *pooled < id) ++pooled;
            if (pooled != pooledEnd && *pooled == id) continue;
        } else if (lostStracks_.ContainsId(id)) {
            continue;
        }
        joining[count++] = joining[q];
    }
    joining.resize(count);
    for (const uint32_t k : joining) {
        const int32_t end = pool.Staged(k).EndFrame();
        if (!lostOldestValid_ || FramesBetween(frameId_, end) > FramesBetween(frameId_, lostOldestEnd_)) {
            lostOldestEnd_ = end;
            lostOldestValid_ = true;
        }
    }
    lostStracks_.MergeStaged(joining);
}

void MotTracker::RecordRemovals() {
    LogTracks(kRemovedTracksLine, "this->removedStracks[i]", frame_.removedLogCopies);
    // A few are inserted one by one; more are merged in one pass.
    constexpr size_t kFewRemovals = 4;
    if (frame_.removedIdsNow.size() < kFewRemovals) {
        for (int32_t id : frame_.removedIdsNow) InsertSortedUnique(removedTrackIds_, id);
    } else {
        MergeSortedUnique(removedTrackIds_, frame_.removedIdsNow);
    }
}

void MotTracker::DropDuplicates() {
    DuplicatesMarked marked;
    if (const LostBoxIndex* index = IndexedLostBoxes()) {
        marked =
            FindDuplicateTracks(trackedStracks_, lostStracks_, *index, frame_.dupTracked, frame_.dupLost, frame_.iou);
    } else {
        marked = FindDuplicateTracks(trackedStracks_, lostStracks_, frame_.dupTracked, frame_.dupLost, frame_.iou);
    }
    LogTracks(kDedupLostTracksLine, "this->lostStracks[i]", lostStracks_);
    LogCount(kDedupLostCountLine, "this->lostStracks_num", lostStracks_.size());
    // Duplicates are rare: the pools are walked only when the check marked some.
    if (marked.inA) EraseFlagged(trackedStracks_, frame_.dupTracked);
    if (marked.inB) lostStracks_.EraseFlagged(frame_.dupLost);
    LogTracks(kDedupTrackedTracksLine, "this->trackedStracks[i]", trackedStracks_);
    LogCount(kDedupTrackedCountLine, "this->trackedStracks_num", trackedStracks_.size());
}

void MotTracker::PruneRemovedIds() {
    // A track enters the pools only from the pools or with a fresh id, so a
    // given-up id in neither pool can never be looked up again.
    if (removedTrackIds_.empty()) return;
    // Three ascending walks: the given-up ids, the tracked ids sorted, the lost pool.
    SortedIdsOf(trackedStracks_, frame_.idScratch);
    const int32_t* tracked = frame_.idScratch.data();
    const int32_t* trackedEnd = tracked + frame_.idScratch.size();
    const int32_t* lost = lostStracks_.Ids();
    const int32_t* lostEnd = lost + lostStracks_.size();
    size_t kept = 0;
    for (const int32_t id : removedTrackIds_) {
        while (tracked != trackedEnd && *tracked < id) ++tracked;
        while (lost != lostEnd && *lost < id) ++lost;
        if ((tracked != trackedEnd && *tracked == id) || (lost != lostEnd && *lost == id)) {
            removedTrackIds_[kept++] = id;
        }
    }
    removedTrackIds_.resize(kept);
}

void MotTracker::CollectOutput(TrackRefs& out) {
    for (STrack& t : trackedStracks_) {
        if (t.is_activated) {
            out.push_back(&t);
        } else {
            LogTrack(kUnactivatedTrackLine, "unactivated_track", t);
        }
    }
    LogText(kUpdateStateEndLine, "=====================Update state end====================");
    LogCount(kOutputCountLine, "output_stracks_num", out.size());
    LogTracks(kOutputTracksLine, "output_stracks[i]", out);
}

}  // namespace ZWCF

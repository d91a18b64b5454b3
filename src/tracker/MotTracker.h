// Multi-object tracker of one object class.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ZwMotV2.h"
#include "estimation/HungarianAlgorithm.h"
#include "estimation/KalmanFilter.h"
#include "estimation/STrack.h"
#include "tracker/LinearAssignment.h"
#include "tracker/LostBoxIndex.h"
#include "tracker/LostPool.h"
#include "tracker/TrackSet.h"

namespace ZWCF {

// Candidate records kept constructed from frame to frame: a frame takes the
// records it needs from the front and has each one overwritten
// (STrack::ReuseExceptObjInfo) instead of destroying the last frame's records
// and constructing new ones. A candidate's attribute block is not filled:
// most candidates only ever give their box and score to a track, so the
// block is taken from the candidate's detection (SourceOf) when the candidate
// is matched or started. The detections outlive the candidates' use, which
// ends with the Update that added them.
class CandidateList {
public:
    // Inlined into the caller's loop, the growth kept apart: as one function
    // clang -O2 leaves it out of line, a call per detection.
    __attribute__((always_inline)) STrack& Add(const MotObject& detection) {
        if (count_ < sources_.size()) {
            sources_[count_] = &detection;
            STrack& record = records_[count_++];
            record.ReuseExceptObjInfo(detection);
            return record;
        }
        return Grow(detection);
    }
    // The detection candidate record (one of this list's) was built from.
    const MotObject& SourceOf(const STrack& record) const {
        return *sources_[static_cast<size_t>(&record - records_.data())];
    }
    // The same for the candidate at index.
    const MotObject& SourceAt(size_t index) const { return *sources_[index]; }
    STrack* begin() { return records_.data(); }
    STrack* end() { return records_.data() + count_; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Forgets the candidates; the records stay for the next frame.
    void clear() { count_ = 0; }

private:
    // Add beyond the records kept: a new record, growing the lists by
    // doubling (records move on every reallocation). Both lists are extended
    // before either is counted, so a failed allocation leaves the list as it
    // was.
    __attribute__((noinline)) STrack& Grow(const MotObject& detection) {
        if (records_.size() == records_.capacity()) {
            const size_t grown = records_.size() < 8 ? 8 : 2 * records_.size();
            records_.reserve(grown);
            sources_.reserve(grown);
        }
        records_.emplace_back(detection, false);
        sources_.push_back(&detection);
        return records_[count_++];
    }

    std::vector<STrack> records_;  // records_.size() == sources_.size() >= count_
    std::vector<const MotObject*> sources_;
    size_t count_ = 0;
};

// Working storage of one Update: frame lists kept between calls only for
// their capacity, so that steady frames do not allocate. References point
// into the tracker's pools or the candidate lists, which are not resized
// between the split and the pool rebuild.
struct FrameScratch {
    CandidateList detections;     // high-score candidates
    CandidateList detectionsLow;  // low-score candidates
    TrackRefs confirmed;
    TrackRefs unconfirmed;
    TrackRefs strackPool;
    TrackRefs rTracked;
    TrackRefs detRefs;
    TrackRefs remainingDets;               // high-score candidates left by the first association
    TrackRefs activated;                   // updated or started in this call
    size_t firstStarted = 0;               // activated from here on: started in this call
    TrackRefs refind;                      // re-found lost records
    TrackRefs lostThisFrame;               // set to Lost in this call (records of trackedStracks_)
    TrackRefs removedThisFrame;            // set to Removed in this call
    TrackRefs output;                      // the confirmed records, for the copying form of Update
    std::vector<const MotObject*> inputs;  // the records, for the copying form of Update
    TrackRefs appendTracked;               // records joining trackedStracks_ in the rebuild
    TrackRefs lostAppend;                  // the lost pool's staged records, for the debug log
    std::vector<uint32_t> lostJoining;     // the ones of lostAppend joining the lost pool, by id
    std::vector<STrack> removedLogCopies;  // copies of this call's removals, debug log only
    std::vector<int32_t> removedIdsNow;
    std::vector<int32_t> idScratch;
    // One cost matrix per association: each keeps its rows from frame to
    // frame, so that steady frames move no row storage.
    CostMatrix firstDists;
    CostMatrix secondDists;
    CostMatrix finalDists;
    IouScratch iou;
    ListedCells overlaps;  // the cells of the last cost matrix that can differ from 1
    Matches matches;
    std::vector<int32_t> uTrack;
    std::vector<int32_t> uDetection;
    AssignmentScratch assign;
    std::vector<uint8_t> dupTracked;
    std::vector<uint8_t> dupLost;

    // Empties every list, keeping the storage.
    void Clear();
};

class MotTracker {
public:
    MotTracker(int32_t frameRate, int32_t trackBuffer);
    virtual ~MotTracker();
    MotTracker(const MotTracker&) = delete;
    MotTracker& operator=(const MotTracker&) = delete;

    int32_t Init();    // creates the solver; 0 or -1
    int32_t Reset();   // forgets all tracks, restarts frame and id counting; 0
    int32_t Deinit();  // releases the solver and forgets all tracks; 0

    // One frame of this class's detections (at most 30, input order).
    // isHuman bit 0: copy the human key points into each candidate.
    // New tracks draw ids from *idSource (this tracker's idCounter when null).
    // Returns the confirmed tracks.
    std::vector<STrack> Update(const std::vector<MotObject>& objects, int32_t isHuman, int32_t* idSource);
    // The same, replacing the content of output: a caller that keeps output
    // from frame to frame reuses its storage.
    void Update(const std::vector<MotObject>& objects, int32_t isHuman, int32_t* idSource, std::vector<STrack>& output);
    // The same for the count records that objects points to, output referring
    // to the confirmed records in this tracker's pool instead of copying them:
    // the references stay valid until the next Update, Reset or Deinit.
    void Update(const MotObject* const* objects, size_t count, int32_t isHuman, int32_t* idSource, TrackRefs& output);

    int32_t idCounter = 0;

    int32_t FrameId() const { return frameId_; }
    int32_t MaxLostFrames() const { return maxLostFrames_; }
    const std::vector<STrack>& TrackedStracks() const { return trackedStracks_; }
    const LostPool& LostStracks() const { return lostStracks_; }
    // Ids of given-up tracks that are still in one of the two pools, ascending.
    const std::vector<int32_t>& RemovedTrackIds() const { return removedTrackIds_; }
    const HungarianAlgorithm* Solver() const { return solver_.get(); }

private:
    void ClearPools();

    void BuildCandidates(const MotObject* const* objects, size_t count, int32_t isHuman);
    void SplitTracked();
    void FirstAssociation();
    void SecondAssociation();
    void FinalAssociation();
    void StartNewTracks(int32_t& ids);
    void RebuildPools();
    void StageNewlyLost();
    void ExpireLost();
    void RebuildTracked();
    void RebuildLost();
    void JoinNewlyLost();
    void RecordRemovals();
    void DropDuplicates();
    void PruneRemovedIds();
    void CollectOutput(TrackRefs& out);

    // The lost pool's boxes brought up to date, when the pool is large enough
    // for the index to pay and the index can serve; else null. Inline, so
    // that a small pool pays no call.
    const LostBoxIndex* IndexedLostBoxes() {
        if (!LostBoxIndex::kAvailable || lostStracks_.size() < kIndexedLostMin) return nullptr;
        return lostBoxes_.Refresh(lostStracks_) ? &lostBoxes_ : nullptr;
    }
    // From this many lost records on, their boxes are looked up in the index
    // kept across calls instead of being searched anew in each association.
    static constexpr size_t kIndexedLostMin = 32;
    // Runs one association into matches_/uTrack_/uDetection_, logging the cost
    // matrix with the given line value; tail, when given, indexes the boxes
    // of the last tail->size() tracks.
    void Associate(const TrackRefs& tracks, const TrackRefs& dets, CostMatrix& dists, int dumpLine,
                   const LostBoxIndex* tail = nullptr);
    // Updates a Tracked track or re-finds a lost one by candidate det (built
    // from source), and remembers it.
    void ApplyMatch(STrack& track, const STrack& det, const MotObject& source);

    // Debug trace (MotTrackerTrace.cpp). The switch is tested here, inline,
    // so that a frame without the debug log pays no call per trace point.
    void LogText(int line, const char* text) const {
        if (debugLog_) TraceText(line, text);
    }
    void LogCount(int line, const char* label, size_t count) const {
        if (debugLog_) TraceCount(line, label, count);
    }
    void LogTrack(int line, const char* label, const STrack& track) const {
        if (debugLog_) TraceTrack(line, label, track);
    }
    void LogTracks(int line, const char* label, const TrackRefs& tracks) const {
        if (debugLog_) TraceTracks(line, label, tracks);
    }
    void LogTracks(int line, const char* label, const std::vector<STrack>& tracks) const {
        if (debugLog_) TraceTracks(line, label, tracks);
    }
    void LogTracks(int line, const char* label, const LostPool& tracks) const {
        if (debugLog_) TraceTracks(line, label, tracks);
    }
    void LogTracksAt(int line, const char* label, const TrackRefs& tracks, const std::vector<int32_t>& indices) const {
        if (debugLog_) TraceTracksAt(line, label, tracks, indices);
    }
    void LogDetInfo(int line, const STrack& det) const {
        if (debugLog_) TraceDetInfo(line, det);
    }
    void LogTrackInfo(int line, bool idLabel, const STrack& track) const {
        if (debugLog_) TraceTrackInfo(line, idLabel, track);
    }
    void TraceText(int line, const char* text) const;
    void TraceCount(int line, const char* label, size_t count) const;
    void TraceTrack(int line, const char* label, const STrack& track) const;
    void TraceTracks(int line, const char* label, const TrackRefs& tracks) const;
    void TraceTracks(int line, const char* label, const std::vector<STrack>& tracks) const;
    void TraceTracks(int line, const char* label, const LostPool& tracks) const;
    void TraceTracksAt(int line, const char* label, const TrackRefs& tracks, const std::vector<int32_t>& indices) const;
    void TraceDetInfo(int line, const STrack& det) const;
    void TraceTrackInfo(int line, bool idLabel, const STrack& track) const;

    float scoreSplitThresh_ = 0.4f;
    float highThresh_ = 0.45f;
    int32_t frameId_ = 0;
    int32_t maxLostFrames_;
    std::vector<STrack> trackedStracks_;
    LostPool lostStracks_;
    // When valid, no lost record is older than one last seen in frame
    // lostOldestEnd_ (ages grow alike, and a re-found record's drops to 0),
    // so the expiry walk is skipped while that age is within the limit.
    int32_t lostOldestEnd_ = 0;
    bool lostOldestValid_ = false;
    LostBoxIndex lostBoxes_;  // the lost records' boxes, indexed
    // Given-up ids, the only thing ever read back from given-up tracks. Only
    // ids still present in a pool can matter again (ids are never reused), so
    // the list is pruned to those after every update and stays bounded.
    std::vector<int32_t> removedTrackIds_;
    KalmanFilter kalmanFilter_;
    std::unique_ptr<HungarianAlgorithm> solver_;

    bool debugLog_ = false;   // the debug-log switch, read once per call
    bool withKypts_ = false;  // whether this call's candidates carry the human key points
    FrameScratch frame_;
};

}  // namespace ZWCF

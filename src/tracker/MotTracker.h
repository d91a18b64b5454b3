// Multi-object tracker of one object class.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ZwMotV2.h"
#include "estimation/HungarianAlgorithm.h"
#include "estimation/KalmanFilter.h"
#include "estimation/STrack.h"

namespace ZWCF {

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
    // New tracks draw ids from *idCounter. Returns the confirmed tracks.
    std::vector<STrack> Update(const std::vector<MotObject>& objects, int32_t isHuman, int32_t* idCounter);

    int32_t idCounter = 0;
    // Further state (thresholds, frameId, pools, filter, solver) is defined
    // with the implementation below this line.
};

}  // namespace ZWCF

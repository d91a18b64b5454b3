// Track records for the tracker tests; detections come from Detection in
// common/MotTestSupport.h.
#pragma once

#include <cstdint>
#include <vector>

#include "common/IntMath.h"
#include "estimation/STrack.h"

namespace zwtest {

// A track record with the given id and tlbr box; score tags the record so
// tests can tell which of several records with one id survived.
inline ZWCF::STrack Track(int32_t id, ZWCF::Box4f tlbr = {0, 0, 10, 10}, float score = 0.0f) {
    const uint8_t info[ZWCF::kObjInfoSize] = {};
    ZWCF::STrack t({tlbr[0], tlbr[1], tlbr[2] - tlbr[0], tlbr[3] - tlbr[1]}, info,
                   {zw::TruncToInt32(tlbr[0]), zw::TruncToInt32(tlbr[1]), zw::TruncToInt32(tlbr[2]),
                    zw::TruncToInt32(tlbr[3])},  // boxes may be non-finite
                   score);
    t.trackId = id;
    t.tlbr = tlbr;
    return t;
}

template <typename List>
std::vector<int32_t> IdsOf(const List& tracks) {
    std::vector<int32_t> ids;
    for (const auto& t : tracks) ids.push_back(t.trackId);
    return ids;
}

}  // namespace zwtest

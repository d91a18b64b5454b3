/*
 * Copies a frame's detections in row order into the tracker's fixed-size list, capping the number
 * so that no write goes past its end.
 */
#include "ObjectListFill.h"

#include <cstring>

namespace zwtools {

size_t FillObjectList(const FrameRows& frame, MotObjectList* list) {
    const size_t count = frame.count < MOT_MAX_OBJECT_NUM ? frame.count : MOT_MAX_OBJECT_NUM;
    for (size_t i = 0; i < count; ++i) {
        const Detection& d = frame.rows[i];
        MotObject& o = list->objs[i];
        std::memset(&o, 0, sizeof o);
        o.xmin = d.xmin;
        o.ymin = d.ymin;
        o.xmax = d.xmax;
        o.ymax = d.ymax;
        o.conf = d.conf;
        o.label = d.label;
        o.id = d.id;
        o.userData = static_cast<int32_t>(i);
    }
    // Slots from count onwards keep whatever an earlier frame left there; only count tells which
    // records are current.
    list->count = static_cast<int32_t>(count);
    return count;
}

}  // namespace zwtools

/*
 * Prints the tracker's returned records as comma-separated rows, with ReturnedCount limiting how
 * many are read.
 */
#include "TrackRowWriter.h"

namespace zwtools {

// Brings count into 0..MOT_MAX_OBJECT_NUM so that loops over objs stay inside the array: -5 gives
// 0, and anything above the limit gives the limit.
int ReturnedCount(const MotObjectList& list) {
    if (list.count < 0) return 0;
    return list.count > MOT_MAX_OBJECT_NUM ? MOT_MAX_OBJECT_NUM : list.count;
}

bool WriteTrackRows(std::FILE* out, int32_t frame, const MotObjectList& list) {
    const int count = ReturnedCount(list);
    for (int i = 0; i < count; ++i) {
        const MotObject& o = list.objs[i];
        // In 64 bits: a record returned unchanged (bypass) may hold any box.
        const long long width = static_cast<long long>(o.xmax) - o.xmin;
        const long long height = static_cast<long long>(o.ymax) - o.ymin;
        std::fprintf(out, "%d,%d,%d,%d,%lld,%lld,%.6f,%d,-1,-1\n", frame, o.id, o.xmin, o.ymin, width, height,
                     static_cast<double>(o.conf), o.label);
    }
    return std::ferror(out) == 0;
}

}  // namespace zwtools

/*
 * Compares int32 corners row by row, the scan's fallback for a column its int16 lanes cannot hold.
 */
#include "tracker/IouOverlap.h"

#include <algorithm>
#include <cstring>

namespace ZWCF {
namespace overlap {

uint64_t MissesOneByOne(const BoxExtent* ext, size_t count, simd::I32x4 c, size_t w) {
    BoxExtent b;
    // Leaves b.area unset; Overlap reads only corners.
    StoreCorners(c, b);
    constexpr uint64_t kField = (uint64_t{1} << kRowBits) - 1;
    const size_t first = w * kRowsPerWord;
    // Needs first < count, or the subtraction wraps.
    const size_t end = count - first < kRowsPerWord ? count : first + kRowsPerWord;
    uint64_t bits = 0;
    for (size_t i = first; i < end; ++i) {
        // With 4 bits per row, a miss at first + 2 sets bits 8 to 11.
        if (!Overlap(ext[i], b)) bits |= kField << ((i - first) * kRowBits);
    }
    return bits;
}

}  // namespace overlap
}  // namespace ZWCF

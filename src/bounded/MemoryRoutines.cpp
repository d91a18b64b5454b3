// memcpy_s / memset_s: block copy and fill bounded by the destination's size.
#include <cstdint>
#include <cstring>

#include "bounded/SecureFunctions.h"

namespace {

// True when [a, a + count) and [b, b + count) share a byte. Computed on
// integer addresses without forming a + count, so it cannot wrap.
bool RangesIntersect(const void* a, const void* b, size_t count) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a);
    const uintptr_t y = reinterpret_cast<uintptr_t>(b);
    return x <= y ? (y - x < count) : (x - y < count);
}

bool DestMaxInRange(size_t destMax) {
    return destMax != 0 && destMax <= ZW_BOUNDED_MAX_DEST;
}

}  // namespace

int memcpy_s(void* dest, size_t destMax, const void* src, size_t count) {
    if (count != 0 && destMax <= ZW_BOUNDED_MAX_DEST && dest != nullptr && src != nullptr && count <= destMax &&
        !RangesIntersect(dest, src, count)) {
        std::memcpy(dest, src, count);
        return EOK;
    }
    if (!DestMaxInRange(destMax)) return ZW_ERANGE;
    if (dest == nullptr) return ZW_EINVAL;
    if (src == nullptr) {
        std::memset(dest, 0, destMax);
        return ZW_EINVAL_CLEARED;
    }
    if (count > destMax) {
        std::memset(dest, 0, destMax);
        return ZW_ERANGE_CLEARED;
    }
    if (dest == src) return EOK;  // nothing to move
    if (RangesIntersect(dest, src, count)) {
        std::memset(dest, 0, destMax);
        return ZW_EOVERLAP_CLEARED;
    }
    return EOK;  // count is 0
}

int memset_s(void* dest, size_t destMax, int c, size_t count) {
    const unsigned char fill = static_cast<unsigned char>(c);
    if (destMax <= ZW_BOUNDED_MAX_DEST && dest != nullptr && count <= destMax) {
        std::memset(dest, fill, count);
        return EOK;
    }
    if (!DestMaxInRange(destMax)) return ZW_ERANGE;
    if (dest == nullptr) return ZW_EINVAL;
    std::memset(dest, fill, destMax);
    return ZW_ERANGE_CLEARED;
}

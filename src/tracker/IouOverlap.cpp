#include "tracker/IouOverlap.h"

#include <algorithm>
#include <cstring>

namespace ZWCF {
namespace overlap {

uint64_t MissesOneByOne(const BoxExtent* ext, size_t count, simd::I32x4 c, size_t w) {
    BoxExtent b;
    StoreCorners(c, b);
    constexpr uint64_t kField = (uint64_t{1} << kRowBits) - 1;
    const size_t first = w * kRowsPerWord;
    const size_t end = count - first < kRowsPerWord ? count : first + kRowsPerWord;
    uint64_t bits = 0;
    for (size_t i = first; i < end; ++i) {
        if (!Overlap(ext[i], b)) bits |= kField << ((i - first) * kRowBits);
    }
    return bits;
}

namespace {
// Rows from this many on are sorted by counting when their left edges allow.
constexpr size_t kCountingSortMinKeys = 32;

}  // namespace

// When the edges span fewer than 2^16 values, stable counting passes over the
// low and then the high bits of edge - minLeft (at most eight each) do it,
// the keys being in row order to begin with, as they are built. The rows
// make the keys unique, so any sort gives this one order.
void SortKeys(std::vector<uint64_t>& keys, int32_t minLeft, int32_t maxLeft, std::vector<uint64_t>& spare) {
    const int64_t span = static_cast<int64_t>(maxLeft) - minLeft;
    if (keys.size() < kCountingSortMinKeys || span >= 65536) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    int bits = 1;
    while ((span >> bits) != 0) ++bits;
    const int lowBits = (bits + 1) / 2;  // the high part gets the rest, possibly none
    const uint32_t lowMask = (1u << lowBits) - 1;
    const size_t lowBuckets = size_t{1} << lowBits;
    const size_t highBuckets = (static_cast<size_t>(span) >> lowBits) + 1;
    const uint32_t base = static_cast<uint32_t>(minLeft) ^ 0x80000000u;
    const size_t n = keys.size();
    if (spare.size() < n) spare.resize(n);
    uint32_t low[257];
    uint32_t high[257];
    std::fill(low, low + lowBuckets + 1, 0u);
    std::fill(high, high + highBuckets + 1, 0u);
    uint64_t* a = keys.data();
    uint64_t* b = spare.data();
    for (size_t k = 0; k < n; ++k) {
        const uint32_t d = static_cast<uint32_t>(a[k] >> 32) - base;
        ++low[(d & lowMask) + 1];
        ++high[(d >> lowBits) + 1];
    }
    for (size_t d = 1; d < lowBuckets; ++d) low[d] += low[d - 1];
    for (size_t d = 1; d < highBuckets; ++d) high[d] += high[d - 1];
    for (size_t k = 0; k < n; ++k) b[low[(static_cast<uint32_t>(a[k] >> 32) - base) & lowMask]++] = a[k];
    if (highBuckets == 1) {
        std::memcpy(a, b, n * sizeof(uint64_t));
        return;
    }
    for (size_t k = 0; k < n; ++k) a[high[(static_cast<uint32_t>(b[k] >> 32) - base) >> lowBits]++] = b[k];
}

}  // namespace overlap
}  // namespace ZWCF

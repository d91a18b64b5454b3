#include "tracker/LostPool.h"

#include <algorithm>

namespace ZWCF {

void LostPool::Merge(std::vector<STrack>& from, const std::vector<uint32_t>& picked) {
    merged_.clear();
    size_t k = 0;
    for (const uint32_t q : picked) {
        const int32_t id = from[q].trackId;
        while (k < order_.size() && slots_[order_[k]].trackId < id) merged_.push_back(order_[k++]);
        merged_.push_back(Store(std::move(from[q])));
    }
    merged_.insert(merged_.end(), order_.begin() + static_cast<std::ptrdiff_t>(k), order_.end());
    order_.swap(merged_);
}

void LostPool::Release() {
    // Last to first, as the records were built.
    while (!slots_.empty()) slots_.pop_back();
    std::vector<STrack>().swap(slots_);
    std::vector<uint32_t>().swap(order_);
    std::vector<uint32_t>().swap(free_);
    std::vector<uint32_t>().swap(merged_);
}

size_t LostPool::LowerBound(int32_t id) const {
    const auto at = std::lower_bound(order_.begin(), order_.end(), id,
                                     [this](uint32_t slot, int32_t value) { return slots_[slot].trackId < value; });
    return static_cast<size_t>(at - order_.begin());
}

uint32_t LostPool::Store(STrack&& record) {
    if (!free_.empty()) {
        const uint32_t slot = free_.back();
        free_.pop_back();
        slots_[slot] = std::move(record);
        return slot;
    }
    slots_.push_back(std::move(record));
    return static_cast<uint32_t>(slots_.size() - 1);
}

}  // namespace ZWCF

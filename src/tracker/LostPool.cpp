#include "tracker/LostPool.h"

#include <algorithm>

namespace ZWCF {

void LostPool::Merge(std::vector<STrack>& from, std::vector<uint32_t>& picked) {
    // The records go to the first free slots, or new ones; then the pool's
    // order and theirs (both ascending) are merged from the back, the free
    // entries they took being overwritten last.
    const size_t count = picked.size();
    for (size_t q = 0; q < count; ++q) {
        STrack& record = from[picked[q]];
        const size_t at = size_ + q;
        if (at < index_.size()) {
            slots_[index_[at]] = std::move(record);
            picked[q] = index_[at];
        } else {
            slots_.push_back(std::move(record));
            index_.push_back(static_cast<uint32_t>(slots_.size() - 1));
            picked[q] = index_.back();
        }
    }
    size_t i = size_;
    size_t q = count;
    for (size_t w = size_ + count; q > 0;) {
        --w;
        if (i > 0 && slots_[index_[i - 1]].trackId > slots_[picked[q - 1]].trackId) {
            index_[w] = index_[--i];
        } else {
            index_[w] = picked[--q];
        }
    }
    size_ += count;
}

void LostPool::Release() {
    // Last to first, as the records were built.
    while (!slots_.empty()) slots_.pop_back();
    std::vector<STrack>().swap(slots_);
    std::vector<uint32_t>().swap(index_);
    size_ = 0;
}

size_t LostPool::LowerBound(int32_t id) const {
    const auto first = index_.begin();
    const auto at = std::lower_bound(first, first + static_cast<std::ptrdiff_t>(size_), id,
                                     [this](uint32_t slot, int32_t value) { return slots_[slot].trackId < value; });
    return static_cast<size_t>(at - first);
}

}  // namespace ZWCF

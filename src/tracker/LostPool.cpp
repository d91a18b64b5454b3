#include "tracker/LostPool.h"

#include <algorithm>
#include <cstdint>

namespace ZWCF {

void LostPool::Merge(std::vector<STrack>& from, std::vector<uint32_t>& picked) {
    // The records go to the first free slots, or new ones; then the pool's
    // order and theirs (both ascending) are merged from the back, the free
    // entries they took being overwritten last.
    const size_t count = picked.size();
    if (count == 0) return;
    for (size_t q = 0; q < count; ++q) {
        STrack& record = from[picked[q]];
        const size_t at = size_ + q;
        if (at < index_.size()) {
            slots_[index_[at]] = std::move(record);
            picked[q] = index_[at];
        } else {
            slots_.push_back(std::move(record));
            index_.push_back(static_cast<uint32_t>(slots_.size() - 1));
            ids_.push_back(0);
            picked[q] = index_.back();
        }
    }
    MergePlaced(count, picked);
}

void LostPool::Stage(STrack&& record) {
    // The last free slot is taken off the order's tail; none free: a new one.
    stagedIds_.push_back(record.trackId);
    if (index_.size() > size_) {
        staged_.push_back(index_.back());
        index_.pop_back();
        slots_[staged_.back()] = std::move(record);
    } else {
        slots_.push_back(std::move(record));
        ids_.push_back(0);
        staged_.push_back(static_cast<uint32_t>(slots_.size() - 1));
    }
}

void LostPool::ReserveStaging(size_t count) {
    const size_t freeSlots = index_.size() - size_;
    if (count <= freeSlots) return;
    const size_t wanted = slots_.size() + (count - freeSlots);
    // An eighth more than needed: a pool growing frame after frame moves its
    // records a few times, not on every frame.
    if (wanted > slots_.capacity()) slots_.reserve(wanted + wanted / 8);
    // The order and the ids hold one entry per slot: they grow to the slots
    // used, not by doubling (a few small copies, only while the pool grows).
    if (wanted > ids_.capacity()) {
        index_.reserve(wanted);
        ids_.reserve(wanted);
    }
}

void LostPool::MergeStaged(std::vector<uint32_t>& picked) {
    // Every staged slot goes back into the order: the picked ones at the
    // first free entries (the entries there move to the tail), the others
    // at the tail as free ones. Then the merge is that of records placed.
    constexpr uint32_t kTaken = UINT32_MAX;
    const size_t count = picked.size();
    for (size_t q = 0; q < count; ++q) {
        const uint32_t slot = staged_[picked[q]];
        staged_[picked[q]] = kTaken;
        picked[q] = slot;
        const size_t at = size_ + q;
        if (at < index_.size()) {
            const uint32_t displaced = index_[at];
            index_.push_back(displaced);
            index_[at] = slot;
        } else {
            index_.push_back(slot);
        }
    }
    for (const uint32_t slot : staged_) {
        if (slot != kTaken) index_.push_back(slot);
    }
    staged_.clear();
    stagedIds_.clear();
    if (count > 0) MergePlaced(count, picked);
}

void LostPool::MergePlaced(size_t count, const std::vector<uint32_t>& picked) {
    // index_[size_, size_ + count) hold the placed records' slots (picked,
    // ascending by id): they are overwritten last. From the largest id down,
    // the entries above each record's id move up, walking the ids kept
    // beside the order (a binary search and a memmove per record cost more:
    // the runs are short).
    uint32_t* index = index_.data();
    int32_t* ids = ids_.data();
    size_t i = size_;
    for (size_t q = count; q > 0; --q) {
        const int32_t id = slots_[picked[q - 1]].trackId;
        for (; i > 0 && ids[i - 1] > id; --i) {
            index[i + q - 1] = index[i - 1];
            ids[i + q - 1] = ids[i - 1];
        }
        index[i + q - 1] = picked[q - 1];
        ids[i + q - 1] = id;
    }
    size_ += count;
}

void LostPool::EraseAt(const uint32_t* a, size_t countA, const uint32_t* b, size_t countB) {
    // The runs between the dropped positions move forward, their slots
    // swapped with the dropped ones as Filter swaps them.
    const uint32_t* aEnd = a + countA;
    const uint32_t* bEnd = b + countB;
    const auto next = [&a, aEnd, &b, bEnd]() -> size_t {
        if (a == aEnd && b == bEnd) return SIZE_MAX;
        const uint32_t at = a == aEnd ? *b : b == bEnd ? *a : std::min(*a, *b);
        if (a != aEnd && *a == at) ++a;
        if (b != bEnd && *b == at) ++b;
        return at;
    };
    size_t drop = next();
    if (drop >= size_) return;
    uint32_t* index = index_.data();
    int32_t* ids = ids_.data();
    size_t kept = drop;
    while (drop < size_) {
        const size_t end = std::min(next(), size_);
        for (size_t k = drop + 1; k < end; ++k) {
            std::swap(index[kept], index[k]);
            ids[kept++] = ids[k];
        }
        drop = end;
    }
    size_ = kept;
}

void LostPool::Release() {
    // Last to first, as the records were built.
    while (!slots_.empty()) slots_.pop_back();
    std::vector<STrack>().swap(slots_);
    std::vector<uint32_t>().swap(index_);
    std::vector<int32_t>().swap(ids_);
    std::vector<uint32_t>().swap(staged_);
    std::vector<int32_t>().swap(stagedIds_);
    size_ = 0;
}

size_t LostPool::LowerBound(int32_t id) const {
    const int32_t* first = ids_.data();
    return static_cast<size_t>(std::lower_bound(first, first + size_, id) - first);
}

}  // namespace ZWCF

// The lost tracks of one tracker, in ascending id order. A record stays in
// the slot it was stored in until it leaves: dropping records (given-up
// tracks, re-found ones, duplicates) or taking new ones in moves entries of
// the order, one index per record, never the records themselves. A slot
// left free is reused by the next record taken in, so the slots never
// outnumber the largest pool. The ids are kept beside the order, so that
// searching and merging by id never reads the records: a record's id must not
// change while the pool holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "estimation/STrack.h"

namespace ZWCF {

class LostPool {
public:
    template <typename Record, typename Slots>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = STrack;
        using difference_type = std::ptrdiff_t;
        using pointer = Record*;
        using reference = Record&;

        Iterator(Slots* slots, const uint32_t* at) : slots_(slots), at_(at) {}
        Record& operator*() const { return (*slots_)[*at_]; }
        Record* operator->() const { return &(*slots_)[*at_]; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }

    private:
        Slots* slots_;
        const uint32_t* at_;
    };
    using iterator = Iterator<STrack, std::vector<STrack>>;
    using const_iterator = Iterator<const STrack, const std::vector<STrack>>;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Records the slots hold without growing.
    size_t capacity() const { return slots_.capacity(); }
    // The k-th record by id.
    STrack& operator[](size_t k) { return slots_[index_[k]]; }
    const STrack& operator[](size_t k) const { return slots_[index_[k]]; }
    // The records' ids in order (size() of them).
    const int32_t* Ids() const { return ids_.data(); }
    iterator begin() { return {&slots_, index_.data()}; }
    iterator end() { return {&slots_, index_.data() + size_}; }
    const_iterator begin() const { return {&slots_, index_.data()}; }
    const_iterator end() const { return {&slots_, index_.data() + size_}; }

    // Keeps, in order, the records for which keep(record) is true (called
    // once per record, in order); the others' slots become free.
    template <typename Keep>
    void Filter(Keep keep) {
        FilterIds([this, &keep](size_t k, int32_t) { return keep(static_cast<const STrack&>(slots_[index_[k]])); });
    }
    // The same with keep(k, id), k the record's position: the records are
    // not read.
    template <typename Keep>
    void FilterIds(Keep keep) {
        // Kept slots are swapped forward in order; the dropped ones end up
        // among the free ones, whose order does not matter.
        // Up to the first record dropped nothing moves.
        uint32_t* index = index_.data();
        int32_t* ids = ids_.data();
        size_t k = 0;
        while (k < size_ && keep(k, ids[k])) ++k;
        if (k == size_) return;
        size_t kept = k;
        for (++k; k < size_; ++k) {
            const int32_t id = ids[k];
            if (!keep(k, id)) continue;
            std::swap(index[kept], index[k]);
            ids[kept++] = id;
        }
        size_ = kept;
    }
    // Drops the records whose flag is set (one flag per record, in order).
    void EraseFlagged(const std::vector<uint8_t>& flags) {
        FilterIds([&flags](size_t k, int32_t) { return flags[k] == 0; });
    }
    // Drops, as Filter would, the records at the positions of either of two
    // ascending lists (a position may be in both).
    void EraseAt(const uint32_t* a, size_t countA, const uint32_t* b, size_t countB);
    // Whether a record has id.
    bool ContainsId(int32_t id) const {
        const size_t k = LowerBound(id);
        return k < size_ && ids_[k] == id;
    }
    // Takes in the records from[picked[0]], from[picked[1]], ... (moved),
    // whose ids ascend and are not in the pool, each at its place by id.
    // picked is overwritten (with the slots the records went to).
    void Merge(std::vector<STrack>& from, std::vector<uint32_t>& picked);
    // Stores a record (moved) in a free slot, or a new one, outside the
    // pool's order: it is read as Staged(k), k counting the staged ones,
    // until MergeStaged takes some of them in and frees the others. Storing
    // the records leaving another pool here moves each of them only once.
    void Stage(STrack&& record);
    // Makes room for count records staged next, growing the slots to about
    // the number needed: these records are large, and a pool that grows by
    // doubling would hold far more than it ever uses.
    void ReserveStaging(size_t count);
    // The slots' storage, which moves only when a record is staged in a new slot.
    STrack* SlotData() { return slots_.data(); }
    const STrack* SlotData() const { return slots_.data(); }
    // The slots of the records by id (size() of them).
    const uint32_t* SlotOrder() const { return index_.data(); }
    size_t SlotCount() const { return slots_.size(); }
    size_t StagedCount() const { return staged_.size(); }
    STrack& Staged(size_t k) { return slots_[staged_[k]]; }
    const STrack& Staged(size_t k) const { return slots_[staged_[k]]; }
    int32_t StagedId(size_t k) const { return stagedIds_[k]; }
    // Takes in the staged records picked[0], picked[1], ... (their k), whose
    // ids ascend and are not in the pool, each at its place by id, and frees
    // the other staged ones. picked is overwritten.
    void MergeStaged(std::vector<uint32_t>& picked);
    // Destroys every record and gives the storage back.
    void Release();

private:
    // The first position whose record's id is not below id.
    size_t LowerBound(int32_t id) const;
    // Merges the order with count records already in slots picked[...].
    void MergePlaced(size_t count, const std::vector<uint32_t>& picked);

    std::vector<STrack> slots_;  // records, and the free slots' leftovers
    // Every slot once: first the pool's by ascending id (size_ of them),
    // then the free ones.
    std::vector<uint32_t> index_;
    // The id of the record of each of the first size_ entries of index_ (one
    // entry per slot; the others' are left over).
    std::vector<int32_t> ids_;
    size_t size_ = 0;
    // The staged records' slots, which index_ leaves out until MergeStaged,
    // and their ids.
    std::vector<uint32_t> staged_;
    std::vector<int32_t> stagedIds_;
};

}  // namespace ZWCF

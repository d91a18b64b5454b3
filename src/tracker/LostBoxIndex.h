// The lost pool's boxes by left edge, kept from call to call. A lost
// record's box does not change while it is lost, so each call only takes
// out the records that left and puts in the ones that joined, and the index
// the duplicate check brings up to date at the end of one call serves the
// first association of the next as it is.
//
// Records are known by their slot in the pool, and a record counts as the
// same only while its box is the same bit for bit: a new record in a slot,
// or a box changed by anything, is taken out and put in again. What a query
// finds is therefore what a search of the pool's boxes as they are finds.
//
// The index is made of vector lanes: without them (kAvailable false), or
// with a box outside the int16 range (Refresh false), callers search the
// pool as any list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "estimation/STrack.h"
#include "tracker/BoxExtent.h"
#include "tracker/LostPool.h"

namespace ZWCF {

class LostBoxIndex {
public:
    static constexpr bool kAvailable = zw::simd::kWideLanes;

    // Brings the index up to the pool's records and boxes; rows are then
    // the positions in the pool. False when the index cannot serve.
    bool Refresh(const LostPool& pool);
    // Gives the storage back (an empty index).
    void Release();

    // The rows (the pool's size at the last Refresh), and row i's extents.
    size_t size() const { return rows_; }
    const BoxExtent& Extent(size_t row) const { return slotExtent_[rowSlot_[row]]; }
    // The most rows a query can find: room enough for its hits.
    size_t Usable() const { return listed_; }
    // The rows whose boxes share a pixel with b, ascending, into hits; their
    // count. fits16: every corner of b lies strictly between -32768 and
    // 32768 (what ExtentOf tells). A box with x1 > x2 or y1 > y2 finds none.
    size_t Query(const BoxExtent& b, bool fits16, uint32_t* hits) const {
        const size_t found = QueryAnyOrder(b, fits16, hits);
        SortRows(hits, found);
        return found;
    }
    // The same rows in no particular order.
    size_t QueryAnyOrder(const BoxExtent& b, bool fits16, uint32_t* hits) const;
    // The same records as their slots, in no particular order: a slot's
    // extents and row are SlotExtent and RowOf.
    size_t QuerySlots(const BoxExtent& b, bool fits16, uint32_t* slots) const;
    const BoxExtent& SlotExtent(uint32_t slot) const { return slotExtent_[slot]; }
    uint32_t RowOf(uint32_t slot) const { return slotRow_[slot]; }

private:
    enum SlotState : uint8_t { kOut = 0, kListed = 1, kUnlisted = 2 };  // kUnlisted: overlaps nothing
    // The rows from the first on whose slot and box are the ones of the last
    // Refresh, up to the first that is not (at most the last Refresh's rows).
    size_t SameRows(const uint32_t* order, const STrack* records, size_t n) const;
    // Brings the index up when row same is the first that changed.
    void Update(const LostPool& pool, size_t same);
    // Rows from..n of the pool: each slot's row and stamp, and the slots
    // whose record is not a listed one as indexed (out, overlapping nothing,
    // or another box) into taken; their count.
    static size_t TakeRows(const uint32_t* order, size_t from, size_t n, const STrack* records, const Box4f* box,
                           const uint8_t* state, uint32_t* slotOf, uint32_t* rowOf, uint32_t* seen, uint32_t stamp,
                           uint32_t* taken);
    // Merges the newListed listed new ones (newOrder_) into the kept ones;
    // widthAnew: the widest box is to be found again.
    void Relist(size_t newListed, bool widthAnew);
    static void SortRows(uint32_t* rows, size_t count);
    template <bool kRows>
    size_t Collect(const BoxExtent& b, bool fits16, uint32_t* hits) const;

    // Per slot of the pool.
    std::vector<Box4f> slotBox_;  // the box the slot's record was taken in with
    std::vector<BoxExtent> slotExtent_;
    std::vector<uint8_t> slotState_;
    std::vector<uint8_t> slotFits16_;
    std::vector<uint32_t> slotRow_;   // the record's row at the last Refresh (what a query gives)
    std::vector<uint32_t> slotSeen_;  // the last Refresh that kept the record as it was
    uint32_t refreshes_ = 0;
    std::vector<uint32_t> rowSlot_;   // the slot of each row
    std::vector<uint32_t> newSlots_;  // the slots taken in by this Refresh
    // The listed ones of them by left edge: the edge as the list holds it,
    // biased to unsigned, in the high half, the slot in the low; then one
    // above all.
    std::vector<uint64_t> newOrder_;

    // The listed records (the ones that can overlap anything) by ascending
    // left edge: their slots (which stay when rows shift, so that a kept
    // record's entry is copied as it is) and corners, x1 y1 x2 y2 per record
    // saturated to int16 (which keeps the order of the left edges), followed
    // by kCornerPad records of corners that no box reaches.
    struct List {
        std::vector<uint32_t> slot;
        std::vector<int16_t> corners;
    };
    static constexpr size_t kCornerPad = 24;  // a lane group and a transposition's eight
    List list_;
    List next_;  // the next list while relisting, then swapped in
    // The same corners in four arrays, padded so that whole groups can be
    // read. The index serves only while every listed record fits
    // (notFitting_ 0): the lanes are then the corners, and the x1 lane the
    // left edges the list is sorted by.
    std::vector<int16_t> lanes_[4];
    size_t listed_ = 0;
    size_t rows_ = 0;
    size_t notFitting_ = 0;  // listed records with a corner outside the int16 range
    // At least the largest x2 - x1 of the listed records that fit (the
    // largest of them while notFitting_ is 0). A query starts its search
    // from its left edge less this.
    uint32_t maxWidth_ = 0;
};

}  // namespace ZWCF

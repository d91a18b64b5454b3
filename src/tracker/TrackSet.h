// Operations on lists of tracks used by the association cascade: joining and
// subtracting by track id, dropping near-identical tracked/lost pairs, and the
// IoU cost matrix. Tracks are identified by trackId and compared on their
// cached tlbr box.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "estimation/HungarianAlgorithm.h"
#include "estimation/STrack.h"
#include "tracker/IouOverlap.h"
#include "tracker/LostBoxIndex.h"
#include "tracker/LostPool.h"
#include "tracker/RowStorage.h"

namespace ZWCF {

// Rows belong to the first list, columns to the second. Empty: no rows.
using CostMatrix = Rows<float>;
// References to records held in a tracker's pools or frame lists.
using TrackRefs = std::vector<STrack*>;

// Working storage of the IoU matrices, kept by the caller across frames:
// the search's and the matrix's own.
struct IouScratch : OverlapScratch {
    std::vector<float> blankRow;                           // the no-overlap value, copied into every row
    CostMatrix spareRows;                                  // row storage the cost matrix does not use now
    std::vector<std::pair<uint32_t, uint32_t>> nearPairs;  // the duplicate check's pairs worth a cell
};

// a followed by the members of b whose id does not occur earlier; duplicates
// inside a stay. References form: out refers to a's targets and to records of
// b (nothing is copied). out is overwritten.
void JoinTracks(const TrackRefs& a, std::vector<STrack>& b, TrackRefs& out);
// The same with working storage for ids (overwritten).
void JoinTracks(const TrackRefs& a, std::vector<STrack>& b, TrackRefs& out, std::vector<int32_t>& idScratch);
void JoinTracks(const TrackRefs& a, LostPool& b, TrackRefs& out, std::vector<int32_t>& idScratch);
// Records form: copies.
std::vector<STrack> JoinTracks(const std::vector<STrack>& a, const std::vector<STrack>& b);

// Copies of the members of a whose id is not in b, in ascending id order; of
// several members of a with one id the first wins.
std::vector<STrack> SubtractTracks(const std::vector<STrack>& a, const std::vector<STrack>& b);

// Whether the duplicate check set any flag of a, of b.
struct DuplicatesMarked {
    bool inA = false;
    bool inB = false;
};

// Marks the near-identical pairs (cost below 0.15) of tracked list a and lost
// list b: of each pair the younger track (lastFrame - startFrame) is marked,
// the member of a on equal ages. dupA/dupB get one flag per member (1 =
// drop); scratch is working storage. Returns which lists got a mark, so that
// callers need not scan the flags (duplicates are rare).
DuplicatesMarked FindDuplicateTracks(const std::vector<STrack>& a, const std::vector<STrack>& b,
                                     std::vector<uint8_t>& dupA, std::vector<uint8_t>& dupB, IouScratch& scratch);
DuplicatesMarked FindDuplicateTracks(const std::vector<STrack>& a, const LostPool& b, std::vector<uint8_t>& dupA,
                                     std::vector<uint8_t>& dupB, IouScratch& scratch);
// The same with bIndex built from b's boxes in b's order (the pairs, and
// the warnings of their cells, are the same).
DuplicatesMarked FindDuplicateTracks(const std::vector<STrack>& a, const LostPool& b, const LostBoxIndex& bIndex,
                                     std::vector<uint8_t>& dupA, std::vector<uint8_t>& dupB, IouScratch& scratch);
// Copies of a and b without their marked members, in order.
void RemoveDuplicateTracks(const std::vector<STrack>& a, const std::vector<STrack>& b, std::vector<STrack>& resA,
                           std::vector<STrack>& resB);

// Association form: cells 1 - IoU, reusing the storage of dists; rows and cols
// are the list sizes even when the matrix is empty (either list empty).
// overlaps, when given, receives for each detection (column of dists) the
// tracks (rows) whose boxes share a pixel with it, ascending, with their
// cells (overlaps->values): every other cell holds 1, the no-overlap cost.
// Nothing is listed for an empty matrix.
void IouDistance(const TrackRefs& a, const TrackRefs& b, CostMatrix& dists, int32_t& rows, int32_t& cols,
                 IouScratch& scratch, ListedCells* overlaps = nullptr);
void IouDistance(const TrackRefs& a, const TrackRefs& b, CostMatrix& dists, int32_t& rows, int32_t& cols);
// The same matrix as its listed cells alone, with their values
// (cells.values): no cell is written for the pairs that share no pixel, and
// cells.others is 1. rows and cols as above; nothing is listed for an empty
// matrix. IouDistance's dense cells and warnings are the same.
void IouListed(const TrackRefs& a, const TrackRefs& b, int32_t& rows, int32_t& cols, IouScratch& scratch,
               ListedCells& cells);
// The same for rows a whose first headRows records are followed by the ones
// whose boxes tail indexes, in tail's order (a[headRows + i] has tail's row
// i as its box).
void IouListed(const TrackRefs& a, size_t headRows, const LostBoxIndex& tail, const TrackRefs& b, int32_t& rows,
               int32_t& cols, IouScratch& scratch, ListedCells& cells);
// Records form.
void IouDistance(const std::vector<STrack>& a, const std::vector<STrack>& b, CostMatrix& dists, IouScratch& scratch);
void IouDistance(const std::vector<STrack>& a, const std::vector<STrack>& b, CostMatrix& dists);

// ---- id lists: sorted id lists and record lists kept in ascending id order

bool SortedContains(const std::vector<int32_t>& sorted, int32_t id);
// Inserts id at its place unless present.
void InsertSortedUnique(std::vector<int32_t>& sorted, int32_t id);
// Inserts the members of ids at their places unless present; ids is
// reordered and left with the ones inserted.
void MergeSortedUnique(std::vector<int32_t>& sorted, std::vector<int32_t>& ids);
// Sorts ids ascending.
void SortIds(std::vector<int32_t>& ids);
// The ids of list, ascending, into ids (overwritten).
void SortedIdsOf(const std::vector<STrack>& list, std::vector<int32_t>& ids);
// For a list in strictly ascending id order: the first member with an id not
// below id, and whether a member has id.
std::vector<STrack>::iterator LowerBoundById(std::vector<STrack>& list, int32_t id);
bool ContainsIdSorted(const std::vector<STrack>& list, int32_t id);
// Removes the members whose flag is set (one flag per member), keeping the
// order of the others; the records are moved, not copied.
void EraseFlagged(std::vector<STrack>& list, const std::vector<uint8_t>& flags);

// IoU of every pair of tlbr boxes with inclusive pixel extents; warns on a
// degenerate union, a value above 1 (clamped) and NaN (set to 0).
CostMatrix Ious(const std::vector<Box4f>& a, const std::vector<Box4f>& b);

}  // namespace ZWCF

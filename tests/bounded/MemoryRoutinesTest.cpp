// memcpy_s / memset_s: every result code with its exact effect on memory.
// The destination is a window inside a larger patterned arena, so any byte
// written outside [dest, dest + destMax) shows up as a mismatch.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "bounded/SecureFunctions.h"

namespace zwtest {
namespace {

// The destination starts at byte 64 and the separate source at 160. A 16-byte window covers 64 to
// 79, which leaves unused patterned bytes on both sides and keeps the two ranges apart even for
// the largest count in the tables, 20.
constexpr size_t kArenaSize = 256;
constexpr size_t kDestOffset = 64;
constexpr size_t kSeparateSrcOffset = 160;
// The smallest destMax that must be refused. Rows that use this value or the limit itself claim
// far more room than the arena has, so their counts stay small and their effects must not depend
// on destMax.
constexpr size_t kAboveLimit = ZW_BOUNDED_MAX_DEST + 1;

using Arena = std::array<unsigned char, kArenaSize>;

// The values run from 1 to 251, so no byte starts as 0 and clearing is always visible. Since 251
// is prime and 37 is not a multiple of it, any 251 consecutive bytes all differ, and a copy from
// the wrong offset shows too. Byte 0 holds 12, and that value returns only at byte 251.
Arena Patterned() {
    Arena arena{};
    for (size_t i = 0; i < arena.size(); ++i) arena[i] = static_cast<unsigned char>((i * 37 + 11) % 251 + 1);
    return arena;
}

// Names the change a call should make, which the tests then apply to a copy of the arena. The two
// effects that span destMax are usable only in rows whose destMax really fits in the arena after
// the destination.
enum class Effect {
    None,         // nothing written
    CopyCount,    // count bytes copied from the source
    FillCount,    // count bytes set to the fill byte
    ZeroDestMax,  // destMax bytes set to 0
    FillDestMax,  // destMax bytes set to the fill byte
};

// Compares the whole arena, not just the window, and stops at the first difference so that a bad
// call gives one message.
void ExpectArena(const Arena& actual, const Arena& expected) {
    for (size_t i = 0; i < kArenaSize; ++i) {
        // The offset is computed with signed values so that bytes before the destination print as
        // negative numbers. Index 60 prints as -4, and index 80 prints as 16, the first byte after
        // a 16-byte window.
        ASSERT_EQ(actual[i], expected[i])
            << "byte " << static_cast<long long>(i) - static_cast<long long>(kDestOffset) << " relative to dest";
    }
}

// Where the source of a copy lies.
enum class Src { Separate, Null, RelativeToDest };

// One call of memcpy_s with its expected outcome. srcDelta is the distance in bytes from dest to
// the source and is ignored for the other source kinds.
struct CopyCase {
    const char* name;
    bool nullDest;
    size_t destMax;
    Src src;
    ptrdiff_t srcDelta;  // for RelativeToDest
    size_t count;
    int expectedResult;
    Effect effect;
};

// Some rows break two rules at once to pin the order of the checks: the destMax range comes before
// a null destination, a null source before an excessive count, and that count before the
// same-pointer shortcut. Overlap is judged on count, not destMax: a source at +8 with count 8 lies
// inside the 16-byte window and is accepted. At +7 the source covers 71 to 78 and the target 64 to
// 71, so byte 71 is shared.
const CopyCase kCopyCases[] = {
    {"copies the whole destination", false, 16, Src::Separate, 0, 16, EOK, Effect::CopyCount},
    {"copies a prefix only", false, 16, Src::Separate, 0, 8, EOK, Effect::CopyCount},
    {"source right after the copied range", false, 16, Src::RelativeToDest, 8, 8, EOK, Effect::CopyCount},
    {"source right before the destination", false, 16, Src::RelativeToDest, -8, 8, EOK, Effect::CopyCount},
    {"largest valid destMax", false, ZW_BOUNDED_MAX_DEST, Src::Separate, 0, 16, EOK, Effect::CopyCount},
    {"count 0 copies nothing", false, 16, Src::Separate, 0, 0, EOK, Effect::None},
    {"count 0 with destMax 0", false, 0, Src::Separate, 0, 0, ZW_ERANGE, Effect::None},
    {"destMax 0", false, 0, Src::Separate, 0, 4, ZW_ERANGE, Effect::None},
    {"destMax above the limit", false, kAboveLimit, Src::Separate, 0, 4, ZW_ERANGE, Effect::None},
    {"range checked before the destination", true, kAboveLimit, Src::Separate, 0, 4, ZW_ERANGE, Effect::None},
    {"null destination", true, 16, Src::Separate, 0, 16, ZW_EINVAL, Effect::None},
    {"null destination, count 0", true, 16, Src::Separate, 0, 0, ZW_EINVAL, Effect::None},
    {"null source clears", false, 16, Src::Null, 0, 16, ZW_EINVAL_CLEARED, Effect::ZeroDestMax},
    {"null source with count 0 clears", false, 16, Src::Null, 0, 0, ZW_EINVAL_CLEARED, Effect::ZeroDestMax},
    {"null source checked before count", false, 16, Src::Null, 0, 20, ZW_EINVAL_CLEARED, Effect::ZeroDestMax},
    {"count above destMax clears", false, 16, Src::Separate, 0, 20, ZW_ERANGE_CLEARED, Effect::ZeroDestMax},
    {"count checked before same pointer", false, 16, Src::RelativeToDest, 0, 20, ZW_ERANGE_CLEARED,
     Effect::ZeroDestMax},
    {"same pointer is a no-op", false, 16, Src::RelativeToDest, 0, 16, EOK, Effect::None},
    {"source overlaps from below", false, 8, Src::RelativeToDest, -4, 8, ZW_EOVERLAP_CLEARED, Effect::ZeroDestMax},
    {"source overlaps from above", false, 16, Src::RelativeToDest, 4, 8, ZW_EOVERLAP_CLEARED, Effect::ZeroDestMax},
    {"one shared byte is an overlap", false, 16, Src::RelativeToDest, 7, 8, ZW_EOVERLAP_CLEARED, Effect::ZeroDestMax},
};

TEST(MemcpySTest, ResultCodesAndDestinationEffects) {
    for (const CopyCase& c : kCopyCases) {
        SCOPED_TRACE(c.name);
        Arena arena = Patterned();
        // Kept because the call may change the source as well, when it lies inside the destination
        // window. The expected bytes have to come from this copy.
        const Arena before = arena;
        unsigned char* dest = c.nullDest ? nullptr : arena.data() + kDestOffset;
        size_t srcOffset = 0;
        const unsigned char* src = nullptr;
        if (c.src == Src::Separate) {
            srcOffset = kSeparateSrcOffset;
        } else if (c.src == Src::RelativeToDest) {
            // The sum is done in signed arithmetic because the delta can be negative: -8 gives
            // offset 56.
            srcOffset = static_cast<size_t>(static_cast<ptrdiff_t>(kDestOffset) + c.srcDelta);
        }
        if (c.src != Src::Null) src = arena.data() + srcOffset;

        EXPECT_EQ(memcpy_s(dest, c.destMax, src, c.count), c.expectedResult);

        Arena expected = before;
        if (c.effect == Effect::CopyCount) {
            for (size_t i = 0; i < c.count; ++i) expected[kDestOffset + i] = before[srcOffset + i];
        } else if (c.effect == Effect::ZeroDestMax) {
            for (size_t i = 0; i < c.destMax; ++i) expected[kDestOffset + i] = 0;
        }
        ExpectArena(arena, expected);
    }
}

// One call of memset_s with its expected outcome. expectedByte is written out separately from fill
// so that the table itself states how an int is reduced to a byte: 0x15A becomes 0x5A and -1
// becomes 0xFF.
struct FillCase {
    const char* name;
    bool nullDest;
    size_t destMax;
    int fill;
    size_t count;
    int expectedResult;
    Effect effect;
    unsigned char expectedByte;
};

// The rules differ from the copy table in two places. destMax 0 with count 0 succeeds here, but is
// a range error for memcpy_s; with a null destination it is a range error here too. A count above
// destMax fills the window with the requested byte and does not zero it.
const FillCase kFillCases[] = {
    {"fills the whole destination", false, 16, 0x5A, 16, EOK, Effect::FillCount, 0x5A},
    {"fills a prefix only", false, 16, 0x5A, 8, EOK, Effect::FillCount, 0x5A},
    {"fill value is cut to a byte", false, 16, 0x15A, 16, EOK, Effect::FillCount, 0x5A},
    {"negative fill value", false, 16, -1, 4, EOK, Effect::FillCount, 0xFF},
    {"largest valid destMax", false, ZW_BOUNDED_MAX_DEST, 0x5A, 8, EOK, Effect::FillCount, 0x5A},
    {"count 0 writes nothing", false, 16, 0x5A, 0, EOK, Effect::None, 0},
    {"destMax 0 with count 0 succeeds", false, 0, 0x5A, 0, EOK, Effect::None, 0},
    {"destMax 0 with a count", false, 0, 0x5A, 4, ZW_ERANGE, Effect::None, 0},
    {"destMax above the limit", false, kAboveLimit, 0x5A, 4, ZW_ERANGE, Effect::None, 0},
    {"null destination, destMax 0", true, 0, 0x5A, 0, ZW_ERANGE, Effect::None, 0},
    {"null destination, destMax above the limit", true, kAboveLimit, 0x5A, 4, ZW_ERANGE, Effect::None, 0},
    {"null destination", true, 16, 0x5A, 16, ZW_EINVAL, Effect::None, 0},
    {"count above destMax fills destMax", false, 16, 0x5A, 20, ZW_ERANGE_CLEARED, Effect::FillDestMax, 0x5A},
};

TEST(MemsetSTest, ResultCodesAndDestinationEffects) {
    for (const FillCase& c : kFillCases) {
        SCOPED_TRACE(c.name);
        Arena arena = Patterned();
        Arena expected = arena;
        unsigned char* dest = c.nullDest ? nullptr : arena.data() + kDestOffset;

        EXPECT_EQ(memset_s(dest, c.destMax, c.fill, c.count), c.expectedResult);

        // The number of bytes that should have changed. For count 20 and destMax 16 it is 16, and
        // for Effect::None it is 0, so the loop leaves the expected arena as it was.
        const size_t span = c.effect == Effect::FillCount ? c.count : (c.effect == Effect::FillDestMax ? c.destMax : 0);
        for (size_t i = 0; i < span; ++i) expected[kDestOffset + i] = c.expectedByte;
        ExpectArena(arena, expected);
    }
}

}  // namespace
}  // namespace zwtest

// The vector form this build uses (zw::simd) against the plain definitions
// of what each primitive must give, on edge values: conversions at the
// int32 and int16 limits, NaN and infinities, signed zeros, and row masks
// decoded row by row. Run on every build, so each form is held to the same
// results.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "common/IntMath.h"
#include "estimation/Lcg.h"
#include "simd/Simd.h"

namespace zwtest {
namespace {

namespace simd = zw::simd;

// Bit patterns are compared where == would mislead: it takes -0.0f and 0.0f as equal and a NaN as
// unequal to itself.
uint32_t BitsOfFloat(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Several entries sit in pairs around a limit. 32767.9f still truncates to 32767 while 32768.0f is
// past int16; 2147483520.0f is the largest float below 2^31, and -2147483904.0f is the first one
// below -2^31. 1e-40f is subnormal, so its bits are not zero although it truncates to 0.
const float kEdges[] = {0.0f,
                        -0.0f,
                        0.5f,
                        -0.5f,
                        1.0f,
                        -1.99f,
                        32767.0f,
                        32767.9f,
                        32768.0f,
                        -32767.9f,
                        -32768.0f,
                        -32768.5f,
                        65536.5f,
                        2147483520.0f,
                        2147483648.0f,
                        -2147483648.0f,
                        -2147483904.0f,
                        FLT_MAX,
                        -FLT_MAX,
                        std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN(),
                        1e-40f};
constexpr int kEdgeCount = sizeof kEdges / sizeof kEdges[0];

// The random range runs past int16 on both sides, so lanes that are not edge values also land on
// either side of the fit limit.
float EdgeOrRandom(Lcg& rng) {
    if (rng.Below(3) == 0) return kEdges[rng.Below(kEdgeCount)];
    return rng.Range(-40000.0f, 40000.0f);
}

TEST(SimdPrimitives, CornerConversionTruncatesSaturatesAndTellsInt16) {
    Lcg rng(7);
    for (int round = 0; round < 20000; ++round) {
        float v[4];
        for (float& x : v) x = EdgeOrRandom(rng);
        bool fits16 = false;
        int32_t got[4];
        // fits16 is an output that covers all four lanes together: one lane out of range must turn
        // it false for the whole vector.
        simd::StoreI32x4(got, simd::TruncToI32x4(v, fits16));
        bool expectFits = true;
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(got[k], zw::TruncToInt32(v[k])) << "lane " << k << " of " << v[k];
            // The bound is symmetric and strict: -32767.9f passes, but -32768.0f counts as not
            // fitting although int16 could hold it. A NaN fails the comparison too, so it also
            // clears the flag.
            expectFits &= std::fabs(v[k]) < 32768.0f;
        }
        ASSERT_EQ(fits16, expectFits) << v[0] << " " << v[1] << " " << v[2] << " " << v[3];
    }
}

TEST(SimdPrimitives, AreaAndExtentOfCorners) {
    Lcg rng(11);
    for (int round = 0; round < 5000; ++round) {
        float v[4];
        for (float& x : v) x = EdgeOrRandom(rng);
        const float area = simd::InclusiveArea(v);
        // Corners are ordered x1, y1, x2, y2 and both ends belong to the box, so x from 0 to 9 is
        // 10 wide. The result must match to the last bit, so a vector form has to round at the
        // same steps as this expression.
        const float expected = (v[2] - v[0] + 1.0f) * (v[3] - v[1] + 1.0f);
        // Infinite corners can give inf - inf, so a NaN only has to be matched by some NaN, not by
        // the same bits.
        ASSERT_TRUE(std::isnan(expected) ? std::isnan(area) : BitsOfFloat(area) == BitsOfFloat(expected));
        int32_t c[4];
        for (int k = 0; k < 4; ++k) c[k] = static_cast<int32_t>(rng.Next()) - (1 << 23);
        // Equal x corners tell > from >=: a box with x1 == x2 is one wide and its x extent is not
        // negative.
        if (rng.Below(4) == 0) c[2] = c[0];
        bool fits16;
        float f[4];
        for (int k = 0; k < 4; ++k) f[k] = static_cast<float>(c[k]);
        const simd::I32x4 corners = simd::TruncToI32x4(f, fits16);
        int32_t t[4];
        simd::StoreI32x4(t, corners);
        // The expectation is built from the converted lanes and not from c, since a large integer
        // may already be rounded when it becomes a float.
        ASSERT_EQ(simd::NegativeExtent(corners), t[0] > t[2] || t[1] > t[3]);
    }
}

// Bit r of a row word, checking that the whole field of the row agrees.
bool RowSet(uint64_t word, int r) {
    // Each row owns kRowBits neighbouring bits, row 0 lowest. With a width of 4, for instance, row
    // 3 would be bits 12 to 15, and they must be all ones or all zeros.
    const uint64_t field = (uint64_t{1} << simd::kRowBits) - 1;
    const uint64_t bits = (word >> (r * simd::kRowBits)) & field;
    EXPECT_TRUE(bits == 0 || bits == field) << "row " << r << " holds a partial field";
    return bits != 0;
}

// The lane loaders walk these structs as a plain run of int32 values, so the five fields must stay
// int32 and x1 must stay first.
struct Corners {
    int32_t x1, y1, x2, y2, spare;  // the stride of the tracker's extents
};

// Strict comparisons make shared edges a hit: a row ending at x2 = 10 and a box starting at x1 =
// 10 do not miss each other.
bool Misses(const Corners& r, const Corners& b) {
    return b.x1 > r.x2 || r.x1 > b.x2 || b.y1 > r.y2 || r.y1 > b.y2;
}

int32_t Clamp16(int32_t v) {
    return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

// Sixteen rows against one box in int16 and int32 lanes: the row words
// name exactly the rows that miss, and the negative extents.
TEST(SimdPrimitives, RowWordsNameEachMissingRow) {
    Lcg rng(3);
    const int32_t limits[] = {-40000, -32769, -32768, -32767, 32766, 32767, 32768, 40000};
    for (int round = 0; round < 3000; ++round) {
        const bool wide = round % 2 == 1;
        // Odd rounds draw from -35000 to 34999 and so exercise saturation; even rounds draw from
        // -200 to 199, where overlaps are common. Either kind can still pick a value from limits.
        const int32_t span = wide ? 70000 : 400;
        auto value = [&] {
            if (rng.Below(10) == 0) return limits[rng.Below(8)];
            // The remainder is taken unsigned, before the shift by half the span, so it cannot be
            // negative.
            return static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(span)) - span / 2;
        };
        Corners rows[16];
        for (Corners& r : rows) {
            r = {value(), value(), value(), value(), 0};
            // Rows left unsorted may keep x1 > x2 or y1 > y2, which is what feeds the negative
            // extent checks.
            if (rng.Below(2) == 0) {  // mostly proper boxes
                if (r.x1 > r.x2) std::swap(r.x1, r.x2);
                if (r.y1 > r.y2) std::swap(r.y1, r.y2);
            }
        }
        Corners box = {value(), value(), value(), value(), 0};
        // The box, unlike the rows, is always put in order, so negative extents are only tested on
        // the row side.
        if (box.x1 > box.x2) std::swap(box.x1, box.x2);
        if (box.y1 > box.y2) std::swap(box.y1, box.y2);
        const int32_t* p = &rows[0].x1;
        const size_t stride = sizeof(Corners) / sizeof(int32_t);
        int32_t boxCorners[4] = {box.x1, box.y1, box.x2, box.y2};
        float boxFloats[4];
        for (int k = 0; k < 4; ++k) boxFloats[k] = static_cast<float>(boxCorners[k]);
        bool fits16;
        // The corners are at most 40000 in size, which a float holds exactly, so the round trip
        // keeps their values. fits16 later decides whether the int16 miss test applies.
        const simd::I32x4 c = simd::TruncToI32x4(boxFloats, fits16);
        int32_t cBack[4];
        simd::StoreI32x4(cBack, c);
        const Corners b = {cBack[0], cBack[1], cBack[2], cBack[3], 0};

        // int32 lanes: four groups of four.
        simd::I32x4 lanes32[4][4];
        simd::I32x4 negative32[4];
        // Group g starts at row 4 * g. With a stride of 5, group 2 starts at int32 number 40,
        // which is x1 of row 8.
        for (int g = 0; g < 4; ++g) negative32[g] = simd::LoadCornerLanes32(p + 4 * g * stride, stride, lanes32[g]);
        simd::I32x4 b32[4];
        simd::BroadcastCorners32(c, b32);
        // Argument order fixes row order: the first group fills rows 0 to 3 of the word, the last
        // one rows 12 to 15.
        const uint64_t neg32 = simd::RowBits32(negative32[0], negative32[1], negative32[2], negative32[3]);
        const uint64_t miss32 = simd::RowBits32(simd::Miss32(lanes32[0], b32), simd::Miss32(lanes32[1], b32),
                                                simd::Miss32(lanes32[2], b32), simd::Miss32(lanes32[3], b32));
        for (int r = 0; r < 16; ++r) {
            ASSERT_EQ(RowSet(neg32, r), rows[r].x1 > rows[r].x2 || rows[r].y1 > rows[r].y2) << "row " << r;
            ASSERT_EQ(RowSet(miss32, r), Misses(rows[r], b)) << "round " << round << " row " << r;
        }

        // int16 lanes: two groups of eight, corners saturated into int16.
        simd::I16x8 lanes16[2][4];
        const simd::I16x8 n0 = simd::LoadCornerLanes16(p, stride, lanes16[0]);
        const simd::I16x8 n1 = simd::LoadCornerLanes16(p + 8 * stride, stride, lanes16[1]);
        const uint64_t neg16 = simd::RowBits16(n0, n1);
        for (int r = 0; r < 16; ++r) {
            // Saturation can hide a negative extent, so the int16 answer may differ from the int32
            // one: x1 = 40000 and x2 = 32768 both become 32767, and the row no longer counts as
            // negative.
            const Corners s = {Clamp16(rows[r].x1), Clamp16(rows[r].y1), Clamp16(rows[r].x2), Clamp16(rows[r].y2), 0};
            ASSERT_EQ(RowSet(neg16, r), s.x1 > s.x2 || s.y1 > s.y2) << "row " << r;
        }
        // The lanes stored back (at any alignment) are the saturated corners
        // row by row, and nothing beside them is written.
        int16_t stored[4][18];
        for (auto& lane : stored) {
            for (int16_t& v : lane) v = 0x5a5a;
        }
        for (int g = 0; g < 2; ++g) {
            // The two groups fill elements 1 to 8 and 9 to 16, leaving 0 and 17 as guards that
            // must keep their fill value.
            for (int k = 0; k < 4; ++k) simd::StoreI16x8(&stored[k][1 + 8 * g], lanes16[g][k]);
        }
        for (int r = 0; r < 16; ++r) {
            const int32_t corner[4] = {rows[r].x1, rows[r].y1, rows[r].x2, rows[r].y2};
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(stored[k][r + 1], Clamp16(corner[k])) << "row " << r << " corner " << k;
        }
        for (const auto& lane : stored) {
            ASSERT_EQ(lane[0], 0x5a5a);
            ASSERT_EQ(lane[17], 0x5a5a);
        }
        // The same saturated corners stored row after row (x1 y1 x2 y2, one
        // int16 each, at any alignment) come back as the same lanes.
        int16_t byRow[1 + 16 * 4];
        for (int r = 0; r < 16; ++r) {
            const int32_t corner[4] = {rows[r].x1, rows[r].y1, rows[r].x2, rows[r].y2};
            for (int k = 0; k < 4; ++k) byRow[1 + 4 * r + k] = static_cast<int16_t>(Clamp16(corner[k]));
        }
        for (int g = 0; g < 2; ++g) {
            simd::I16x8 fromRows[4];
            // Eight rows of four corners take 32 int16 values, so the second group starts at row
            // 8. The load has to transpose them into one lane vector per corner.
            simd::LoadRowLanes16(byRow + 1 + 32 * g, fromRows);
            int16_t got[8];
            for (int k = 0; k < 4; ++k) {
                simd::StoreI16x8(got, fromRows[k]);
                for (int r = 0; r < 8; ++r) ASSERT_EQ(got[r], stored[k][1 + 8 * g + r]) << "row " << 8 * g + r;
            }
        }
        // A box corner outside the int16 range ends the round here, so checks that do not depend
        // on the box's fit must stay above this line.
        if (!fits16) continue;
        simd::I16x8 b16[4];
        simd::BroadcastCorners16(c, b16);
        const uint64_t miss16 = simd::RowBits16(simd::Miss16(lanes16[0], b16), simd::Miss16(lanes16[1], b16));
        for (int r = 0; r < 16; ++r) {
            // The rows are saturated in the expectation too, because that can change the verdict:
            // x1 = 40000 misses a box with x2 = 32767, but once clamped to 32767 it touches it.
            const Corners s = {Clamp16(rows[r].x1), Clamp16(rows[r].y1), Clamp16(rows[r].x2), Clamp16(rows[r].y2), 0};
            ASSERT_EQ(RowSet(miss16, r), Misses(s, b)) << "round " << round << " row " << r;
        }
        // The same rows as one int16 array per corner, read eight at a time
        // (any alignment), against the box's corners read back as int32 lanes.
        int16_t soa[4][17];
        for (int r = 0; r < 16; ++r) {
            const int32_t corner[4] = {rows[r].x1, rows[r].y1, rows[r].x2, rows[r].y2};
            for (int k = 0; k < 4; ++k) soa[k][r + 1] = static_cast<int16_t>(Clamp16(corner[k]));
        }
        simd::I16x8 loaded[2][4];
        for (int g = 0; g < 2; ++g) {
            for (int k = 0; k < 4; ++k) loaded[g][k] = simd::LoadI16x8(&soa[k][1 + 8 * g]);
        }
        simd::I16x8 fromInts[4];
        simd::BroadcastCorners16(simd::LoadI32x4(cBack), fromInts);
        // Whole words are compared, so both ways of loading the rows and of broadcasting the box
        // must agree in every bit.
        ASSERT_EQ(simd::RowBits16(simd::Miss16(loaded[0], fromInts), simd::Miss16(loaded[1], fromInts)), miss16)
            << "round " << round;
    }
}

TEST(SimdPrimitives, FloatLanesKeepEveryBit) {
    Lcg rng(5);
    for (int round = 0; round < 5000; ++round) {
        float a[4];
        float b[4];
        for (int k = 0; k < 4; ++k) {
            a[k] = EdgeOrRandom(rng);
            // Copying a lane makes equality frequent. A copied NaN must still compare unequal.
            b[k] = rng.Below(3) == 0 ? a[k] : EdgeOrRandom(rng);
        }
        unsigned equal = 0;
        bool ordered = true;
        for (int k = 0; k < 4; ++k) {
            // Lane k gives bit k, so equality in lanes 0 and 2 alone gives 5. 0.0f and -0.0f count
            // as equal here.
            equal |= static_cast<unsigned>(a[k] == b[k]) << k;
            ordered &= !std::isnan(a[k]);
        }
        const simd::F32x4 va = simd::LoadF32x4(a);
        ASSERT_EQ(simd::EqualLanes(va, simd::LoadF32x4(b)), equal);
        ASSERT_EQ(simd::AllOrdered(va), ordered);

        // Halves: two 8-byte pieces in, the same pieces out, nothing else touched.
        float memory[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // The low half comes from a[0] and a[1], the high half from b[2] and b[3]. They are stored
        // at elements 1 and 5, so elements 0, 3, 4 and 7 must keep their old values.
        const simd::F32x4 halves = simd::LoadF32Halves(a, b + 2);
        simd::StoreF32Halves(memory + 1, memory + 5, halves);
        const float expected[8] = {1, a[0], a[1], 4, 5, b[2], b[3], 8};
        for (int k = 0; k < 8; ++k) ASSERT_EQ(BitsOfFloat(memory[k]), BitsOfFloat(expected[k])) << k;

        // Bits: or, and, all-zero.
        const simd::U32x4 ua = simd::BitsOf(va);
        const simd::U32x4 ub = simd::BitsOf(simd::LoadF32x4(b));
        float orBack[4];
        simd::StoreF32x4(orBack, simd::FloatsOf(ua | ub));
        bool zero = true;
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(BitsOfFloat(orBack[k]), BitsOfFloat(a[k]) | BitsOfFloat(b[k]));
            // The test is on bits, so -0.0f is not zero: its sign bit is set.
            zero &= BitsOfFloat(a[k]) == 0;
        }
        ASSERT_EQ(simd::AllZero(ua), zero);
        const simd::U32x4 none = simd::SetU32x4(0, 0, 0, 0);
        // Four +0.0f lanes at once are rare in the random data, so the and with zero makes sure
        // the true result is tested in each round.
        ASSERT_TRUE(simd::AllZero(ua & none));
    }
}

TEST(SimdPrimitives, WideningAndDoubleCompares) {
    Lcg rng(9);
    for (int round = 0; round < 5000; ++round) {
        float f[4];
        double d[4];
        for (int k = 0; k < 4; ++k) {
            f[k] = EdgeOrRandom(rng);
            // Half of the lanes subtract a value from itself, giving exactly 0, or NaN for
            // infinities and NaN.
            d[k] = rng.Below(2) == 0 ? static_cast<double>(f[k]) : static_cast<double>(EdgeOrRandom(rng));
        }
        const simd::F64x2 lo = simd::WidenTwo(f) - simd::LoadF64x2(d);
        const simd::F64x2 hi = simd::WidenTwo(f + 2) - simd::LoadF64x2(d + 2);
        double out[4];
        simd::StoreF64x2(out, lo);
        simd::StoreF64x2(out + 2, hi);
        const double tol = 1e-9;
        unsigned less = 0;
        for (int k = 0; k < 4; ++k) {
            const double want = static_cast<double>(f[k]) - d[k];
            ASSERT_TRUE(std::isnan(want) ? std::isnan(out[k]) : std::memcmp(&want, &out[k], sizeof want) == 0);
            // The comparison is signed, not on the magnitude: a difference of -5 sets its bit,
            // while a NaN leaves it clear.
            less |= static_cast<unsigned>(want < tol) << k;
        }
        const simd::F64x2 t = simd::SplatF64x2(tol);
        // The shift binds before the or, placing the upper pair in bits 2 and 3. If lanes 0 and 3
        // are less, the parts are 1 and 2 << 2 = 8, together 9.
        ASSERT_EQ(simd::LessLanes(lo, t) | simd::LessLanes(hi, t) << 2, less);
    }
}

}  // namespace
}  // namespace zwtest

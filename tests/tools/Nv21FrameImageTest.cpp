/*
 * Checks the synthetic camera frame: its layout in memory, the box outlines drawn on it, clipping
 * at the borders and the sizes it refuses. The fixture makes a fresh 64 x 48 image for each of its
 * tests, and the tests judge a drawing by single luma pixels and by counting the pixels of one
 * luma value. Successive Draw calls on one image show that each starts again from the plain
 * background.
 */
#include "Nv21FrameImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace zwtest {
namespace {

using zwtools::Nv21FrameImage;

constexpr uint32_t kW = 64;
constexpr uint32_t kH = 48;

MotObject Box(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax, int32_t label) {
    MotObject o;
    std::memset(&o, 0, sizeof o);
    o.xmin = xmin;
    o.ymin = ymin;
    o.xmax = xmax;
    o.ymax = ymax;
    o.label = label;
    return o;
}

class FrameImage : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests do not touch the
    // pixels of an image that was not created.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(image.Create(kW, kH, &error)) << error;
    }
    uint8_t Luma(uint32_t x, uint32_t y) const { return image.Pixels()[y * kW + x]; }
    // Stops after the first kW * kH bytes, the luma plane, so chroma bytes of the same value are
    // not counted.
    size_t CountLuma(uint8_t value) const {
        size_t n = 0;
        for (size_t i = 0; i < kW * kH; ++i) n += image.Pixels()[i] == value;
        return n;
    }
    Nv21FrameImage image;
};

TEST_F(FrameImage, DescribesAGreyNv21Buffer) {
    const MotImageInfo* info = image.Info();
    EXPECT_EQ(info->data, image.Pixels());
    EXPECT_EQ(info->width, kW);
    EXPECT_EQ(info->height, kH);
    ASSERT_EQ(image.ByteSize(), size_t{kW} * kH * 3 / 2);
    EXPECT_EQ(CountLuma(Nv21FrameImage::kBackgroundLuma), size_t{kW} * kH);
    // The remaining 1536 of the 4608 bytes are chroma, and all of them must be neutral for the
    // picture to be grey.
    for (size_t i = kW * kH; i < image.ByteSize(); ++i) ASSERT_EQ(image.Pixels()[i], Nv21FrameImage::kNeutralChroma);
}

TEST_F(FrameImage, OutlinesBoxesAndRepaintsThePreviousFrame) {
    const uint8_t human = Nv21FrameImage::OutlineLuma(1);
    const uint8_t dog = Nv21FrameImage::OutlineLuma(3);
    // The counts below tell the frames apart by luma alone, so the two labels must not share a
    // value.
    ASSERT_NE(human, dog);
    const MotObject first[] = {Box(10, 10, 20, 30, 1)};
    image.Draw(first, 1);
    EXPECT_EQ(Luma(10, 10), human);
    EXPECT_EQ(Luma(20, 30), human);
    EXPECT_EQ(Luma(11, 20), human);                            // two pixels wide
    EXPECT_EQ(Luma(15, 20), Nv21FrameImage::kBackgroundLuma);  // inside stays
    // Both corners belong to the box, so it is 11 pixels wide and 21 high. Two strips of 11 x 2
    // and two of 21 x 2 make 128; the four 2 x 2 corners are counted twice, so 16 come off and 112
    // remain.
    EXPECT_EQ(CountLuma(human), size_t{2 * (11 + 21) * 2 - 16});

    const MotObject second[] = {Box(40, 5, 50, 9, 3)};
    image.Draw(second, 1);
    EXPECT_EQ(CountLuma(human), 0u);
    EXPECT_EQ(Luma(45, 5), dog);

    // A count of 0 draws no box but still removes the outlines of the frame before.
    image.Draw(second, 0);
    EXPECT_EQ(CountLuma(Nv21FrameImage::kBackgroundLuma), size_t{kW} * kH);
}

TEST_F(FrameImage, ClipsHugeAndNegativeBoxes) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // An edge outside the image is not moved to the border; it just does not show. Outlines grow
    // inwards: the box ending at 3 paints columns and rows 2 and 3, so (4, 4) stays background,
    // and the box starting at (60, 40) paints columns 60 and 61 and rows 40 and 41, so (62, 45) is
    // inside it.
    const MotObject boxes[] = {
        Box(kMin, kMin, kMax, kMax, 6),  // all edges outside: nothing visible
        Box(-5, -5, 3, 3, 2),            // only the right and bottom edges show
        Box(60, 40, kMax, kMax, 4),      // only the left and top edges show
        Box(30, 30, 20, 40, 5),          // inverted: skipped
        Box(kMax, 0, kMax, 10, 5),       // entirely right of the image
    };
    image.Draw(boxes, 5);
    EXPECT_EQ(CountLuma(Nv21FrameImage::OutlineLuma(6)), 0u);
    EXPECT_EQ(CountLuma(Nv21FrameImage::OutlineLuma(5)), 0u);
    EXPECT_EQ(Luma(3, 0), Nv21FrameImage::OutlineLuma(2));
    EXPECT_EQ(Luma(0, 3), Nv21FrameImage::OutlineLuma(2));
    EXPECT_EQ(Luma(4, 4), Nv21FrameImage::kBackgroundLuma);
    EXPECT_EQ(Luma(63, 40), Nv21FrameImage::OutlineLuma(4));
    EXPECT_EQ(Luma(60, 47), Nv21FrameImage::OutlineLuma(4));
    EXPECT_EQ(Luma(62, 45), Nv21FrameImage::kBackgroundLuma);
}

TEST(FrameImageSize, RejectsUnusableSizes) {
    Nv21FrameImage image;
    std::string error;
    // Zero and odd sizes are refused in either direction. 16386 is even, so it is refused for
    // being too large.
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{0, 10}, {10, 0}, {63, 48}, {64, 47}, {16386, 2}}) {
        EXPECT_FALSE(image.Create(w, h, &error)) << w << " x " << h;
        EXPECT_NE(error.find("not supported"), std::string::npos);
    }
    // The same object can still be created after failed attempts, here with the smallest even
    // size.
    EXPECT_TRUE(image.Create(2, 2, &error));
}

}  // namespace

}  // namespace zwtest

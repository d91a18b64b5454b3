// The parts of zwmot-video: confidences from detector scores, the picture
// passed to the tracker, drawing and staged outputs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "FrameDetector.h"
#include "Nv21Picture.h"
#include "ScoreConfidence.h"
#include "StagedOutputFile.h"
#include "TrackDrawing.h"
#include "tools/ToolProcess.h"

namespace {

// The tracker's split of confident detections and its threshold for new
// tracks: what the confidences are made for.
constexpr float kConfidentSplit = 0.4f;
// A confidence from kConfidentSplit up to just below this value counts as confident but is too low
// to start a track, and the cascade test below places three neighbours in that gap.
constexpr float kNewTrack = 0.45f;

TEST(ScoreConfidence, PeopleMarginsLandOnTheTrackerScale) {
    struct Case {
        double margin;
        float low, high;
    };
    const Case cases[] = {
        {-5.0, 0.0f, 0.01f}, {0.0, 0.25f, 0.3f}, {0.47, 0.44f, 0.46f}, {1.0, 0.64f, 0.68f},
        {2.0, 0.9f, 0.93f},  {6.0, 0.99f, 1.0f}, {1e6, 0.999f, 1.0f},  {-1e6, 0.0f, 0.001f},
    };
    for (const Case& c : cases) {
        const float conf = zwtools::PeopleScoreConfidence(c.margin);
        EXPECT_GE(conf, c.low) << c.margin;
        EXPECT_LE(conf, c.high) << c.margin;
    }
    // NaN compares false with everything, so a clamp made of comparisons could let it through. It
    // has to come out as exactly 0, the lowest confidence.
    EXPECT_EQ(zwtools::PeopleScoreConfidence(std::nan("")), 0.0f);
    float previous = -1.0f;
    // A step of 0.25 is exact in binary, so the loop reaches 8.0 itself. Equal neighbours are
    // allowed, because the float result may flatten out close to 1.
    for (double m = -3.0; m <= 8.0; m += 0.25) {
        const float conf = zwtools::PeopleScoreConfidence(m);
        EXPECT_GE(conf, previous) << "rises with the margin, at " << m;
        previous = conf;
    }
}

// Three neighbours must fall in [0.4, 0.45), confident but not enough for a new track, and four
// must reach 0.45. Changing either threshold or the formula can break this pairing.
TEST(ScoreConfidence, CascadeNeighboursCrossTheThresholdsAtThreeAndFour) {
    EXPECT_EQ(zwtools::CascadeNeighbourConfidence(0), 0.0f);
    // A negative count is treated like zero instead of giving a negative confidence.
    EXPECT_EQ(zwtools::CascadeNeighbourConfidence(-3), 0.0f);
    EXPECT_LT(zwtools::CascadeNeighbourConfidence(2), kConfidentSplit);
    EXPECT_GE(zwtools::CascadeNeighbourConfidence(3), kConfidentSplit);
    EXPECT_LT(zwtools::CascadeNeighbourConfidence(3), kNewTrack);
    EXPECT_GE(zwtools::CascadeNeighbourConfidence(4), kNewTrack);
    // The largest int shows up any integer overflow in the formula. The slack of 0.0001 leaves
    // room for a result that rounds to 1.
    EXPECT_LT(zwtools::CascadeNeighbourConfidence(INT_MAX), 1.0001f);
}

TEST(PictureSize, FitsTheDumpKeepsTheAspectAndStaysEven) {
    struct Case {
        int width, height;
        int expectWidth, expectHeight;  // 0: only the general checks
    };
    const Case cases[] = {
        {768, 576, 768, 576},                        // the sample video: passed as it is
        {640, 480, 640, 480}, {960, 640, 960, 640},  // exactly the 921600 bytes
        {769, 577, 768, 576},                        // odd sides lose a column and a row
        {1280, 720, 0, 0},    {1920, 1080, 0, 0},   {4096, 2160, 0, 0},
        {16384, 2, 0, 0},     {2, 16384, 0, 0},     {3, 3, 2, 2},
    };
    for (const Case& c : cases) {
        const zwtools::PictureSize p = zwtools::FitPictureSize(c.width, c.height);
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(p.width % 2, 0);
        EXPECT_EQ(p.height % 2, 0);
        EXPECT_GE(p.width, 2);
        EXPECT_GE(p.height, 2);
        // NV21 needs one luma byte per pixel and half as many chroma bytes, hence the 3 / 2. For
        // 960 x 640 that is 614400 * 3 / 2 = 921600.
        EXPECT_LE(uint64_t(p.width) * uint64_t(p.height) * 3 / 2, zwtools::kDumpPixelBytes);
        // A frame may shrink but is not enlarged, even when the dump has room to spare.
        EXPECT_LE(p.width, c.width);
        EXPECT_LE(p.height, c.height);
        // Rows without an expected size get the aspect and area checks if both sides are at least
        // 100. In a strip such as 16384 x 2, rounding to an even side would outweigh any such
        // tolerance.
        if (c.expectWidth != 0) {
            EXPECT_EQ(p.width, c.expectWidth);
            EXPECT_EQ(p.height, c.expectHeight);
        } else if (c.width >= 100 && c.height >= 100) {
            // Aspect kept to within a pixel's rounding, and no smaller than it
            // has to be: 1 % fewer pixels at most.
            const double aspect = double(c.width) / c.height;
            // Rounding both sides down to even numbers can cost up to two pixels each, a relative
            // error of at most about 4 / height for a wide frame. At 16:9 and a height near 588
            // the tolerance is about 0.012.
            EXPECT_NEAR(double(p.width) / p.height, aspect, aspect * 4.0 / p.height);
            // 614400 pixels fill the 921600 bytes exactly, so a downsized picture must keep at
            // least 608256 of them.
            EXPECT_GE(uint64_t(p.width) * uint64_t(p.height), uint64_t(614400 * 0.99));
        }
    }
}

// Known colours through the converter: full-range BT.601, V before U.
TEST(Nv21Conversion, PlainColoursGiveTheirFullRangeYuv) {
    struct Case {
        uint8_t b, g, r;
        int y, u, v;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 128, 128},   {255, 255, 255, 255, 128, 128}, {0, 0, 255, 76, 85, 255},
        {0, 255, 0, 150, 44, 21}, {255, 0, 0, 29, 255, 107},      {128, 128, 128, 128, 128, 128},
    };
    for (const Case& c : cases) {
        // OpenCV stores the channels in the order blue, green, red, so the scalar follows b, g, r
        // and not the usual r, g, b.
        cv::Mat bgr(4, 6, CV_8UC3, cv::Scalar(c.b, c.g, c.r));
        // 6 x 4 pixels give 24 luma bytes and 12 chroma bytes. The fill value 7 is not within 1 of
        // any expected value, so a byte the converter skips fails the test.
        std::vector<uint8_t> out(6 * 4 * 3 / 2, 7);
        zwtools::BgrToNv21(bgr, out.data());
        SCOPED_TRACE(testing::Message() << "bgr " << int(c.b) << "," << int(c.g) << "," << int(c.r));
        for (int i = 0; i < 24; ++i) EXPECT_NEAR(out[i], c.y, 1) << "Y " << i;
        // The chroma bytes follow the luma plane as six pairs, one for each 2 x 2 block, with V at
        // the even offset.
        for (int i = 24; i < 36; i += 2) {
            // Pure red is the edge case: 0.5 * 255 + 128 = 255.5 has to saturate at 255, as
            // wrapping would give a value near 0.
            EXPECT_NEAR(out[i], c.v, 1) << "V " << i;
            EXPECT_NEAR(out[i + 1], c.u, 1) << "U " << i;
        }
    }
}

TEST(Nv21Conversion, ChromaIsTheMeanOfEachTwoByTwoBlock) {
    // Left block: two red and two blue pixels; right block: all white.
    cv::Mat bgr(2, 4, CV_8UC3, cv::Scalar(255, 255, 255));
    // Red and blue lie on opposite diagonals, so a converter that took the chroma from a single
    // pixel of the block would give V near 255 or 107 instead of 181.
    bgr.at<cv::Vec3b>(0, 0) = cv::Vec3b(0, 0, 255);
    bgr.at<cv::Vec3b>(1, 1) = cv::Vec3b(0, 0, 255);
    bgr.at<cv::Vec3b>(0, 1) = cv::Vec3b(255, 0, 0);
    bgr.at<cv::Vec3b>(1, 0) = cv::Vec3b(255, 0, 0);
    // Eight luma bytes come first, so the left block's V and U are at 8 and 9 and the right
    // block's at 10 and 11.
    std::vector<uint8_t> out(12);
    zwtools::BgrToNv21(bgr, out.data());
    // Mean colour (127.5, 0, 127.5): V = 0.5*127.5 - 0.081*127.5 + 128.
    EXPECT_NEAR(out[8], 181, 1);
    // U works out as 0.5 * 127.5 - 0.169 * 127.5 + 128, about 170.
    EXPECT_NEAR(out[9], 170, 1);
    // The white block must stay exactly neutral, which also shows that no colour leaks in from the
    // block beside it.
    EXPECT_EQ(out[10], 128);
    EXPECT_EQ(out[11], 128);
}

TEST(Nv21Picture, BoxesOfALargeFrameAreScaledToThePictureAndBack) {
    zwtools::Nv21Picture picture;
    std::string error;
    ASSERT_TRUE(picture.Create(1920, 1080, &error)) << error;
    // 1920 x 1080 would take 3110400 bytes as NV21, far above the limit, so this frame has to be
    // scaled.
    ASSERT_TRUE(picture.Downsized());
    const zwtools::PictureSize p = picture.Size();
    EXPECT_EQ(picture.Info()->width, uint32_t(p.width));
    EXPECT_EQ(picture.Info()->height, uint32_t(p.height));
    EXPECT_EQ(picture.ByteSize(), size_t(p.width) * p.height * 3 / 2);

    zwtools::Detection d{1, 1, 0, 0, 1919, 1079, 0.9f, -1, 0};
    picture.ToPicture(&d);
    EXPECT_EQ(d.xmin, 0);
    EXPECT_EQ(d.ymin, 0);
    // Box corners are pixel indexes, so the frame's last column 1919 must map to a column inside
    // the picture and not to its width.
    EXPECT_LT(d.xmax, p.width);
    EXPECT_LT(d.ymax, p.height);

    // At 16:9 the picture is about 1045 wide, so one of its pixels spans roughly 1.84 frame
    // pixels. A round trip cannot be more precise than that.
    const double pixel = 1920.0 / p.width;  // one picture pixel in the frame
    for (int32_t x : {0, 1, 17, 960, 1500, 1919}) {
        zwtools::Detection box{1, 1, x, x / 2, x, x / 2, 0.9f, -1, 0};
        picture.ToPicture(&box);
        // ToPicture takes a detection and ToFrame takes a tracked object, so the corners are
        // copied across to make the round trip.
        MotObject o{};
        o.xmin = box.xmin;
        o.ymin = box.ymin;
        o.xmax = box.xmax;
        o.ymax = box.ymax;
        picture.ToFrame(&o);
        // One picture pixel may be lost by scaling down, and the extra 1 covers integer rounding
        // on the way back.
        EXPECT_NEAR(o.xmin, x, pixel + 1) << x;
        EXPECT_NEAR(o.ymin, x / 2, pixel + 1) << x;
    }
    // Saturates instead of wrapping.
    zwtools::Detection far{1, 1, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0.9f, -1, 0};
    picture.ToPicture(&far);
    // The exact limits are left open; what matters is that the signs survive, since a wrapped
    // conversion could swap left and right.
    EXPECT_LE(far.xmin, 0);
    EXPECT_GE(far.xmax, 0);
}

TEST(Nv21Picture, FittingFramesKeepTheirBoxesAndPixels) {
    zwtools::Nv21Picture picture;
    std::string error;
    ASSERT_TRUE(picture.Create(769, 577, &error)) << error;
    EXPECT_FALSE(picture.Downsized() && picture.Size().width != 768);
    // The odd column and row are cut off, so the coordinates keep their values. Scaling by 768 /
    // 769 would move 700 to about 699.1 and fail the check on xmax.
    zwtools::Detection d{1, 1, 3, 5, 700, 570, 0.9f, -1, 0};
    picture.ToPicture(&d);
    EXPECT_EQ(d.xmin, 3);
    EXPECT_EQ(d.ymin, 5);
    EXPECT_EQ(d.xmax, 700);
    EXPECT_EQ(d.ymax, 570);
    cv::Mat frame(577, 769, CV_8UC3, cv::Scalar(255, 255, 255));
    // A single black pixel among white ones reveals resampling: any blending would lift it above 0
    // or pull its neighbour below 255.
    frame.at<cv::Vec3b>(0, 0) = cv::Vec3b(0, 0, 0);
    picture.Convert(frame);
    EXPECT_EQ(picture.Pixels()[0], 0) << "the top-left pixel is the frame's, not resampled";
    EXPECT_EQ(picture.Pixels()[1], 255);
    // A width of 1 cannot yield an even side of at least 2, so Create refuses it, and the message
    // must name the size.
    EXPECT_FALSE(picture.Create(1, 100, &error));
    EXPECT_NE(error.find("1 x 100"), std::string::npos) << error;
}

// Drawing into a window of a larger image: whatever lies outside the window
// must stay as it was.
struct DrawWindow {
    cv::Mat whole{200, 300, CV_8UC3, cv::Scalar(1, 2, 3)};
    // The view shares its pixels with whole, so drawing through it shows up there. It must stay
    // declared after whole, because members are initialised in the order of declaration.
    cv::Mat view = whole(cv::Rect(50, 40, 200, 120));
    int Changed() const {
        int changed = 0;
        for (int y = 0; y < whole.rows; ++y) {
            for (int x = 0; x < whole.cols; ++x) {
                // These bounds repeat the view's rectangle: 50 + 200 = 250 and 40 + 120 = 160.
                // Change them together with it.
                const bool inside = x >= 50 && x < 250 && y >= 40 && y < 160;
                if (!inside && whole.at<cv::Vec3b>(y, x) != cv::Vec3b(1, 2, 3)) ++changed;
            }
        }
        return changed;
    }
};

cv::Vec3b Colour(int32_t label) {
    const cv::Scalar s = zwtools::ClassColour(label);
    // The casts cut fractions off while OpenCV rounds when it draws, so exact comparisons need
    // colours with whole channel values from 0 to 255.
    return cv::Vec3b(uint8_t(s[0]), uint8_t(s[1]), uint8_t(s[2]));
}

TEST(TrackDrawing, BoxEdgesCarryTheClassColour) {
    DrawWindow w;
    for (int32_t label = 1; label < MOT_CLASS_NUM; ++label) {
        w.view.setTo(cv::Scalar(1, 2, 3));
        zwtools::DrawBox(w.view, 20, 30, 80, 90, zwtools::ClassColour(label));
        const cv::Vec3b c = Colour(label);
        SCOPED_TRACE(label);
        // The line width grows inwards from the corners: the left edge covers columns 20, 21 and
        // so on, the right edge 80, 79 and so on. The probes sit at the middle of each edge, away
        // from the corners.
        for (int t = 0; t < zwtools::kBoxLineWidth; ++t) {
            EXPECT_EQ(w.view.at<cv::Vec3b>(60, 20 + t), c) << "left edge";
            EXPECT_EQ(w.view.at<cv::Vec3b>(60, 80 - t), c) << "right edge";
            EXPECT_EQ(w.view.at<cv::Vec3b>(30 + t, 50), c) << "top edge";
            EXPECT_EQ(w.view.at<cv::Vec3b>(90 - t, 50), c) << "bottom edge";
        }
        EXPECT_EQ(w.view.at<cv::Vec3b>(60, 19), cv::Vec3b(1, 2, 3)) << "outside the box";
        EXPECT_EQ(w.view.at<cv::Vec3b>(60, 20 + zwtools::kBoxLineWidth), cv::Vec3b(1, 2, 3)) << "inside the box";
    }
    EXPECT_NE(Colour(1), Colour(4)) << "human and cat face tell apart";
}

TEST(TrackDrawing, NothingIsDrawnOutsideTheImage) {
    struct Case {
        int32_t xmin, ymin, xmax, ymax;
    };
    // In a 200 x 120 view these boxes cross the top left, the bottom right and both sides, or miss
    // the view altogether. The fifth one's width does not fit in 32 bits, and the last has its
    // corners swapped.
    const Case cases[] = {
        {-50, -50, 100, 100},
        {150, 80, 400, 300},
        {-10, 10, 210, 110},
        {500, 500, 900, 900},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
        {120, 50, 10, 5},
    };
    DrawWindow w;
    zwtools::TrackDrawing drawing(5);
    auto list = std::make_unique<MotObjectList>();
    std::memset(list.get(), 0, sizeof *list);
    int32_t frame = 0;
    for (const Case& c : cases) {
        // Boxes accumulate: each round adds one and draws the earlier ones again, so a failure may
        // come from a combination and not just from the newest box.
        MotObject& o = list->objs[list->count];
        o.xmin = c.xmin;
        o.ymin = c.ymin;
        o.xmax = c.xmax;
        o.ymax = c.ymax;
        // Labels run from 1 to 6, so the second box has label 2, the colour looked for after the
        // loop.
        o.label = 1 + list->count % 6;
        o.id = 1 + list->count;
        ++list->count;
        // The same tracks in several frames make trails reaching outside too.
        for (int repeat = 0; repeat < 3; ++repeat) {
            // The positions are recorded under a new frame number before drawing, and the legend
            // then uses the same number.
            drawing.Record(*list, ++frame);
            drawing.DrawFrame(w.view, *list, zwtools::FrameLegend{frame, 100, list->count});
            EXPECT_EQ(w.Changed(), 0) << "after box " << list->count;
        }
    }
    // Clipping cuts the edges beyond the image off; it does not move them in.
    EXPECT_EQ(w.view.at<cv::Vec3b>(80, 170), Colour(2)) << "the top edge of a box reaching past the corner";
    // Column 199 is the view's last, while the second box really ends at 400. Row 115 lies below
    // the third box's bottom edge at 110, so that edge cannot disturb the check.
    EXPECT_EQ(w.view.at<cv::Vec3b>(115, 199), cv::Vec3b(1, 2, 3)) << "no right edge drawn at the border";
    drawing.DrawOverview(w.view);
    EXPECT_EQ(w.Changed(), 0) << "overview";
}

TEST(TrackDrawing, TrailFollowsTheBottomCentreAndFades) {
    cv::Mat image(120, 160, CV_8UC3, cv::Scalar(0, 0, 0));
    zwtools::TrackDrawing drawing(4);
    auto list = std::make_unique<MotObjectList>();
    std::memset(list.get(), 0, sizeof *list);
    list->count = 1;
    list->objs[0].label = 4;
    list->objs[0].id = 7;
    for (int32_t f = 1; f <= 3; ++f) {
        // For f = 1 the box spans 30 to 50, so its centre is at 40; each frame then moves it 20 to
        // the right.
        list->objs[0].xmin = 10 + 20 * f;
        list->objs[0].xmax = 30 + 20 * f;
        list->objs[0].ymin = 40;
        list->objs[0].ymax = 80;
        drawing.Record(*list, f);
    }
    // With the list empty no box is drawn, so colour on row 80 can come from the trail alone.
    // Otherwise the box's own bottom edge lies on that row too.
    list->count = 0;
    drawing.Record(*list, 4);
    drawing.DrawFrame(image, *list, zwtools::FrameLegend{4, -1, 0});
    // Bottom centres at (40, 80), (60, 80), (80, 80): the trail runs between.
    EXPECT_EQ(image.at<cv::Vec3b>(80, 50), Colour(4));
    EXPECT_EQ(image.at<cv::Vec3b>(80, 70), Colour(4));
    EXPECT_NE(image.at<cv::Vec3b>(80, 100), Colour(4)) << "no trail beyond the last position";
    // Gone for as many frames as the trail holds: faded.
    for (int32_t f = 5; f <= 7; ++f) drawing.Record(*list, f);
    // The earlier trail is still in the image and has to be wiped, or the check would read old
    // pixels.
    image.setTo(cv::Scalar(0, 0, 0));
    // The last position dates from frame 3, which is four frames back at frame 7, the length given
    // to the constructor.
    drawing.DrawFrame(image, *list, zwtools::FrameLegend{7, -1, 0});
    EXPECT_NE(image.at<cv::Vec3b>(80, 50), Colour(4));
}

TEST(CascadeChoice, ClassesAndFilesAreChecked) {
    zwtools::CascadeChoice choice;
    std::string error;
    ASSERT_TRUE(zwtools::ParseCascadeOption("cat_face=haarcascade_frontalcatface.xml", &choice, &error)) << error;
    EXPECT_EQ(choice.label, 4);
    // A bare file name is looked up in the cascade folder, whereas a path with a slash, such as
    // ./cats.xml below, is kept as given.
    EXPECT_EQ(choice.path, std::string(zwtools::kCascadeFolder) + "/haarcascade_frontalcatface.xml");
    ASSERT_TRUE(zwtools::ParseCascadeOption("2=./cats.xml", &choice, &error)) << error;
    EXPECT_EQ(choice.label, 2);
    EXPECT_EQ(choice.path, "./cats.xml");
    // In turn: no equals sign, no class, no file, an unknown class name, and numbers just outside
    // the labels 1 to 6.
    for (const char* bad : {"cat_face", "=x.xml", "cat_face=", "bird=x.xml", "0=x.xml", "7=x.xml"}) {
        // Clearing first makes sure the message comes from this call and not from the one before.
        error.clear();
        EXPECT_FALSE(zwtools::ParseCascadeOption(bad, &choice, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    zwtools::FrameDetector detector;
    zwtest::TempDir dir;
    // This is well-formed OpenCV storage without a cascade in it, so being able to read the file
    // is not enough for Init to succeed.
    zwtest::WriteText(dir.File("not-a-cascade.xml"), "<opencv_storage><x>1</x></opencv_storage>\n");
    for (const std::string& path : {dir.File("missing.xml"), dir.File("not-a-cascade.xml")}) {
        error.clear();
        EXPECT_FALSE(detector.Init(true, {zwtools::CascadeChoice{4, path}}, &error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

// Frames about the size of the people detector's 64 x 128 window: those
// smaller than it have nothing to search and give no detection, and none is
// read past.
TEST(FrameDetector, FramesSmallerThanTheWindowGiveNoDetections) {
    zwtools::FrameDetector detector;
    std::string error;
    // A cascade too where opencv-data is installed: its 24 x 24 window
    // exceeds the smallest frames.
    std::vector<zwtools::CascadeChoice> cascades;
    const std::string catFace = std::string(zwtools::kCascadeFolder) + "/haarcascade_frontalcatface.xml";
    if (zwtest::Exists(catFace)) cascades.push_back(zwtools::CascadeChoice{4, catFace});
    ASSERT_TRUE(detector.Init(true, cascades, &error)) << error;
    struct Case {
        int width, height;
        bool smallerThanWindow;
    };
    // 128 x 96 is too low and 63 x 200 too narrow by one pixel, so each side matters by itself. 64
    // x 128 fits the window exactly and may be searched.
    const Case cases[] = {{128, 96, true}, {63, 200, true}, {2, 2, true}, {64, 128, false}, {96, 160, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        cv::Mat frame(c.height, c.width, CV_8UC3);
        cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(255));
        // Three entries are put in beforehand, so an empty result also proves that Detect drops
        // what the vector held.
        std::vector<zwtools::Detection> detections(3);
        detector.Detect(frame, 1, &detections);
        if (c.smallerThanWindow) {
            EXPECT_TRUE(detections.empty());
        }
        // Random noise may or may not trigger the larger frames, so their detections are checked
        // for staying inside the frame and not for their number.
        for (const zwtools::Detection& d : detections) {
            EXPECT_GE(d.xmin, 0);
            EXPECT_GE(d.ymin, 0);
            EXPECT_LE(d.xmax, c.width);
            EXPECT_LE(d.ymax, c.height);
        }
    }
}

// Work handed to the search runs exactly once, whichever detectors search,
// and leaves the detections as they are without it.
TEST(FrameDetector, WorkBesideTheSearchRunsOnceAndChangesNothing) {
    cv::Mat scene;
    const char* sample = std::getenv("ZWMOT_SAMPLE_VIDEO");
    if (sample != nullptr && zwtest::Exists(sample)) {
        cv::VideoCapture capture(sample);
        // If nothing can be read, scene stays empty and the random picture below takes its place.
        capture.read(scene);
    }
    if (scene.empty()) {
        scene.create(288, 384, CV_8UC3);
        cv::randu(scene, cv::Scalar::all(0), cv::Scalar::all(255));
    }
    const std::string catFace = std::string(zwtools::kCascadeFolder) + "/haarcascade_frontalcatface.xml";
    std::vector<zwtools::CascadeChoice> cascades;
    if (zwtest::Exists(catFace)) cascades.push_back(zwtools::CascadeChoice{4, catFace});
    struct Case {
        const char* what;
        bool people;
        bool withCascades;
        cv::Size size;  // 0 x 0: the scene as it is
    };
    const Case cases[] = {
        {"people", true, false, {}},
        {"people and a cascade", true, true, {}},
        {"a cascade alone", false, true, {}},
        {"people on a frame smaller than the window", true, false, {60, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.withCascades && cascades.empty()) continue;  // opencv-data missing
        zwtools::FrameDetector detector;
        std::string error;
        ASSERT_TRUE(detector.Init(c.people, c.withCascades ? cascades : std::vector<zwtools::CascadeChoice>{}, &error))
            << error;
        cv::Mat frame = scene;
        // Until here frame shares its pixels with scene. A different size makes resize allocate a
        // new buffer, so the later cases still get the scene unchanged.
        if (!c.size.empty()) cv::resize(scene, frame, c.size);
        std::vector<zwtools::Detection> alone;
        // Both calls use the same detector, picture and frame number, which leaves the extra work
        // as the one difference between them.
        detector.Detect(frame, 7, &alone);
        // Atomic, so the count holds even if the work runs on another thread.
        std::atomic<int> runs{0};
        cv::Mat other(576, 768, CV_8UC3, cv::Scalar(1, 2, 3));
        std::vector<uchar> encoded;
        std::vector<zwtools::Detection> withWork;
        // The lambda uses local variables by reference and they are read straight after the call,
        // so Detect must not return before the work is finished.
        detector.Detect(frame, 7, &withWork, [&] {
            ++runs;
            // What the run does there: OpenCV work with parallel loops of its own.
            cv::GaussianBlur(other, other, cv::Size(5, 5), 0);
            cv::imencode(".jpg", other, encoded);
        });
        // This holds for the 60 x 100 frame too: the work must run even when there is nothing for
        // the people detector to search.
        EXPECT_EQ(runs.load(), 1);
        EXPECT_FALSE(encoded.empty());
        // An assertion and not an expectation, because the loop below indexes both vectors by the
        // same position.
        ASSERT_EQ(withWork.size(), alone.size());
        for (size_t i = 0; i < alone.size(); ++i) {
            // Comparing bytes demands identical confidences down to the last bit, with no
            // tolerance for a result that depends on how the threads were scheduled.
            EXPECT_EQ(std::memcmp(&withWork[i], &alone[i], sizeof alone[i]), 0) << "detection " << i;
        }
        if (c.people && c.size.empty() && sample != nullptr && zwtest::Exists(sample)) {
            EXPECT_FALSE(alone.empty()) << "the sample's first frame shows people";
        }
    }
}

TEST(StagedOutputFile, AppearsOnlyOnCommitAndIsRefusedOverItsInput) {
    zwtest::TempDir dir;
    std::string error;
    {
        zwtools::StagedOutputFile out;
        ASSERT_TRUE(out.Create(dir.File("video.avi"), {}, ".avi", &error)) << error;
        // The temporary name keeps the suffix passed to Create, which matters to writers that
        // choose the format by file extension.
        EXPECT_EQ(out.TempPath().substr(out.TempPath().size() - 4), ".avi");
        EXPECT_FALSE(zwtest::Exists(dir.File("video.avi")));
        // The content is written through the temporary path, as a separate writer would do it, and
        // Commit then puts it in place.
        zwtest::WriteText(out.TempPath(), "frames");
        ASSERT_TRUE(out.Commit(&error)) << error;
    }
    EXPECT_EQ(dir.List(), std::vector<std::string>{"video.avi"});
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("video.avi").c_str(), &st), 0);
    // 0044 covers the read bits of group and others. A file with mode 0644 leaves 044, while a
    // private one with 0600 leaves 0.
    EXPECT_NE(st.st_mode & 0044, 0u) << "readable like any new file, not private";
    {
        zwtools::StagedOutputFile out;
        // An existing output is no obstacle to Create; it stays in place until a commit replaces
        // it.
        ASSERT_TRUE(out.Create(dir.File("video.avi"), {}, ".avi", &error)) << error;
        zwtest::WriteText(out.TempPath(), "half");
    }  // not committed
    EXPECT_EQ(dir.List(), std::vector<std::string>{"video.avi"}) << "the temporary file is gone";
    EXPECT_EQ(zwtest::ReadText(dir.File("video.avi")), "frames") << "the old file untouched";

    zwtools::StagedOutputFile out;
    // Listing the output among the inputs is refused at Create, before anything could replace the
    // file still to be read.
    EXPECT_FALSE(out.Create(dir.File("video.avi"), {dir.File("video.avi")}, ".avi", &error));
    EXPECT_NE(error.find("is the input"), std::string::npos) << error;
    EXPECT_FALSE(out.Create(dir.Path(), {}, ".avi", &error));
    EXPECT_NE(error.find("directory"), std::string::npos) << error;
    // A missing parent folder is an error and is not created on the way.
    EXPECT_FALSE(out.Create(dir.File("no/such/folder/v.avi"), {}, ".avi", &error));
    // None of the three refusals may leave a temporary file behind, even while the object is still
    // alive.
    EXPECT_EQ(dir.List(), std::vector<std::string>{"video.avi"});
}

}  // namespace

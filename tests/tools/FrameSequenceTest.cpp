/*
 * Checks the path from parsed detections to the tracker's input: rows are sorted by frame, walked
 * frame by frame including the empty ones, and copied into a fixed-size object list. The sequence
 * expects sorted rows, so the tests call SortByFrame before they build one from rows out of order.
 * The object list tests build their FrameRows by hand and do not depend on the walk.
 */
#include "FrameSequence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ObjectListFill.h"

namespace zwtest {
namespace {

using zwtools::Detection;

// Derives the box, the id and the line number from one argument, so that records with different
// line values can be told apart after sorting or copying.
Detection Row(int32_t frame, long long line) {
    Detection d{};
    d.frame = frame;
    d.label = 1;
    d.xmin = static_cast<int32_t>(line);
    d.ymin = 2;
    d.xmax = static_cast<int32_t>(line) + 10;
    d.ymax = 20;
    d.conf = 0.5f;
    d.id = static_cast<int32_t>(100 + line);
    d.line = line;
    return d;
}

TEST(FrameSequence, GroupsByFrameInFileOrderWithEmptyFramesBetween) {
    std::vector<Detection> rows = {Row(5, 1), Row(3, 2), Row(5, 3), Row(3, 4), Row(7, 5)};
    zwtools::SortByFrame(&rows);
    zwtools::FrameSequence frames(rows);
    EXPECT_EQ(frames.FrameCount(), 5);

    const std::vector<std::pair<int32_t, std::vector<long long>>> expected = {
        {3, {2, 4}}, {4, {}}, {5, {1, 3}}, {6, {}}, {7, {5}}};
    zwtools::FrameRows frame;
    for (const auto& [number, lines] : expected) {
        ASSERT_TRUE(frames.Next(&frame));
        EXPECT_EQ(frame.frame, number);
        ASSERT_EQ(frame.count, lines.size()) << "frame " << number;
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(frame.rows[i].line, lines[i]);
    }
    EXPECT_FALSE(frames.Next(&frame));
    // Asking again after the end must keep returning false.
    EXPECT_FALSE(frames.Next(&frame));
}

TEST(FrameSequence, NoRowsMeansNoFrames) {
    const std::vector<Detection> rows;
    zwtools::FrameSequence frames(rows);
    zwtools::FrameRows frame;
    EXPECT_EQ(frames.FrameCount(), 0);
    EXPECT_FALSE(frames.Next(&frame));
}

TEST(FrameSequence, WalksTheWholeFrameRangeFromTwoRows) {
    std::vector<Detection> rows = {Row(10000000, 1), Row(1, 2)};
    zwtools::SortByFrame(&rows);
    zwtools::FrameSequence frames(rows);
    EXPECT_EQ(frames.FrameCount(), 10000000);
    zwtools::FrameRows frame;
    int64_t visited = 0, withRows = 0, expectedFrame = 1;
    while (frames.Next(&frame)) {
        // Stops at the first frame out of step. The mistake then shows once, as a low visited
        // count, instead of as millions of failed expectations.
        if (frame.frame != expectedFrame++) break;
        ++visited;
        withRows += frame.count != 0;
    }
    EXPECT_EQ(visited, 10000000);
    EXPECT_EQ(withRows, 2);
}

TEST(FillObjectList, WritesWholeRecordsWithPositionAsUserData) {
    std::vector<Detection> rows = {Row(1, 4), Row(1, 9)};
    auto list = std::make_unique<MotObjectList>();
    // Fills the list with a non-zero pattern, so that a byte FillObjectList leaves unwritten shows
    // up in the memcmp below.
    std::memset(list.get(), 0xA5, sizeof *list);
    const zwtools::FrameRows frame{1, rows.data(), rows.size()};
    EXPECT_EQ(zwtools::FillObjectList(frame, list.get()), 2u);
    EXPECT_EQ(list->count, 2);
    for (int i = 0; i < 2; ++i) {
        MotObject expected;
        // Zeroing first also fixes the bytes that no assignment below touches, padding included.
        // The comparison is over whole records, so the filled ones must hold zero there as well.
        std::memset(&expected, 0, sizeof expected);
        expected.xmin = rows[i].xmin;
        expected.ymin = rows[i].ymin;
        expected.xmax = rows[i].xmax;
        expected.ymax = rows[i].ymax;
        expected.conf = rows[i].conf;
        expected.label = rows[i].label;
        expected.id = rows[i].id;
        expected.userData = i;
        EXPECT_EQ(std::memcmp(&list->objs[i], &expected, sizeof expected), 0) << "record " << i;
    }
}

TEST(FillObjectList, PassesAtMostTheListCapacity) {
    std::vector<Detection> rows;
    // Line values start at 1, so the last record that fits, at index MOT_MAX_OBJECT_NUM - 1, has
    // id 100 + MOT_MAX_OBJECT_NUM. The five rows after it are dropped.
    for (int i = 0; i < MOT_MAX_OBJECT_NUM + 5; ++i) rows.push_back(Row(1, i + 1));
    auto list = std::make_unique<MotObjectList>();
    const zwtools::FrameRows frame{1, rows.data(), rows.size()};
    EXPECT_EQ(zwtools::FillObjectList(frame, list.get()), size_t{MOT_MAX_OBJECT_NUM});
    EXPECT_EQ(list->count, MOT_MAX_OBJECT_NUM);
    EXPECT_EQ(list->objs[MOT_MAX_OBJECT_NUM - 1].userData, MOT_MAX_OBJECT_NUM - 1);
    EXPECT_EQ(list->objs[MOT_MAX_OBJECT_NUM - 1].id, 100 + MOT_MAX_OBJECT_NUM);

    // The list is still full from the call above, so this shows that an empty frame resets the
    // count and does not leave the old objects in force.
    const zwtools::FrameRows empty{2, rows.data(), 0};
    EXPECT_EQ(zwtools::FillObjectList(empty, list.get()), 0u);
    EXPECT_EQ(list->count, 0);
}

}  // namespace

}  // namespace zwtest

// A name seal's grid, apart from drawing: which characters share a column, the order they are
// read in, equal gaps, no empty place, and characters never flattened.

#include "NameGrid.h"
#include "CString.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

std::string Gb(const char* utf8) {
    return CString::FromUtf8(utf8).Bytes();
}

constexpr double kEps = 1e-9;

// Characters as large as their places allow, in a face of these proportions.
NameGridSizes Filling(double aspect) {
    NameGridSizes sizes;
    sizes.aspect = aspect;
    return sizes;
}

struct LinesCase {
    int count;
    std::vector<int> lines; // right to left
};

class GridLinesTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(GridLinesTest, ShortColumnsComeFirstAndNoneIsLongerThanThereAreColumns) {
    const std::vector<int> lines = GridLines(GetParam().count, TextDirection::Columns);
    EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Names, GridLinesTest,
    ::testing::Values(LinesCase{0, {}}, LinesCase{1, {1}}, LinesCase{2, {1, 1}},
                      // The surname fills the right column, the given name two places on the left.
                      LinesCase{3, {1, 2}}, LinesCase{4, {2, 2}}, LinesCase{5, {1, 2, 2}},
                      LinesCase{6, {2, 2, 2}}, LinesCase{7, {2, 2, 3}}, LinesCase{8, {2, 3, 3}},
                      LinesCase{9, {3, 3, 3}}, LinesCase{16, {4, 4, 4, 4}}));

// Columns in a square box: each column's places, read top to bottom, the columns right to left.
std::vector<std::vector<InkBox>> Columns(const std::vector<InkBox>& boxes, int count) {
    const std::vector<int> lines = GridLines(count, TextDirection::Columns);
    std::vector<std::vector<InkBox>> columns;
    std::size_t k = 0;
    for (int held : lines) {
        columns.emplace_back(boxes.begin() + static_cast<long>(k),
                             boxes.begin() + static_cast<long>(k + held));
        k += static_cast<std::size_t>(held);
    }
    return columns;
}

class SquareGridTest : public ::testing::TestWithParam<int> {};

TEST_P(SquareGridTest, EqualGapsEvenMarginsNoEmptyPlaceNothingFlattened) {
    const int n = GetParam();
    const char* kNames = "一二三四五六七八九";
    const std::string text = Gb(std::string(kNames, static_cast<std::size_t>(3 * n)).c_str());
    const double aspect = 0.95; // a CJK face's ink is a little wider than tall
    const auto boxes =
        LayoutNameGrid(text, 10, 10, 190, 190, TextDirection::Columns, Filling(aspect));
    ASSERT_EQ(boxes.size(), static_cast<std::size_t>(n));
    const auto columns = Columns(boxes, n);
    const double w = boxes.front().Width();
    const double gap = w * kGridGapShare;
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const auto& column = columns[c];
        for (std::size_t i = 0; i < column.size(); ++i) {
            const InkBox& b = column[i];
            EXPECT_NEAR(b.Width(), w, kEps) << "every character as wide";
            EXPECT_GE(b.Height(), aspect * b.Width() - kEps) << "never flattened";
            EXPECT_LE(b.Height(), kMaxStretch * aspect * b.Width() + kEps);
            if (i > 0) {
                EXPECT_NEAR(b.top - column[i - 1].bottom, gap, kEps) << "the gap between rows";
            }
            if (c > 0) {
                EXPECT_NEAR(columns[c - 1][0].left - b.right, gap, kEps)
                    << "the gap between columns";
            }
            left = std::min(left, b.left);
            right = std::max(right, b.right);
            top = std::min(top, b.top);
            bottom = std::max(bottom, b.bottom);
        }
        // No empty place: the column fills the box's height, unless its one character would
        // have to grow more than kMaxStretch times; then it stands in the middle.
        const double columnTop = column.front().top;
        const double columnBottom = column.back().bottom;
        EXPECT_NEAR(columnTop - 10, 190 - columnBottom, kEps);
        if (column.front().Height() < kMaxStretch * aspect * w - kEps) {
            EXPECT_NEAR(columnTop, 10, kEps) << "column " << c;
        }
    }
    // The first character stands at the top of the right column.
    EXPECT_NEAR(boxes.front().right, right, kEps);
    EXPECT_NEAR(boxes.front().top, columns.front().front().top, kEps);
    // Even margins: the block fills the box both ways.
    EXPECT_NEAR(left, 10, kEps);
    EXPECT_NEAR(right, 190, kEps);
    EXPECT_NEAR(top, 10, kEps);
    EXPECT_NEAR(bottom, 190, kEps);
}

INSTANTIATE_TEST_SUITE_P(TwoToNine, SquareGridTest, ::testing::Range(1, 10));

TEST(NameGrid, AWideBoxLeavesRoomAtItsSidesRatherThanFlatten) {
    const auto boxes =
        LayoutNameGrid(Gb("张三之印"), 0, 0, 400, 100, TextDirection::Columns, Filling(1.0));
    ASSERT_EQ(boxes.size(), 4u);
    for (const InkBox& b : boxes) {
        EXPECT_NEAR(b.Height(), b.Width(), kEps);
    }
    EXPECT_NEAR(boxes[2].left - 0, 400 - boxes[0].right, kEps); // centred
    EXPECT_GT(boxes[2].left, 100);
}

TEST(NameGrid, RowsReadLeftToRightAndCentreAShortRow) {
    const auto boxes =
        LayoutNameGrid(Gb("王五印"), 0, 0, 100, 100, TextDirection::Rows, Filling(1.0));
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_LT(boxes[0].top, boxes[1].top); // one on top, two below
    EXPECT_NEAR(boxes[1].top, boxes[2].top, kEps);
    EXPECT_LT(boxes[1].left, boxes[2].left);
    EXPECT_NEAR((boxes[0].left + boxes[0].right) / 2, 50, kEps);
    EXPECT_NEAR(boxes[2].left - boxes[1].right, boxes[1].top - boxes[0].bottom, kEps);
}

TEST(NameGrid, AskedSizesAreKeptAndShrinkTogetherWhenTheyDoNotFit) {
    NameGridSizes asked{1.0, 20.0, 30.0};
    auto boxes = LayoutNameGrid(Gb("张三之印"), 0, 0, 100, 100, TextDirection::Columns, asked);
    for (const InkBox& b : boxes) {
        EXPECT_NEAR(b.Width(), 20, kEps);
        EXPECT_NEAR(b.Height(), 30, kEps);
    }
    asked = {1.0, 80.0, 120.0};
    boxes = LayoutNameGrid(Gb("张三之印"), 0, 0, 100, 100, TextDirection::Columns, asked);
    EXPECT_NEAR(boxes[0].Height() / boxes[0].Width(), 1.5, kEps);
    EXPECT_LE(boxes[0].bottom, 100 + kEps);
    EXPECT_GE(boxes[3].top, -kEps);
}

TEST(NameGrid, NoTextOrNoRoomGivesNothingToDraw) {
    EXPECT_TRUE(LayoutNameGrid("", 0, 0, 100, 100, TextDirection::Columns, {}).empty());
    for (const InkBox& b :
         LayoutNameGrid(Gb("张三"), 100, 100, 50, 50, TextDirection::Columns, {})) {
        EXPECT_EQ(b.Width(), 0);
        EXPECT_EQ(b.Height(), 0);
    }
}

} // namespace

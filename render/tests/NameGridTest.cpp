// A name seal's grid, apart from drawing: which characters share a column, the order they are
// read in, compound surnames kept together, equal gaps, no empty place, no character stretched
// past what keeps it one character, and frames of any shape filled.

#include "render/seal/NameGrid.h"
#include "render/surface/CString.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace seal;

namespace {

std::string Gb(const char* utf8) {
    return CString::FromUtf8(utf8).Bytes();
}

constexpr double kEps = 1e-9;
constexpr double kAspect = 0.95; // a CJK face's ink is a little wider than tall

// Characters as large as their places allow, in a face of these proportions.
NameGridSizes Filling(double aspect = kAspect) {
    NameGridSizes sizes;
    sizes.aspect = aspect;
    return sizes;
}

struct LinesCase {
    const char* name;
    std::vector<int> lines; // right to left
};

class SquareLinesTest : public ::testing::TestWithParam<LinesCase> {};

// The customary columns in a square, and the names that break them where their parts meet.
TEST_P(SquareLinesTest, CustomaryColumnsKeepingCompoundSurnamesTogether) {
    const NameGridLayout layout =
        LayoutNameGrid(Gb(GetParam().name), 10, 10, 190, 190, TextDirection::Columns, Filling());
    EXPECT_EQ(layout.lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SquareLinesTest,
    ::testing::Values(
        LinesCase{"", {}}, LinesCase{"张", {1}}, LinesCase{"张三", {1, 1}},
        // The surname fills the right column, the given name two places on the left; a
        // compound surname fills it together.
        LinesCase{"王小明", {1, 2}}, LinesCase{"欧阳修", {2, 1}}, LinesCase{"张三之印", {2, 2}},
        LinesCase{"欧阳修印", {2, 2}},
        // Five characters: never 1 + 2 + 2.
        LinesCase{"斯琴格日乐", {2, 3}},
        // Five characters in two columns, broken where the surname ends or the ending begins.
        LinesCase{"王小明之印", {3, 2}}, LinesCase{"司马相如印", {2, 3}},
        LinesCase{"欧阳修之印", {2, 3}}, LinesCase{"诸葛孔明之印", {2, 2, 2}},
        LinesCase{"一二三四五六七", {2, 2, 3}}, LinesCase{"一二三四五六七八", {2, 3, 3}},
        LinesCase{"一二三四五六七八九", {3, 3, 3}},
        LinesCase{"一二三四五六七八九十甲乙丙丁戊己", {4, 4, 4, 4}}));

class SquareGridTest : public ::testing::TestWithParam<int> {};

// Whatever the count: equal gaps, the block in the middle filling the box where the stretch
// allows, every column in the middle of the height, nothing flattened or stretched past
// kMaxStretch, the characters of the seal alike.
TEST_P(SquareGridTest, EqualGapsNoEmptyPlaceNothingOverStretched) {
    const int n = GetParam();
    const char* kNames = "一二三四五六七八九";
    const std::string text = Gb(std::string(kNames, static_cast<std::size_t>(3 * n)).c_str());
    const NameGridLayout layout =
        LayoutNameGrid(text, 10, 10, 190, 190, TextDirection::Columns, Filling());
    ASSERT_EQ(layout.boxes.size(), static_cast<std::size_t>(n));
    std::vector<std::vector<InkBox>> columns;
    std::size_t k = 0;
    for (int held : layout.lines) {
        columns.emplace_back(layout.boxes.begin() + static_cast<long>(k),
                             layout.boxes.begin() + static_cast<long>(k + held));
        k += static_cast<std::size_t>(held);
    }
    double narrowest = 1e9, left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const InkBox& b : layout.boxes) {
        narrowest = std::min(narrowest, b.Width());
        const double stretch = b.Height() / (kAspect * b.Width());
        EXPECT_GE(stretch, 1 / kMaxWiden - kEps) << "never flattened";
        EXPECT_LE(stretch, kMaxStretch + kEps) << "never stretched into two characters";
        left = std::min(left, b.left);
        right = std::max(right, b.right);
        top = std::min(top, b.top);
        bottom = std::max(bottom, b.bottom);
    }
    const double gap = narrowest * kGridGapShare;
    bool stretchedToTheLimit = false;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const auto& column = columns[c];
        for (std::size_t i = 0; i < column.size(); ++i) {
            EXPECT_NEAR(column[i].Width(), column[0].Width(), kEps) << "a column's alike";
            EXPECT_NEAR(column[i].Height(), column[0].Height(), kEps);
            if (i > 0) {
                EXPECT_NEAR(column[i].top - column[i - 1].bottom, gap, 1e-4) << "rows' gap";
            }
        }
        if (c > 0) {
            EXPECT_NEAR(columns[c - 1][0].left - column[0].right, gap, 1e-4) << "columns' gap";
        }
        stretchedToTheLimit |=
            column[0].Height() / (kAspect * column[0].Width()) > kMaxStretch - 1e-4;
        // Every column stands in the middle of the height, and fills it unless its characters
        // are stretched as far as they go.
        EXPECT_NEAR(column.front().top - 10, 190 - column.back().bottom, 1e-4);
    }
    EXPECT_NEAR(left - 10, 190 - right, 1e-4) << "centred across";
    if (!stretchedToTheLimit) {
        EXPECT_NEAR(top, 10, 1e-4) << "no empty place above";
        EXPECT_NEAR(bottom, 190, 1e-4);
    }
    // The first character stands at the top of the right column.
    EXPECT_NEAR(layout.boxes.front().right, right, kEps);
    // The characters of one seal look alike: none more than kMostAlike the smallest's area.
    double ink = 0, least = 1e300, most = 0;
    for (const InkBox& b : layout.boxes) {
        ink += b.Width() * b.Height();
        least = std::min(least, b.Width() * b.Height());
        most = std::max(most, b.Width() * b.Height());
    }
    EXPECT_LE(most / least, kMostAlike + kEps) << "alike";
    // Most of the box is ink: two thirds at least (two characters, stretched as far as they
    // go), and half for five, whose two columns of 2 + 3 leave paper about the short one.
    EXPECT_GT(ink / (180.0 * 180.0), n == 5 ? 0.5 : 0.66) << "coverage";
}

INSTANTIATE_TEST_SUITE_P(OneToNine, SquareGridTest, ::testing::Range(1, 10));

struct FrameCase {
    const char* what;
    const char* name;
    double width, height;
    TextDirection direction;
    std::vector<int> lines;
    double least; // of the box the ink covers at least
};

class FrameShapeTest : public ::testing::TestWithParam<FrameCase> {};

// A frame of another shape is filled in the way that suits it: a wide one in a single line, a
// tall one in a single column, rows across a wide frame in one row.
TEST_P(FrameShapeTest, FillsFramesOfAnyShape) {
    const FrameCase& c = GetParam();
    const NameGridLayout layout =
        LayoutNameGrid(Gb(c.name), 0, 0, c.width, c.height, c.direction, Filling(1.0));
    EXPECT_EQ(layout.lines, c.lines);
    double ink = 0;
    for (const InkBox& b : layout.boxes) {
        ink += b.Width() * b.Height();
        EXPECT_LE(b.Height() / b.Width(), kMaxStretch + kEps);
        EXPECT_GE(b.Height() / b.Width(), 1 / kMaxWiden - kEps);
    }
    EXPECT_GT(ink / (c.width * c.height), c.least);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameShapeTest,
    ::testing::Values(
        FrameCase{"wide", "张三之印", 400, 100, TextDirection::Columns, {1, 1, 1, 1}, 0.7},
        FrameCase{"tall", "李明", 100, 400, TextDirection::Columns, {2}, 0.75},
        FrameCase{"rows, wide", "王五印信", 200, 100, TextDirection::Rows, {4}, 0.65},
        FrameCase{"rows, square", "王五印", 100, 100, TextDirection::Rows, {1, 2}, 0.4}));

TEST(NameGrid, RowsReadLeftToRightAndCentreAShortRow) {
    const auto boxes =
        LayoutNameGrid(Gb("王五印"), 0, 0, 100, 100, TextDirection::Rows, Filling(1.0)).boxes;
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_LT(boxes[0].top, boxes[1].top); // one on top, two below
    EXPECT_NEAR(boxes[1].top, boxes[2].top, kEps);
    EXPECT_LT(boxes[1].left, boxes[2].left);
    EXPECT_NEAR((boxes[0].left + boxes[0].right) / 2, 50, kEps);
    EXPECT_NEAR(boxes[2].left - boxes[1].right, boxes[1].top - boxes[0].bottom, 1e-4);
}

TEST(NameGrid, AskedSizesAreKeptAndShrinkTogetherWhenTheyDoNotFit) {
    NameGridSizes asked{1.0, 20.0, 30.0};
    NameGridLayout layout =
        LayoutNameGrid(Gb("张三之印"), 0, 0, 100, 100, TextDirection::Columns, asked);
    EXPECT_EQ(layout.shrink, 1);
    for (const InkBox& b : layout.boxes) {
        EXPECT_NEAR(b.Width(), 20, kEps);
        EXPECT_NEAR(b.Height(), 30, kEps);
    }
    asked = {1.0, 80.0, 120.0};
    layout = LayoutNameGrid(Gb("张三之印"), 0, 0, 100, 100, TextDirection::Columns, asked);
    EXPECT_LT(layout.shrink, 0.5) << "what the box cannot hold is said";
    EXPECT_NEAR(layout.boxes[0].Height() / layout.boxes[0].Width(), 1.5, kEps);
    for (const InkBox& b : layout.boxes) {
        EXPECT_LE(b.bottom, 100 + kEps);
        EXPECT_GE(b.top, -kEps);
    }
}

TEST(NameGrid, NoTextOrNoRoomGivesNothingToDraw) {
    EXPECT_TRUE(LayoutNameGrid("", 0, 0, 100, 100, TextDirection::Columns, {}).boxes.empty());
    for (const InkBox& b :
         LayoutNameGrid(Gb("张三"), 100, 100, 50, 50, TextDirection::Columns, {}).boxes) {
        EXPECT_EQ(b.Width(), 0);
        EXPECT_EQ(b.Height(), 0);
    }
}

struct PartsCase {
    const char* name;
    int surnameEnd;
    int endingStart;
    const char* completed;
};

class NamePartsTest : public ::testing::TestWithParam<PartsCase> {};

TEST_P(NamePartsTest, SurnamesEndingsAndTheCustomaryCompletion) {
    const PartsCase& c = GetParam();
    const NameParts parts = PartsOfName(Gb(c.name));
    EXPECT_EQ(parts.surnameEnd, c.surnameEnd);
    EXPECT_EQ(parts.endingStart, c.endingStart);
    EXPECT_EQ(CompletedName(Gb(c.name)), Gb(c.completed));
}

INSTANTIATE_TEST_SUITE_P(
    Names, NamePartsTest,
    ::testing::Values(PartsCase{"张三", 1, 2, "张三之印"}, PartsCase{"王小明", 1, 3, "王小明印"},
                      PartsCase{"欧阳修", 2, 3, "欧阳修印"},
                      PartsCase{"司马相如", 2, 4, "司马相如"},
                      PartsCase{"张三之印", 1, 2, "张三之印"}, PartsCase{"吕昌印", 1, 2, "吕昌印"},
                      PartsCase{"上官婉儿之印信", 2, 4, "上官婉儿之印信"},
                      PartsCase{"东方明珠科技", 2, 6, "东方明珠科技"}, PartsCase{"", 0, 0, ""}));

// By default only a compound surname with a one-character given name is completed (欧阳 | 修
// would be one large character beside two small); none keeps every name as typed.
TEST(NameGrid, CompletionByDefaultAsAskedAndNone) {
    struct Case {
        const char* name;
        const char* byDefault;
        const char* customary;
    };
    const Case cases[] = {
        {"欧阳修", "欧阳修印", "欧阳修印"},   {"皇甫谧", "皇甫谧印", "皇甫谧印"},
        {"张三", "张三", "张三之印"},         {"王小明", "王小明", "王小明印"},
        {"司马相如", "司马相如", "司马相如"}, {"欧阳修印", "欧阳修印", "欧阳修印"},
        {"东方", "东方", "东方之印"}};
    for (const Case& c : cases) {
        EXPECT_EQ(CompletedName(Gb(c.name), NameCompletion::CompoundSurname), Gb(c.byDefault))
            << c.name;
        EXPECT_EQ(CompletedName(Gb(c.name), NameCompletion::Customary), Gb(c.customary)) << c.name;
        EXPECT_EQ(CompletedName(Gb(c.name), NameCompletion::None), Gb(c.name)) << c.name;
    }
}

} // namespace

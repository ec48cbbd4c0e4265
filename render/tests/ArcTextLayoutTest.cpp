#include "render/seal/ArcTextLayout.h"
#include "render/surface/CString.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace seal;

namespace {

struct Expected {
    // Index of the glyph's slot in reading order, counted from 0 at the left end of the text.
    int slot;
    // Pixels after truncation, and the turn in tenths of a degree: -100 leans 10 degrees
    // clockwise, right of the top.
    int x, y, escapement;
};

struct ArcCase {
    const char* name;
    const char* textUtf8;
    // The radius is sealSize less inset, and spacing is the degrees between neighbours. With 90,
    // 10 and 20, the first glyph right of the middle of an even text sits at 10 degrees: x = 100 +
    // 80 sin 10 = 113.9, kept as 113, and y = 100 - 80 cos 10 = 21.2, kept as 21.
    int sealSize, inset, spacing;
    // The right half comes first, from the middle outwards, then the left half likewise; an odd
    // count starts with its middle slot, at the very top.
    std::vector<Expected> glyphs; // drawing order
};

// GoogleTest finds this by argument lookup and shows the case's name in place of a dump of its
// bytes.
void PrintTo(const ArcCase& c, std::ostream* os) {
    *os << c.name;
}

class ArcTextLayoutTest : public ::testing::TestWithParam<ArcCase> {};

TEST_P(ArcTextLayoutTest, PlacesEveryGlyph) {
    const ArcCase& c = GetParam();
    const CString text = CString::FromUtf8(c.textUtf8);
    const std::vector<ArcGlyph> glyphs =
        LayoutArcText(text.Bytes(), c.sealSize, c.inset, c.spacing);
    // Must stop the test on a mismatch, because the loop indexes both vectors by the length of the
    // first.
    ASSERT_EQ(glyphs.size(), c.glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        SCOPED_TRACE("glyph " + std::to_string(i));
        EXPECT_EQ(glyphs[i].slot, c.glyphs[i].slot);
        EXPECT_EQ(glyphs[i].x, c.glyphs[i].x);
        EXPECT_EQ(glyphs[i].y, c.glyphs[i].y);
        EXPECT_EQ(glyphs[i].escapement, c.glyphs[i].escapement);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ArcTextLayoutTest,
    ::testing::Values(
        // The default seal: 139 not 140 at 30 degrees, since 6.28318 stands for a full turn.
        ArcCase{"Default",
                "明湖星辰数码工坊",
                90,
                10,
                20,
                {{4, 113, 21, -100},
                 {5, 139, 30, -300},
                 {6, 161, 48, -500},
                 {7, 175, 72, -700},
                 {3, 86, 21, 100},
                 {2, 60, 30, 300},
                 {1, 38, 48, 500},
                 {0, 24, 72, 700}}},
        ArcCase{"OddLength",
                "水费专用章",
                90,
                10,
                20,
                {{2, 100, 20, 0},
                 {3, 127, 24, -200},
                 {4, 151, 38, -400},
                 {1, 72, 24, 200},
                 {0, 48, 38, 400}}},
        ArcCase{"Empty", "", 90, 10, 20, {}},
        ArcCase{"OneCharacterUpright", "明", 90, 10, 20, {{0, 100, 20, 0}}},
        ArcCase{"SpacingZeroStacks",
                "明湖星",
                90,
                10,
                0,
                {{1, 100, 20, 0}, {2, 100, 20, 0}, {0, 100, 20, 0}}},
        ArcCase{"SpacingZeroEven", "明湖", 90, 10, 0, {{1, 100, 20, 0}, {0, 100, 20, 0}}},
        ArcCase{"RadiusZeroKeepsEscapement",
                "明湖",
                10,
                10,
                20,
                {{1, 100, 100, -100}, {0, 100, 100, 100}}},
        ArcCase{"NegativeRadiusMirrors",
                "明湖星辰",
                5,
                10,
                20,
                {{2, 99, 104, -100}, {3, 97, 104, -300}, {1, 100, 104, 100}, {0, 102, 104, 300}}},
        ArcCase{"NegativeSpacingSwapsSides",
                "明湖",
                90,
                10,
                -21,
                {{1, 85, 21, 100}, {0, 114, 21, -100}}},
        // Placed at 10.5 degrees but turned by only 10.
        ArcCase{"HalfDegreeMismatch", "明湖", 90, 10, 21, {{1, 114, 21, -100}, {0, 85, 21, 100}}},
        // y = -47.721 truncates toward zero.
        ArcCase{
            "TruncatesTowardZero", "明湖", 150, 0, 20, {{1, 126, -47, -100}, {0, 73, -47, 100}}},
        ArcCase{"TwoLettersShareASlot", "AB", 90, 10, 20, {{0, 100, 20, 0}}},
        ArcCase{
            "OddLetterGetsItsOwnSlot", "ABC", 90, 10, 20, {{1, 113, 21, -100}, {0, 86, 21, 100}}},
        ArcCase{"MixedWidthsSplitAtCharacters",
                "A明B",
                90,
                10,
                20,
                {{1, 100, 20, 0}, {2, 127, 24, -200}, {0, 72, 24, 200}}}),
    [](const ::testing::TestParamInfo<ArcCase>& info) { return std::string(info.param.name); });

// Two neighbouring single-byte characters share a slot, while a multi-byte one stands alone; C
// therefore gets its own slot, as the emoji follows it.
TEST(SplitIntoSlots, KeepsEveryCharacterWhole) {
    const CString text = CString::FromUtf8("AB明C😀DE");
    const std::vector<std::string> slots = SplitIntoSlots(text.Bytes());
    const std::vector<std::string> expected = {"AB", CString::FromUtf8("明").Bytes(), "C",
                                               CString::FromUtf8("😀").Bytes(), "DE"};
    EXPECT_EQ(slots, expected);
    EXPECT_EQ(slots[3].size(), 4u);
}

TEST(SplitIntoSlots, ALoneTrailingByteIsDrawnNotDropped) {
    // A lead byte with nothing after it (a text cut short) still forms a slot.
    const std::string text = CString::FromUtf8("明").Bytes() + "\xB0";
    EXPECT_EQ(SplitIntoSlots(text).size(), 2u);
}

TEST(TruncateToInt, TruncatesTowardZeroAndSaturates) {
    EXPECT_EQ(TruncateToInt(-47.721), -47);
    EXPECT_EQ(TruncateToInt(139.99997), 139);
    EXPECT_EQ(TruncateToInt(1e12), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so negating it would not
    // give an int literal.
    EXPECT_EQ(TruncateToInt(-1e12), -2147483647 - 1);
    EXPECT_EQ(TruncateToInt(std::nan("")), 0);
}

TEST(LayoutArcText, ExtremeSettingsStayDefined) {
    // Values a failed check leaves in the settings reach the layout unclamped.
    const CString text = CString::FromUtf8("明湖星辰数码工坊明湖星辰数码工坊明湖星辰");
    // Size less inset is 4294967295 here, beyond a 32-bit int.
    const auto glyphs = LayoutArcText(text.Bytes(), 2147483647, -2147483647 - 1, 2147483647);
    // Only the count is checked: twenty two-byte characters give twenty glyphs, wherever they
    // land.
    EXPECT_EQ(glyphs.size(), 20u);
}

} // namespace

#include "render/surface/CString.h"
#include "render/surface/FontMapper.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <cstring>
#include <gtest/gtest.h>

namespace {

LOGFONT Font(const char* faceUtf8, int height, int width = 0, int weight = FW_NORMAL) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfWeight = weight;
    const CString face = CString::FromUtf8(faceUtf8);
    // The terminator is not copied: the zeroed lf supplies it, so a face name must be shorter than
    // lfFaceName.
    std::memcpy(lf.lfFaceName, face.GetString(), static_cast<std::size_t>(face.GetLength()));
    return lf;
}

struct AliasCase {
    const char* face;
    const char* family;
};

class FaceAliasTest : public ::testing::TestWithParam<AliasCase> {};

TEST_P(FaceAliasTest, ListFacesDrawWithInstalledFamilies) {
    const ResolvedFont r = ResolveFont(Font(GetParam().face, 25));
    // QFontInfo reports the family Qt really matched, where QFont::family() would only echo the
    // request.
    EXPECT_EQ(QFontInfo(r.font).family(), QString::fromUtf8(GetParam().family));
}

INSTANTIATE_TEST_SUITE_P(Faces, FaceAliasTest,
                         ::testing::Values(AliasCase{"宋体", "Noto Serif CJK SC"},
                                           AliasCase{"幼圆", "Noto Sans CJK SC"},
                                           AliasCase{"隶书", "AR PL UKai CN"}));

struct HeightCase {
    int lfHeight;
    int em;
};

class FontHeightTest : public ::testing::TestWithParam<HeightCase> {};

// Noto Sans CJK SC: 1000 units per em, winAscent 1160, winDescent 288.
TEST_P(FontHeightTest, CellOrEmHeight) {
    const ResolvedFont r = ResolveFont(Font("幼圆", GetParam().lfHeight));
    EXPECT_EQ(r.em, GetParam().em);
    // Only a positive lfHeight is a cell height, which the resolved cell may not exceed.
    if (GetParam().lfHeight > 0) {
        EXPECT_LE(r.cellHeight, GetParam().lfHeight);
    }
}

// A cell of 25 gives 25 × 1000 / 1448 = 17.26, cut to 17, and 24 gives 16.57, cut to 16. A
// negative height is the em itself, so -13 gives 13. A cell of 1 would come to 0 but is held at 1.
INSTANTIATE_TEST_SUITE_P(Heights, FontHeightTest,
                         ::testing::Values(HeightCase{25, 17}, HeightCase{24, 16},
                                           HeightCase{15, 10}, HeightCase{0, 11}, // 0 counts as 16
                                           HeightCase{-13, 13}, HeightCase{1, 1}));

TEST(FontWidth, FullWidthCharacterIsTwiceTheAverageWidth) {
    for (int width : {6, 9, 20}) {
        const ResolvedFont r = ResolveFont(Font("幼圆", 25, width));
        const double advance =
            QFontMetricsF(r.font).horizontalAdvance(QStringLiteral("一")) * r.horizontalScale;
        // Width 9 must give a scaled advance of 18, within 0.05.
        EXPECT_NEAR(advance, 2.0 * width, 0.05) << width;
    }
    // Width 0 leaves the face unstretched, and a negative width counts by its magnitude.
    EXPECT_DOUBLE_EQ(ResolveFont(Font("幼圆", 25, 0)).horizontalScale, 1.0);
    EXPECT_DOUBLE_EQ(ResolveFont(Font("幼圆", 25, -9)).horizontalScale,
                     ResolveFont(Font("幼圆", 25, 9)).horizontalScale);
}

TEST(FontWeight, AboveFiveHundredFiftyIsBold) {
    EXPECT_TRUE(ResolveFont(Font("幼圆", 25, 0, 700)).font.bold());
    EXPECT_TRUE(ResolveFont(Font("幼圆", 25, 0, 551)).font.bold());
    EXPECT_FALSE(ResolveFont(Font("幼圆", 25, 0, 550)).font.bold());
}

TEST(FontFace, UnknownFaceFallsBackToACjkFace) {
    const ResolvedFont r = ResolveFont(Font("NoSuchFace", 25));
    QFontMetricsF metrics(r.font);
    // Asks for the glyph rather than a family name, so another face that has it would pass too.
    EXPECT_TRUE(metrics.inFontUcs4(U'明'));
}

} // namespace

// Any height and width a field accepts goes into the font record unchanged; whatever they are,
// a drawing pass runs to its end and paints nothing but the seal's colour over white.

#include "render/tests/DrawPasses.h"

#include <climits>
#include <gtest/gtest.h>

using namespace seal;

namespace {

enum class Element { MainText, SubText1, SubText2 };

struct ExtremeCase {
    Element element;
    const char* text; // UTF-8
};

std::ostream& operator<<(std::ostream& out, const ExtremeCase& c) {
    static const char* const names[] = {"main text", "first inscription", "second inscription"};
    return out << names[static_cast<int>(c.element)] << " \"" << c.text << "\"";
}

const int kHeights[] = {-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 50, 500, 4096, INT_MAX, INT_MIN};
const int kWidths[] = {0,     1,    -1,    100,   -100,   700,     -700,     1000,    -1000,  1500,
                       -1500, 2000, -2000, 10000, -10000, 1000000, -1000000, INT_MAX, INT_MIN};

// Only the element under test carries text, so every mark but the ring is its own.
void Configure(CSealRenderer& r, const ExtremeCase& c, int height, int width) {
    r.m_strMainText = CString();
    r.m_strSubText1 = CString();
    r.m_strSubText2 = CString();
    r.m_bShowStar = 0;
    const CString text = CString::FromUtf8(c.text);
    switch (c.element) {
    case Element::MainText:
        r.m_strMainText = text;
        r.m_nCharHeight = height;
        r.m_strMainWidth = width;
        break;
    case Element::SubText1:
        r.m_strSubText1 = text;
        r.m_nSubText1Size = height;
        r.m_nSubText1Width = width;
        break;
    case Element::SubText2:
        r.m_strSubText2 = text;
        r.m_nSubText2Size = height;
        r.m_nSubText2Width = width;
        break;
    }
}

// Red ink blended over white keeps red at 255 and green equal to blue; anything else is not
// the seal (a bitmap copied from memory that was never drawn, say).
::testing::AssertionResult OnlyRedOverWhite(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = row[x];
            if (qRed(p) < 254 || std::abs(qGreen(p) - qBlue(p)) > 1) {
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << std::hex << p;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

class ExtremeFontTest : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P(ExtremeFontTest, PixelExactPassAlwaysEnds) {
    for (int height : kHeights) {
        for (int width : kWidths) {
            CSealRenderer renderer;
            Configure(renderer, GetParam(), height, width);
            const QImage image = DrawPixels(renderer);
            ASSERT_EQ(image.size(), QSize(198, 198)) << height << " x " << width;
            ASSERT_TRUE(OnlyRedOverWhite(image)) << height << " x " << width;
        }
    }
}

TEST_P(ExtremeFontTest, ScaledAndVectorPassesAlwaysEnd) {
    for (int height : kHeights) {
        for (int width : kWidths) {
            CSealRenderer renderer;
            Configure(renderer, GetParam(), height, width);

            ASSERT_TRUE(OnlyRedOverWhite(DrawScaled(renderer, 4))) << height << " x " << width;
            const QByteArray svgBytes = DrawSvg(renderer);
            ASSERT_TRUE(svgBytes.endsWith("</svg>\n")) << height << " x " << width;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(HeightsByWidths, ExtremeFontTest,
                         ::testing::Values(ExtremeCase{Element::MainText, "明湖星辰"},
                                           ExtremeCase{Element::MainText, "ABCD"},
                                           ExtremeCase{Element::MainText, "明A湖B"},
                                           ExtremeCase{Element::SubText1, "水费专用章"},
                                           ExtremeCase{Element::SubText1, "Water"},
                                           ExtremeCase{Element::SubText1, "水费A专用B"},
                                           ExtremeCase{Element::SubText2, "购买云帆账务"},
                                           ExtremeCase{Element::SubText2, "Account"},
                                           ExtremeCase{Element::SubText2, "购买Yun帆"}));

TEST(ExtremeFont, FlatGlyphStillDrawsWhereItStands) {
    // Height 2 and width 1000 used to bring the pass down. Its em is one pixel: what it draws
    // is faint, and only in the rows of the line.
    CSealRenderer renderer;
    Configure(renderer, {Element::SubText2, "购买云帆"}, 2, 1000);
    const QImage image = DrawPixels(renderer);
    int inked = 0;
    for (int y = 0; y < 198; ++y) {
        for (int x = 0; x < 198; ++x) {
            const bool ring = std::abs(std::hypot(x - 99.5, y - 99.5) - 89.5) <= 2.5;
            if (!ring && image.pixel(x, y) != 0xFFFFFFFFu) {
                EXPECT_GE(y, 119) << x;
                EXPECT_LE(y, 124) << x;
                ++inked;
            }
        }
    }
    EXPECT_GT(inked, 0);
}

} // namespace

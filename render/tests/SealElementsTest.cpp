// The newer seal elements as drawn: measured on the image's ink, not by asking the layout.

#include "render/tests/DrawPasses.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace seal;

namespace {

bool Ink(QRgb p) {
    return qRed(p) > 200 && qGreen(p) < 128 && qBlue(p) < 128;
}

class SealElementsTest : public ::testing::Test {
  protected:
    SealElementsTest() {
        r.m_strMainText = CString();
        r.m_strSubText1 = CString();
        r.m_strSubText2 = CString();
        r.m_bShowStar = 0;
    }
    QImage Draw() { return DrawPixels(r); }
    QByteArray Svg() { return DrawSvg(r); }
    // The ink's box, leaving out the ring's band about radius ringRadius (0: nothing left out).
    static QRect InkBox(const QImage& image, double ringRadius = 0) {
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const double d = std::hypot(x - 99.5, y - 99.5);
                if (Ink(image.pixel(x, y)) && !(ringRadius > 0 && std::abs(d - ringRadius) < 4)) {
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        return box;
    }
    CSealRenderer r;
};

TEST_F(SealElementsTest, TheLowerArcStandsBelowAndReadsUpright) {
    r.m_extras.bottomText = CString::FromUtf8("T");
    r.m_extras.bottomTextSize = 30;
    const QImage image = Draw();
    const QRect box = InkBox(image, 89.5);
    ASSERT_TRUE(box.isValid());
    EXPECT_GT(box.top(), 100);                 // in the lower half
    EXPECT_NEAR(box.center().x(), 100, 2);     // centred on the bottom
    EXPECT_LE(box.bottom(), 100 + 90 - 6 + 1); // the inset inside the ring
    // An upright "T" has its bar, its widest row, at the top: toward the centre.
    int widestRow = box.top(), widest = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        int count = 0;
        for (int x = box.left(); x <= box.right(); ++x) {
            count += Ink(image.pixel(x, y));
        }
        if (count > widest) {
            widest = count;
            widestRow = y;
        }
    }
    EXPECT_LT(widestRow, box.center().y());
}

// The gap is paper between the border's inner edge and the inner ring's outer edge, whatever
// their widths: a small gap never merges them, a wide border never swallows the ring.
TEST_F(SealElementsTest, AnInnerRingKeepsItsGapFromTheBordersInnerEdge) {
    struct Case {
        int border, ring, gap;
    } const cases[] = {{5, 1, 3}, {5, 2, 10}, {12, 1, 4}, {12, 3, 1}, {1, 1, 6}, {30, 5, 2}};
    for (const Case& c : cases) {
        r.m_strMainText = CString();
        r.m_extras.borderWidth = c.border;
        r.m_extras.innerRingWidth = c.ring;
        r.m_extras.innerRing = c.gap;
        const QImage image = Draw();
        // Along the row through the centre, from the left: border, paper, the inner ring.
        int x = 0;
        while (x < 100 && !Ink(image.pixel(x, 99))) {
            ++x;
        }
        while (x < 100 && Ink(image.pixel(x, 99))) {
            ++x;
        }
        int paper = 0;
        while (x < 100 && !Ink(image.pixel(x, 99))) {
            ++x;
            ++paper;
        }
        int ring = 0;
        while (x < 100 && Ink(image.pixel(x, 99))) {
            ++x;
            ++ring;
        }
        // Half pixels of the two pens round the gap up.
        EXPECT_GE(paper, c.gap) << c.border << "/" << c.ring << "/" << c.gap;
        EXPECT_LE(paper, c.gap + 1) << c.border << "/" << c.ring << "/" << c.gap;
        EXPECT_GE(ring, c.ring) << c.border << "/" << c.ring << "/" << c.gap;
    }
}

TEST_F(SealElementsTest, ABorderWidthWidensTheRing) {
    r.m_extras.borderWidth = 9;
    const QImage image = Draw();
    EXPECT_TRUE(Ink(image.pixel(10 + 4, 99)));
    EXPECT_TRUE(Ink(image.pixel(10 - 4, 99)));
    EXPECT_EQ(image.pixel(10 + 6, 99), 0xFFFFFFFFu);
}

TEST_F(SealElementsTest, AnEllipseReachesItsHalfAxes) {
    r.m_extras.shape = SealShape::Ellipse;
    r.m_extras.sealHeight = 60;
    const QRect box = InkBox(Draw());
    EXPECT_NEAR(box.left(), 100 - 90 - 2, 1);
    EXPECT_NEAR(box.right(), 99 + 90 + 2, 1);
    EXPECT_NEAR(box.top(), 100 - 60 - 2, 1);
    EXPECT_NEAR(box.bottom(), 99 + 60 + 2, 1);
}

// A circle drawn with a height (one set for an ellipse before the shape changed back) stays
// the circle its text follows.
TEST_F(SealElementsTest, ACircleStaysRoundWhateverHeightItWasGiven) {
    const QImage round = Draw();
    r.m_extras.sealHeight = 40;
    EXPECT_EQ(Draw(), round);
}

TEST_F(SealElementsTest, ARectangleHasCornersUnlessRounded) {
    r.m_extras.shape = SealShape::Rectangle;
    r.m_nSealSize = 60;
    r.m_extras.sealHeight = 40;
    const QImage sharp = Draw();
    EXPECT_TRUE(Ink(sharp.pixel(40, 60)));   // top left corner
    EXPECT_TRUE(Ink(sharp.pixel(159, 139))); // bottom right corner
    EXPECT_EQ(sharp.pixel(100, 100), 0xFFFFFFFFu);
    r.m_extras.cornerRadius = 15;
    const QImage rounded = Draw();
    EXPECT_EQ(rounded.pixel(40, 60), 0xFFFFFFFFu); // cut off
    EXPECT_TRUE(Ink(rounded.pixel(100, 60)));      // the straight edges stay
    EXPECT_TRUE(Ink(rounded.pixel(40, 100)));
}

TEST_F(SealElementsTest, AnyColour) {
    r.m_extras.color = RGB(0x1a, 0x3c, 0x9e);
    EXPECT_EQ(Draw().pixel(10, 99), 0xFF1A3C9Eu);
}

TEST_F(SealElementsTest, ARectangularNameSealReadsInColumnsFromTheRight) {
    r.m_extras.shape = SealShape::Rectangle;
    r.m_nSealSize = 60;
    r.m_extras.sealHeight = 60;
    r.m_nTextInset = 6;
    r.m_strMainText = CString::FromUtf8("一二");
    // Two characters side by side, tall, "一" in the right column, "二" in the left.
    const QImage image = Draw();
    const QRect right = InkBox(image.copy(101, 50, 49, 100));
    const QRect left = InkBox(image.copy(50, 50, 49, 100));
    ASSERT_TRUE(right.isValid() && left.isValid());
    EXPECT_LT(right.height(), 20); // "一" is one stroke
    EXPECT_GT(left.height(), 60);  // "二" two, as tall as the square allows
}

TEST_F(SealElementsTest, WearIsTheSameForTheSameSeed) {
    r.m_strMainText = CString::FromUtf8("明湖星辰");
    r.m_bShowStar = 1;
    const QImage clean = Draw();
    r.m_extras.wear = 50;
    r.m_extras.wearSeed = 3;
    const QImage worn = Draw();
    EXPECT_EQ(worn, Draw());
    EXPECT_NE(worn, clean);
    const QByteArray svg = Svg();
    EXPECT_EQ(svg, Svg());
    r.m_extras.wearSeed = 4;
    EXPECT_NE(Draw(), worn);
    EXPECT_NE(Svg(), svg);
    // Wear only takes ink away: every pixel it changes is nearer the paper's white.
    for (int y = 0; y < 198; ++y) {
        for (int x = 0; x < 198; ++x) {
            const QRgb was = clean.pixel(x, y), is = worn.pixel(x, y);
            ASSERT_TRUE(qRed(is) >= qRed(was) && qGreen(is) >= qGreen(was) &&
                        qBlue(is) >= qBlue(was))
                << x << "," << y;
        }
    }
}

TEST_F(SealElementsTest, VectorOutputHasOnlyPaths) {
    r.m_strMainText = CString::FromUtf8("明湖星辰数码工坊");
    r.m_extras.bottomText = CString::FromUtf8("3301060012345");
    r.m_extras.innerRing = 6;
    r.m_extras.shape = SealShape::Ellipse;
    r.m_extras.sealHeight = 70;
    r.m_extras.wear = 20;
    const QByteArray svg = Svg();
    EXPECT_TRUE(svg.contains("<path"));
    EXPECT_FALSE(svg.contains("<image"));
    EXPECT_FALSE(svg.contains("<text"));
    r.m_extras.shape = SealShape::Rectangle;
    r.m_extras.cornerRadius = 12;
    const QByteArray rect = Svg();
    EXPECT_FALSE(rect.contains("<image"));
    EXPECT_FALSE(rect.contains("<text"));
}

} // namespace

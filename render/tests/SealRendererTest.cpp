#include "render/seal/SealRenderer.h"
#include "render/surface/Raster.h"
#include "render/tests/DrawPasses.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace seal;

namespace {

// Draws passes and hands back their images, releasing each.
class RendererFixture : public ::testing::Test {
  protected:
    QImage Draw() { return DrawPixels(renderer); }
    // The main text is emptied along with both inscriptions and the star, so whatever a test sets
    // next is the only difference from the ring.
    void OnlyTheRing() {
        renderer.m_strMainText = CString();
        renderer.m_strSubText1 = CString();
        renderer.m_strSubText2 = CString();
        renderer.m_bShowStar = 0;
    }
    // Pixels that differ between two images.
    static QRect DifferenceBox(const QImage& a, const QImage& b) {
        // Stays null when the images are equal. The second image is read at the first one's
        // coordinates, so both must have the same size.
        QRect box;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (a.pixel(x, y) != b.pixel(x, y)) {
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        return box;
    }
    CSealRenderer renderer;
};

TEST_F(RendererFixture, RingAloneIsWhiteButTheRing) {
    OnlyTheRing();
    // Radius 0 gives an outline of radius 0.5. At 90 the outline's radius is 89.5, so row 99 is
    // red in columns 8 to 12 on the left: column 8 is about 2 from the outline, column 7 about 3.
    for (int radius : {0, 45, 90, 95}) {
        renderer.m_nSealSize = radius;
        const QImage image = Draw();
        ASSERT_EQ(image.size(), QSize(198, 198));
        for (int y = 0; y < 198; ++y) {
            for (int x = 0; x < 198; ++x) {
                // The outline through columns 100-r .. 99+r: radius |r - 0.5| about (99.5, 99.5).
                const bool ring =
                    std::abs(std::hypot(x - 99.5, y - 99.5) - std::abs(radius - 0.5)) <= 2.5;
                ASSERT_EQ(image.pixel(x, y), ring ? 0xFFFF0000u : 0xFFFFFFFFu)
                    << radius << ": " << x << "," << y;
            }
        }
    }
}

TEST_F(RendererFixture, StarIsFilledOverEverythingInTheSealColour) {
    OnlyTheRing();
    renderer.m_nColor = 1;
    renderer.m_strSubText2 = CString::FromUtf8("购买云帆账务注册公章");
    renderer.m_nSubText2Offset = -25; // under the star
    // The baseline already holds the inscription, so the difference below comes from the star
    // alone.
    const QImage text = Draw();
    renderer.m_bShowStar = 1;
    const QImage star = Draw();
    // The default star's polygon: (100,83) (109,113) (83,94) (116,94) (90,113).
    EXPECT_EQ(star.pixel(100, 100), 0xFF0000FFu);
    EXPECT_EQ(star.pixel(100, 82), 0xFFFFFFFFu);
    EXPECT_EQ(star.pixel(83, 94), 0xFF0000FFu);  // left vertex: on a left edge, in
    EXPECT_EQ(star.pixel(116, 94), 0xFFFFFFFFu); // right vertex: on a right edge, out
    // The box spans columns 83 to 115 and rows 83 to 112, one short of the polygon's 116 and 113
    // because right and bottom edges are out.
    const QRect changed = DifferenceBox(text, star);
    EXPECT_TRUE(QRect(83, 83, 33, 30).contains(changed))
        << changed.x() << "," << changed.y() << " " << changed.width() << "x" << changed.height();
    // These rows lie in the star's inner pentagon, where the outline winds round twice. An
    // alternate fill would leave it open, and the inscription would show through.
    for (int y = 95; y < 105; ++y) {
        EXPECT_EQ(star.pixel(100, y), 0xFF0000FFu) << "text under the star shows at " << y;
    }
}

TEST_F(RendererFixture, SealColoursFollowTheIndex) {
    // A COLORREF keeps red in its low byte, the reverse of QRgb. Index 1 is therefore 0xFF0000
    // here but reads back as the pixel 0xFF0000FF. Any index other than 0 and 1 tried here gives
    // the purple of index 2.
    EXPECT_EQ(renderer.GetSealColor(0), 0x0000FFu);
    EXPECT_EQ(renderer.GetSealColor(1), 0xFF0000u);
    EXPECT_EQ(renderer.GetSealColor(2), 0x800080u);
    EXPECT_EQ(renderer.GetSealColor(-1), 0x800080u);
    EXPECT_EQ(renderer.GetSealColor(7), 0x800080u);
}

// Every pixel is white, the seal colour, or a blend of the two: text is antialiased in gray
// levels of its colour, never with coloured fringes.
TEST_F(RendererFixture, EveryPixelIsABlendOfWhiteAndTheSealColour) {
    for (int color : {0, 1, 2}) {
        renderer.m_nColor = color;
        const QImage image = Draw();
        const COLORREF seal = renderer.GetSealColor(color);
        // For index 0 the target is 255, 0, 0: red must stay at 255 on every pixel, and green must
        // equal blue. For index 2 red and blue move together, and green has only its lower bound.
        const int target[3] = {GetRValue(seal), GetGValue(seal), GetBValue(seal)};
        for (int y = 0; y < 198; ++y) {
            for (int x = 0; x < 198; ++x) {
                const QRgb p = image.pixel(x, y);
                const int channel[3] = {qRed(p), qGreen(p), qBlue(p)};
                for (int c = 0; c < 3; ++c) {
                    // Each channel lies between white and the seal colour's ...
                    ASSERT_GE(channel[c], target[c]) << color << ": " << x << "," << y;
                    for (int d = 0; d < 3; ++d) {
                        // ... and channels the colour gives alike move alike.
                        if (target[c] == target[d]) {
                            ASSERT_EQ(channel[c], channel[d]) << color << ": " << x << "," << y;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(RendererFixture, UprightCharacterHangsFromItsPointByTheMiddleOfItsTopEdge) {
    OnlyTheRing();
    const QImage ring = Draw();
    renderer.m_strMainText = CString::FromUtf8("国");
    const QRect box = DifferenceBox(ring, Draw());
    // Drawn at (100, 20): cell 25 high, a full-width character 2 x 9 wide.
    EXPECT_NEAR(box.center().x(), 100, 1.5);
    // The cell's top is at 20; the ink of "国" starts a little below it.
    EXPECT_GE(box.top(), 20);
    // The cell runs from 20 to 45, so the ink must start near its top and end inside it.
    EXPECT_LE(box.top(), 28);
    EXPECT_LE(box.bottom(), 45);
    EXPECT_NEAR(box.width(), 18, 3);
}

TEST_F(RendererFixture, InscriptionStandsCentredBelowItsTop) {
    OnlyTheRing();
    const QImage ring = Draw();
    renderer.m_strSubText1 = CString::FromUtf8("水费专用章");
    const QRect box = DifferenceBox(ring, Draw());
    EXPECT_NEAR((box.left() + box.right()) / 2.0, 100, 1.5);
    EXPECT_GE(box.top(), 140);
    EXPECT_LE(box.bottom(), 140 + 24);
    // Five characters of 16 pixels make 80; the slack is for the blank margins within the outer
    // cells.
    EXPECT_NEAR(box.width(), 5 * 16, 6);
}

TEST_F(RendererFixture, OffsetsMoveInscriptionsAndCanPushThemOffTheImage) {
    OnlyTheRing();
    const QImage ring = Draw();
    renderer.m_strSubText2 = CString::FromUtf8("购买");
    renderer.m_nSubText2Offset = -50;
    // A null box has its top at 0, so this also fails if nothing was drawn.
    EXPECT_GE(DifferenceBox(ring, Draw()).top(), 70);
    renderer.m_nSubText2Offset = 78;
    // The limits fit a top of 120 plus the offset: -50 gives 70, and 78 gives 198, the first row
    // past the image.
    EXPECT_EQ(Draw(), ring);
    // With the largest int, a sum that wrapped round would turn negative instead of staying below
    // the image.
    renderer.m_nSubText2Offset = 2147483647;
    EXPECT_EQ(Draw(), ring);
}

TEST_F(RendererFixture, FontRecordKeepsWhatTheLastInscriptionWrote) {
    // The record is read after a full draw, since drawing is what fills it. Its normal weight and
    // ANSI charset differ from the bold GB2312 that SetMainFont() writes, so they show which font
    // came last.
    Draw();
    const LOGFONT& lf = renderer.FontRecord();
    EXPECT_EQ(lf.lfHeight, 15);
    EXPECT_EQ(lf.lfWidth, 6);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET);
    EXPECT_EQ(lf.lfEscapement, 0);
    EXPECT_STREQ(lf.lfFaceName, CString::FromUtf8("幼圆").GetString());
}

TEST_F(RendererFixture, LongFaceNameIsCutAtACharacterBoundary) {
    renderer.m_strStyle = CString::FromUtf8("宋体宋体宋体宋体宋体宋体宋体宋体宋体"); // 36 bytes
    LOGFONT lf{};
    renderer.SetMainFont(&lf);
    // A LOGFONT face name has room for 32 bytes, the last for the terminator. The 31 left would
    // split a two-byte character, so 15 whole ones remain, or 30 bytes.
    EXPECT_EQ(std::strlen(lf.lfFaceName), 30u);
    EXPECT_EQ(lf.lfCharSet, GB2312_CHARSET);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
}

TEST_F(RendererFixture, RedrawsReleaseEverythingButTheImage) {
    const auto counts = [] {
        return std::array<int, 5>{GdiLiveObjects(GdiKind::Pen), GdiLiveObjects(GdiKind::Brush),
                                  GdiLiveObjects(GdiKind::Font), GdiLiveObjects(GdiKind::Bitmap),
                                  GdiLiveDCs()};
    };
    CClientDC screen;
    CBitmap shown;
    renderer.DrawSeal(&shown, screen);
    // The counts after one draw are the baseline, because the screen DC and the shown bitmap are
    // still alive then. Pens and fonts must already be back to none.
    const auto afterOne = counts();
    EXPECT_EQ(afterOne[0], 0);
    EXPECT_EQ(afterOne[2], 0);
    for (int i = 0; i < 1000; ++i) {
        CBitmap next;
        renderer.DrawSeal(&next, screen);
        // Detach() empties next, so its destructor does not release the image that shown now owns.
        shown.Attach(next.Detach()); // releases the image it replaces
    }
    EXPECT_EQ(counts(), afterOne);
}

TEST_F(RendererFixture, ExtremeSettingsDrawWithoutFault) {
    // Written as a subtraction because 2147483648 does not fit in an int. The smallest int has no
    // positive counterpart, and this size minus the inset below is beyond int as well, so
    // arithmetic on these settings is pushed past its range.
    renderer.m_nSealSize = -2147483647 - 1;
    renderer.m_nTextInset = 2147483647;
    renderer.m_nCharSpacing = 2147483647;
    renderer.m_nCharHeight = -2147483647 - 1;
    renderer.m_strMainWidth = -2147483647 - 1;
    renderer.m_nStarSize = 2147483647;
    renderer.m_nSubText1Size = 2147483647;
    renderer.m_nSubText1Offset = -2147483647 - 1;
    const QImage image = Draw();
    // Only completion and the image size are checked; what such settings draw is left open.
    EXPECT_EQ(image.size(), QSize(198, 198));
}

} // namespace

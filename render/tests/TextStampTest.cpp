// Stamped text must be exactly the text Qt draws: at every anchor (inside, at and past the
// image's edges), over white paper and over ink, overlapping earlier text, in every face,
// size, stretch, angle and colour. Each case is drawn with stamping off and on, and the
// images compared pixel for pixel.

#include "render/surface/CString.h"
#include "render/surface/DC.h"
#include "render/surface/TextStampCache.h"

#include <QPainter>
#include <cstring>
#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char* face;
    int height;
    int width;
    int weight;
    int escapement; // tenths of a degree
    const char* text;
    COLORREF color;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.face << " h" << c.height << " w" << c.width << " esc" << c.escapement << " \""
        << c.text << "\"";
}

// A background with ink on it: bands and a disc the text runs into.
QImage Background(bool busy) {
    QImage image(198, 198, QImage::Format_RGB32);
    image.fill(0xFFFFFFFFu);
    if (busy) {
        QPainter p(&image);
        p.fillRect(0, 60, 198, 3, QColor(255, 0, 0));
        p.fillRect(120, 0, 2, 198, QColor(200, 200, 255));
        p.setBrush(QColor(128, 0, 128));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(150, 150), 20, 20);
    }
    return image;
}

// Anchors across the image and over its edges, with each case's text drawn at each in turn,
// so later text lands on earlier text too.
QImage DrawAll(const TextCase& c, bool busy) {
    CBitmap bitmap;
    CClientDC screen;
    bitmap.CreateCompatibleBitmap(&screen, 198, 198);
    static_cast<HBITMAP>(bitmap)->image = Background(busy);
    CDC dc;
    dc.CreateCompatibleDC(&screen);
    dc.SelectObject(&bitmap);
    LOGFONT lf{};
    lf.lfHeight = c.height;
    lf.lfWidth = c.width;
    lf.lfWeight = c.weight;
    lf.lfEscapement = c.escapement;
    const CString face = CString::FromUtf8(c.face);
    std::memcpy(lf.lfFaceName, face.GetString(), static_cast<std::size_t>(face.GetLength()));
    CFont font;
    font.CreateFontIndirect(&lf);
    dc.SelectObject(&font);
    dc.SetTextColor(c.color);
    dc.SetBkMode(TRANSPARENT);
    const CString text = CString::FromUtf8(c.text);
    for (UINT align : {TA_CENTER | TA_TOP, TA_LEFT | TA_BASELINE}) {
        dc.SetTextAlign(align);
        for (int y = -25; y < 230; y += 23) {
            for (int x = -31; x < 240; x += 19 + (y & 7)) {
                dc.TextOut(x, y, text);
            }
        }
    }
    dc.DeleteDC();
    return static_cast<HBITMAP>(bitmap)->image.copy();
}

class TextStampTest : public ::testing::TestWithParam<TextCase> {
  protected:
    void TearDown() override { SetTextStampCacheCapacity(m_capacity); }
    const std::size_t m_capacity = TextStampCacheCapacity();
};

TEST_P(TextStampTest, StampedTextIsQtsTextToThePixel) {
    for (bool busy : {false, true}) {
        SetTextStampCacheCapacity(0);
        const QImage drawnByQt = DrawAll(GetParam(), busy);
        SetTextStampCacheCapacity(m_capacity);
        ClearTextStampCache();
        const QImage cold = DrawAll(GetParam(), busy);
        const QImage warm = DrawAll(GetParam(), busy);
        EXPECT_NE(drawnByQt, Background(busy)) << "the text shows";
        EXPECT_EQ(cold, drawnByQt) << (busy ? "over ink" : "on white") << ", cold";
        EXPECT_EQ(warm, drawnByQt) << (busy ? "over ink" : "on white") << ", warm";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextStampTest,
    ::testing::Values(TextCase{"幼圆", 25, 9, FW_BOLD, 700, "明", RGB(255, 0, 0)},
                      TextCase{"幼圆", 25, 9, FW_BOLD, 520, "工", RGB(255, 0, 0)},
                      TextCase{"幼圆", 25, 9, FW_BOLD, -450, "湖", RGB(255, 0, 0)},
                      TextCase{"宋体", 24, 8, FW_BOLD, 0, "水费专用章", RGB(0, 0, 255)},
                      TextCase{"隶书", 15, 6, FW_NORMAL, 1800, "购买云帆", RGB(128, 0, 128)},
                      TextCase{"幼圆", 14, 0, FW_NORMAL, 2733, "Water水 ABC", RGB(0, 0, 0)},
                      TextCase{"宋体", 40, 30, FW_BOLD, 123, "印", RGB(0x33, 0x66, 0x99)},
                      TextCase{"幼圆", 8, 2, FW_NORMAL, 3599, "gjpqy", RGB(255, 255, 254)},
                      TextCase{"幼圆", 50, 0, FW_BOLD, 900, "章", RGB(1, 2, 3)}));

// Every angle a main text can take, a few degrees apart: each turns the glyphs' fractions of
// a pixel differently.
std::vector<TextCase> Angles() {
    std::vector<TextCase> cases;
    for (int escapement = -3600; escapement <= 3600; escapement += 130) {
        cases.push_back({"幼圆", 25, 9, FW_BOLD, escapement, "工坊", RGB(255, 0, 0)});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Angles, TextStampTest, ::testing::ValuesIn(Angles()));

} // namespace

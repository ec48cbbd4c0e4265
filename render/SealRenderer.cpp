/*
 * Paints a round seal on a 200 by 200 canvas centred on (100, 100). DrawSeal prepares a bitmap and
 * hands over to DrawSealOn, which runs the frame, the arc of main text, the two straight lines and
 * the optional star in that order. Each step leaves its pens, brushes and fonts selected, so later
 * steps start from state set earlier. The text steps share one font record, m_pLogFont, and
 * m_passObjects keeps what a pass creates alive until its end.
 */
#include "SealRenderer.h"

#include "ArcTextLayout.h"
#include "StarGeometry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

CSealRenderer::CSealRenderer() : m_pLogFont(std::make_unique<LOGFONT>()) {
    std::memset(m_pLogFont.get(), 0, sizeof(LOGFONT));
}

CSealRenderer::~CSealRenderer() = default;

// Objects are held by pointer, so the reference returned stays valid while the vector grows, until
// m_passObjects is cleared.
template <class T> T& CSealRenderer::NewPassObject() {
    m_passObjects.push_back(std::make_unique<T>());
    return static_cast<T&>(*m_passObjects.back());
}

COLORREF CSealRenderer::GetSealColor(const int& color) const {
    switch (color) {
    case 0:
        return RGB(255, 0, 0);
    case 1:
        return RGB(0, 0, 255);
    default:
        return RGB(128, 0, 128);
    }
}

void CSealRenderer::DrawSeal(CBitmap* pBitmap, CDC& reference) {
    if (!pBitmap->CreateCompatibleBitmap(&reference, kImageSize, kImageSize)) {
        return;
    }
    CDC memDC;
    memDC.CreateCompatibleDC(&reference);
    memDC.SelectObject(pBitmap);
    DrawSealOn(memDC);
    memDC.DeleteDC();
}

void CSealRenderer::DrawSealOn(CDC& dc) {
    const HGDIOBJ originalPen = dc.CurrentObject(GdiKind::Pen);
    const HGDIOBJ originalBrush = dc.CurrentObject(GdiKind::Brush);
    const HGDIOBJ originalFont = dc.CurrentObject(GdiKind::Font);

    // The frame comes first: its white rectangle would cover whatever was drawn before it.
    DrawFrame(&dc);
    DrawMainText(&dc);
    DrawSubText1(&dc);
    DrawSubText2(&dc);
    if (m_bShowStar) {
        DrawStar(&dc);
    }

    // Release rule: put back what the context started with, then free what the pass made.
    dc.SelectObject(originalPen);
    dc.SelectObject(originalBrush);
    dc.SelectObject(originalFont);
    // Cleared only after the originals are back: a GDI object must not be freed while a context
    // still has it selected.
    m_passObjects.clear();
}

void CSealRenderer::DrawFrame(CDC* pDC) {
    LOGPEN pen{PS_NULL, {5, 5}, GetSealColor(m_nColor)};
    CPen& background = NewPassObject<CPen>();
    background.CreatePenIndirect(&pen);
    pDC->SelectObject(&background);
    // A new bitmap's pixels are undefined: the stock white brush clears them all.
    pDC->Rectangle(0, 0, 200, 200);

    // The same record, 5 wide in the seal's colour, now draws a visible line; as PS_NULL it gave
    // the background no edge.
    pen.lopnStyle = PS_SOLID;
    CPen& ring = NewPassObject<CPen>();
    ring.CreatePenIndirect(&pen);
    pDC->SelectObject(&ring);

    const LOGBRUSH hollow{BS_NULL, 0, 0};
    CBrush& brush = NewPassObject<CBrush>();
    brush.CreateBrushIndirect(&hollow);
    pDC->SelectObject(&brush);

    // Held within the 32-bit range: a size that failed its check is drawn as it stands.
    const auto bound = [](long long v) {
        return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
    };
    // The size is the ring's radius, widened so that 100 + r cannot overflow: 80 gives a box from
    // 20 to 180.
    const long long r = m_nSealSize;
    pDC->Ellipse(bound(100 - r), bound(100 - r), bound(100 + r), bound(100 + r));
}

void CSealRenderer::SetMainFont(LOGFONT* pLogFont) {
    pLogFont->lfHeight = m_nCharHeight;
    pLogFont->lfWidth = m_strMainWidth;
    pLogFont->lfWeight = FW_BOLD;
    pLogFont->lfCharSet = GB2312_CHARSET;
    // The record holds 31 bytes of name; a longer name is cut at a character boundary.
    const std::string_view face =
        codepage::TruncateAtCharBoundary(m_strStyle.Bytes(), LF_FACESIZE - 1);
    std::memcpy(pLogFont->lfFaceName, face.data(), face.size());
    // The record is reused without being cleared here, so the terminator cuts off the tail of a
    // longer name left from before.
    pLogFont->lfFaceName[face.size()] = '\0';
}

void CSealRenderer::DrawMainText(CDC* pDC) {
    SetMainFont(m_pLogFont.get());
    const std::vector<ArcGlyph> glyphs =
        LayoutArcText(m_strMainText.Bytes(), m_nSealSize, m_nTextInset, m_nCharSpacing);

    pDC->SetTextColor(GetSealColor(m_nColor));
    pDC->SetTextAlign(TA_CENTER | TA_TOP | TA_NOUPDATECP);
    pDC->SetBkMode(TRANSPARENT);

    for (const ArcGlyph& glyph : glyphs) {
        // Rotation belongs to the font, so each glyph needs a font of its own. If one cannot be
        // created, the glyph is still drawn with the font selected before it.
        m_pLogFont->lfEscapement = glyph.escapement;
        CFont& font = NewPassObject<CFont>();
        if (font.CreateFontIndirect(m_pLogFont.get())) {
            pDC->SelectObject(&font);
        }
        pDC->TextOut(glyph.x, glyph.y, glyph.bytes.data(), static_cast<int>(glyph.bytes.size()));
    }
}

void CSealRenderer::DrawSubText(CDC* pDC, const CString& text, int size, int width, int weight,
                                int offset) {
    // Clearing drops the escapement of the last main-text glyph, which would otherwise tilt this
    // line, and also leaves the face name terminated after the copy.
    std::memset(m_pLogFont.get(), 0, sizeof(LOGFONT));
    m_pLogFont->lfHeight = size;
    m_pLogFont->lfWidth = width;
    m_pLogFont->lfWeight = weight;
    const std::string_view face =
        codepage::TruncateAtCharBoundary(m_strStyle.Bytes(), LF_FACESIZE - 1);
    std::memcpy(m_pLogFont->lfFaceName, face.data(), face.size());

    CFont& font = NewPassObject<CFont>();
    if (font.CreateFontIndirect(m_pLogFont.get())) {
        pDC->SelectObject(&font);
    }
    pDC->SetTextColor(GetSealColor(m_nColor));
    pDC->SetTextAlign(TA_CENTER | TA_TOP | TA_NOUPDATECP);
    pDC->SetBkMode(TRANSPARENT);
    // Held within the 32-bit range: the offset field takes any integer.
    const int y = static_cast<int>(std::clamp<long long>(120LL + offset, INT32_MIN, INT32_MAX));
    // With TA_CENTER and TA_TOP, x = 100 is the line's middle and y its top: an offset of 15
    // starts it at 135.
    pDC->TextOut(100, y, text);
}

void CSealRenderer::DrawSubText1(CDC* pDC) {
    DrawSubText(pDC, m_strSubText1, m_nSubText1Size, m_nSubText1Width, FW_BOLD, m_nSubText1Offset);
}

void CSealRenderer::DrawSubText2(CDC* pDC) {
    DrawSubText(pDC, m_strSubText2, m_nSubText2Size, m_nSubText2Width, FW_NORMAL,
                m_nSubText2Offset);
}

void CSealRenderer::DrawStar(CDC* pDC) {
    const StarGeometry star = ComputeStar(m_nStarSize);
    // The ring's 5-wide pen is still selected at this point; a null pen keeps it from thickening
    // the star beyond its points.
    const LOGPEN pen{PS_NULL, {1, 1}, GetSealColor(m_nColor)};
    CPen& outline = NewPassObject<CPen>();
    if (outline.CreatePenIndirect(&pen)) {
        pDC->SelectObject(&outline);
    }
    // The inner pentagon winds twice: WINDING fills it, ALTERNATE would leave it empty.
    pDC->SetPolyFillMode(WINDING);
    CBrush& fill = NewPassObject<CBrush>();
    if (fill.CreateSolidBrush(GetSealColor(m_nColor))) {
        pDC->SelectObject(&fill);
    }
    pDC->Polygon(star.polygon.data(), static_cast<int>(star.polygon.size()));
}

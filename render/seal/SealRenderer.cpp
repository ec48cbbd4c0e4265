#include "render/seal/SealRenderer.h"

#include "render/seal/ArcTextLayout.h"
#include "render/seal/NameGrid.h"
#include "render/seal/RingName.h"
#include "render/seal/SealGeometry.h"
#include "render/seal/SecurityPattern.h"
#include "render/seal/StampWear.h"
#include "render/seal/StarGeometry.h"
#include "render/seal/WornInk.h"
#include "render/surface/FontMapper.h"
#include "render/surface/Picture.h"
#include "render/surface/RenderDeadline.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace seal {

CSealRenderer::CSealRenderer() : m_pLogFont(std::make_unique<LOGFONT>()) {
    std::memset(m_pLogFont.get(), 0, sizeof(LOGFONT));
}

CSealRenderer::~CSealRenderer() = default;

template <class T> T& CSealRenderer::NewPassObject() {
    m_passObjects.push_back(std::make_unique<T>());
    return static_cast<T&>(*m_passObjects.back());
}

COLORREF CSealRenderer::GetSealColor(const int& color) const {
    if (m_paper) {
        return RGB(255, 255, 255);
    }
    if (m_extras.color) {
        return *m_extras.color;
    }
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

    WearAway(&dc, true);
    if (m_extras.cut == SealCut::Intaglio) {
        DrawIntaglio(dc);
    } else {
        DrawFrame(&dc);
        DrawInsideFrame(dc);
    }
    WearAway(&dc, false);

    // Release rule: put back what the context started with, then free what the pass made.
    dc.SelectObject(originalPen);
    dc.SelectObject(originalBrush);
    dc.SelectObject(originalFont);
    m_passObjects.clear();
}

// Everything within the frame, in the pass's order; each element only when it has anything
// to draw (an inner ring, a lower text, a star).
void CSealRenderer::DrawInsideFrame(CDC& dc) {
    for (const Element e :
         {Element::InnerRing, Element::SecurityLines, Element::MainText, Element::SubText1,
          Element::SubText2, Element::BottomText, Element::MicroText, Element::Star}) {
        if (m_elementBegins) {
            m_elementBegins(e);
        }
        DrawElement(dc, e);
    }
}

void CSealRenderer::DrawElement(CDC& dc, Element element) {
    switch (element) {
    case Element::Border:
        DrawOutline(&dc, 0, m_extras.borderWidth);
        break;
    case Element::InnerRing:
        if (m_extras.innerRing > 0) {
            DrawInnerRing(&dc);
        }
        break;
    case Element::MainText:
        DrawMainText(&dc);
        break;
    case Element::SubText1:
        DrawSubText1(&dc);
        break;
    case Element::SubText2:
        DrawSubText2(&dc);
        break;
    case Element::BottomText:
        if (!m_extras.bottomText.IsEmpty()) {
            DrawBottomText(&dc);
        }
        break;
    case Element::Star:
        if (m_extras.centreImage) {
            DrawCentreImage(&dc);
        } else if (m_bShowStar) {
            DrawStar(&dc);
        }
        break;
    case Element::SecurityLines:
        if (m_extras.securityLines > 0) {
            DrawSecurityLines(&dc);
        }
        break;
    case Element::MicroText:
        if (!m_extras.microText.IsEmpty() && m_extras.shape != SealShape::Rectangle) {
            DrawMicroText(&dc);
        }
        break;
    }
}

void CSealRenderer::DrawElementOn(CDC& dc, Element element) {
    const HGDIOBJ originalPen = dc.CurrentObject(GdiKind::Pen);
    const HGDIOBJ originalBrush = dc.CurrentObject(GdiKind::Brush);
    const HGDIOBJ originalFont = dc.CurrentObject(GdiKind::Font);
    if (m_elementBegins) {
        m_elementBegins(element);
    }
    DrawElement(dc, element);
    dc.SelectObject(originalPen);
    dc.SelectObject(originalBrush);
    dc.SelectObject(originalFont);
    m_passObjects.clear();
}

// White on red: the face filled to the frame, the rest cut out of it. A painter context
// collects the cut first and paints the face around it (holes in every output, transparent
// ones in a transparent image); a pixel image paints the face, then the cut in white.
void CSealRenderer::DrawIntaglio(CDC& dc) {
    if (dc.IsPainterDC()) {
        dc.BeginCut();
        DrawInsideFrame(dc);
        dc.EndCut();
        DrawOutline(&dc, 0, m_extras.borderWidth, true);
        return;
    }
    DrawFrame(&dc); // the paper, and the border
    DrawOutline(&dc, 0, m_extras.borderWidth, true);
    m_paper = true;
    DrawInsideFrame(dc);
    m_paper = false;
}

void CSealRenderer::DrawFrame(CDC* pDC) {
    LOGPEN pen{PS_NULL, {5, 5}, GetSealColor(m_nColor)};
    CPen& background = NewPassObject<CPen>();
    background.CreatePenIndirect(&pen);
    pDC->SelectObject(&background);
    // A new bitmap's pixels are undefined: the stock white brush clears them all.
    pDC->Rectangle(0, 0, 200, 200);

    DrawOutline(pDC, 0, m_extras.borderWidth);
}

namespace {

// Held within the 32-bit range: a size that failed its check is drawn as it stands.
int Bound(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// The seal's outline, inset pixels inside the ring, with a pen that wide; filled with the ink
// for a white-on-red face.
void CSealRenderer::DrawOutline(CDC* pDC, int inset, int penWidth, bool filled) {
    const COLORREF color = GetSealColor(m_nColor);
    const long long a = static_cast<long long>(HalfWidth()) - inset;
    const long long b = static_cast<long long>(HalfHeight()) - inset;
    // The outline's corners; a design that gives the outer edge's corners may ask for less
    // than half the pen, which only the band itself can draw.
    const double outline = m_extras.outerCornerRadius ? *m_extras.outerCornerRadius -
                                                            std::max(m_extras.borderWidth, 1) / 2.0
                                                      : m_extras.cornerRadius;
    const int corner = std::max(0, static_cast<int>(std::lround(outline)) - inset);
    const bool outerCorner =
        m_extras.outerCornerRadius && inset == 0 && *m_extras.outerCornerRadius > 0;
    const LOGPEN solid{PS_SOLID, {penWidth, penWidth}, color};
    CPen& ring = NewPassObject<CPen>();
    ring.CreatePenIndirect(&solid);
    pDC->SelectObject(&ring);

    // A hollow brush as it always was (no colour), a filled one in the ink.
    const LOGBRUSH fill = filled ? LOGBRUSH{BS_SOLID, color, 0} : LOGBRUSH{BS_NULL, 0, 0};
    CBrush& brush = NewPassObject<CBrush>();
    brush.CreateBrushIndirect(&fill);
    pDC->SelectObject(&brush);

    if (m_extras.shape == SealShape::Rectangle && outerCorner) {
        pDC->RoundRectOuter(Bound(100 - a), Bound(100 - b), Bound(100 + a), Bound(100 + b),
                            *m_extras.outerCornerRadius);
    } else if (m_extras.shape == SealShape::Rectangle && corner > 0) {
        const int diameter = Bound(2LL * corner);
        pDC->RoundRect(Bound(100 - a), Bound(100 - b), Bound(100 + a), Bound(100 + b), diameter,
                       diameter);
    } else if (m_extras.shape == SealShape::Rectangle) {
        pDC->Rectangle(Bound(100 - a), Bound(100 - b), Bound(100 + a), Bound(100 + b));
    } else {
        pDC->Ellipse(Bound(100 - a), Bound(100 - b), Bound(100 + a), Bound(100 + b));
    }
}

// The gap is white between the border's inner edge and the inner ring's outer edge, so the
// two never merge and the ring never hides in the border (half pixels round the gap up).
void CSealRenderer::DrawInnerRing(CDC* pDC) {
    const long long border = std::max(m_extras.borderWidth, 1);
    const long long ring = std::max(m_extras.innerRingWidth, 1);
    DrawOutline(pDC, Bound(m_extras.innerRing + (border + ring + 1) / 2), m_extras.innerRingWidth);
}

namespace {

// The record holds 31 bytes of name; a longer name is cut at a character boundary.
void SetFaceName(LOGFONT* pLogFont, const CString& name) {
    const std::string_view face = codepage::TruncateAtCharBoundary(name.Bytes(), LF_FACESIZE - 1);
    std::memcpy(pLogFont->lfFaceName, face.data(), face.size());
    pLogFont->lfFaceName[face.size()] = '\0';
}

} // namespace

const CString& CSealRenderer::FaceOf(const TextStyle& style) const {
    return style.face.IsEmpty() ? m_strStyle : style.face;
}

void CSealRenderer::SetMainFont(LOGFONT* pLogFont) {
    pLogFont->lfHeight = m_nCharHeight;
    pLogFont->lfWidth = m_strMainWidth;
    pLogFont->lfWeight = m_extras.mainTextStyle.weight.value_or(FW_BOLD);
    pLogFont->lfCharSet = GB2312_CHARSET;
    SetFaceName(pLogFont, FaceOf(m_extras.mainTextStyle));
}

void CSealRenderer::DrawGlyphs(CDC* pDC, const std::vector<PlacedGlyph>& glyphs) {
    int index = 0;
    for (const PlacedGlyph& glyph : glyphs) {
        m_pLogFont->lfEscapement = glyph.escapement;
        CFont& font = NewPassObject<CFont>();
        if (font.CreateFontIndirect(m_pLogFont.get())) {
            pDC->SelectObject(&font);
        }
        pDC->SetGlyphIndex(index++);
        pDC->TextOut(glyph.x, glyph.y, glyph.bytes.data(), static_cast<int>(glyph.bytes.size()));
    }
}

// The box the grid's ink fills: inside the frame (and an inner ring) by the text's margin, and
// clear of the lines the seal prints across it, each of which keeps the margin's room.
GridBox CSealRenderer::GridTextBox() const {
    const SealExtras& x = m_extras;
    GridBox box;
    if (x.mainTextGrid) {
        box = {x.mainTextGrid->left, x.mainTextGrid->top, x.mainTextGrid->right,
               x.mainTextGrid->bottom, x.mainTextGrid->margin};
    } else {
        // In doubles: the settings take any 32-bit value.
        const double inset =
            x.borderWidth / 2.0 +
            (x.innerRing > 0 ? static_cast<double>(x.innerRing) + x.innerRingWidth : 0.0) +
            m_nTextInset;
        const double a = HalfWidth();
        const double b = HalfHeight();
        box = {100 - a + inset, 100 - b + inset, 100 + a - inset, 100 + b - inset,
               static_cast<double>(m_nTextInset)};
    }
    std::vector<std::pair<double, double>> lines;
    const auto line = [&](const CString& text, int size, int width, const TextStyle& style,
                          int weight, long long y) {
        if (text.IsEmpty()) {
            return;
        }
        LOGFONT lf{};
        lf.lfHeight = size;
        lf.lfWidth = width;
        lf.lfWeight = style.weight.value_or(weight);
        lf.lfCharSet = GB2312_CHARSET;
        SetFaceName(&lf, FaceOf(style));
        // A line's ink reaches as high and as low as its characters' (measured once, not every
        // time the preview is drawn).
        const InkSize ink = MeasureInkSize(text.Bytes(), lf);
        if (ink.height > 0) {
            lines.push_back(
                {static_cast<double>(y) + ink.top, static_cast<double>(y) + ink.bottom});
        }
    };
    line(m_strSubText1, m_nSubText1Size, m_nSubText1Width, x.subText1Style, FW_BOLD,
         120LL + m_nSubText1Offset);
    line(m_strSubText2, m_nSubText2Size, m_nSubText2Width, x.subText2Style, FW_NORMAL,
         120LL + m_nSubText2Offset);
    if (x.bottomTextLineTop) {
        line(x.bottomText, x.bottomTextSize, x.bottomTextWidth, x.bottomTextStyle, FW_NORMAL,
             100LL + *x.bottomTextLineTop);
    } else if (x.shape == SealShape::Rectangle && !x.bottomTextCurve) {
        line(x.bottomText, x.bottomTextSize, x.bottomTextWidth, x.bottomTextStyle, FW_NORMAL,
             100LL + HalfHeight() - x.bottomTextInset -
                 std::abs(static_cast<long long>(x.bottomTextSize)));
    }
    const double middle = (box.top + box.bottom) / 2;
    for (const auto& [top, bottom] : lines) {
        if (bottom <= box.top || top >= box.bottom) {
            continue; // outside the grid's box: no room to give
        }
        if ((top + bottom) / 2 >= middle) {
            box.bottom = std::min(box.bottom, top - box.margin);
        } else {
            box.top = std::max(box.top, bottom + box.margin);
        }
    }
    return box;
}

NameGridLayout CSealRenderer::MainTextGridLayout(const std::string& text) const {
    const GridBox box = GridTextBox();
    // The face's own proportions, upright: the same font FitGlyphsToBoxes measures at, so the
    // characters are measured once for both.
    LOGFONT natural = *m_pLogFont;
    natural.lfHeight = -1000;
    natural.lfWidth = 0;
    natural.lfEscapement = 0;
    natural.lfOrientation = 0;
    const InkSize face = MeasureInkSize(text, natural);
    NameGridSizes sizes;
    sizes.aspect = face.width > 0 ? face.height / face.width : 1;
    if (const std::optional<GridPlacement>& exact = m_extras.mainTextGrid) {
        sizes.inkWidth = exact->inkWidth;
        sizes.inkHeight = exact->inkHeight;
        sizes.leastGap = exact->leastGap;
    } else if (m_nCharHeight != 0) {
        // The characters fill their places in the proportions of the font the character height
        // and width describe (along the ring, its size too); never flatter than the face's own.
        const InkSize asked = MeasureInkSize(text, *m_pLogFont);
        if (asked.width > 0) {
            sizes.aspect = std::max(sizes.aspect, asked.height / asked.width);
        }
    }
    return LayoutNameGrid(text, box.left, box.top, box.right, box.bottom, m_extras.textDirection,
                          sizes);
}

std::string CSealRenderer::MainGridText() const {
    return CompletedName(m_strMainText.Bytes(), m_extras.completeName);
}

double CSealRenderer::LowestGridPlace() {
    const std::string text = MainGridText();
    if (text.empty()) {
        return 0;
    }
    SetMainFont(m_pLogFont.get());
    double lowest = 0;
    for (const InkBox& place : MainTextGridLayout(text).boxes) {
        lowest = lowest > 0 ? std::min(lowest, place.Height()) : place.Height();
    }
    return lowest;
}

void CSealRenderer::DrawGridText(CDC* pDC) {
    SetMainFont(m_pLogFont.get());
    pDC->SetTextColor(GetSealColor(m_nColor));
    pDC->SetTextAlign(TA_CENTER | TA_TOP | TA_NOUPDATECP);
    pDC->SetBkMode(TRANSPARENT);
    const std::string text = MainGridText();
    m_gridShrink = 1;
    m_gridSmallest = 0;
    if (text.empty()) {
        return;
    }
    const NameGridLayout layout = MainTextGridLayout(text);
    m_gridShrink = layout.shrink;
    m_gridSmallest = 0;
    for (const InkBox& place : layout.boxes) {
        const double side = std::min(place.Width(), place.Height());
        m_gridSmallest = m_gridSmallest > 0 ? std::min(m_gridSmallest, side) : side;
    }
    const std::vector<GridGlyph> glyphs = FitGlyphsToBoxes(layout.boxes, *m_pLogFont);
    for (const GridGlyph& glyph : glyphs) {
        if (glyph.em <= 0) {
            continue;
        }
        m_pLogFont->lfHeight = -glyph.em;
        m_pLogFont->lfWidth = glyph.width;
        m_pLogFont->lfEscapement = 0;
        CFont& font = NewPassObject<CFont>();
        if (font.CreateFontIndirect(m_pLogFont.get())) {
            pDC->SelectObject(&font);
        }
        const auto canvas = [](double v) {
            return static_cast<int>(std::lround(std::clamp(v, -2e9, 2e9)));
        };
        pDC->SetGlyphIndex(static_cast<int>(&glyph - glyphs.data()));
        pDC->TextOut(canvas(glyph.x), canvas(glyph.y), glyph.bytes.data(),
                     static_cast<int>(glyph.bytes.size()));
    }
}

void CSealRenderer::DrawMainText(CDC* pDC) {
    if (m_extras.shape == SealShape::Rectangle || m_extras.mainTextGrid) {
        DrawGridText(pDC);
        return;
    }
    if (m_extras.mainTextCurve) {
        SetMainFont(m_pLogFont.get());
        pDC->SetTextColor(GetSealColor(m_nColor));
        pDC->SetTextAlign(TA_CENTER | TA_TOP | TA_NOUPDATECP);
        pDC->SetBkMode(TRANSPARENT);
        DrawGlyphs(pDC,
                   LayoutCurveText(m_strMainText.Bytes(), *m_extras.mainTextCurve, ArcSide::Top));
        return;
    }
    if (m_extras.shape == SealShape::Ellipse || m_extras.mainTextSpan > 0) {
        SetMainFont(m_pLogFont.get());
        pDC->SetTextColor(GetSealColor(m_nColor));
        pDC->SetTextAlign(TA_CENTER | TA_TOP | TA_NOUPDATECP);
        pDC->SetBkMode(TRANSPARENT);
        const std::string& text = m_strMainText.Bytes();
        const double step = StepFor(static_cast<int>(SplitCharacters(text).size()), m_nCharSpacing,
                                    m_extras.mainTextSpan);
        DrawGlyphs(pDC, OvalOrCircleText(text, m_nTextInset, step, ArcSide::Top));
        return;
    }
    SetMainFont(m_pLogFont.get());
    const std::vector<ArcGlyph> glyphs =
        LayoutArcText(m_strMainText.Bytes(), m_nSealSize, m_nTextInset, m_nCharSpacing);

    pDC->SetTextColor(GetSealColor(m_nColor));
    pDC->SetTextAlign(TA_CENTER | TA_TOP | TA_NOUPDATECP);
    pDC->SetBkMode(TRANSPARENT);

    for (const ArcGlyph& glyph : glyphs) {
        m_pLogFont->lfEscapement = glyph.escapement;
        CFont& font = NewPassObject<CFont>();
        if (font.CreateFontIndirect(m_pLogFont.get())) {
            pDC->SelectObject(&font);
        }
        pDC->SetGlyphIndex(glyph.slot);
        pDC->TextOut(glyph.x, glyph.y, glyph.bytes.data(), static_cast<int>(glyph.bytes.size()));
    }
}

// The line character by character, tracking between the characters' advances, centred on
// them, each character's anchor the middle of its own advance.
void CSealRenderer::DrawTrackedLine(CDC* pDC, const CString& text, int y, double tracking) {
    const std::vector<std::string> characters = SplitCharacters(text.Bytes());
    std::vector<double> advances;
    double total = 0;
    for (const std::string& c : characters) {
        advances.push_back(MeasureText(*m_pLogFont, CString(c.data(), c.size())).advance);
        total += advances.back();
    }
    total += tracking * (static_cast<double>(characters.size()) - 1);
    double left = 100 - total / 2;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const double x = left + advances[i] / 2;
        pDC->SetGlyphIndex(static_cast<int>(i));
        pDC->TextOut(static_cast<int>(std::lround(x)), y, characters[i].data(),
                     static_cast<int>(characters[i].size()));
        left += advances[i] + tracking;
    }
}

// Each character's ink in the middle of its cell; one whose advance is not the cell's drawn
// with a font of its own that makes it so.
void CSealRenderer::DrawCellLine(CDC* pDC, const CString& text, int y, const CellLine& cells) {
    const std::vector<std::string> characters = SplitCharacters(text.Bytes());
    const LOGFONT line = *m_pLogFont;
    const double average = AverageCharWidth(line);
    const double n = static_cast<double>(characters.size());
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const CString c(characters[i].data(), static_cast<int>(characters[i].size()));
        TextMeasure measure = MeasureText(line, c);
        if (std::abs(measure.advance - cells.advance) > 0.01 * cells.advance &&
            measure.advance > 0 && average > 0) {
            *m_pLogFont = line;
            m_pLogFont->lfWidth = std::max(
                1, static_cast<int>(std::lround(average * cells.advance / measure.advance)));
            CFont& own = NewPassObject<CFont>();
            if (own.CreateFontIndirect(m_pLogFont.get())) {
                pDC->SelectObject(&own);
            }
            measure = MeasureText(*m_pLogFont, c);
        }
        const QRectF& ink = measure.ink;
        const double middle = 100 + (static_cast<double>(i) - (n - 1) / 2) * cells.pitch;
        pDC->SetGlyphIndex(static_cast<int>(i));
        pDC->TextOut(static_cast<int>(std::lround(middle - ink.center().x())), y,
                     characters[i].data(), static_cast<int>(characters[i].size()));
        if (m_pLogFont->lfWidth != line.lfWidth) {
            *m_pLogFont = line;
            CFont& again = NewPassObject<CFont>();
            if (again.CreateFontIndirect(m_pLogFont.get())) {
                pDC->SelectObject(&again);
            }
        }
    }
}

void CSealRenderer::DrawSubText(CDC* pDC, const CString& text, int size, int width,
                                const TextStyle& style, int weight, int offset,
                                const std::optional<double>& tracking,
                                const std::optional<CellLine>& cells) {
    std::memset(m_pLogFont.get(), 0, sizeof(LOGFONT));
    m_pLogFont->lfHeight = size;
    m_pLogFont->lfWidth = width;
    m_pLogFont->lfWeight = style.weight.value_or(weight);
    SetFaceName(m_pLogFont.get(), FaceOf(style));

    CFont& font = NewPassObject<CFont>();
    if (font.CreateFontIndirect(m_pLogFont.get())) {
        pDC->SelectObject(&font);
    }
    pDC->SetTextColor(GetSealColor(m_nColor));
    pDC->SetTextAlign(TA_CENTER | TA_TOP | TA_NOUPDATECP);
    pDC->SetBkMode(TRANSPARENT);
    // Held within the 32-bit range: the offset field takes any integer.
    const int y = static_cast<int>(std::clamp<long long>(120LL + offset, INT32_MIN, INT32_MAX));
    if (cells) {
        DrawCellLine(pDC, text, y, *cells);
        return;
    }
    if (tracking) {
        DrawTrackedLine(pDC, text, y, *tracking);
        return;
    }
    pDC->TextOut(100, y, text);
}

void CSealRenderer::DrawSubText1(CDC* pDC) {
    DrawSubText(pDC, m_strSubText1, m_nSubText1Size, m_nSubText1Width, m_extras.subText1Style,
                FW_BOLD, m_nSubText1Offset, m_extras.subText1Tracking);
}

void CSealRenderer::DrawSubText2(CDC* pDC) {
    DrawSubText(pDC, m_strSubText2, m_nSubText2Size, m_nSubText2Width, m_extras.subText2Style,
                FW_NORMAL, m_nSubText2Offset, m_extras.subText2Tracking, m_extras.subText2Cells);
}

void CSealRenderer::DrawStar(CDC* pDC) {
    const StarGeometry star = ComputeStar(m_nStarSize);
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

void CSealRenderer::DrawBottomText(CDC* pDC) {
    const SealExtras& x = m_extras;
    std::memset(m_pLogFont.get(), 0, sizeof(LOGFONT));
    m_pLogFont->lfHeight = x.bottomTextSize;
    m_pLogFont->lfWidth = x.bottomTextWidth;
    m_pLogFont->lfWeight = x.bottomTextStyle.weight.value_or(FW_NORMAL);
    m_pLogFont->lfCharSet = GB2312_CHARSET;
    SetFaceName(m_pLogFont.get(), FaceOf(x.bottomTextStyle));
    pDC->SetTextColor(GetSealColor(m_nColor));
    pDC->SetTextAlign(TA_CENTER | TA_TOP | TA_NOUPDATECP);
    pDC->SetBkMode(TRANSPARENT);
    const std::string& text = x.bottomText.Bytes();
    if (x.bottomTextCurve) {
        DrawGlyphs(pDC, LayoutCurveText(text, *x.bottomTextCurve, ArcSide::Bottom));
        return;
    }
    if (x.bottomTextLineTop) {
        CFont& font = NewPassObject<CFont>();
        if (font.CreateFontIndirect(m_pLogFont.get())) {
            pDC->SelectObject(&font);
        }
        const int y = Bound(100LL + *x.bottomTextLineTop);
        if (x.bottomTextTracking) {
            DrawTrackedLine(pDC, x.bottomText, y, *x.bottomTextTracking);
        } else {
            pDC->TextOut(100, y, x.bottomText);
        }
        return;
    }
    // The glyphs' outer edge stands the inset inside the ring; their tops face the centre.
    const long long reach = static_cast<long long>(x.bottomTextInset) + std::abs(x.bottomTextSize);
    if (x.shape == SealShape::Rectangle) {
        CFont& font = NewPassObject<CFont>();
        if (font.CreateFontIndirect(m_pLogFont.get())) {
            pDC->SelectObject(&font);
        }
        pDC->TextOut(100, Bound(100LL + HalfHeight() - reach), x.bottomText);
        return;
    }
    const double step = StepFor(static_cast<int>(SplitCharacters(text).size()), x.bottomTextSpacing,
                                x.bottomTextSpan);
    DrawGlyphs(pDC, OvalOrCircleText(text, reach, step, ArcSide::Bottom));
}

// Text along the frame in pixels, its anchors `inset` inside the ring's outline. Along a circle
// at equal angles, as it always was; along an oval as a design in millimetres sets it: the
// anchors the inset from the ring along its normal (not on a smaller oval, which runs nearer
// the ring at the ends), the characters in equal cells with equal gaps between them, the first
// and last where equal distances put them.
std::vector<PlacedGlyph> CSealRenderer::OvalOrCircleText(const std::string& text, long long inset,
                                                         double step, ArcSide side) {
    const double a = HalfWidth();
    const double b = HalfHeight();
    if (a == b || a <= inset || b <= inset) {
        return LayoutEllipseText(text, a - static_cast<double>(inset),
                                 b - static_cast<double>(inset), step, side);
    }
    const int n = static_cast<int>(SplitCharacters(text).size());
    const double anchors = EllipseTextSpan(a - static_cast<double>(inset),
                                           b - static_cast<double>(inset), step, n, side);
    return LayoutCurveText(text,
                           PlaceAtInset(a, b, static_cast<double>(inset), anchors, side,
                                        CharacterInks(text, *m_pLogFont)),
                           side);
}

// Wear: the ink's texture is worked on the pixels once the pass is drawn, at any scale; a
// painter context also fades the ink across the seal as it paints. An SVG or PDF, which has
// no pixels to work on, is masked before the pass where the stamp left no ink.
void CSealRenderer::WearAway(CDC* pDC, bool before) {
    if (m_extras.wear <= 0) {
        return;
    }
    const StampWear wear(m_extras.wear, m_extras.wearSeed, HalfWidth(), HalfHeight(),
                         m_extras.shape,
                         m_extras.outerCornerRadius
                             ? std::max(0, *m_extras.outerCornerRadius - m_extras.borderWidth / 2)
                             : m_extras.cornerRadius);
    QTransform canvasToPixels;
    bool onPaper = true;
    QImage* pixels = pDC->Pixels(&canvasToPixels, &onPaper);
    if (before) {
        if (pDC->IsPainterDC()) {
            auto ink = std::make_shared<CDC::InkWear>();
            if (!pixels) {
                // No texture to carry: its patches as holes, its tone on the whole ink.
                pDC->ExcludeClipShapes(wear.Holes());
                ink->full = wear.MeanInkShare();
            }
            ink->from = wear.From();
            ink->to = wear.To();
            ink->least = wear.LeastOpacity();
            pDC->SetInkWear(std::move(ink));
        }
        return;
    }
    pDC->SetInkWear(nullptr);
    if (pixels && !RenderDeadline::Passed()) {
        // A pixel context drew its ink without the fade: it comes with the texture.
        WearInk(*pixels, canvasToPixels, wear, onPaper, !pDC->IsPainterDC(), pDC->Draft() ? 2 : 1);
    }
}

// The frame's outline runs through the sample points half a unit inside its half-axes, about
// the sample point (99.5, 99.5); shapes there land where text anchored at (100, 100) lands.
namespace {

constexpr double kFrameCentre = 99.5;

} // namespace

void CSealRenderer::DrawSecurityLines(CDC* pDC) {
    const SealExtras& x = m_extras;
    const double width = std::max(1, x.securityLineWidth);
    const double border = std::max(x.borderWidth, 1) / 2.0;
    // Their ink inside the border's inner edge, round ends and all.
    SealFace face{x.shape, HalfWidth() - 0.5 - border - width / 2,
                  HalfHeight() - 0.5 - border - width / 2, 0};
    if (x.shape == SealShape::Rectangle) {
        const double outer = x.outerCornerRadius ? *x.outerCornerRadius : x.cornerRadius + border;
        face.corner = std::max(0.0, outer - 2 * border - width / 2);
    }
    const double step = std::max(width / 2, std::max(HalfWidth(), HalfHeight()) / 800.0);
    std::vector<QPolygonF> pieces = SecurityWaves(face, x.securityLines, x.securitySeed, step);
    if (!x.securityLinesOverText) {
        pieces = CutAwayNear(pieces, NearText(1.5 * width));
    }
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    CBrush& fill = NewPassObject<CBrush>();
    if (fill.CreateSolidBrush(GetSealColor(m_nColor))) {
        pDC->SelectObject(&fill);
    }
    // Each piece a shape of its own, of the fewest points that keep it within a fiftieth of its
    // width of the wave: an SVG's paths stay short enough for every reader.
    for (const QPolygonF& piece : pieces) {
        QPainterPath centre;
        centre.addPolygon(Simplified(piece, width / 50).translated(kFrameCentre, kFrameCentre));
        QPainterPath ink = stroker.createStroke(centre);
        ink.setFillRule(Qt::WindingFill);
        pDC->FillPath(ink);
    }
}

std::function<bool(QPointF)> CSealRenderer::NearText(double reach) {
    // The texts drawn alone into a mask a few times finer than the lines, the same for every
    // output, so the same lines are cut at every size.
    const double extent = std::max(HalfWidth(), HalfHeight()) + 1.0;
    const double scale = std::min(3 / std::max(reach / 1.5, 1e-9), 1024 / (2 * extent));
    const int side = std::max(1, static_cast<int>(std::ceil(2 * extent * scale)) + 1);
    auto mask = std::make_shared<QImage>(side, side, QImage::Format_ARGB32_Premultiplied);
    mask->fill(Qt::transparent);
    const double offset = -scale * (100 - extent);
    {
        QPainter painter(mask.get());
        CDC maskDC;
        maskDC.CreatePainterDC({&painter, scale, offset, offset, false});
        const HGDIOBJ originalPen = maskDC.CurrentObject(GdiKind::Pen);
        const HGDIOBJ originalBrush = maskDC.CurrentObject(GdiKind::Brush);
        const HGDIOBJ originalFont = maskDC.CurrentObject(GdiKind::Font);
        for (const Element e : {Element::MainText, Element::SubText1, Element::SubText2,
                                Element::BottomText, Element::MicroText}) {
            DrawElement(maskDC, e);
        }
        maskDC.SelectObject(originalPen);
        maskDC.SelectObject(originalBrush);
        maskDC.SelectObject(originalFont);
        maskDC.DeleteDC();
    }
    const int r = std::max(1, static_cast<int>(std::ceil(reach * scale)));
    // The mask as flags, and the disc's offsets once.
    auto inked = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(mask->constScanLine(y));
        for (int x = 0; x < side; ++x) {
            (*inked)[static_cast<std::size_t>(y) * side + x] = qAlpha(row[x]) > 0;
        }
    }
    auto disc = std::make_shared<std::vector<std::pair<int, int>>>();
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            if (dx * dx + dy * dy <= r * r) {
                disc->push_back({dx, dy});
            }
        }
    }
    return [inked, disc, side, scale, offset](QPointF p) {
        // Text anchored at c lands on scale * c + offset; p is about the frame's centre.
        const int cx = static_cast<int>(std::floor(scale * (p.x() + 100) + offset));
        const int cy = static_cast<int>(std::floor(scale * (p.y() + 100) + offset));
        for (const auto& [dx, dy] : *disc) {
            const int x = cx + dx, y = cy + dy;
            if (x >= 0 && y >= 0 && x < side && y < side &&
                (*inked)[static_cast<std::size_t>(y) * side + x]) {
                return true;
            }
        }
        return false;
    };
}

// Each character's outline, measured once at a large size and scaled so the tallest
// character's ink is the height asked, filled where the ring puts it: not rounded to whole
// units, so a ring of characters two pixels high still closes evenly.
void CSealRenderer::DrawMicroText(CDC* pDC) {
    const SealExtras& x = m_extras;
    const std::vector<std::string> characters = SplitCharacters(x.microText.Bytes());
    LOGFONT font{};
    font.lfHeight = -1000;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = GB2312_CHARSET;
    SetFaceName(&font, m_strStyle);
    const TextMeasure whole = MeasureText(font, x.microText);
    if (!(whole.ink.height() > 0)) {
        return;
    }
    const double height = std::max(1, x.microTextHeight);
    const double k = height / whole.ink.height();
    std::vector<double> advances;
    std::vector<QPainterPath> outlines;
    for (const std::string& c : characters) {
        const CString one(c.data(), c.size());
        advances.push_back(MeasureText(font, one).advance * k);
        outlines.push_back(QTransform::fromScale(k, k).map(TextOutline(font, one)));
    }
    const double border = std::max(x.borderWidth, 1) / 2.0;
    const double edgeA = HalfWidth() - 0.5 - border;
    const double edgeB = HalfHeight() - 0.5 - border;
    const double middleInset = x.microTextRadius > 0 ? edgeA - x.microTextRadius : height;
    if (!(edgeA - middleInset > 0) || !(edgeB - middleInset > 0)) {
        return;
    }
    const CurveTrack track(edgeA, edgeB, middleInset, ArcSide::Top);
    // The anchor (the glyphs' top edge) stands outward of the ink's middle.
    const double anchorInset = middleInset - whole.ink.center().y() * k;
    const RingLayout ring = LayoutMicroRing(advances, track.Perimeter());
    CBrush& fill = NewPassObject<CBrush>();
    if (fill.CreateSolidBrush(GetSealColor(m_nColor))) {
        pDC->SelectObject(&fill);
    }
    // Each glyph a shape of its own, as a text's characters are: one path of a thousand glyphs
    // would be more than some SVG readers take.
    for (const RingSlot& slot : ring.slots) {
        const GlyphPose pose = track.At(slot.offset, anchorInset);
        // Turned counter-clockwise by the pose's turn about its anchor; the frame's centre is
        // the shapes' (99.5, 99.5).
        const QTransform place =
            QTransform()
                .translate(kFrameCentre + pose.anchor.x(), kFrameCentre + pose.anchor.y())
                .rotateRadians(-pose.turn);
        pDC->FillPath(place.map(outlines[static_cast<std::size_t>(slot.character)]), true);
    }
}

void CSealRenderer::DrawCentreImage(CDC* pDC) {
    const Picture& picture = *m_extras.centreImage;
    const double side = m_extras.centreImageSize > 0 ? m_extras.centreImageSize : 2.0 * m_nStarSize;
    const double larger = std::max(picture.size.width(), picture.size.height());
    if (!(side > 0) || !(larger > 0)) {
        return;
    }
    const double k = side / larger;
    const QSizeF size(picture.size.width() * k, picture.size.height() * k);
    const QRectF box(kFrameCentre - size.width() / 2, kFrameCentre - size.height() / 2,
                     size.width(), size.height());
    CBrush& fill = NewPassObject<CBrush>();
    if (fill.CreateSolidBrush(GetSealColor(m_nColor))) {
        pDC->SelectObject(&fill);
    }
    if (m_extras.centreImageKeepColours && !m_paper) {
        pDC->DrawPicture(picture, box);
        return;
    }
    const QTransform place =
        QTransform::fromScale(k, k) * QTransform::fromTranslate(box.left(), box.top());
    pDC->FillPath(place.map(picture.ink));
}

} // namespace seal

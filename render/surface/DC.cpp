/*
 * Implements a device context in the manner of GDI on top of Qt. A context holds a selection (pen,
 * brush, font, bitmap and drawing modes) and a backend that does the drawing. A shape or text call
 * writes a trace line if tracing is on, then either appends a DrawOp to the recording list or goes
 * on to the backend; DrawOp::DrawOn later replays such an entry through the same calls. A context
 * needs CreateCompatibleDC, or one of the two creators built on it, before objects can be
 * selected. Text is placed, outlined and measured by helpers that need no context, with results
 * remembered per thread.
 */
#include "render/surface/DC.h"
#include "render/surface/DrawingBackend.h"

#include "render/surface/WordHash.h"

#include "render/surface/CString.h"
#include "render/surface/FontMapper.h"
#include "render/surface/GdiTrace.h"
#include "render/surface/Picture.h"
#include "render/surface/RenderDeadline.h"
#include "render/surface/TextMemo.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {
// Counts contexts between becoming valid and DeleteDC. It is atomic because contexts on several
// threads share it.
std::atomic<int> g_liveDCs = 0;
}

int GdiLiveDCs() {
    return g_liveDCs;
}

// The context starts out not valid and without a selection: SelectObject gives null and the mode
// setters give 0 until CreateCompatibleDC has run.
CDC::CDC() : m_format(DisplayFormat()), m_backend(std::make_unique<PixelBackend>(*this)) {}

// Valid from the start, and so counted here and uncounted by the destructor through DeleteDC, but
// without a selection. CreateCompatibleDC refuses such a context, since it is valid already.
CDC::CDC(QImage::Format format)
    : m_valid(true), m_format(format), m_backend(std::make_unique<PixelBackend>(*this)) {
    ++g_liveDCs;
}

CDC::~CDC() {
    if (m_valid) {
        DeleteDC();
    }
}

QImage::Format CDC::DisplayFormat() {
    return QImage::Format_RGB32;
}

// The painter is checked before anything is created, so a null one leaves the context as it was.
// The backend is swapped last, once the selection it draws with exists.
BOOL CDC::CreatePainterDC(const PainterTarget& target) {
    if (!target.painter || !CreateCompatibleDC(nullptr)) {
        return FALSE;
    }
    m_backend = std::make_unique<PainterBackend>(*this, target);
    return TRUE;
}

// The list stays the caller's and must outlive the recording, because the context keeps the bare
// pointer until DeleteDC clears it. The pixel backend stays in place, but recorded calls return
// before they reach it.
BOOL CDC::CreateRecordingDC(std::vector<DrawOp>* ops) {
    if (!ops || !CreateCompatibleDC(nullptr)) {
        return FALSE;
    }
    m_record = ops;
    return TRUE;
}

// Returns false when the context is not recording, which is how the drawing methods know to go on
// to the backend. Pen, brush and font are copied by value, so the selected objects may be changed
// or deleted before the entry is replayed. Numbers a shape does not give keep the DrawOp's initial
// values.
bool CDC::Record(DrawOp::Kind kind, std::initializer_list<int> numbers, std::vector<POINT> points,
                 std::vector<int> counts, std::string_view text) {
    if (!m_record || !m_sel) {
        return false;
    }
    DrawOp& op = m_record->emplace_back();
    op.kind = kind;
    // The smaller of the two sizes keeps a longer list from writing past the array.
    std::copy_n(numbers.begin(), std::min(numbers.size(), op.numbers.size()), op.numbers.begin());
    op.points = std::move(points);
    op.counts = std::move(counts);
    op.text = text;
    op.pen = m_sel->pen->pen;
    op.brush = m_sel->brush->brush;
    op.font = m_sel->font->logFont;
    op.textAlign = m_sel->textAlign;
    op.fillMode = m_sel->fillMode;
    op.bkMode = m_sel->bkMode;
    if (kind == DrawOp::Kind::TextOut) {
        // The index is taken and reset to -1 in one step, so it marks a single TextOut and does
        // not stick to the next.
        op.glyph = std::exchange(m_glyphIndex, -1);
    }
    return true;
}

// Hashes what gives the entry its shape. Modes that do not bear on the kind go in as 0: text
// leaves out the fill mode, shapes leave out alignment and background mode, so that two equal
// shapes recorded under different text modes share a key.
std::uint64_t DrawOp::Key() const {
    WordHash h;
    struct Head {
        Kind kind;
        int points, counts, text;
        std::array<int, 6> numbers;
        int penStyle, penWidth;
        UINT brushStyle;
        UINT align;
        int fill, bk;
    };
    // The struct is hashed as raw bytes, and padding would bring in undefined ones. Four fields of
    // 4 bytes make 16, the six numbers bring it to 40, and the six fields after them to 64. A new
    // field must change this sum and leave no gap.
    static_assert(sizeof(Head) == 64, "no padding: every byte hashed is a field's");
    Head head{kind,
              static_cast<int>(points.size()),
              static_cast<int>(counts.size()),
              static_cast<int>(text.size()),
              numbers,
              static_cast<int>(pen.lopnStyle),
              pen.lopnWidth.x,
              brush.lbStyle,
              kind == Kind::TextOut ? textAlign : 0,
              kind == Kind::TextOut ? 0 : fillMode,
              kind == Kind::TextOut ? bkMode : 0};
    // The ink's shape, not its colour.
    h.Put(&head, sizeof head);
    // The arrays follow one another without separators. Their sizes are in the head, so an element
    // cannot pass from one array to the next and leave the hashed bytes the same.
    h.Put(points.data(), points.size() * sizeof(POINT));
    h.Put(counts.data(), counts.size() * sizeof(int));
    h.Put(text.data(), text.size());
    if (kind == Kind::TextOut) {
        // The name is hashed only up to its terminator: bytes left behind it in the fixed array
        // would give equal fonts different keys. strnlen stops at LF_FACESIZE if the name fills
        // the array.
        h.Put(&font, offsetof(LOGFONT, lfFaceName));
        h.Put(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
    }
    if (path) {
        // A path is hashed by its elements and not by its pointer, so equal outlines held in
        // separate objects agree.
        h.PutValue(static_cast<int>(path->fillRule()));
        for (int i = 0; i < path->elementCount(); ++i) {
            const QPainterPath::Element e = path->elementAt(i);
            h.PutValue(e.x);
            h.PutValue(e.y);
            h.PutValue(static_cast<int>(e.type));
        }
    }
    return h.Value();
}

// Replays the entry through the public drawing calls, so dc may itself be a recording, painter or
// bitmap context. The pen, brush and font are locals made from the recorded values.
void DrawOp::DrawOn(CDC& dc) const {
    CPen p;
    CBrush b;
    CFont f;
    p.CreatePenIndirect(&pen);
    b.CreateBrushIndirect(&brush);
    f.CreateFontIndirect(&font);
    const HGDIOBJ oldPen = dc.SelectObject(&p);
    const HGDIOBJ oldBrush = dc.SelectObject(&b);
    const HGDIOBJ oldFont = dc.SelectObject(&f);
    const UINT oldAlign = dc.SetTextAlign(textAlign);
    const int oldFill = dc.SetPolyFillMode(fillMode);
    const int oldBk = dc.SetBkMode(bkMode);
    const std::array<int, 6>& n = numbers;
    switch (kind) {
    case Kind::Rectangle:
        dc.Rectangle(n[0], n[1], n[2], n[3]);
        break;
    case Kind::Ellipse:
        dc.Ellipse(n[0], n[1], n[2], n[3]);
        break;
    case Kind::RoundRect:
        dc.RoundRect(n[0], n[1], n[2], n[3], n[4], n[5]);
        break;
    case Kind::RoundRectOuter:
        dc.RoundRectOuter(n[0], n[1], n[2], n[3], n[4]);
        break;
    case Kind::Polygon:
        dc.Polygon(points.data(), static_cast<int>(points.size()));
        break;
    case Kind::PolyPolygon:
        dc.PolyPolygon(points.data(), counts.data(), static_cast<int>(counts.size()));
        break;
    case Kind::TextOut:
        dc.TextOut(n[0], n[1], text.data(), static_cast<int>(text.size()));
        break;
    case Kind::Path:
        if (path) {
            dc.FillPath(*path, n[0] != 0);
        }
        break;
    }
    // What dc had before is put back while the local objects are still alive; otherwise dc would
    // keep pointers to a pen, brush and font that end with this function.
    dc.SetBkMode(oldBk);
    dc.SetPolyFillMode(oldFill);
    dc.SetTextAlign(oldAlign);
    dc.SelectObject(oldFont);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

QImage* CDC::Pixels(QTransform* canvasToPixels, bool* onPaper) {
    return m_backend->Pixels(canvasToPixels, onPaper);
}

bool CDC::IsPainterDC() const {
    return m_backend->IsPainter();
}

void CDC::SetInkWear(std::shared_ptr<const InkWear> wear) {
    m_backend->SetInkWear(std::move(wear));
}

// Fails on a context that is valid already, which would otherwise lose its selection and be
// counted twice. Only the pixel format is taken from the reference. No bitmap is selected yet, so
// without a painter backend RoundRect and TextOut return FALSE until one is.
BOOL CDC::CreateCompatibleDC(CDC* reference) {
    if (m_valid) {
        return FALSE;
    }
    m_format = reference ? reference->m_format : DisplayFormat();
    m_sel = std::make_unique<Selection>();
    m_sel->pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    m_sel->brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    m_sel->font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    m_valid = true;
    ++g_liveDCs;
    return TRUE;
}

// The backend is told first, while the bitmap is still selected. Lowering the bitmap's count is
// what lets another context select it afterwards.
void CDC::Release() {
    m_backend->BitmapChanged();
    if (m_sel) {
        for (HGDIOBJ object :
             {static_cast<HGDIOBJ>(m_sel->pen), static_cast<HGDIOBJ>(m_sel->brush),
              static_cast<HGDIOBJ>(m_sel->font), static_cast<HGDIOBJ>(m_sel->bitmap)}) {
            if (object) {
                --object->selections;
            }
        }
        m_sel.reset();
    }
}

// A second call returns FALSE and leaves the count alone, so the destructor may follow an explicit
// call.
BOOL CDC::DeleteDC() {
    if (!m_valid) {
        return FALSE;
    }
    Release();
    // A fresh pixel backend replaces the old one, because the drawing methods call m_backend
    // without a null check. The context can then be created anew.
    m_backend = std::make_unique<PixelBackend>(*this);
    m_record = nullptr;
    m_valid = false;
    --g_liveDCs;
    return TRUE;
}

// Returns the object that was selected before, for the caller to put back. Null means a refusal,
// but also a first bitmap, as that slot starts empty.
HGDIOBJ CDC::SelectObject(HGDIOBJ object) {
    if (!object || !m_sel) {
        return nullptr;
    }
    HGDIOBJ* slot = nullptr;
    switch (object->kind) {
    case GdiKind::Pen:
        slot = reinterpret_cast<HGDIOBJ*>(&m_sel->pen);
        break;
    case GdiKind::Brush:
        slot = reinterpret_cast<HGDIOBJ*>(&m_sel->brush);
        break;
    case GdiKind::Font:
        slot = reinterpret_cast<HGDIOBJ*>(&m_sel->font);
        break;
    case GdiKind::Bitmap:
        // The context's own bitmap is let through, so selecting it again is no refusal.
        if (object->selections > 0 && object != m_sel->bitmap) {
            return nullptr; // a bitmap lives in one context at a time
        }
        // The backend hears of the change before the slot is overwritten, while m_sel still names
        // the old bitmap.
        m_backend->BitmapChanged();
        slot = reinterpret_cast<HGDIOBJ*>(&m_sel->bitmap);
        break;
    }
    HGDIOBJ previous = *slot;
    // The old object is let go before the new one is counted, so selecting the same object again
    // goes from 1 to 0 and back to 1.
    if (previous) {
        --previous->selections;
    }
    ++object->selections;
    *slot = object;
    return previous;
}

HGDIOBJ CDC::CurrentObject(GdiKind kind) const {
    if (!m_sel) {
        return nullptr;
    }
    switch (kind) {
    case GdiKind::Pen:
        return m_sel->pen;
    case GdiKind::Brush:
        return m_sel->brush;
    case GdiKind::Font:
        return m_sel->font;
    case GdiKind::Bitmap:
        return m_sel->bitmap;
    }
    return nullptr;
}

// Like the three setters below, returns the previous value so that a caller can restore it, and 0
// when there is no selection. The mode is kept as given, without a check.
int CDC::SetPolyFillMode(int mode) {
    if (GdiTracing()) {
        GdiTraceLine("SetPolyFillMode " + std::to_string(mode));
    }
    if (!m_sel) {
        return 0;
    }
    return std::exchange(m_sel->fillMode, mode);
}

COLORREF CDC::SetTextColor(COLORREF color) {
    if (GdiTracing()) {
        GdiTraceLine("SetTextColor " + TraceColor(color));
    }
    if (!m_sel) {
        return 0;
    }
    return std::exchange(m_sel->textColor, color);
}

int CDC::SetBkMode(int mode) {
    if (GdiTracing()) {
        GdiTraceLine("SetBkMode " + std::to_string(mode));
    }
    if (!m_sel) {
        return 0;
    }
    return std::exchange(m_sel->bkMode, mode);
}

UINT CDC::SetTextAlign(UINT align) {
    if (GdiTracing()) {
        GdiTraceLine("SetTextAlign " + std::to_string(align));
    }
    if (!m_sel) {
        return 0;
    }
    return std::exchange(m_sel->textAlign, align);
}

static std::string Coordinates(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out += ' ';
        out += std::to_string(v);
    }
    return out;
}

// The order of steps is the pattern for the shapes below: trace, then record, then draw. A
// recorded shape returns TRUE without any test of whether a bitmap is selected.
BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
    if (GdiTracing()) {
        GdiTraceLine("Rectangle" + Coordinates({left, top, right, bottom}));
    }
    if (Record(DrawOp::Kind::Rectangle, {left, top, right, bottom})) {
        return TRUE;
    }
    return m_backend->Rectangle(left, top, right, bottom);
}

BOOL CDC::RoundRect(int left, int top, int right, int bottom, int width, int height) {
    if (GdiTracing()) {
        GdiTraceLine("RoundRect" + Coordinates({left, top, right, bottom, width, height}));
    }
    if (Record(DrawOp::Kind::RoundRect, {left, top, right, bottom, width, height})) {
        return TRUE;
    }
    if (!m_sel || (!m_sel->bitmap && !m_backend->IsPainter())) {
        return FALSE;
    }
    // The right and bottom edges are exclusive, so the outline runs to right - 1 and bottom - 1:
    // from 0 to 11 it is 10 long. A corner cannot take more than half a side, here 5.
    const double w = right - 1.0 - left, h = bottom - 1.0 - top;
    const double rx = std::clamp(std::abs(width) / 2.0, 0.0, std::abs(w) / 2);
    const double ry = std::clamp(std::abs(height) / 2.0, 0.0, std::abs(h) / 2);
    const LOGPEN& pen = m_sel->pen->pen;
    // A pen of width 0 draws as 1, while a null pen adds nothing. With a corner width of 6 and a
    // pen of 2, the outline's radius is 3 and the band runs from radius 2 to 4.
    const double half = pen.lopnStyle == PS_NULL ? 0 : std::max(pen.lopnWidth.x, 1) / 2.0;
    // The pen reaches half its width either side of the outline's corners.
    return RoundBand(left, top, right, bottom, rx + half, ry + half, std::max(rx - half, 0.0),
                     std::max(ry - half, 0.0));
}

// Here the radius is that of the band's outer edge, where RoundRect takes the size of the corner
// ellipse on the pen's centre line. A radius of 4 with a pen of 2 gives the same band, 4 outside
// and 2 inside, as RoundRect with a corner of 6 by 6.
BOOL CDC::RoundRectOuter(int left, int top, int right, int bottom, int outerRadius) {
    if (GdiTracing()) {
        GdiTraceLine("RoundRectOuter" + Coordinates({left, top, right, bottom, outerRadius}));
    }
    if (Record(DrawOp::Kind::RoundRectOuter, {left, top, right, bottom, outerRadius})) {
        return TRUE;
    }
    if (!m_sel || (!m_sel->bitmap && !m_backend->IsPainter())) {
        return FALSE;
    }
    const double w = right - 1.0 - left, h = bottom - 1.0 - top;
    const LOGPEN& pen = m_sel->pen->pen;
    const double width = pen.lopnStyle == PS_NULL ? 0 : std::max(pen.lopnWidth.x, 1);
    const double half = width / 2;
    // The limit is half the side plus half the pen, since the outer edge lies that much beyond the
    // outline.
    const double rx =
        std::clamp(static_cast<double>(std::abs(outerRadius)), 0.0, std::abs(w) / 2 + half);
    const double ry =
        std::clamp(static_cast<double>(std::abs(outerRadius)), 0.0, std::abs(h) / 2 + half);
    // A pen wider than the radius would give a negative inner radius; 0 makes the inner corner
    // square.
    return RoundBand(left, top, right, bottom, rx, ry, std::max(rx - width, 0.0),
                     std::max(ry - width, 0.0));
}

// Both round rectangles end here with their radii worked out. It reads m_sel without a check, so
// callers must have tested it. The band takes its width from the pen again, by the same rule of 0
// for a null pen and at least 1 otherwise.
BOOL CDC::RoundBand(int left, int top, int right, int bottom, double outerRx, double outerRy,
                    double innerRx, double innerRy) {
    const LOGPEN& pen = m_sel->pen->pen;
    // The outline through the sample points left..right-1 and top..bottom-1, as Rectangle's.
    const double penWidth = pen.lopnStyle == PS_NULL ? 0 : std::max(pen.lopnWidth.x, 1);
    const BandShape shape{static_cast<double>(left),
                          static_cast<double>(top),
                          right - 1.0 - left,
                          bottom - 1.0 - top,
                          penWidth,
                          penWidth / 2,
                          outerRx,
                          outerRy,
                          innerRx,
                          innerRy};
    return m_backend->RoundBand(shape);
}

BOOL CDC::Ellipse(int left, int top, int right, int bottom) {
    if (GdiTracing()) {
        GdiTraceLine("Ellipse" + Coordinates({left, top, right, bottom}));
    }
    if (Record(DrawOp::Kind::Ellipse, {left, top, right, bottom})) {
        return TRUE;
    }
    return m_backend->Ellipse(left, top, right, bottom);
}

BOOL CDC::Polygon(const POINT* points, int count) {
    if (GdiTracing()) {
        std::string line = "Polygon";
        for (int i = 0; i < count; ++i) {
            line += Coordinates({points[i].x, points[i].y});
        }
        GdiTraceLine(line);
    }
    // The count is tested before the vector is built, as a negative one would make an invalid
    // range.
    if (count > 0 &&
        Record(DrawOp::Kind::Polygon, {}, std::vector<POINT>(points, points + count))) {
        return TRUE;
    }
    return m_backend->Polygon(points, count);
}

BOOL CDC::PolyPolygon(const POINT* points, const int* counts, int contours) {
    if (GdiTracing()) {
        std::string line = "PolyPolygon";
        for (int c = 0, at = 0; c < contours; at += counts[c++]) {
            line += " [";
            for (int i = 0; i < counts[c]; ++i) {
                line += Coordinates({points[at + i].x, points[at + i].y});
            }
            line += " ]";
        }
        GdiTraceLine(line);
    }
    if (!m_sel || contours <= 0) {
        return FALSE;
    }
    if (m_record) {
        // The points of all contours lie end to end, so their number is the sum of the counts:
        // counts of 4 and 3 copy 7 points. A negative count adds nothing.
        int total = 0;
        for (int c = 0; c < contours; ++c) {
            total += std::max(counts[c], 0);
        }
        Record(DrawOp::Kind::PolyPolygon, {}, std::vector<POINT>(points, points + total),
               std::vector<int>(counts, counts + contours));
        return TRUE;
    }
    const LOGBRUSH& brush = m_sel->brush->brush;
    // Without a brush there is nothing to fill, which counts as success. The test comes after
    // recording, so the list keeps such an entry too.
    if (brush.lbStyle == BS_NULL) {
        return TRUE;
    }
    return m_backend->PolyPolygon(points, counts, contours);
}

// Fills a path given in canvas coordinates. A recorded path is kept in its own entry with the
// glyphs flag as its first number, which DrawOn turns back into the argument.
BOOL CDC::FillPath(const QPainterPath& canvas, bool glyphs) {
    if (GdiTracing()) {
        const QRectF b = canvas.boundingRect();
        GdiTraceLine("FillPath " + std::to_string(canvas.elementCount()) + " " +
                     std::to_string(b.left()) + " " + std::to_string(b.top()) + " " +
                     std::to_string(b.right()) + " " + std::to_string(b.bottom()));
    }
    if (!m_sel) {
        return FALSE;
    }
    if (m_record) {
        DrawOp& op = m_record->emplace_back();
        op.kind = DrawOp::Kind::Path;
        op.numbers[0] = glyphs ? 1 : 0;
        // The copy is shared and constant, so copies of the entry can point to one path.
        op.path = std::make_shared<const QPainterPath>(canvas);
        op.pen = m_sel->pen->pen;
        op.brush = m_sel->brush->brush;
        op.font = m_sel->font->logFont;
        op.fillMode = m_sel->fillMode;
        op.bkMode = m_sel->bkMode;
        return TRUE;
    }
    if (m_sel->brush->brush.lbStyle == BS_NULL || canvas.isEmpty()) {
        return TRUE;
    }
    return m_backend->Path(canvas, glyphs);
}

BOOL CDC::DrawPicture(const Picture& picture, const QRectF& box) {
    // Written as "not above 0" so that a NaN size is refused as well as zero and negative ones,
    // before the divisions below.
    if (!(picture.size.width() > 0) || !(picture.size.height() > 0) || box.isEmpty()) {
        return FALSE;
    }
    // Qt applies the left factor first: scale, then move. A 200 by 100 picture in a 50 by 50 box
    // at (10, 20) is scaled by 0.25 and 0.5, so its far corner (200, 100) lands on (60, 70).
    const QTransform place = QTransform::fromScale(box.width() / picture.size.width(),
                                                   box.height() / picture.size.height()) *
                             QTransform::fromTranslate(box.left(), box.top());
    if (GdiTracing()) {
        GdiTraceLine("DrawPicture " + std::to_string(box.left()) + " " + std::to_string(box.top()) +
                     " " + std::to_string(box.width()) + " " + std::to_string(box.height()));
    }
    // A recording or a cut takes the picture's ink as a path, mapped into the box. This comes
    // before the deadline test, so a picture is recorded even when time is up.
    if (m_record || m_backend->Cutting()) {
        return FillPath(place.map(picture.ink));
    }
    if (!m_sel || RenderDeadline::Passed()) {
        return FALSE;
    }
    return m_backend->DrawPicture(picture, box);
}

BOOL CDC::ExcludeClipShapes(const std::vector<std::vector<QPointF>>& holes) {
    if (GdiTracing()) {
        GdiTraceLine("ExcludeClipShapes " + std::to_string(holes.size()));
    }
    return m_backend->ExcludeClipShapes(holes);
}

void CDC::BeginCut() {
    m_backend->BeginCut();
}

void CDC::EndCut() {
    m_backend->EndCut();
}

namespace drawing {

const ResolvedFont& Resolved(HFONT font) {
    if (!font->resolved) {
        // Fonts resolve on first use: a pass whose text is all stamped never needs them.
        font->resolved = new ResolvedFont(ResolveFontOnce(font->logFont));
    }
    return *font->resolved;
}

TextPlacement PlaceText(const ResolvedFont& rf, const QString& string, UINT align) {
    const QFontMetricsF metrics(rf.font);
    return PlaceText(rf, metrics.horizontalAdvance(string), metrics.descent(), align);
}

TextPlacement PlaceText(const ResolvedFont& rf, double width, double descent, UINT align) {
    TextPlacement p;
    // TA_CENTER includes the bit of TA_RIGHT, so the masked value is compared whole; testing the
    // bit alone would take centred text for right-aligned. A width of 30 starts at -15 when
    // centred and at -30 when right-aligned.
    const UINT horizontal = align & TA_CENTER;
    if (horizontal == TA_CENTER) {
        p.dx = -width / 2;
    } else if (horizontal == TA_RIGHT) {
        p.dx = -width;
    }
    p.baseline = rf.ascent;
    // TA_BASELINE includes the bit of TA_BOTTOM and must be tested first, or baseline text would
    // take the branch below.
    if ((align & TA_BASELINE) == TA_BASELINE) {
        p.baseline = 0;
    } else if (align & TA_BOTTOM) {
        p.baseline = rf.ascent - rf.em * 1.0 - descent;
    }
    p.cell = QRectF(p.dx, 0, width, p.baseline + descent);
    return p;
}

// Qt applies the last call first: a point is stretched along the baseline, then turned, then moved
// to (x, y). Stretching after the turn would skew slanted text. The angle is negated because Qt
// turns clockwise for positive degrees where y points down, and escapement counts the other way.
QTransform TextFrame(const ResolvedFont& rf, double x, double y) {
    QTransform transform;
    transform.translate(x, y);
    transform.rotate(-rf.escapementDegrees);
    transform.scale(rf.horizontalScale, 1.0);
    return transform;
}

} // namespace drawing

BOOL CDC::TextOut(int x, int y, const char* bytes, int count) {
    if (RenderDeadline::Passed()) {
        return TRUE; // the pass is thrown away
    }
    // A negative count becomes 0 before the cast, which would otherwise make it a huge size.
    const CString text(bytes, static_cast<std::size_t>(std::max(count, 0)));
    if (GdiTracing()) {
        GdiTraceLine("TextOut" + Coordinates({x, y}) + " " + TraceQuoted(text.ToUtf8()));
    }
    if (count > 0 &&
        Record(DrawOp::Kind::TextOut, {x, y}, {}, {}, std::string_view(bytes, count))) {
        return TRUE;
    }
    if (!m_sel || (!m_sel->bitmap && !m_backend->IsPainter())) {
        return FALSE;
    }
    // Empty text succeeds, but only after the test for something to draw on, so a context without
    // a bitmap or painter still reports FALSE.
    if (count <= 0) {
        return TRUE;
    }
    return m_backend->Text(x, y, bytes, count, text);
}

namespace {

// An outline about the origin with the advance that goes with it, the horizontal scale applied to
// both.
struct UprightText {
    QPainterPath outline;
    double advance = 0;
};

UprightText WorkOutUpright(const LOGFONT& font, const CString& text) {
    using namespace drawing;
    LOGFONT upright = font;
    // The slant is taken out so that bounds and advance are those of level text; a caller that
    // draws at an angle has to turn the result itself.
    upright.lfEscapement = 0;
    const ResolvedFont rf = ResolveFontOnce(upright);
    const QString string = text.ToQString();
    // Centred and top-aligned, the text has the middle of its advance at x = 0 and the top of its
    // cell at y = 0.
    const TextPlacement place = PlaceText(rf, string, TA_CENTER | TA_TOP);
    QPainterPath path;
    // A path starts with the odd-even rule, under which overlapping strokes of a glyph would leave
    // holes.
    path.setFillRule(Qt::WindingFill);
    path.addText(QPointF(place.dx, place.baseline), rf.font, string);
    // The frame at (0, 0) with no slant only stretches. The advance was measured before that, so
    // it is multiplied by the same factor: 40 at a scale of 0.5 gives 20.
    return {TextFrame(rf, 0, 0).map(path), place.cell.width() * rf.horizontalScale};
}

// Text is measured over and over at the same few sizes (a layout weighs each character at a
// reference size before it settles on one): the outlines of the last few thousand questions on
// this thread are kept, until a font file changes what a face draws.
UprightText Upright(const LOGFONT& font, const CString& text) {
    thread_local TextMemo<UprightText> remembered(2048);
    return remembered.Get(FontKey(font, text.Bytes()), [&] { return WorkOutUpright(font, text); });
}

} // namespace

TextMeasure MeasureText(const LOGFONT& font, const CString& text) {
    // A measure is small beside its outline: four times as many are kept (a few hundred
    // bytes each), the common characters of the names a run of random names measures at the
    // faces' reference size.
    thread_local TextMemo<TextMeasure> remembered(8192);
    return remembered.Get(FontKey(font, text.Bytes()), [&] {
        // A measure not yet known comes from Upright, so it also leaves the outline in that memo
        // for a TextOutline that follows.
        const UprightText t = Upright(font, text);
        return TextMeasure{t.outline.boundingRect(), t.advance};
    });
}

QPainterPath TextOutline(const LOGFONT& font, const CString& text) {
    return Upright(font, text).outline;
}

BOOL CDC::TextOut(int x, int y, const CString& text) {
    return TextOut(x, y, text.GetString(), text.GetLength());
}

// The window argument is not used. With the display format and no selection, the context serves as
// a reference for CreateCompatibleDC, which reads its format.
CClientDC::CClientDC(const void*) : CDC(DisplayFormat()) {}

int DisplayBitsPerPixel() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the answer is 32, the depth of the RGB32 display format.
    return screen ? screen->depth() : 32;
}

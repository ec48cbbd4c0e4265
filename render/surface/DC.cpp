#include "render/surface/DC.h"

#include "render/surface/WordHash.h"

#include "render/surface/CString.h"
#include "render/surface/FontMapper.h"
#include "render/surface/GdiTrace.h"
#include "render/surface/Picture.h"
#include "render/surface/Raster.h"
#include "render/surface/RenderDeadline.h"
#include "render/surface/TextMemo.h"
#include "render/surface/TextStampCache.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QScreen>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {
std::atomic<int> g_liveDCs = 0;
}

int GdiLiveDCs() {
    return g_liveDCs;
}

struct CDC::Selection {
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr;
    int fillMode = ALTERNATE;
    COLORREF textColor = RGB(0, 0, 0);
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
};

CDC::CDC() : m_format(DisplayFormat()) {}

CDC::CDC(QImage::Format format) : m_valid(true), m_format(format) {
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

BOOL CDC::CreatePainterDC(const PainterTarget& target) {
    if (!target.painter || !CreateCompatibleDC(nullptr)) {
        return FALSE;
    }
    m_target = target;
    return TRUE;
}

BOOL CDC::CreateRecordingDC(std::vector<DrawOp>* ops) {
    if (!ops || !CreateCompatibleDC(nullptr)) {
        return FALSE;
    }
    m_record = ops;
    return TRUE;
}

bool CDC::Record(DrawOp::Kind kind, std::initializer_list<int> numbers, std::vector<POINT> points,
                 std::vector<int> counts, std::string_view text) {
    if (!m_record || !m_sel) {
        return false;
    }
    DrawOp& op = m_record->emplace_back();
    op.kind = kind;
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
        op.glyph = std::exchange(m_glyphIndex, -1);
    }
    return true;
}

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
    h.Put(points.data(), points.size() * sizeof(POINT));
    h.Put(counts.data(), counts.size() * sizeof(int));
    h.Put(text.data(), text.size());
    if (kind == Kind::TextOut) {
        h.Put(&font, offsetof(LOGFONT, lfFaceName));
        h.Put(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
    }
    if (path) {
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
            dc.FillPath(*path);
        }
        break;
    }
    dc.SetBkMode(oldBk);
    dc.SetPolyFillMode(oldFill);
    dc.SetTextAlign(oldAlign);
    dc.SelectObject(oldFont);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

QTransform CDC::ShapeTransform() const {
    const double s = m_target.scale;
    return QTransform().translate(m_target.offsetX + s / 2, m_target.offsetY + s / 2).scale(s, s);
}

QImage* CDC::Pixels(QTransform* canvasToPixels, bool* onPaper) {
    QImage* image = nullptr;
    if (PainterMode()) {
        QPaintDevice* device = m_target.painter->device();
        if (device && device->devType() == QInternal::Image) {
            image = static_cast<QImage*>(device);
        }
    } else if (m_sel && m_sel->bitmap) {
        m_painter.reset(); // its text is in the pixels; a new one is made for the next
        image = &m_sel->bitmap->image;
    }
    if (image) {
        *canvasToPixels = ShapeTransform();
        *onPaper = !PainterMode() || !m_target.clearBackground;
    }
    return image;
}

QTransform CDC::TextTransform() const {
    return QTransform()
        .translate(m_target.offsetX, m_target.offsetY)
        .scale(m_target.scale, m_target.scale);
}

static QColor ColorOf(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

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

void CDC::Release() {
    m_painter.reset();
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

BOOL CDC::DeleteDC() {
    if (!m_valid) {
        return FALSE;
    }
    Release();
    m_target = PainterTarget{};
    m_record = nullptr;
    m_holes.clear();
    m_holesUnited = {};
    m_valid = false;
    --g_liveDCs;
    return TRUE;
}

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
        if (object->selections > 0 && object != m_sel->bitmap) {
            return nullptr; // a bitmap lives in one context at a time
        }
        m_painter.reset();
        slot = reinterpret_cast<HGDIOBJ*>(&m_sel->bitmap);
        break;
    }
    HGDIOBJ previous = *slot;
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

static PixelTarget TargetOf(HBITMAP bitmap) {
    if (!bitmap) {
        return {};
    }
    QImage& image = bitmap->image;
    return {reinterpret_cast<std::uint32_t*>(image.bits()), image.width(), image.height(),
            static_cast<int>(image.bytesPerLine() / 4)};
}

static std::string Coordinates(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out += ' ';
        out += std::to_string(v);
    }
    return out;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
    if (GdiTracing()) {
        GdiTraceLine("Rectangle" + Coordinates({left, top, right, bottom}));
    }
    if (Record(DrawOp::Kind::Rectangle, {left, top, right, bottom})) {
        return TRUE;
    }
    return PainterMode() ? PaintRectangle(left, top, right, bottom)
                         : PixelRectangle(left, top, right, bottom);
}

BOOL CDC::PaintRectangle(int left, int top, int right, int bottom) {
    const LOGBRUSH& brush = m_sel->brush->brush;
    const LOGPEN& pen = m_sel->pen->pen;
    const bool background = m_target.clearBackground && brush.lbStyle == BS_SOLID &&
                            brush.lbColor == RGB(255, 255, 255);
    QPainter* p = m_target.painter;
    p->setTransform(ShapeTransform());
    p->setRenderHint(QPainter::Antialiasing, true);
    // The null-pen fill covers sample points left..right-2: the area from left-0.5 on.
    const QRectF area(left - 0.5, top - 0.5, right - 1.0 - left, bottom - 1.0 - top);
    const QRectF outline(left, top, right - 1.0 - left, bottom - 1.0 - top);
    if (Masking()) {
        if (brush.lbStyle != BS_NULL && !background) {
            QPainterPath fill;
            fill.addRect(area);
            FillMasked(ShapeTransform().map(fill), ColorOf(brush.lbColor));
        }
        if (pen.lopnStyle != PS_NULL) {
            QPainterPath edge;
            edge.addRect(outline);
            StrokeMasked(edge, pen, Qt::SquareCap);
        }
        return TRUE;
    }
    if (brush.lbStyle != BS_NULL && !background) {
        p->fillRect(area, ColorOf(brush.lbColor));
    }
    if (pen.lopnStyle != PS_NULL) {
        // Mitred, as the pixel rules' square bands meet: a bevel would cut every corner.
        p->setPen(QPen(ColorOf(pen.lopnColor), std::max(pen.lopnWidth.x, 1), Qt::SolidLine,
                       Qt::SquareCap, Qt::MiterJoin));
        p->setBrush(Qt::NoBrush);
        p->drawRect(outline);
    }
    return TRUE;
}

BOOL CDC::PixelRectangle(int left, int top, int right, int bottom) {
    if (!m_sel || !m_sel->bitmap) {
        return FALSE;
    }
    const PixelTarget target = TargetOf(m_sel->bitmap);
    const LOGPEN& pen = m_sel->pen->pen;
    const LOGBRUSH& brush = m_sel->brush->brush;
    if (pen.lopnStyle == PS_NULL) {
        // Without an outline the fill stops one pixel short of right and bottom.
        if (brush.lbStyle != BS_NULL) {
            FillRectangle(target, left, top, right == INT32_MIN ? right : right - 1,
                          bottom == INT32_MIN ? bottom : bottom - 1, brush.lbColor);
        }
        return TRUE;
    }
    const int w = std::max(pen.lopnWidth.x, 1);
    if (brush.lbStyle != BS_NULL) {
        FillRectangle(target, left, top, right, bottom, brush.lbColor);
    }
    // The pen's four bands, worked out in 64 bits: a frame at the ends of the 32-bit range
    // reaches past them. What lies beyond the image is clipped anyway.
    const long long inner = w / 2;
    const long long outer = w - inner;
    const long long l = left, t = top, r = right, b = bottom;
    const auto band = [&](long long x0, long long y0, long long x1, long long y1) {
        const auto bound = [](long long v) {
            return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
        };
        FillRectangle(target, bound(x0), bound(y0), bound(x1), bound(y1), pen.lopnColor);
    };
    band(l - inner, t - inner, r + outer - 1, t + outer);
    band(l - inner, b - 1 - inner, r + outer - 1, b - 1 + outer);
    band(l - inner, t - inner, l + outer, b + outer - 1);
    band(r - 1 - inner, t - inner, r - 1 + outer, b + outer - 1);
    return TRUE;
}

BOOL CDC::RoundRect(int left, int top, int right, int bottom, int width, int height) {
    if (GdiTracing()) {
        GdiTraceLine("RoundRect" + Coordinates({left, top, right, bottom, width, height}));
    }
    if (Record(DrawOp::Kind::RoundRect, {left, top, right, bottom, width, height})) {
        return TRUE;
    }
    if (!m_sel || (!m_sel->bitmap && !PainterMode())) {
        return FALSE;
    }
    const double w = right - 1.0 - left, h = bottom - 1.0 - top;
    const double rx = std::clamp(std::abs(width) / 2.0, 0.0, std::abs(w) / 2);
    const double ry = std::clamp(std::abs(height) / 2.0, 0.0, std::abs(h) / 2);
    const LOGPEN& pen = m_sel->pen->pen;
    const double half = pen.lopnStyle == PS_NULL ? 0 : std::max(pen.lopnWidth.x, 1) / 2.0;
    // The pen reaches half its width either side of the outline's corners.
    return RoundBand(left, top, right, bottom, rx + half, ry + half, std::max(rx - half, 0.0),
                     std::max(ry - half, 0.0));
}

BOOL CDC::RoundRectOuter(int left, int top, int right, int bottom, int outerRadius) {
    if (GdiTracing()) {
        GdiTraceLine("RoundRectOuter" + Coordinates({left, top, right, bottom, outerRadius}));
    }
    if (Record(DrawOp::Kind::RoundRectOuter, {left, top, right, bottom, outerRadius})) {
        return TRUE;
    }
    if (!m_sel || (!m_sel->bitmap && !PainterMode())) {
        return FALSE;
    }
    const double w = right - 1.0 - left, h = bottom - 1.0 - top;
    const LOGPEN& pen = m_sel->pen->pen;
    const double width = pen.lopnStyle == PS_NULL ? 0 : std::max(pen.lopnWidth.x, 1);
    const double half = width / 2;
    const double rx =
        std::clamp(static_cast<double>(std::abs(outerRadius)), 0.0, std::abs(w) / 2 + half);
    const double ry =
        std::clamp(static_cast<double>(std::abs(outerRadius)), 0.0, std::abs(h) / 2 + half);
    return RoundBand(left, top, right, bottom, rx, ry, std::max(rx - width, 0.0),
                     std::max(ry - width, 0.0));
}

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
    return PainterMode() ? PaintRoundBand(shape) : PixelRoundBand(shape);
}

BOOL CDC::PaintRoundBand(const BandShape& shape) {
    const LOGBRUSH& brush = m_sel->brush->brush;
    const LOGPEN& pen = m_sel->pen->pen;
    const auto& [l, t, w, h, penWidth, half, outerRx, outerRy, innerRx, innerRy] = shape;
    // The pen's band as a filled figure between two rounded outlines: a filled curve is
    // flattened far more finely than a stroked one (which strays 0.6 % inside its arc).
    const QRectF box = QRectF(l, t, w, h).normalized();
    QPainterPath inside;
    inside.addRoundedRect(box.adjusted(half, half, -half, -half), innerRx, innerRy);
    QPainterPath band;
    band.setFillRule(Qt::OddEvenFill);
    band.addRoundedRect(box.adjusted(-half, -half, half, half), outerRx, outerRy);
    band.addPath(inside);
    const QTransform transform = ShapeTransform();
    if (Masking()) {
        if (brush.lbStyle != BS_NULL) {
            FillMasked(transform.map(inside), ColorOf(brush.lbColor));
        }
        if (penWidth > 0) {
            FillMasked(transform.map(band), ColorOf(pen.lopnColor));
        }
        return TRUE;
    }
    QPainter* p = m_target.painter;
    p->setTransform(transform);
    p->setRenderHint(QPainter::Antialiasing, true);
    if (brush.lbStyle != BS_NULL) {
        p->fillPath(inside, ColorOf(brush.lbColor));
    }
    if (penWidth > 0) {
        p->fillPath(band, ColorOf(pen.lopnColor));
    }
    return TRUE;
}

BOOL CDC::PixelRoundBand(const BandShape& shape) {
    const LOGBRUSH& brush = m_sel->brush->brush;
    const LOGPEN& pen = m_sel->pen->pen;
    const auto& [l, t, w, h, penWidth, half, outerRx, outerRy, innerRx, innerRy] = shape;
    const PixelTarget target = TargetOf(m_sel->bitmap);
    // The outline grown (d > 0) or shrunk by d, its corners of radius (crx, cry), as a polygon
    // with a point for every pixel or so of each corner's arc; a corner of radius 0 is sharp.
    const auto contour = [&](double d, double crx, double cry) {
        const bool sharp = crx <= 0 || cry <= 0;
        const int steps =
            sharp ? 0 : std::clamp(static_cast<int>(std::ceil(std::max(crx, cry))), 2, 256);
        const double x0 = std::min(l, l + w) - d + crx, x1 = std::max(l, l + w) + d - crx;
        const double y0 = std::min(t, t + h) - d + cry, y1 = std::max(t, t + h) + d - cry;
        struct Corner {
            double x, y, sx, sy;
        } const corners[4] = {{x1, y0, 1, -1}, {x1, y1, 1, 1}, {x0, y1, -1, 1}, {x0, y0, -1, -1}};
        const auto point = [](double x, double y) {
            const auto round = [](double v) {
                return static_cast<std::int32_t>(
                    std::clamp<double>(std::round(v), INT32_MIN, INT32_MAX));
            };
            return POINT{round(x), round(y)};
        };
        std::vector<POINT> points;
        for (int c = 0; c < 4; ++c) {
            const Corner& k = corners[c];
            if (sharp) {
                points.push_back(point(k.x + crx * k.sx, k.y + cry * k.sy));
                continue;
            }
            for (int i = 0; i <= steps; ++i) {
                const double a = (c - 1 + static_cast<double>(i) / steps) * M_PI / 2;
                points.push_back(point(k.x + crx * std::cos(a), k.y + cry * std::sin(a)));
            }
        }
        return points;
    };
    if (brush.lbStyle != BS_NULL) {
        const std::vector<POINT> inside = contour(-half, innerRx, innerRy);
        const std::span<const POINT> one[] = {inside};
        FillPolyPolygon(target, one, ALTERNATE, brush.lbColor);
    }
    if (penWidth > 0) {
        const std::vector<POINT> outer = contour(half, outerRx, outerRy);
        const std::vector<POINT> inner = contour(-half, innerRx, innerRy);
        const std::span<const POINT> band[] = {outer, inner};
        FillPolyPolygon(target, band, ALTERNATE, pen.lopnColor);
    }
    return TRUE;
}

BOOL CDC::Ellipse(int left, int top, int right, int bottom) {
    if (GdiTracing()) {
        GdiTraceLine("Ellipse" + Coordinates({left, top, right, bottom}));
    }
    if (Record(DrawOp::Kind::Ellipse, {left, top, right, bottom})) {
        return TRUE;
    }
    return PainterMode() ? PaintEllipse(left, top, right, bottom)
                         : PixelEllipse(left, top, right, bottom);
}

BOOL CDC::PaintEllipse(int left, int top, int right, int bottom) {
    const LOGBRUSH& brush = m_sel->brush->brush;
    const LOGPEN& pen = m_sel->pen->pen;
    QPainter* p = m_target.painter;
    p->setTransform(ShapeTransform());
    p->setRenderHint(QPainter::Antialiasing, true);
    // The outline runs through sample columns left..right-1 and rows top..bottom-1.
    const double l = left, t = top, r = right, b = bottom;
    const QPointF centre((l + r - 1) / 2, (t + b - 1) / 2);
    const double rx = std::abs(r - l - 1) / 2, ry = std::abs(b - t - 1) / 2;
    if (Masking()) {
        QPainterPath shape;
        shape.addEllipse(centre, rx, ry);
        if (brush.lbStyle != BS_NULL) {
            FillMasked(ShapeTransform().map(shape), ColorOf(brush.lbColor));
        }
        if (pen.lopnStyle != PS_NULL) {
            StrokeMasked(shape, pen, Qt::RoundCap);
        }
        return TRUE;
    }
    p->setBrush(brush.lbStyle != BS_NULL ? QBrush(ColorOf(brush.lbColor)) : QBrush(Qt::NoBrush));
    p->setPen(pen.lopnStyle != PS_NULL ? QPen(ColorOf(pen.lopnColor), std::max(pen.lopnWidth.x, 1),
                                              Qt::SolidLine, Qt::RoundCap)
                                       : QPen(Qt::NoPen));
    p->drawEllipse(centre, rx, ry);
    return TRUE;
}

BOOL CDC::PixelEllipse(int left, int top, int right, int bottom) {
    if (!m_sel || !m_sel->bitmap) {
        return FALSE;
    }
    const PixelTarget target = TargetOf(m_sel->bitmap);
    const LOGBRUSH& brush = m_sel->brush->brush;
    const LOGPEN& pen = m_sel->pen->pen;
    if (brush.lbStyle != BS_NULL) {
        FillEllipseInterior(target, left, top, right, bottom, brush.lbColor);
    }
    if (pen.lopnStyle != PS_NULL) {
        StrokeEllipse(target, left, top, right, bottom, pen.lopnWidth.x, pen.lopnColor);
    }
    return TRUE;
}

BOOL CDC::Polygon(const POINT* points, int count) {
    if (GdiTracing()) {
        std::string line = "Polygon";
        for (int i = 0; i < count; ++i) {
            line += Coordinates({points[i].x, points[i].y});
        }
        GdiTraceLine(line);
    }
    if (count > 0 &&
        Record(DrawOp::Kind::Polygon, {}, std::vector<POINT>(points, points + count))) {
        return TRUE;
    }
    return PainterMode() && count >= 2 ? PaintPolygon(points, count) : PixelPolygon(points, count);
}

BOOL CDC::PaintPolygon(const POINT* points, int count) {
    const LOGBRUSH& brush = m_sel->brush->brush;
    if (brush.lbStyle == BS_NULL) {
        return TRUE;
    }
    QPolygonF polygon;
    for (int i = 0; i < count; ++i) {
        polygon << QPointF(points[i].x, points[i].y);
    }
    const Qt::FillRule rule = m_sel->fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
    QPainterPath shape;
    shape.setFillRule(rule);
    shape.addPolygon(polygon);
    shape.closeSubpath();
    if (Masking()) {
        FillMasked(ShapeTransform().map(shape), ColorOf(brush.lbColor));
        return TRUE;
    }
    QPainter* p = m_target.painter;
    p->setTransform(ShapeTransform());
    p->setRenderHint(QPainter::Antialiasing, true);
    // As a path, which keeps its fill rule: an SVG written from drawPolygon() always says
    // "evenodd", and the star's middle, which it winds twice, would show empty.
    p->fillPath(shape, ColorOf(brush.lbColor));
    return TRUE;
}

BOOL CDC::PixelPolygon(const POINT* points, int count) {
    if (!m_sel || !m_sel->bitmap || count < 2) {
        return FALSE;
    }
    const LOGBRUSH& brush = m_sel->brush->brush;
    if (brush.lbStyle != BS_NULL) {
        FillPolygon(TargetOf(m_sel->bitmap), std::span(points, static_cast<std::size_t>(count)),
                    m_sel->fillMode, brush.lbColor);
    }
    // Only null pens outline polygons in this system; an outline is not drawn.
    return TRUE;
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
        int total = 0;
        for (int c = 0; c < contours; ++c) {
            total += std::max(counts[c], 0);
        }
        Record(DrawOp::Kind::PolyPolygon, {}, std::vector<POINT>(points, points + total),
               std::vector<int>(counts, counts + contours));
        return TRUE;
    }
    const LOGBRUSH& brush = m_sel->brush->brush;
    if (brush.lbStyle == BS_NULL) {
        return TRUE;
    }
    return PainterMode() ? PaintPolyPolygon(points, counts, contours)
                         : PixelPolyPolygon(points, counts, contours);
}

BOOL CDC::PaintPolyPolygon(const POINT* points, const int* counts, int contours) {
    const LOGBRUSH& brush = m_sel->brush->brush;
    QPainterPath path;
    path.setFillRule(m_sel->fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    for (int c = 0, at = 0; c < contours; at += counts[c++]) {
        QPolygonF polygon;
        for (int i = 0; i < counts[c]; ++i) {
            polygon << QPointF(points[at + i].x, points[at + i].y);
        }
        path.addPolygon(polygon);
        path.closeSubpath();
    }
    if (Masking()) {
        FillMasked(ShapeTransform().map(path), ColorOf(brush.lbColor));
        return TRUE;
    }
    QPainter* p = m_target.painter;
    p->setTransform(ShapeTransform());
    p->setRenderHint(QPainter::Antialiasing, true);
    p->fillPath(path, ColorOf(brush.lbColor));
    return TRUE;
}

BOOL CDC::PixelPolyPolygon(const POINT* points, const int* counts, int contours) {
    const LOGBRUSH& brush = m_sel->brush->brush;
    if (!m_sel->bitmap) {
        return FALSE;
    }
    std::vector<std::span<const POINT>> spans;
    for (int c = 0, at = 0; c < contours; at += counts[c++]) {
        spans.emplace_back(points + at, static_cast<std::size_t>(std::max(counts[c], 0)));
    }
    FillPolyPolygon(TargetOf(m_sel->bitmap), spans, m_sel->fillMode, brush.lbColor);
    return TRUE;
}

BOOL CDC::FillPath(const QPainterPath& canvas) {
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
    return PainterMode() ? PaintPath(canvas) : PixelPath(canvas);
}

BOOL CDC::PaintPath(const QPainterPath& canvas) {
    const QColor color = ColorOf(m_sel->brush->brush.lbColor);
    if (Masking()) {
        FillMasked(ShapeTransform().map(canvas), color);
        return TRUE;
    }
    QPainter* p = m_target.painter;
    p->setTransform(ShapeTransform());
    p->setRenderHint(QPainter::Antialiasing, true);
    p->fillPath(canvas, color);
    return TRUE;
}

BOOL CDC::PixelPath(const QPainterPath& canvas) {
    if (!m_sel->bitmap) {
        return FALSE;
    }
    // Qt fills a pixel whose centre lies inside: the sample point (x, y) is the centre of
    // pixel x, y moved by half a pixel.
    QPainter* p = TextPainter();
    p->save();
    p->setTransform(QTransform::fromTranslate(0.5, 0.5));
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->fillPath(canvas, ColorOf(m_sel->brush->brush.lbColor));
    p->restore();
    return TRUE;
}

BOOL CDC::DrawPicture(const Picture& picture, const QRectF& box) {
    if (!(picture.size.width() > 0) || !(picture.size.height() > 0) || box.isEmpty()) {
        return FALSE;
    }
    const QTransform place = QTransform::fromScale(box.width() / picture.size.width(),
                                                   box.height() / picture.size.height()) *
                             QTransform::fromTranslate(box.left(), box.top());
    if (GdiTracing()) {
        GdiTraceLine("DrawPicture " + std::to_string(box.left()) + " " + std::to_string(box.top()) +
                     " " + std::to_string(box.width()) + " " + std::to_string(box.height()));
    }
    if (m_record || m_cutting) {
        return FillPath(place.map(picture.ink));
    }
    if (!m_sel || RenderDeadline::Passed()) {
        return FALSE;
    }
    QPainter* p = nullptr;
    QTransform toDevice;
    if (PainterMode()) {
        p = m_target.painter;
        toDevice = ShapeTransform();
        p->setRenderHint(QPainter::Antialiasing, true);
        p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    } else if (m_sel->bitmap) {
        p = TextPainter();
        p->save();
        toDevice = QTransform::fromTranslate(0.5, 0.5);
    } else {
        return FALSE;
    }
    p->setTransform(toDevice);
    if (picture.kind == Picture::Kind::Svg) {
        QSvgRenderer renderer(picture.svg);
        renderer.render(p, box);
    } else {
        p->drawImage(box, picture.image);
    }
    if (!PainterMode()) {
        p->restore();
    }
    return TRUE;
}

BOOL CDC::ExcludeClipShapes(const std::vector<std::vector<QPointF>>& holes) {
    if (GdiTracing()) {
        GdiTraceLine("ExcludeClipShapes " + std::to_string(holes.size()));
    }
    if (!PainterMode()) {
        return FALSE;
    }
    for (const auto& hole : holes) {
        QPainterPath canvas;
        canvas.addPolygon(QPolygonF(QList<QPointF>(hole.begin(), hole.end())));
        canvas.closeSubpath();
        // Holes are shapes of the canvas, placed like every other shape.
        QPainterPath device = ShapeTransform().map(canvas);
        const QRectF bounds = device.boundingRect();
        m_holes.push_back({std::move(device), bounds});
    }
    return TRUE;
}

void CDC::StrokeMasked(const QPainterPath& canvas, const LOGPEN& pen, Qt::PenCapStyle cap) {
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(pen.lopnWidth.x, 1));
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(cap == Qt::SquareCap ? Qt::MiterJoin : Qt::RoundJoin);
    FillMasked(ShapeTransform().map(stroker.createStroke(canvas)), ColorOf(pen.lopnColor));
}

void CDC::BeginCut() {
    m_cutting = PainterMode();
}

void CDC::EndCut() {
    m_cutting = false;
}

namespace {

// The union of paths, taken in pairs, then pairs of those, and so on: each step meets outlines
// already rid of the edges inside them, so a row of overlapping shapes costs about as much as
// its outline, where cutting them out all at once costs every crossing of every pair.
QPainterPath Union(std::vector<QPainterPath> paths) {
    while (paths.size() > 1) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < paths.size(); i += 2) {
            if (RenderDeadline::Passed()) {
                return {};
            }
            paths[kept++] =
                i + 1 < paths.size() ? paths[i].united(paths[i + 1]) : std::move(paths[i]);
        }
        paths.resize(kept);
    }
    return paths.empty() ? QPainterPath() : std::move(paths.front());
}

} // namespace

QPainterPath CDC::HolesMeeting(const QRectF& bounds) {
    // Only the holes that meet the shape cut it: a glyph meets a few of hundreds.
    std::vector<std::size_t> meeting;
    for (std::size_t i = 0; i < m_holes.size(); ++i) {
        if (m_holes[i].bounds.intersects(bounds)) {
            meeting.push_back(i);
        }
    }
    // The shapes of a seal's face mostly meet the same holes: their union is made once.
    if (meeting != m_holesUnited.holes) {
        std::vector<QPainterPath> paths;
        for (const std::size_t i : meeting) {
            paths.push_back(m_holes[i].path);
        }
        m_holesUnited = {std::move(meeting), Union(std::move(paths))};
    }
    return m_holesUnited.path;
}

void CDC::FillMasked(const QPainterPath& device, const QColor& color) {
    if (RenderDeadline::Passed()) {
        return;
    }
    if (m_cutting) {
        // Not painted: cut out of everything painted from now on.
        m_holes.push_back({device, device.boundingRect()});
        return;
    }
    QPainter* p = m_target.painter;
    p->setTransform(QTransform());
    p->setRenderHint(QPainter::Antialiasing, true);
    const QRectF bounds = device.boundingRect();
    const QPainterPath cut = m_draft ? QPainterPath() : HolesMeeting(bounds);
    const QPainterPath& shape = cut.isEmpty() ? device : device.subtracted(cut);
    if (!m_wear) {
        p->fillPath(shape, color);
    } else {
        // Worn: the colour fading across the seal.
        const QTransform toDevice = ShapeTransform();
        QLinearGradient fade(toDevice.map(m_wear->from), toDevice.map(m_wear->to));
        QColor full = color;
        full.setAlphaF(static_cast<float>(color.alphaF() * m_wear->full));
        QColor light = color;
        light.setAlphaF(static_cast<float>(color.alphaF() * m_wear->full * m_wear->least));
        fade.setColorAt(0, full);
        fade.setColorAt(1, light);
        p->fillPath(shape, QBrush(fade));
    }
    if (m_draft && !m_holes.empty()) {
        // Cleared from the image where they meet the shape, they are cut out of it (and of
        // nothing else there but earlier shapes, which they were cut out of too).
        p->save();
        p->setCompositionMode(QPainter::CompositionMode_DestinationOut);
        for (const Hole& hole : m_holes) {
            if (hole.bounds.intersects(bounds)) {
                p->fillPath(hole.path, Qt::black);
            }
        }
        p->restore();
    }
}

namespace {

void PrepareTextPainter(QPainter& p) {
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::Antialiasing, false);
}

const ResolvedFont& Resolved(HFONT font) {
    if (!font->resolved) {
        // Fonts resolve on first use: a pass whose text is all stamped never needs them.
        font->resolved = new ResolvedFont(ResolveFontOnce(font->logFont));
    }
    return *font->resolved;
}

// Where text goes relative to its anchor, in the font's own (unturned, unstretched) frame.
struct TextPlacement {
    double dx = 0;       // left end of the text
    double baseline = 0; // below the anchor
    QRectF cell;         // what an opaque background fills
};

TextPlacement PlaceText(const ResolvedFont& rf, const QString& string, UINT align) {
    const QFontMetricsF metrics(rf.font);
    const double width = metrics.horizontalAdvance(string);
    TextPlacement p;
    const UINT horizontal = align & TA_CENTER;
    if (horizontal == TA_CENTER) {
        p.dx = -width / 2;
    } else if (horizontal == TA_RIGHT) {
        p.dx = -width;
    }
    p.baseline = rf.ascent;
    if ((align & TA_BASELINE) == TA_BASELINE) {
        p.baseline = 0;
    } else if (align & TA_BOTTOM) {
        p.baseline = rf.ascent - rf.em * 1.0 - metrics.descent();
    }
    p.cell = QRectF(p.dx, 0, width, p.baseline + metrics.descent());
    return p;
}

// A text's outline and placement in its font's own frame, as TextOut fills it. Neither
// depends on the font's turn (that is the frame's), so a ring's characters drawn pass after
// pass, and a seal's texts drawn again one by one, are shaped and outlined once: the same path
// Qt gives, kept per thread for the last few hundred, until a font file changes what a face
// draws.
struct OutlinedText {
    TextPlacement place;
    QPainterPath path;
};

OutlinedText Outlined(const LOGFONT& lf, const ResolvedFont& rf, const QString& string,
                      std::string_view bytes, UINT align) {
    thread_local TextMemo<OutlinedText> remembered(512);
    std::string more(reinterpret_cast<const char*>(&align), sizeof align);
    more.append(bytes);
    return remembered.Get(FontKey(lf, more), [&] {
        OutlinedText text{PlaceText(rf, string, align), QPainterPath()};
        text.path.setFillRule(
            Qt::WindingFill); // as glyphs are filled (overlapping strokes stay ink)
        text.path.addText(QPointF(text.place.dx, text.place.baseline), rf.font, string);
        return text;
    });
}

// The font's turn and stretch about the anchor (x, y).
QTransform TextFrame(const ResolvedFont& rf, double x, double y) {
    QTransform transform;
    transform.translate(x, y);
    transform.rotate(-rf.escapementDegrees);
    transform.scale(rf.horizontalScale, 1.0);
    return transform;
}

// FreeType's gray rasteriser works in bands and can split a band no thinner than one pixel
// row; a row of a glyph bitmap more than about 680 pixels wide overflows its cell pool, and
// Qt then copies a bitmap that was never made. Such glyphs come only from widths far beyond
// the dialog's ranges (a stretched em of at most 200 pixels there): with a margin, anything
// whose turned, stretched cell reaches 512 pixels across is drawn from its outlines instead.
bool GlyphTooWideToRasterise(const ResolvedFont& rf) {
    constexpr double kMaxRasterisedExtent = 512;
    const double radians = rf.escapementDegrees * M_PI / 180;
    const double c = std::abs(std::cos(radians));
    const double s = std::abs(std::sin(radians));
    const double wide = rf.em * rf.horizontalScale;
    const double tall = rf.cellHeight;
    return std::max(c * wide + s * tall, s * wide + c * tall) >= kMaxRasterisedExtent;
}

// The pixel rules' text: Qt's grayscale glyphs at the anchor, which is a whole pixel.
void PaintPixelText(QPainter& p, const ResolvedFont& rf, const QString& string,
                    const TextPlacement& place, int x, int y, const QColor& color, bool opaque) {
    p.setFont(rf.font);
    p.setPen(color);
    p.setTransform(TextFrame(rf, x, y));
    if (opaque) {
        p.fillRect(place.cell, Qt::white);
    }
    if (GlyphTooWideToRasterise(rf)) {
        // Filled as outlines, as Qt itself draws glyphs too large for its glyph cache.
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addText(QPointF(place.dx, place.baseline), rf.font, string);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.fillPath(path, color);
        p.setRenderHint(QPainter::Antialiasing, false);
        return;
    }
    p.drawText(QPointF(place.dx, place.baseline), string);
}

// The text painted onto white paper, kept with the pixels its glyphs reach; not usable when
// it is too large to keep or might reach past the scratch image. Glyphs are found three ways
// (painted on white, painted on black, their coverage alone) so that no faint edge pixel
// goes unnoticed whatever the colour.
std::unique_ptr<TextStamp> MakeTextStamp(const ResolvedFont& rf, const QString& string,
                                         const TextPlacement& place, const QColor& color) {
    auto stamp = std::make_unique<TextStamp>();
    stamp->dx = place.dx;
    stamp->baseline = place.baseline;
    stamp->cellWidth = place.cell.width();
    stamp->cellHeight = place.cell.height();
    if (GlyphTooWideToRasterise(rf)) {
        return stamp;
    }
    const double margin = rf.em; // ink may stand out of the cell, never by an em
    const QRect box = TextFrame(rf, 0, 0)
                          .mapRect(place.cell.adjusted(-margin, -margin, margin, margin))
                          .toAlignedRect()
                          .adjusted(-2, -2, 2, 2);
    constexpr long long kMaxScratchPixels = 512 * 512;
    if (static_cast<long long>(box.width()) * box.height() > kMaxScratchPixels) {
        return stamp;
    }
    const auto paint = [&](QImage::Format format, std::uint32_t fill) {
        QImage scratch(box.size(), format);
        scratch.fill(fill);
        QPainter p(&scratch);
        PrepareTextPainter(p);
        PaintPixelText(p, rf, string, place, -box.left(), -box.top(), color, false);
        return scratch;
    };
    const QImage onWhite = paint(QImage::Format_RGB32, 0xFFFFFFFFu);
    const QImage onBlack = paint(QImage::Format_RGB32, 0xFF000000u);
    const QImage coverage = paint(QImage::Format_Alpha8, 0);

    const int w = box.width(), h = box.height();
    std::vector<std::uint8_t> covered(static_cast<std::size_t>(w) * h);
    int minX = w, minY = h, maxX = -1, maxY = -1;
    for (int y = 0; y < h; ++y) {
        const auto* white = reinterpret_cast<const std::uint32_t*>(onWhite.constScanLine(y));
        const auto* black = reinterpret_cast<const std::uint32_t*>(onBlack.constScanLine(y));
        const std::uint8_t* alpha = coverage.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            if (white[x] != 0xFFFFFFFFu || black[x] != 0xFF000000u || alpha[x] != 0) {
                covered[static_cast<std::size_t>(y) * w + x] = 1;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    if (maxX < 0) {
        stamp->usable = true;
        return stamp; // nothing visible: nothing to copy
    }
    if (minX == 0 || minY == 0 || maxX == w - 1 || maxY == h - 1) {
        return stamp; // ink at the scratch's edge may have been cut
    }
    stamp->usable = true;
    stamp->left = box.left() + minX;
    stamp->top = box.top() + minY;
    stamp->width = maxX - minX + 1;
    stamp->height = maxY - minY + 1;
    stamp->pixels.reserve(static_cast<std::size_t>(stamp->width) * stamp->height);
    stamp->covered.reserve(stamp->pixels.capacity());
    for (int y = minY; y <= maxY; ++y) {
        const auto* white = reinterpret_cast<const std::uint32_t*>(onWhite.constScanLine(y));
        const std::uint8_t* mask = covered.data() + static_cast<std::size_t>(y) * w;
        stamp->pixels.insert(stamp->pixels.end(), white + minX, white + maxX + 1);
        stamp->covered.insert(stamp->covered.end(), mask + minX, mask + maxX + 1);
    }
    return stamp;
}

} // namespace

QPainter* CDC::TextPainter() {
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(&m_sel->bitmap->image);
        PrepareTextPainter(*m_painter);
    }
    return m_painter.get();
}

BOOL CDC::TextOut(int x, int y, const char* bytes, int count) {
    if (RenderDeadline::Passed()) {
        return TRUE; // the pass is thrown away
    }
    const CString text(bytes, static_cast<std::size_t>(std::max(count, 0)));
    if (GdiTracing()) {
        GdiTraceLine("TextOut" + Coordinates({x, y}) + " " + TraceQuoted(text.ToUtf8()));
    }
    if (count > 0 &&
        Record(DrawOp::Kind::TextOut, {x, y}, {}, {}, std::string_view(bytes, count))) {
        return TRUE;
    }
    if (!m_sel || (!m_sel->bitmap && !PainterMode())) {
        return FALSE;
    }
    if (count <= 0) {
        return TRUE;
    }
    return PainterMode() ? PaintText(x, y, bytes, count, text)
                         : PixelText(x, y, bytes, count, text);
}

BOOL CDC::PaintText(int x, int y, const char* bytes, int count, const CString& text) {
    HFONT font = m_sel->font;
    const QColor color = ColorOf(m_sel->textColor);
    // Outlines scale cleanly and stay vector in an SVG.
    const ResolvedFont& rf = Resolved(font);
    const OutlinedText outlined = Outlined(font->logFont, rf, text.ToQString(),
                                           std::string_view(bytes, count), m_sel->textAlign);
    const TextPlacement& place = outlined.place;
    const QPainterPath& path = outlined.path;
    const QTransform transform = TextFrame(rf, x, y) * TextTransform();
    QPainter* p = m_target.painter;
    p->setTransform(transform);
    p->setRenderHint(QPainter::Antialiasing, true);
    if (m_sel->bkMode == OPAQUE) {
        p->fillRect(place.cell, Qt::white);
    }
    if (Masking()) {
        FillMasked(transform.map(path), color);
        return TRUE;
    }
    p->fillPath(path, color);
    return TRUE;
}

BOOL CDC::PixelText(int x, int y, const char* bytes, int count, const CString& text) {
    HFONT font = m_sel->font;
    const QColor color = ColorOf(m_sel->textColor);
    const bool opaque = m_sel->bkMode == OPAQUE;
    if (!opaque) {
        const std::string key =
            TextStampKey(font->logFont, bytes, count, m_sel->textAlign, m_sel->textColor);
        const TextStamp* stamp = FindTextStamp(key);
        if (!stamp) {
            const ResolvedFont& rf = Resolved(font);
            const QString string = text.ToQString();
            stamp = StoreTextStamp(
                key, MakeTextStamp(rf, string, PlaceText(rf, string, m_sel->textAlign), color));
        }
        if (stamp) {
            if (stamp->ApplyIfOnWhite(TargetOf(m_sel->bitmap), x, y)) {
                return TRUE;
            }
            // Over ink: drawn by Qt, where the stamp already knows the text's measures.
            TextPlacement place;
            place.dx = stamp->dx;
            place.baseline = stamp->baseline;
            place.cell = QRectF(stamp->dx, 0, stamp->cellWidth, stamp->cellHeight);
            PaintPixelText(*TextPainter(), Resolved(font), text.ToQString(), place, x, y, color,
                           false);
            return TRUE;
        }
    }
    const ResolvedFont& rf = Resolved(font);
    const QString string = text.ToQString();
    PaintPixelText(*TextPainter(), rf, string, PlaceText(rf, string, m_sel->textAlign), x, y, color,
                   opaque);
    return TRUE;
}

namespace {

struct UprightText {
    QPainterPath outline;
    double advance = 0;
};

UprightText WorkOutUpright(const LOGFONT& font, const CString& text) {
    LOGFONT upright = font;
    upright.lfEscapement = 0;
    const ResolvedFont rf = ResolveFontOnce(upright);
    const QString string = text.ToQString();
    const TextPlacement place = PlaceText(rf, string, TA_CENTER | TA_TOP);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addText(QPointF(place.dx, place.baseline), rf.font, string);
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

CClientDC::CClientDC(const void*) : CDC(DisplayFormat()) {}

int DisplayBitsPerPixel() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 32;
}

// The painter's way of drawing: through a caller's QPainter (an image of any size, an SVG or a
// PDF), antialiased, with true curves and every coordinate scaled, and the masks wear and a cut
// face leave cut out of every shape as a path (SVG has no clipping to rely on).

#include "render/surface/DrawingBackend.h"

#include "render/surface/CString.h"
#include "render/surface/Picture.h"
#include "render/surface/RenderDeadline.h"
#include "render/surface/TextMemo.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <optional>

using namespace drawing;

CDC::PainterBackend::PainterBackend(CDC& dc, const PainterTarget& target)
    : Backend(dc), m_target(target) {}

QTransform CDC::PainterBackend::ShapeTransform() const {
    const double s = m_target.scale;
    return QTransform().translate(m_target.offsetX + s / 2, m_target.offsetY + s / 2).scale(s, s);
}

QTransform CDC::PainterBackend::TextTransform() const {
    return QTransform()
        .translate(m_target.offsetX, m_target.offsetY)
        .scale(m_target.scale, m_target.scale);
}

QImage* CDC::PainterBackend::Pixels(QTransform* canvasToPixels, bool* onPaper) {
    QPaintDevice* device = m_target.painter->device();
    if (!device || device->devType() != QInternal::Image) {
        return nullptr; // an SVG or a PDF
    }
    *canvasToPixels = ShapeTransform();
    *onPaper = !m_target.clearBackground;
    return static_cast<QImage*>(device);
}

BOOL CDC::PainterBackend::Rectangle(int left, int top, int right, int bottom) {
    const LOGBRUSH& brush = m_dc.m_sel->brush->brush;
    const LOGPEN& pen = m_dc.m_sel->pen->pen;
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

BOOL CDC::PainterBackend::RoundBand(const BandShape& shape) {
    const LOGBRUSH& brush = m_dc.m_sel->brush->brush;
    const LOGPEN& pen = m_dc.m_sel->pen->pen;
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

BOOL CDC::PainterBackend::Ellipse(int left, int top, int right, int bottom) {
    const LOGBRUSH& brush = m_dc.m_sel->brush->brush;
    const LOGPEN& pen = m_dc.m_sel->pen->pen;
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

BOOL CDC::PainterBackend::Polygon(const POINT* points, int count) {
    if (count < 2) {
        return FALSE;
    }
    const LOGBRUSH& brush = m_dc.m_sel->brush->brush;
    if (brush.lbStyle == BS_NULL) {
        return TRUE;
    }
    QPolygonF polygon;
    for (int i = 0; i < count; ++i) {
        polygon << QPointF(points[i].x, points[i].y);
    }
    const Qt::FillRule rule = m_dc.m_sel->fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
    QPainterPath shape;
    shape.setFillRule(rule);
    shape.addPolygon(polygon);
    shape.closeSubpath();
    // As a path, which keeps its fill rule: an SVG written from drawPolygon() always says
    // "evenodd", and the star's middle, which it winds twice, would show empty.
    FillCanvas(shape, ColorOf(brush.lbColor));
    return TRUE;
}

BOOL CDC::PainterBackend::PolyPolygon(const POINT* points, const int* counts, int contours) {
    const LOGBRUSH& brush = m_dc.m_sel->brush->brush;
    QPainterPath path;
    path.setFillRule(m_dc.m_sel->fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    for (int c = 0, at = 0; c < contours; at += counts[c++]) {
        QPolygonF polygon;
        for (int i = 0; i < counts[c]; ++i) {
            polygon << QPointF(points[at + i].x, points[at + i].y);
        }
        path.addPolygon(polygon);
        path.closeSubpath();
    }
    FillCanvas(path, ColorOf(brush.lbColor));
    return TRUE;
}

BOOL CDC::PainterBackend::Path(const QPainterPath& canvas, bool) {
    FillCanvas(canvas, ColorOf(m_dc.m_sel->brush->brush.lbColor));
    return TRUE;
}

void CDC::PainterBackend::FillCanvas(const QPainterPath& canvas, const QColor& color) {
    if (Masking()) {
        FillMasked(ShapeTransform().map(canvas), color);
        return;
    }
    QPainter* p = m_target.painter;
    p->setTransform(ShapeTransform());
    p->setRenderHint(QPainter::Antialiasing, true);
    p->fillPath(canvas, color);
}

BOOL CDC::PainterBackend::DrawPicture(const Picture& picture, const QRectF& box) {
    QPainter* p = m_target.painter;
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    p->setTransform(ShapeTransform());
    PaintPicture(*p, picture, box);
    return TRUE;
}

namespace {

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

// A draft's text: the outline Qt gives at one reference em, scaled to the font's em. Unhinted
// outlines scale exactly but for their points' rounding to 1/64 of a pixel, which the reference
// makes finer still, so a draft's text differs from the exact one by slivers of antialiasing;
// and each character of a face is shaped once, where the bulk rasters, which draw every text at
// a size of its own, made Qt load a font at each size to measure and outline a few characters.
constexpr int kReferenceEm = 256;

struct ReferenceText {
    QPainterPath path; // from the pen's start on the baseline
    double advance = 0;
    double descent = 0;
};

const ReferenceText& AtReference(const LOGFONT& lf, const QString& string, std::string_view bytes) {
    thread_local TextMemo<ReferenceText> remembered(1024);
    LOGFONT reference = lf;
    reference.lfHeight = -kReferenceEm; // the em itself
    reference.lfWidth = 0;              // the stretch is the frame's
    return remembered.Get(FontKey(reference, bytes), [&] {
        const ResolvedFont rf = ResolveFontOnce(reference);
        const QFontMetricsF metrics(rf.font);
        ReferenceText text{QPainterPath(), metrics.horizontalAdvance(string), metrics.descent()};
        text.path.setFillRule(Qt::WindingFill);
        text.path.addText(QPointF(0, 0), rf.font, string);
        return text;
    });
}

} // namespace

BOOL CDC::PainterBackend::Text(int x, int y, const char* bytes, int count, const CString& text) {
    HFONT font = m_dc.m_sel->font;
    const QColor color = ColorOf(m_dc.m_sel->textColor);
    // Outlines scale cleanly and stay vector in an SVG.
    const ResolvedFont& rf = Resolved(font);
    const std::string_view key(bytes, count);
    const UINT align = m_dc.m_sel->textAlign;
    TextPlacement place;
    const QPainterPath* path = nullptr;
    QTransform glyphs; // the outline's own frame onto the font's
    std::optional<OutlinedText> outlined;
    if (m_dc.Draft()) {
        const ReferenceText& reference = AtReference(font->logFont, text.ToQString(), key);
        const double k = rf.em / static_cast<double>(kReferenceEm);
        place = PlaceText(rf, reference.advance * k, reference.descent * k, align);
        path = &reference.path;
        glyphs = QTransform(k, 0, 0, k, place.dx, place.baseline);
    } else {
        outlined = Outlined(font->logFont, rf, text.ToQString(), key, align);
        place = outlined->place;
        path = &outlined->path;
    }
    const QTransform frame = TextFrame(rf, x, y) * TextTransform();
    const QTransform transform = glyphs * frame;
    QPainter* p = m_target.painter;
    const QImage* coverage = nullptr;
    QImage tapped;
    QPoint at;
    QPainterPath onDevice; // the outline in device pixels, once a tap needed it
    if (m_dc.m_textTap) {
        QPaintDevice* device = p->device();
        if (device && device->devType() == QInternal::Image) {
            // The text alone, rasterised once: told to the tap, then painted as it is.
            onDevice = transform.map(*path);
            const QRect box = onDevice.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1) &
                              QRect(0, 0, device->width(), device->height());
            tapped = QImage(std::max(box.width(), 1), std::max(box.height(), 1),
                            QImage::Format_ARGB32_Premultiplied);
            tapped.fill(Qt::transparent);
            at = box.topLeft();
            if (!box.isEmpty()) {
                QPainter alone(&tapped);
                alone.setRenderHint(QPainter::Antialiasing, true);
                alone.translate(-at);
                alone.fillPath(onDevice, color);
            }
            m_dc.m_textTap({key, font->logFont, tapped, at});
            coverage = &tapped;
        }
    }
    p->setTransform(frame);
    p->setRenderHint(QPainter::Antialiasing, true);
    if (m_dc.m_sel->bkMode == OPAQUE) {
        p->fillRect(place.cell, Qt::white);
    }
    // Painted from the coverage, but where holes are cut from the outline itself.
    if (coverage && !m_cutting && (m_dc.m_draft || m_holes.empty())) {
        const QRectF box(at, coverage->size());
        p->setTransform(QTransform());
        // A worn seal's fade, taken at the text's middle: a draft's text is a few pixels wide.
        p->setOpacity(WornOpacityAt(box.center()));
        p->drawImage(at, *coverage);
        p->setOpacity(1);
        ClearHolesMeeting(box);
        return TRUE;
    }
    if (Masking()) {
        FillMasked(coverage ? onDevice : transform.map(*path), color);
        return TRUE;
    }
    p->setTransform(transform);
    p->fillPath(*path, color);
    return TRUE;
}

BOOL CDC::PainterBackend::ExcludeClipShapes(const std::vector<std::vector<QPointF>>& holes) {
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

void CDC::PainterBackend::StrokeMasked(const QPainterPath& canvas, const LOGPEN& pen,
                                       Qt::PenCapStyle cap) {
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(pen.lopnWidth.x, 1));
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(cap == Qt::SquareCap ? Qt::MiterJoin : Qt::RoundJoin);
    FillMasked(ShapeTransform().map(stroker.createStroke(canvas)), ColorOf(pen.lopnColor));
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

QPainterPath CDC::PainterBackend::HolesMeeting(const QRectF& bounds) {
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

void CDC::PainterBackend::FillMasked(const QPainterPath& device, const QColor& color) {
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
    const QPainterPath cut = m_dc.m_draft ? QPainterPath() : HolesMeeting(bounds);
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
    if (m_dc.m_draft) {
        ClearHolesMeeting(bounds);
    }
}

void CDC::PainterBackend::ClearHolesMeeting(const QRectF& bounds) {
    if (m_holes.empty()) {
        return;
    }
    // Cleared from the image where they meet the shape, they are cut out of it (and of nothing
    // else there but earlier shapes, which they were cut out of too).
    QPainter* p = m_target.painter;
    p->save();
    p->setTransform(QTransform());
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setCompositionMode(QPainter::CompositionMode_DestinationOut);
    for (const Hole& hole : m_holes) {
        if (hole.bounds.intersects(bounds)) {
            p->fillPath(hole.path, Qt::black);
        }
    }
    p->restore();
}

double CDC::PainterBackend::WornOpacityAt(QPointF device) const {
    if (!m_wear) {
        return 1;
    }
    // As the worn gradient FillMasked paints: full at `from`, full * least at `to`.
    const QTransform toDevice = ShapeTransform();
    const QPointF from = toDevice.map(m_wear->from), to = toDevice.map(m_wear->to);
    const QPointF across = to - from;
    const double length2 = QPointF::dotProduct(across, across);
    const double t =
        length2 > 0 ? std::clamp(QPointF::dotProduct(device - from, across) / length2, 0.0, 1.0)
                    : 0.0;
    return m_wear->full * (1 + (m_wear->least - 1) * t);
}

// The pixel rules' way of drawing: whole pixels into the context's bitmap (Raster.h), text
// with Qt's grayscale glyphs at whole-pixel anchors, stamped where it lands on white paper.

#include "render/surface/DrawingBackend.h"

#include "render/surface/CString.h"
#include "render/surface/Picture.h"
#include "render/surface/TextStampCache.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <span>

using namespace drawing;

QImage* CDC::PixelBackend::Pixels(QTransform* canvasToPixels, bool* onPaper) {
    if (!m_dc.m_sel || !m_dc.m_sel->bitmap) {
        return nullptr;
    }
    m_painter.reset(); // its text is in the pixels; a new one is made for the next
    // The centre of pixel x is the sample point x, drawn from x + 0.5.
    *canvasToPixels = QTransform::fromTranslate(0.5, 0.5);
    *onPaper = true;
    return &m_dc.m_sel->bitmap->image;
}

BOOL CDC::PixelBackend::Rectangle(int left, int top, int right, int bottom) {
    if (!m_dc.m_sel || !m_dc.m_sel->bitmap) {
        return FALSE;
    }
    const PixelTarget target = TargetOf(m_dc.m_sel->bitmap);
    const LOGPEN& pen = m_dc.m_sel->pen->pen;
    const LOGBRUSH& brush = m_dc.m_sel->brush->brush;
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

BOOL CDC::PixelBackend::RoundBand(const BandShape& shape) {
    const LOGBRUSH& brush = m_dc.m_sel->brush->brush;
    const LOGPEN& pen = m_dc.m_sel->pen->pen;
    const auto& [l, t, w, h, penWidth, half, outerRx, outerRy, innerRx, innerRy] = shape;
    const PixelTarget target = TargetOf(m_dc.m_sel->bitmap);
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

BOOL CDC::PixelBackend::Ellipse(int left, int top, int right, int bottom) {
    if (!m_dc.m_sel || !m_dc.m_sel->bitmap) {
        return FALSE;
    }
    const PixelTarget target = TargetOf(m_dc.m_sel->bitmap);
    const LOGBRUSH& brush = m_dc.m_sel->brush->brush;
    const LOGPEN& pen = m_dc.m_sel->pen->pen;
    if (brush.lbStyle != BS_NULL) {
        FillEllipseInterior(target, left, top, right, bottom, brush.lbColor);
    }
    if (pen.lopnStyle != PS_NULL) {
        StrokeEllipse(target, left, top, right, bottom, pen.lopnWidth.x, pen.lopnColor);
    }
    return TRUE;
}

BOOL CDC::PixelBackend::Polygon(const POINT* points, int count) {
    if (!m_dc.m_sel || !m_dc.m_sel->bitmap || count < 2) {
        return FALSE;
    }
    const LOGBRUSH& brush = m_dc.m_sel->brush->brush;
    if (brush.lbStyle != BS_NULL) {
        FillPolygon(TargetOf(m_dc.m_sel->bitmap),
                    std::span(points, static_cast<std::size_t>(count)), m_dc.m_sel->fillMode,
                    brush.lbColor);
    }
    // Only null pens outline polygons in this system; an outline is not drawn.
    return TRUE;
}

BOOL CDC::PixelBackend::PolyPolygon(const POINT* points, const int* counts, int contours) {
    const LOGBRUSH& brush = m_dc.m_sel->brush->brush;
    if (!m_dc.m_sel->bitmap) {
        return FALSE;
    }
    std::vector<std::span<const POINT>> spans;
    for (int c = 0, at = 0; c < contours; at += counts[c++]) {
        spans.emplace_back(points + at, static_cast<std::size_t>(std::max(counts[c], 0)));
    }
    FillPolyPolygon(TargetOf(m_dc.m_sel->bitmap), spans, m_dc.m_sel->fillMode, brush.lbColor);
    return TRUE;
}

BOOL CDC::PixelBackend::Path(const QPainterPath& canvas, bool glyphs) {
    if (!m_dc.m_sel->bitmap) {
        return FALSE;
    }
    // Qt fills a pixel whose centre lies inside: the sample point (x, y) is the centre of
    // pixel x, y moved by half a pixel. Glyphs are antialiased, as text is.
    QPainter* p = TextPainter();
    p->save();
    p->setTransform(QTransform::fromTranslate(0.5, 0.5));
    p->setRenderHint(QPainter::Antialiasing, glyphs);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->fillPath(canvas, ColorOf(m_dc.m_sel->brush->brush.lbColor));
    p->restore();
    return TRUE;
}

BOOL CDC::PixelBackend::DrawPicture(const Picture& picture, const QRectF& box) {
    if (!m_dc.m_sel->bitmap) {
        return FALSE;
    }
    QPainter* p = TextPainter();
    p->save();
    p->setTransform(QTransform::fromTranslate(0.5, 0.5));
    PaintPicture(*p, picture, box);
    p->restore();
    return TRUE;
}

namespace {

void PrepareTextPainter(QPainter& p) {
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::Antialiasing, false);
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

QPainter* CDC::PixelBackend::TextPainter() {
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(&m_dc.m_sel->bitmap->image);
        PrepareTextPainter(*m_painter);
    }
    return m_painter.get();
}

BOOL CDC::PixelBackend::Text(int x, int y, const char* bytes, int count, const CString& text) {
    HFONT font = m_dc.m_sel->font;
    const QColor color = ColorOf(m_dc.m_sel->textColor);
    const bool opaque = m_dc.m_sel->bkMode == OPAQUE;
    if (!opaque) {
        const std::string key =
            TextStampKey(font->logFont, bytes, count, m_dc.m_sel->textAlign, m_dc.m_sel->textColor);
        const TextStamp* stamp = FindTextStamp(key);
        if (!stamp) {
            const ResolvedFont& rf = Resolved(font);
            const QString string = text.ToQString();
            stamp = StoreTextStamp(
                key,
                MakeTextStamp(rf, string, PlaceText(rf, string, m_dc.m_sel->textAlign), color));
        }
        if (stamp) {
            if (stamp->ApplyIfOnWhite(TargetOf(m_dc.m_sel->bitmap), x, y)) {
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
    PaintPixelText(*TextPainter(), rf, string, PlaceText(rf, string, m_dc.m_sel->textAlign), x, y,
                   color, opaque);
    return TRUE;
}

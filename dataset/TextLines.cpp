#include "dataset/TextLines.h"

#include "render/seal/SealRenderer.h"
#include "render/surface/CString.h"
#include "render/surface/DC.h"
#include "render/surface/QuickFloor.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>

using namespace seal;

using namespace design;

using namespace output;

namespace dataset {

namespace {

using Element = CSealRenderer::Element;
constexpr double kPi = std::numbers::pi;

struct InkPixel {
    double x, y;
    int alpha = 255;
};

struct ElementInk {
    std::vector<InkPixel> pixels; // the whole element's
    std::vector<TextCharacter> characters;
};

// A character's box along its own baseline (turned by its escapement), about its ink.
std::array<QPointF, 4> CharacterBox(const std::vector<InkPixel>& ink, double escapementDegrees) {
    const double a = escapementDegrees * kPi / 180;
    const QPointF along(std::cos(a), -std::sin(a)); // reading direction, y downwards
    const QPointF down(std::sin(a), std::cos(a));   // from the character's top to its foot
    double u0 = 1e18, u1 = -1e18, v0 = 1e18, v1 = -1e18;
    for (const InkPixel& p : ink) {
        const QPointF q(p.x, p.y);
        const double u = QPointF::dotProduct(q, along), v = QPointF::dotProduct(q, down);
        u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
    }
    constexpr double kPad = 1;
    u0 -= kPad, u1 += kPad, v0 -= kPad, v1 += kPad;
    return {along * u0 + down * v0, along * u1 + down * v0, along * u1 + down * v1,
            along * u0 + down * v1};
}

// The characters an operation drew, boxed about their ink. A line drawn at once has its ink cut
// into as many equal slices along the line as it has characters, each boxed about its slice.
void AddCharacters(std::string_view bytes, const LOGFONT& font, const std::vector<InkPixel>& ink,
                   std::vector<TextCharacter>& characters) {
    const QList<uint> text = CString(bytes.data(), bytes.size()).ToQString().toUcs4();
    const double escapement = font.lfEscapement / 10.0;
    const auto pixels = [](const std::vector<InkPixel>& of) {
        std::vector<InkDot> out;
        out.reserve(of.size());
        for (const InkPixel& p : of) {
            out.push_back({static_cast<int>(p.x), static_cast<int>(p.y), p.alpha});
        }
        return out;
    };
    if (text.size() <= 1) {
        const char32_t c = text.isEmpty() ? U' ' : text.front();
        characters.push_back(
            {QString::fromUcs4(&c, 1).toStdString(), CharacterBox(ink, escapement), pixels(ink)});
        return;
    }
    const double a = escapement * kPi / 180;
    const auto along = [&](const InkPixel& p) { return p.x * std::cos(a) - p.y * std::sin(a); };
    double u0 = 1e18, u1 = -1e18;
    for (const InkPixel& p : ink) {
        u0 = std::min(u0, along(p)), u1 = std::max(u1, along(p));
    }
    const auto n = static_cast<std::size_t>(text.size());
    std::vector<std::vector<InkPixel>> slices(n);
    for (const InkPixel& p : ink) {
        const auto k =
            static_cast<std::size_t>((along(p) - u0) / (u1 - u0 + 1e-9) * static_cast<double>(n));
        slices[std::min(k, n - 1)].push_back(p);
    }
    for (std::size_t k = 0; k < n; ++k) {
        const char32_t c = text[static_cast<qsizetype>(k)];
        if (!slices[k].empty() && !QChar::isSpace(c)) {
            characters.push_back({QString::fromUcs4(&c, 1).toStdString(),
                                  CharacterBox(slices[k], escapement), pixels(slices[k])});
        }
    }
}

// The seal drawn as its draft raster, each text element's ink taken as it was drawn, operation
// by operation (a character at a time), with each character's box: the text rasterised once
// for the image and its labels.
struct DrawnInks {
    QImage image;
    std::map<Element, ElementInk> elements;
};

DrawnInks DrawnWithInks(const RenderJob& job, const OutputGeometry& g) {
    DrawnInks drawn;
    CSealRenderer renderer;
    static_cast<SealSettings&>(renderer) = job.settings;
    renderer.m_extras = job.extras;
    std::optional<Element> current;
    renderer.m_elementBegins = [&](Element e) { current = e; };
    QImage image(g.side, g.Height(),
                 job.transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    image.fill(job.transparent ? Qt::transparent : Qt::white);
    {
        QPainter painter(&image);
        CDC dc;
        dc.CreatePainterDC(PainterTargetFor(g, painter, job.transparent));
        dc.SetDraft(true);
        dc.SetTextTap([&](const CDC::TextInk& text) {
            if (!current) {
                return;
            }
            std::vector<InkPixel> mine;
            const QImage& c = text.coverage;
            for (int y = 0; y < c.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(c.constScanLine(y));
                for (int x = 0; x < c.width(); ++x) {
                    if (qAlpha(line[x]) > 0) {
                        mine.push_back(
                            {text.at.x() + x + 0.5, text.at.y() + y + 0.5, qAlpha(line[x])});
                    }
                }
            }
            if (mine.empty()) {
                return;
            }
            ElementInk& ink = drawn.elements[*current];
            AddCharacters(text.bytes, text.font, mine, ink.characters);
            ink.pixels.insert(ink.pixels.end(), mine.begin(), mine.end());
        });
        renderer.DrawSealOn(dc);
        dc.DeleteDC();
    }
    // The pixel rules' image is drawn by them; its texts' ink is the painter's, a level of
    // antialiasing apart.
    drawn.image = g.pixelRules ? RenderRaster(job, g) : std::move(image);
    return drawn;
}

TextLine Straight(const std::vector<InkPixel>& ink) {
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (const InkPixel& p : ink) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    constexpr double kPad = 1; // the pixel's half and half a pixel more
    TextLine line;
    line.polygon = {{x0 - kPad, y0 - kPad},
                    {x1 + kPad, y0 - kPad},
                    {x1 + kPad, y1 + kPad},
                    {x0 - kPad, y1 + kPad}};
    return line;
}

// The band's edge as a smooth curve that holds every bin's radius (outwards true: from outside,
// at the largest; else from inside, at the smallest). The radii's trend (a straight line fitted
// to each bin's neighbours three either way: it follows an oval's edge as well as a circle's)
// is moved out by the farthest any bin two either way stands beyond it, so a character's own
// shape (a short 一 beside a tall 高) does not bend the line, and a three-bin average smooths
// the steps, never inside a bin's own ink.
std::vector<double> SmoothBand(const std::vector<double>& radii, bool outwards) {
    const std::size_t n = radii.size();
    const auto window = [&](std::size_t k, std::size_t reach) {
        return std::pair{k >= reach ? k - reach : 0, std::min(n - 1, k + reach)};
    };
    std::vector<double> trend(n), beyond(n), band(n);
    for (std::size_t k = 0; k < n; ++k) {
        const auto [from, to] = window(k, 3);
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        const double m = static_cast<double>(to - from + 1);
        for (std::size_t j = from; j <= to; ++j) {
            const double x = static_cast<double>(j) - static_cast<double>(k);
            sx += x, sy += radii[j], sxx += x * x, sxy += x * radii[j];
        }
        const double d = m * sxx - sx * sx;
        trend[k] = std::abs(d) > 1e-12 ? (sy * sxx - sx * sxy) / d : sy / m;
    }
    for (std::size_t k = 0; k < n; ++k) {
        const auto [from, to] = window(k, 2);
        double v = radii[k] - trend[k];
        for (std::size_t j = from; j <= to; ++j) {
            v = outwards ? std::max(v, radii[j] - trend[j]) : std::min(v, radii[j] - trend[j]);
        }
        beyond[k] = v;
    }
    for (std::size_t k = 0; k < n; ++k) {
        const auto [from, to] = window(k, 1);
        double sum = 0;
        for (std::size_t j = from; j <= to; ++j) {
            sum += trend[j] + beyond[j];
        }
        const double mean = sum / static_cast<double>(to - from + 1);
        band[k] = std::max(0.0, outwards ? std::max(mean, radii[k]) : std::min(mean, radii[k]));
    }
    return band;
}

// A line along the ring: its ink in angle and radius about the centre, in bins of at most ten
// degrees; the polygon's corners lie on the bins' edges, far enough out that the straight side
// between two corners passes outside the ink of the arc between them.
TextLine Curved(const std::vector<InkPixel>& ink, QPointF centre, bool topArc) {
    // Angles about the line's middle (up for the top arc, down for the lower one).
    const double middle = topArc ? -kPi / 2 : kPi / 2;
    const auto phiOf = [&](const InkPixel& p) {
        double phi = std::atan2(p.y - centre.y(), p.x - centre.x()) - middle;
        while (phi <= -kPi) {
            phi += 2 * kPi;
        }
        while (phi > kPi) {
            phi -= 2 * kPi;
        }
        return phi;
    };
    double lo = 1e9, hi = -1e9, rLo = 1e18, rHi = 0;
    for (const InkPixel& p : ink) {
        const double phi = phiOf(p);
        const double r = std::sqrt((p.x - centre.x()) * (p.x - centre.x()) +
                                   (p.y - centre.y()) * (p.y - centre.y()));
        lo = std::min(lo, phi), hi = std::max(hi, phi);
        rLo = std::min(rLo, r), rHi = std::max(rHi, r);
    }
    constexpr double kPad = 1;
    const double reach = kPad / std::max(rLo, 1.0); // a pixel and a half, as an angle
    lo -= reach, hi += reach;
    const int bins = std::max(7, static_cast<int>(std::ceil((hi - lo) / (10 * kPi / 180))));
    const double step = (hi - lo) / bins;
    std::vector<double> inner(static_cast<std::size_t>(bins), 1e18), outer(inner.size(), -1);
    for (const InkPixel& p : ink) {
        const auto b = static_cast<std::size_t>(
            std::clamp(static_cast<int>((phiOf(p) - lo) / step), 0, bins - 1));
        const double r = std::sqrt((p.x - centre.x()) * (p.x - centre.x()) +
                                   (p.y - centre.y()) * (p.y - centre.y()));
        inner[b] = std::min(inner[b], r);
        outer[b] = std::max(outer[b], r);
    }
    // A bin with no ink (between two characters) takes its neighbours' band.
    for (std::size_t b = 0; b < inner.size(); ++b) {
        if (outer[b] >= 0) {
            continue;
        }
        for (std::size_t d = 1; d < inner.size(); ++d) {
            for (const std::size_t n : {b - d, b + d}) {
                if (n < inner.size() && outer[n] >= 0 && outer[b] < 0) {
                    inner[b] = inner[n], outer[b] = outer[n];
                }
            }
            if (outer[b] >= 0) {
                break;
            }
        }
    }
    const double sagitta = 1 / std::cos(step / 2); // the chord's dip across one bin
    std::vector<QPointF> tops, feet;
    std::vector<double> topRadii, footRadii; // at the bins' edges, in reading order
    for (int k = 0; k <= bins; ++k) {
        const std::size_t left = static_cast<std::size_t>(std::max(k - 1, 0));
        const std::size_t right = static_cast<std::size_t>(std::min(k, bins - 1));
        const double rOut = (std::max(outer[left], outer[right]) + kPad) * sagitta;
        const double rIn = std::max(0.0, std::min(inner[left], inner[right]) - kPad);
        (topArc ? topRadii : footRadii).push_back(rOut);
        (topArc ? footRadii : topRadii).push_back(rIn);
        const double angle = middle + lo + k * step;
        const QPointF direction(std::cos(angle), std::sin(angle));
        // The top arc's tops face outwards; the lower arc's face the centre.
        (topArc ? tops : feet).push_back(centre + direction * rOut);
        (topArc ? feet : tops).push_back(centre + direction * rIn);
    }
    TextLine line;
    line.curved = true;
    line.centre = centre;
    // The top arc reads clockwise (growing angle, y downwards); the lower arc the other way.
    if (!topArc) {
        std::reverse(tops.begin(), tops.end());
        std::reverse(feet.begin(), feet.end());
        std::reverse(topRadii.begin(), topRadii.end());
        std::reverse(footRadii.begin(), footRadii.end());
    }
    // For the strip, the band as a smooth curve holding every bin's: a character's own shape
    // (a short 一 beside a tall 高) must not bend the line.
    line.tops = SmoothBand(topRadii, topArc);
    line.feet = SmoothBand(footRadii, !topArc);
    line.startAngle = middle + (topArc ? lo : hi);
    line.endAngle = middle + (topArc ? hi : lo);
    // The polygon runs along each bin's ink, but never pinches: where a bin's band is under
    // four fifths of the line's usual height (a short 一 between taller characters), it takes
    // the smooth band's.
    std::vector<double> heights;
    for (std::size_t k = 0; k < topRadii.size(); ++k) {
        heights.push_back(std::abs(topRadii[k] - footRadii[k]));
    }
    std::vector<double> sorted = heights;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2),
                     sorted.end());
    const double usual = sorted[sorted.size() / 2];
    for (std::size_t k = 0; k < heights.size(); ++k) {
        if (heights[k] < 0.8 * usual) {
            const double angle = line.startAngle + (line.endAngle - line.startAngle) *
                                                       static_cast<double>(k) /
                                                       static_cast<double>(heights.size() - 1);
            const QPointF direction(std::cos(angle), std::sin(angle));
            tops[k] = centre + direction * line.tops[k];
            feet[k] = centre + direction * line.feet[k];
        }
    }
    line.polygon = tops;
    line.polygon.insert(line.polygon.end(), feet.rbegin(), feet.rend());
    line.topRadius = topArc ? rHi + kPad : std::max(0.0, rLo - kPad);
    line.footRadius = topArc ? std::max(0.0, rLo - kPad) : rHi + kPad;
    return line;
}

// A name laid in a grid, a line a column: the characters as they are drawn (in reading order),
// a new column wherever one stands beside the last rather than below it.
std::vector<TextLine> Columns(std::vector<TextCharacter> characters) {
    std::vector<TextLine> columns;
    const auto middle = [](const TextCharacter& c) {
        return (c.box[0] + c.box[1] + c.box[2] + c.box[3]) / 4;
    };
    std::vector<InkPixel> ink;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        TextCharacter& c = characters[i];
        const double width = std::abs(c.box[1].x() - c.box[0].x());
        const bool below = i > 0 &&
                           std::abs(middle(c).x() - middle(characters[i - 1]).x()) < width / 2 &&
                           middle(c).y() > middle(characters[i - 1]).y();
        if (!below) {
            if (!columns.empty()) {
                const std::vector<QPointF> polygon = Straight(ink).polygon;
                columns.back().polygon = polygon;
            }
            columns.emplace_back();
            columns.back().column = true;
            ink.clear();
        }
        for (const InkDot& p : c.ink) {
            ink.push_back({p.x + 0.5, p.y + 0.5, p.alpha});
        }
        columns.back().text += c.text;
        columns.back().characters.push_back(std::move(c));
    }
    if (!columns.empty()) {
        columns.back().polygon = Straight(ink).polygon;
    }
    return columns;
}

} // namespace

namespace {

std::vector<TextLine> LinesOf(const RenderJob& job, const OutputGeometry& g,
                              std::map<Element, ElementInk>& inks) {
    const QPointF centre(g.scale * 100.5 + g.offset, g.scale * 100.5 + g.OffsetY());
    const bool ring = job.extras.shape != SealShape::Rectangle && !job.extras.mainTextGrid;
    const bool joined = job.form && job.form->joinSubText1;
    struct Wanted {
        Element element;
        const char* key;
        std::string text;
        bool curved;
        bool topArc;
    };
    std::string name = job.settings.m_strMainText.ToQString().toStdString();
    if (joined) {
        name += job.settings.m_strSubText1.ToQString().toStdString();
    }
    std::vector<Wanted> wanted{{Element::MainText, "main-text", name, ring, true},
                               {Element::SubText2, "sub-text2",
                                job.settings.m_strSubText2.ToQString().toStdString(), false, false},
                               {Element::SubText1, "sub-text1",
                                job.settings.m_strSubText1.ToQString().toStdString(), false, false},
                               {Element::BottomText, "bottom-text",
                                job.extras.bottomText.ToQString().toStdString(), ring, false}};
    std::vector<TextLine> lines;
    for (const Wanted& w : wanted) {
        if (w.text.find_first_not_of(" \t") == std::string::npos ||
            (joined && w.element == Element::SubText1)) {
            continue;
        }
        const auto drawn = inks.find(w.element);
        if (drawn == inks.end() || drawn->second.pixels.empty()) {
            continue;
        }
        ElementInk& ink = drawn->second;
        if (w.element == Element::MainText && !ring) {
            for (TextLine& column : Columns(std::move(ink.characters))) {
                column.key = w.key;
                lines.push_back(std::move(column));
            }
            continue;
        }
        TextLine line = w.curved ? Curved(ink.pixels, centre, w.topArc) : Straight(ink.pixels);
        line.characters = std::move(ink.characters);
        line.key = w.key;
        line.text = w.text;
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

std::vector<TextLine> TextLinesOf(const RenderJob& job, const OutputGeometry& g) {
    return DrawWithLines(job, g).lines;
}

DrawnSeal DrawWithLines(const RenderJob& job, const OutputGeometry& g) {
    DrawnInks drawn = DrawnWithInks(job, g);
    DrawnSeal seal;
    seal.lines = LinesOf(job, g, drawn.elements);
    seal.image = std::move(drawn.image);
    return seal;
}

namespace {

// A 32-bit image's rows, read without QImage's checks on every pixel; beyond it, white.
struct Rows {
    explicit Rows(const QImage& image)
        : bits(image.constBits()), stride(image.bytesPerLine()), width(image.width()),
          height(image.height()) {}
    QRgb At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height
                   ? reinterpret_cast<const QRgb*>(bits + y * stride)[x]
                   : qRgb(255, 255, 255);
    }
    const uchar* bits;
    qsizetype stride;
    int width, height;
};

// Bilinear, in 1/256ths of a pixel; beyond the image, white.
QRgb Sample(const Rows& image, QPointF p) {
    const double x = p.x() - 0.5, y = p.y() - 0.5;
    const double fx = QuickFloor(x), fy = QuickFloor(y);
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const int tx = static_cast<int>((x - fx) * 256), ty = static_cast<int>((y - fy) * 256);
    const QRgb a = image.At(x0, y0), b = image.At(x0 + 1, y0), c = image.At(x0, y0 + 1),
               d = image.At(x0 + 1, y0 + 1);
    const auto mix = [&](int shift) {
        const auto v = [&](QRgb q) { return static_cast<int>((q >> shift) & 0xff); };
        const int top = v(a) * (256 - tx) + v(b) * tx;
        const int bottom = v(c) * (256 - tx) + v(d) * tx;
        return (top * (256 - ty) + bottom * ty + 32768) >> 16;
    };
    return qRgb(mix(16), mix(8), mix(0));
}

} // namespace

QImage Rectified(const QImage& image, const TextLine& line, const QTransform& toImage,
                 QRgb outside) {
    // What lies beyond the line's polygon (the border, another line) is not the line's: the
    // polygon is filled once into a mask of the seal's pixels, whose centres it holds.
    const QPolygonF polygon(QList<QPointF>(line.polygon.begin(), line.polygon.end()));
    const QRect box = polygon.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    QImage inside(box.size(), QImage::Format_Grayscale8);
    inside.fill(0);
    {
        QPainter painter(&inside);
        painter.translate(-box.topLeft());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPolygon(polygon, Qt::OddEvenFill);
    }
    const uchar* const mask = inside.constBits();
    const qsizetype maskStride = inside.bytesPerLine();
    const auto within = [&](QPointF p) {
        const int x = static_cast<int>(QuickFloor(p.x())) - box.left();
        const int y = static_cast<int>(QuickFloor(p.y())) - box.top();
        return x >= 0 && y >= 0 && x < inside.width() && y < inside.height() &&
               mask[y * maskStride + x] != 0;
    };
    const QImage rgb =
        image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
            ? image
            : image.convertToFormat(QImage::Format_RGB32);
    const Rows rows(rgb);
    const auto sample = [&](QPointF p) {
        return within(p) ? Sample(rows, toImage.map(p)) : outside;
    };
    // Written as setPixel writes an RGB32 pixel, without its checks.
    const auto put = [](uchar* bits, qsizetype stride, int u, int v, QRgb value) {
        reinterpret_cast<QRgb*>(bits + v * stride)[u] = 0xff000000u | value;
    };
    if (line.curved && line.tops.size() >= 2 && line.tops.size() == line.feet.size()) {
        // As long as the band's middle and as high as its widest place, at one scale
        // throughout: the columns lie evenly along the middle (not evenly in angle, which
        // squeezes an oval's ends), and each takes the strip's height about the middle where it
        // lies (not its own band's, which would stretch the narrow places' characters).
        const std::size_t n = line.tops.size();
        const double step = (line.endAngle - line.startAngle) / static_cast<double>(n - 1);
        double band = 0;
        std::vector<double> along(n, 0.0); // the middle's length from the start to each place
        for (std::size_t k = 0; k < n; ++k) {
            band = std::max(band, std::abs(line.tops[k] - line.feet[k]));
            if (k + 1 < n) {
                const double r0 = (line.tops[k] + line.feet[k]) / 2;
                const double r1 = (line.tops[k + 1] + line.feet[k + 1]) / 2;
                along[k + 1] = along[k] + std::hypot(r1 - r0, std::abs(step) * (r0 + r1) / 2);
            }
        }
        std::vector<double> slopes(n, 0.0);
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t before = j > 0 ? j - 1 : j, after = std::min(j + 1, n - 1);
            slopes[j] =
                (line.tops[after] + line.feet[after] - line.tops[before] - line.feet[before]) / 2 /
                (step * static_cast<double>(after - before));
        }
        const double upwards = line.tops.front() >= line.feet.front() ? 1 : -1;
        const int width = std::max(1, static_cast<int>(std::lround(along.back())));
        const int height = std::max(1, static_cast<int>(std::lround(band)));
        QImage strip(width, height, QImage::Format_RGB32);
        uchar* const bits = strip.bits();
        const qsizetype stride = strip.bytesPerLine();
        std::size_t k = 0;
        for (int u = 0; u < width; ++u) {
            const double s = (u + 0.5) / width * along.back();
            while (k + 2 < n && along[k + 1] < s) {
                ++k;
            }
            const double piece = along[k + 1] - along[k];
            const double f = piece > 0 ? std::clamp((s - along[k]) / piece, 0.0, 1.0) : 0.0;
            const double middle = ((line.tops[k] + line.feet[k]) * (1 - f) +
                                   (line.tops[k + 1] + line.feet[k + 1]) * f) /
                                  2;
            const double a = line.startAngle + step * (static_cast<double>(k) + f);
            // Across the middle along its normal, where an oval's characters stand upright (a
            // circle's normal is its radius).
            const double slope = slopes[k] * (1 - f) + slopes[k + 1] * f; // d middle / d angle
            const QPointF radial(std::cos(a), std::sin(a)), across(-radial.y(), radial.x());
            QPointF normal = radial * middle - across * slope;
            normal /= std::max(1e-9, std::hypot(normal.x(), normal.y()));
            for (int v = 0; v < height; ++v) {
                const QPointF p = line.centre + radial * middle +
                                  normal * (upwards * band * (0.5 - (v + 0.5) / height));
                put(bits, stride, u, v, sample(p));
            }
        }
        return strip;
    }
    if (line.column && !line.characters.empty()) {
        // Each character's box, upright, laid beside the last one in a square as high as the
        // tallest: a grid stretches its characters to fill their places (a surname alone in
        // its column twice as tall as wide), and a line is read with its characters square.
        double height = 0;
        for (const TextCharacter& c : line.characters) {
            height = std::max(height, QLineF(c.box[0], c.box[3]).length());
        }
        const int side = std::max(1, static_cast<int>(std::lround(height)));
        QImage strip(side * static_cast<int>(line.characters.size()), side, QImage::Format_RGB32);
        strip.fill(outside);
        QPainter painter(&strip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        int x = 0;
        for (const TextCharacter& c : line.characters) {
            TextLine cell;
            cell.polygon = {c.box.begin(), c.box.end()};
            painter.drawImage(QRect(x, 0, side, side), Rectified(image, cell, toImage, outside));
            x += side;
        }
        return strip;
    }
    const QPointF tl = line.polygon[0], tr = line.polygon[1], bl = line.polygon[3];
    const int width = std::max(1, static_cast<int>(std::lround(QLineF(tl, tr).length())));
    const int height = std::max(1, static_cast<int>(std::lround(QLineF(tl, bl).length())));
    QImage strip(width, height, QImage::Format_RGB32);
    uchar* const bits = strip.bits();
    const qsizetype stride = strip.bytesPerLine();
    for (int v = 0; v < height; ++v) {
        for (int u = 0; u < width; ++u) {
            const QPointF p =
                tl + (tr - tl) * ((u + 0.5) / width) + (bl - tl) * ((v + 0.5) / height);
            put(bits, stride, u, v, sample(p));
        }
    }
    return strip;
}

} // namespace dataset

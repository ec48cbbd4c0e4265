/*
 * Paints the paper, print and handwriting of a scene and ages its ink, each function changing the
 * image it is given in place. LayPaper overwrites every pixel, so it has to come before anything
 * drawn on the page; PrintLines and Sign then paint over what is there. Bleed, Fade and FadeAcross
 * work on a transparent layer of ink, whose pixels the two fades take as premultiplied, the format
 * Bleed leaves. Photograph relights a whole page and so belongs after the drawing. Blur serves
 * both Bleed and Photograph. Pixels are read as 32-bit QRgb throughout.
 */
#include "dataset/SceneLooks.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace dataset {

// Returns the paper's colour without its grain.
QRgb LayPaper(QImage& page, SceneRandom& random) {
    // Green never exceeds red nor blue green, which keeps the paper warm; the darkest base is 238,
    // 230, 216.
    const int r = random.Int(238, 255), g = r - random.Int(0, 8), b = g - random.Int(0, 14);
    // The 9 here is the 9 in the size of tones: a larger grain needs a larger table.
    const int grain = random.Int(2, 9);
    // Each of the grain's few levels as a colour, looked up for every pixel.
    std::array<QRgb, 2 * 9 + 1> tones{};
    for (int n = -grain; n <= grain; ++n) {
        // One offset for all three channels, so the grain varies in lightness rather than hue; 250
        // + 9 is held to 255.
        tones[static_cast<std::size_t>(n + grain)] =
            qRgb(std::clamp(r + n, 0, 255), std::clamp(g + n, 0, 255), std::clamp(b + n, 0, 255));
    }
    const int w = page.width(), h = page.height();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(page.scanLine(y));
        // One draw serves four pixels, and what is left over at a row's end is dropped: a row of
        // 322 takes 81 draws and uses two numbers of the last.
        for (int x = 0; x < w; x += 4) {
            const std::array<int, 4> noise = random.Grain(grain);
            for (int k = 0; k < 4 && x + k < w; ++k) {
                line[x + k] =
                    tones[static_cast<std::size_t>(noise[static_cast<std::size_t>(k)] + grain)];
            }
        }
    }
    return qRgb(r, g, b);
}

void PrintLines(QImage& page, SceneRandom& random) {
    static const char16_t* const kWords[] = {u"甲方",   u"乙方",     u"合同",     u"金额",  u"日期",
                                             u"签字",   u"盖章",     u"有效",     u"条款",  u"双方",
                                             u"人民币", u"壹万元整", u"特此证明", u"年月日"};
    QPainter painter(&page);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    const int side = std::min(page.width(), page.height());
    // On a side of 320 the division gives 7 to 11 pixels, and 7 is raised to 8.
    font.setPixelSize(std::max(8, side / random.Int(28, 42)));
    painter.setFont(font);
    painter.setPen(QColor(random.Int(20, 70), random.Int(20, 70), random.Int(20, 70)));
    // A few lines of a contract's text, as where a seal is pressed: a line or two of the
    // clauses, the parties, the date.
    const int lines = random.Int(2, 5);
    const double spacing = font.pixelSize() * random.Uniform(1.8, 3.0);
    double y = page.height() * random.Uniform(0.1, 0.6);
    // y is a baseline, and lines that would start below the page are left out: from 192 on a page
    // 320 high, at a spacing of 33, the fifth line would fall at 324 and is not drawn.
    for (int i = 0; i < lines && y < page.height(); ++i, y += spacing) {
        QString text;
        const int words = random.Int(2, 6);
        for (int w = 0; w < words; ++w) {
            text += QString::fromUtf16(random.Pick(kWords));
        }
        // The page must be at least 6 pixels wide, or the range from 2 to a third of the width is
        // empty. Text running past the right edge is cut off there.
        painter.drawText(QPointF(random.Int(2, page.width() / 3), y), text);
    }
}

// Replaces each pixel by the mean of the 3 by 3 block around it, rounded down. With edges, border
// pixels take the mean of the neighbours they have; without, the outermost pixels stay as they
// are. Where alpha varies the image should be premultiplied, or the colours of transparent pixels
// would seep into the mean.
void Blur(QImage& image, bool edges) {
    const int w = image.width(), h = image.height();
    if (w == 0 || h == 0) {
        return;
    }
    // The nine pixels' sums, taken as three rows' sums of three across: the same integers, so
    // the same means, at a third of the work. A pixel's four channels lie in four 16-bit lanes
    // of one word (red, green, blue, alpha from the lowest), so that one addition adds all four:
    // nine sums of 255 are 2,295, and no lane carries into the next. The sums across of the
    // rows above, at and below the row being written are kept, each taken before its row is
    // overwritten.
    const std::size_t n = static_cast<std::size_t>(w);
    const auto lanes = [](QRgb p) {
        return static_cast<std::uint64_t>(qRed(p)) | static_cast<std::uint64_t>(qGreen(p)) << 16 |
               static_cast<std::uint64_t>(qBlue(p)) << 32 |
               static_cast<std::uint64_t>(qAlpha(p)) << 48;
    };
    const auto lane = [](std::uint64_t sums, int k) {
        return static_cast<int>((sums >> (16 * k)) & 0xffff);
    };
    std::vector<std::uint64_t> channels(n);
    std::vector<std::uint64_t> across[3];
    for (std::vector<std::uint64_t>& sums : across) {
        sums.resize(n);
    }
    const auto sumAcross = [&](int y, std::vector<std::uint64_t>& sums) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (std::size_t x = 0; x < n; ++x) {
            channels[x] = lanes(in[x]);
        }
        std::uint64_t* out = sums.data();
        const std::uint64_t* c = channels.data();
        // A single column has no neighbour: the sums below would read past the end.
        if (n == 1) {
            out[0] = c[0];
            return;
        }
        // The end columns add two pixels, not three; anywhere divides by a count to match.
        out[0] = c[0] + c[1];
        for (std::size_t x = 1; x + 1 < n; ++x) {
            out[x] = c[x - 1] + c[x] + c[x + 1];
        }
        out[n - 1] = c[n - 2] + c[n - 1];
    };
    // Three buffers used in turn: rows y - 1, y and y + 1 always fall in different ones, and
    // summing row y + 1 replaces row y - 2, no longer needed.
    const auto rowOf = [&](int y) -> std::vector<std::uint64_t>& {
        return across[(y % 3 + 3) % 3];
    };
    // Row 0 is summed ahead because each turn of the loop sums only the row after its own.
    sumAcross(0, rowOf(0));
    const int margin = edges ? 0 : 1;
    for (int y = 0; y < h; ++y) {
        if (y + 1 < h) {
            sumAcross(y + 1, rowOf(y + 1)); // row y + 1 is not written yet
        }
        // Skipped only after the next row is summed: row 1 needs its own sums even though row 0 is
        // not written.
        if (y < margin || y >= h - margin) {
            continue;
        }
        const int top = std::max(0, y - 1), bottom = std::min(h - 1, y + 1);
        const int rows = bottom - top + 1;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The sums across of the rows the mean takes, added down.
        const std::uint64_t* band[3] = {
            rowOf(top).data(), rowOf(top + std::min(1, rows - 1)).data(), rowOf(bottom).data()};
        const auto sum = [&](int x) {
            return rows == 3   ? band[0][x] + band[1][x] + band[2][x]
                   : rows == 2 ? band[0][x] + band[2][x]
                               : band[0][x];
        };
        // Divides by the pixels really summed: 4 in a corner, 6 along an edge, 9 inside.
        const auto anywhere = [&](int x) {
            const int count = rows * (std::min(w - 1, x + 1) - std::max(0, x - 1) + 1);
            const std::uint64_t s = sum(x);
            out[x] = qRgba(lane(s, 0) / count, lane(s, 1) / count, lane(s, 2) / count,
                           lane(s, 3) / count);
        };
        // Columns from first up to last have a neighbour on both sides; the loops before and after
        // take the border columns.
        const int first = std::max(margin, 1), last = std::min(w - margin, w - 1);
        for (int x = margin; x < first; ++x) {
            anywhere(x);
        }
        if (rows == 3) {
            // Inside, always nine: a division the compiler makes a multiplication.
            for (int x = first; x < last; ++x) {
                const std::uint64_t s = band[0][x] + band[1][x] + band[2][x];
                out[x] = qRgba(lane(s, 0) / 9, lane(s, 1) / 9, lane(s, 2) / 9, lane(s, 3) / 9);
            }
        } else {
            for (int x = first; x < last; ++x) {
                anywhere(x);
            }
        }
        // In an image one pixel wide last is 0 and first is 1; the max keeps column 0 from being
        // done twice.
        for (int x = std::max(first, last); x < w - margin; ++x) {
            anywhere(x);
        }
    }
}

// Writes a name or a scrawl near centre, sometimes with a flourish beneath. Every length is a
// share of side, so the signature grows with the page.
void Sign(QImage& page, SceneRandom& random, QPointF centre, double side) {
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink = random.Chance(0.5)
                           ? QColor(random.Int(10, 40), random.Int(20, 50), random.Int(110, 160))
                           : QColor(random.Int(15, 45), random.Int(15, 45), random.Int(15, 45));
    // On a side of 320 the pen is 1 to 2.2 pixels wide, on 640 twice that.
    const double weight = side / 320.0 * random.Uniform(1.0, 2.2);
    painter.setPen(QPen(ink, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPointF at =
        centre + QPointF(side * random.Uniform(-0.3, -0.05), side * random.Uniform(-0.1, 0.15));
    const double height = side * random.Uniform(0.08, 0.14);
    // Follows the end of the writing, where the flourish is to finish.
    double right = at.x();
    if (random.Chance(0.5)) {
        QFont font(QStringLiteral("AR PL UKai CN"));
        font.setPixelSize(std::max(8, static_cast<int>(height)));
        painter.setFont(font);
        const QString name = PersonName(random);
        for (const QChar c : name) {
            // Saved and restored for each character, or the turns and slants would add up along
            // the name. A glyph is scaled first, then slanted, turned and moved, all about the
            // start of its baseline.
            painter.save();
            painter.translate(at + QPointF(0, random.Uniform(-0.15, 0.15) * height));
            painter.rotate(random.Uniform(-15, 10));
            painter.shear(random.Uniform(-0.35, -0.1), 0);
            painter.scale(random.Uniform(0.8, 1.15), random.Uniform(0.85, 1.2));
            QPainterPath glyph;
            glyph.addText(0, 0, font, QString(c));
            // An outline in the same ink thickens the strokes of the font.
            painter.strokePath(glyph, QPen(ink, weight * 0.6));
            painter.fillPath(glyph, ink);
            painter.restore();
            at.rx() += height * random.Uniform(0.7, 0.95);
        }
        right = at.x();
        // Goes back to about the start with one fresh step for all characters: three at a height
        // of 40 go back 84 to 114, whatever they really took. The flourish thus begins near the
        // first character, not exactly under it.
        at.rx() -= height * random.Uniform(0.7, 0.95) * static_cast<double>(name.size());
    } else {
        // Loops leaning right, each a little off the last, joined by smooth curves.
        QPainterPath scrawl(at);
        const int loops = random.Int(3, 7);
        QPointF pen = at;
        for (int i = 0; i < loops; ++i) {
            const double wide = height * random.Uniform(0.4, 0.9);
            const double tall = height * random.Uniform(0.7, 1.5);
            // y grows downwards, so minus tall is up. The top stands 0.9 of the width along and
            // the foot always less, which gives the loop its lean.
            const QPointF top = pen + QPointF(wide * 0.9, -tall);
            const QPointF foot =
                pen + QPointF(wide * random.Uniform(0.3, 0.9), height * random.Uniform(-0.1, 0.15));
            // The handles on either side of the top are level with it, so the curve passes over
            // without a corner.
            scrawl.cubicTo(pen + QPointF(wide, -tall * 0.2), top + QPointF(wide * 0.4, 0), top);
            scrawl.cubicTo(top - QPointF(wide * 0.5, 0), foot - QPointF(wide * 0.4, tall * 0.3),
                           foot);
            pen = foot;
        }
        painter.drawPath(scrawl);
        right = pen.x();
    }
    if (random.Chance(0.6)) {
        // Below the baseline, from a little before the name; the curve ends above that height and
        // past the last stroke.
        const double y = at.y() + height * random.Uniform(0.15, 0.35);
        QPainterPath flourish(QPointF(at.x() - height * 0.2, y));
        flourish.cubicTo(QPointF(at.x() + (right - at.x()) * 0.3, y + height * 0.25),
                         QPointF(right, y - height * random.Uniform(0.0, 0.3)),
                         QPointF(right + height * random.Uniform(0.2, 0.6),
                                 y - height * random.Uniform(0.3, 0.7)));
        painter.setPen(QPen(ink, weight * 0.8, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(flourish);
    }
}

// Lays a blurred copy of the ink, partly see-through, under the sharp one: colour spreads past the
// strokes while the strokes keep their strength.
void Bleed(QImage& ink, SceneRandom& random) {
    QImage halo = ink.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Each pass spreads the ink by one pixel, so the passes grow with the image: 1 or 2 at a width
    // of 320, 5 or 10 at 1,000.
    const int passes = std::max(1, ink.width() / 200) * random.Int(1, 2);
    for (int pass = 0; pass < passes; ++pass) {
        Blur(halo, true);
    }
    QImage bled(ink.size(), QImage::Format_ARGB32_Premultiplied);
    bled.fill(Qt::transparent);
    QPainter painter(&bled);
    painter.setOpacity(random.Uniform(0.35, 0.7));
    painter.drawImage(0, 0, halo);
    painter.setOpacity(1);
    painter.drawImage(0, 0, ink);
    painter.end();
    ink = bled;
}

// Colour and alpha shrink together, as premultiplied pixels need; scaling alpha alone would leave
// colours larger than their alpha.
void Fade(QImage& ink, double strength) {
    // In 256ths: 256 leaves a pixel exactly as it was, and 0.5 gives 128, which turns 255 into
    // 127.
    const int scale = static_cast<int>(std::lround(std::clamp(strength, 0.0, 1.0) * 256));
    for (int y = 0; y < ink.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(ink.scanLine(y));
        for (int x = 0; x < ink.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(qRed(p) * scale >> 8, qGreen(p) * scale >> 8, qBlue(p) * scale >> 8,
                            qAlpha(p) * scale >> 8);
        }
    }
}

// The angle points to the faint side: 0 to the right, 90 down. strength is the share left there
// and must lie from 0 to 1, as it is not clamped here as in Fade.
void FadeAcross(QImage& ink, double strength, double angleDegrees) {
    const double a = angleDegrees * 3.14159265358979323846 / 180;
    const double dx = std::cos(a), dy = std::sin(a);
    const double cx = ink.width() / 2.0, cy = ink.height() / 2.0;
    const double reach = std::max(1.0, std::hypot(cx, cy));
    for (int y = 0; y < ink.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(ink.scanLine(y));
        for (int x = 0; x < ink.width(); ++x) {
            // 0 on the pressed side, 1 on the other.
            const double t =
                std::clamp(((x - cx) * dx + (y - cy) * dy) / reach * 0.5 + 0.5, 0.0, 1.0);
            // Squaring t keeps the pressed side nearly full: at strength 0.2 the centre still has
            // 0.8 of its ink.
            const int scale = static_cast<int>(256 * (1 - (1 - strength) * t * t));
            const QRgb p = line[x];
            line[x] = qRgba(qRed(p) * scale >> 8, qGreen(p) * scale >> 8, qBlue(p) * scale >> 8,
                            qAlpha(p) * scale >> 8);
        }
    }
}

void Photograph(QImage& page, SceneRandom& random) {
    const int w = page.width(), h = page.height();
    // Light: brightest at a point, falling off linearly and towards the corners.
    const QPointF bright(w * random.Uniform(0, 1), h * random.Uniform(0, 1));
    // Per pixel of distance, so that light lost over the full diagonal is 8 to 30 %, whatever the
    // page's size.
    const double fall = random.Uniform(0.08, 0.3) / std::hypot(w, h);
    const double vignette = random.Uniform(0.0, 0.25);
    // A shadow's soft edge across the page (a hand or the phone), now and then.
    const bool shadow = random.Chance(0.35);
    // The shadow's values are drawn even when there is none, so the draws after them stay in step.
    const double sa = random.Uniform(0, 6.283185307179586);
    const QPointF sn(std::cos(sa), std::sin(sa));
    // At least a fifth of the diagonal from the middle, which is more than the soft edge reaches:
    // the middle of the page is never shaded.
    const double sOffset = random.Uniform(0.2, 0.45) * std::hypot(w, h);
    const double sDepth = random.Uniform(0.15, 0.4), sSoft = random.Uniform(0.03, 0.1) * w;
    // A cast: warm indoor light or cool daylight, and the camera's exposure.
    const double warm = random.Uniform(-0.08, 0.1);
    // A warm of 0.1 gives gains of 1.1, 1.02 and 0.9; a negative one favours blue.
    const double gain[3] = {1 + warm, 1 + warm * 0.2, 1 - warm};
    const double exposure = random.Uniform(0.85, 1.05);
    const int noise = random.Int(2, 8);
    const QPointF middle(w / 2.0, h / 2.0);
    const double corner2 = (w / 2.0) * (w / 2.0) + (h / 2.0) * (h / 2.0);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(page.scanLine(y));
        std::array<int, 4> grain{};
        for (int x = 0; x < w; ++x) {
            const QPointF p(x + 0.5, y + 0.5);
            const double bx = p.x() - bright.x(), by = p.y() - bright.y();
            double light = exposure * (1 - fall * std::sqrt(bx * bx + by * by));
            const double mx = p.x() - middle.x(), my = p.y() - middle.y();
            // Divided by the squared distance to a corner, so the corners lose the full vignette
            // and the middle nothing.
            light *= 1 - vignette * (mx * mx + my * my) / corner2;
            if (shadow) {
                const double d =
                    (p.x() - middle.x()) * sn.x() + (p.y() - middle.y()) * sn.y() - sOffset;
                // Full light up to sSoft before the edge, half of sDepth on it, all of it from
                // sSoft beyond.
                light *= 1 - sDepth * std::clamp(0.5 + d / (2 * sSoft), 0.0, 1.0);
            }
            const QRgb c = line[x];
            // One draw lasts four pixels, and every row begins with a fresh one as x starts at 0.
            if (x % 4 == 0) {
                grain = random.Grain(noise);
            }
            const int n = grain[static_cast<std::size_t>(x % 4)];
            const double v[3] = {static_cast<double>(qRed(c)), static_cast<double>(qGreen(c)),
                                 static_cast<double>(qBlue(c))};
            int out[3];
            for (int k = 0; k < 3; ++k) {
                // The noise is added after the light, so shadows do not dim it, and is the same
                // for all three channels. The clamp catches bright paper: 250 at a light of 1.04
                // and a gain of 1.1 would be 286.
                out[k] = std::clamp(static_cast<int>(v[k] * light * gain[k]) + n, 0, 255);
            }
            line[x] = qRgb(out[0], out[1], out[2]);
        }
    }
    if (random.Chance(0.5)) {
        // Comes after the noise, so a defocused page has softer grain too.
        Blur(page, true); // slight defocus
    }
}

} // namespace dataset

#include "DatasetScene.h"

#include "SceneDesigns.h"
#include "SealGeometry.h"
#include "SealOutput.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180;

// Warm paper with its grain: a tone, then a little noise on every pixel. Returns the tone.
QRgb LayPaper(QImage& page, SceneRandom& random) {
    const int r = random.Int(238, 255), g = r - random.Int(0, 8), b = g - random.Int(0, 14);
    const int grain = random.Int(2, 9);
    for (int y = 0; y < page.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(page.scanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            const int n =
                static_cast<int>(random.Next() % static_cast<unsigned>(2 * grain + 1)) - grain;
            line[x] = qRgb(std::clamp(r + n, 0, 255), std::clamp(g + n, 0, 255),
                           std::clamp(b + n, 0, 255));
        }
    }
    return qRgb(r, g, b);
}

// A few printed lines beneath the seal, as on a signed page.
void PrintLines(QImage& page, SceneRandom& random) {
    static const char16_t* const kWords[] = {u"甲方",   u"乙方",     u"合同",     u"金额",  u"日期",
                                             u"签字",   u"盖章",     u"有效",     u"条款",  u"双方",
                                             u"人民币", u"壹万元整", u"特此证明", u"年月日"};
    QPainter painter(&page);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(std::max(8, page.height() / random.Int(20, 30)));
    painter.setFont(font);
    painter.setPen(QColor(random.Int(20, 70), random.Int(20, 70), random.Int(20, 70)));
    const int lines = random.Int(3, 7);
    const int step = page.height() / (lines + 1);
    for (int i = 1; i <= lines; ++i) {
        QString text;
        const int words = random.Int(3, 8);
        for (int w = 0; w < words; ++w) {
            text += QString::fromUtf16(random.Pick(kWords));
        }
        painter.drawText(QPointF(random.Int(2, page.width() / 6), i * step), text);
    }
}

// A 3 x 3 box blur of every channel. At the image's edge the box holds only the pixels inside
// the image, or, without edges, the edge is left as it was.
void Blur(QImage& image, bool edges) {
    const QImage source = image.copy();
    const int margin = edges ? 0 : 1;
    for (int y = margin; y < image.height() - margin; ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = margin; x < image.width() - margin; ++x) {
            int c[4] = {0, 0, 0, 0}, n = 0;
            for (int j = std::max(0, y - 1); j <= std::min(image.height() - 1, y + 1); ++j) {
                const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(j));
                for (int i = std::max(0, x - 1); i <= std::min(image.width() - 1, x + 1); ++i) {
                    c[0] += qRed(in[i]), c[1] += qGreen(in[i]), c[2] += qBlue(in[i]);
                    c[3] += qAlpha(in[i]), ++n;
                }
            }
            out[x] = qRgba(c[0] / n, c[1] / n, c[2] / n, c[3] / n);
        }
    }
}

// A signature where the seal will fall, as seals are pressed over the signer's hand: the
// signer's name written quickly in a brush face, leaning and uneven, or a cursive scrawl, in a
// pen's blue or black, often underlined with a flourish.
void Sign(QImage& page, SceneRandom& random) {
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int side = page.width();
    const QColor ink = random.Chance(0.5)
                           ? QColor(random.Int(10, 40), random.Int(20, 50), random.Int(110, 160))
                           : QColor(random.Int(15, 45), random.Int(15, 45), random.Int(15, 45));
    const double weight = side / 320.0 * random.Uniform(1.0, 2.2);
    painter.setPen(QPen(ink, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPointF at(side * random.Uniform(0.2, 0.45), side * random.Uniform(0.4, 0.65));
    const double height = side * random.Uniform(0.08, 0.14);
    double right = at.x();
    if (random.Chance(0.5)) {
        QFont font(QStringLiteral("AR PL UKai CN"));
        font.setPixelSize(std::max(8, static_cast<int>(height)));
        painter.setFont(font);
        const QString name = PersonName(random);
        for (const QChar c : name) {
            painter.save();
            painter.translate(at + QPointF(0, random.Uniform(-0.15, 0.15) * height));
            painter.rotate(random.Uniform(-15, 10));
            painter.shear(random.Uniform(-0.35, -0.1), 0);
            painter.scale(random.Uniform(0.8, 1.15), random.Uniform(0.85, 1.2));
            QPainterPath glyph;
            glyph.addText(0, 0, font, QString(c));
            painter.strokePath(glyph, QPen(ink, weight * 0.6));
            painter.fillPath(glyph, ink);
            painter.restore();
            at.rx() += height * random.Uniform(0.7, 0.95);
        }
        right = at.x();
        at.rx() -= height * random.Uniform(0.7, 0.95) * static_cast<double>(name.size());
    } else {
        // Loops leaning right, each a little off the last, joined by smooth curves.
        QPainterPath scrawl(at);
        const int loops = random.Int(3, 7);
        QPointF pen = at;
        for (int i = 0; i < loops; ++i) {
            const double wide = height * random.Uniform(0.4, 0.9);
            const double tall = height * random.Uniform(0.7, 1.5);
            const QPointF top = pen + QPointF(wide * 0.9, -tall);
            const QPointF foot =
                pen + QPointF(wide * random.Uniform(0.3, 0.9), height * random.Uniform(-0.1, 0.15));
            scrawl.cubicTo(pen + QPointF(wide, -tall * 0.2), top + QPointF(wide * 0.4, 0), top);
            scrawl.cubicTo(top - QPointF(wide * 0.5, 0), foot - QPointF(wide * 0.4, tall * 0.3),
                           foot);
            pen = foot;
        }
        painter.drawPath(scrawl);
        right = pen.x();
    }
    if (random.Chance(0.6)) {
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

// Ink soaked a little into the paper: a thinner halo of the stamp's own ink about every stroke.
void Bleed(QImage& ink, SceneRandom& random) {
    QImage halo = ink.convertToFormat(QImage::Format_ARGB32_Premultiplied);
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

// The frame's outer edge: 64 points round an oval or circle, a rectangle's four corners.
std::vector<QPointF> Outline(const RenderJob& job, const OutputGeometry& g,
                             const QTransform& place) {
    const std::optional<FrameBox> box = FrameOuterBox(job.settings.m_nSealSize, job.extras);
    if (!box) {
        return {};
    }
    const auto device = [&](double x, double y) {
        return place.map(QPointF(g.scale * x + g.offset, g.scale * y + g.OffsetY()));
    };
    std::vector<QPointF> outline;
    if (job.extras.shape == SealShape::Rectangle) {
        outline = {device(box->left, box->top), device(box->right, box->top),
                   device(box->right, box->bottom), device(box->left, box->bottom)};
        return outline;
    }
    const double cx = (box->left + box->right) / 2, cy = (box->top + box->bottom) / 2;
    for (int k = 0; k < 64; ++k) {
        const double a = k * 2 * 3.14159265358979323846 / 64;
        outline.push_back(
            device(cx + box->Width() / 2 * std::cos(a), cy + box->Height() / 2 * std::sin(a)));
    }
    return outline;
}

} // namespace

std::optional<SceneSeal> RandomSceneSeal(SceneRandom& random, int size, bool augment,
                                         double share) {
    RenderJob job = RandomSeal(random, augment);
    job.transparent = true;
    if (!job.millimetres) {
        job.diameterMm = 40;
    }
    job.dpi = 600;
    if (job.millimetres && ResolveMillimetres(job)) {
        return std::nullopt;
    }
    std::string error;
    std::optional<OutputGeometry> g = GeometryFor(job, &error);
    if (!g) {
        return std::nullopt;
    }
    const int widest = std::max(g->side, g->Height());
    job.dpi = std::max(10, static_cast<int>(std::lround(600.0 * size * share / widest)));
    g = GeometryFor(job, &error);
    if (!g) {
        return std::nullopt;
    }
    return SceneSeal{std::move(job), *g};
}

namespace {

// A seal made for a scene and where it lies on the page.
struct Stamped {
    SceneSeal seal;
    QImage ink;
    std::vector<TextLine> lines;
    QTransform place; // the seal's image onto the page
};

// A random seal turned by angle, `share` of the page wide (as large as stays whole within the
// page however it is turned), moved (augment) or centred, and half the time (augment) seen in
// a mild perspective.
std::optional<Stamped> Stamp(SceneRandom& random, int size, bool augment, double angle,
                             double share) {
    std::optional<SceneSeal> seal;
    for (int attempt = 0; attempt < 8 && !seal; ++attempt) {
        seal = RandomSceneSeal(random, size, augment, share);
    }
    if (!seal) {
        return std::nullopt;
    }
    RenderJob& job = seal->job;
    OutputGeometry& g = seal->geometry;
    if (job.extras.shape == SealShape::Rectangle) {
        // A square turned is wider than itself.
        const double turned =
            std::abs(std::cos(angle * kDegree)) + std::abs(std::sin(angle * kDegree));
        if (turned * share > 0.9) {
            job.dpi = std::max(10, static_cast<int>(*job.dpi * 0.9 / (turned * share)));
            std::string error;
            g = GeometryFor(job, &error).value_or(g);
        }
    }
    Stamped stamped{*seal, RenderRaster(job, g), TextLinesOf(job, g), QTransform()};
    QTransform& place = stamped.place;
    if (augment) {
        // Moved as far as keeps the turned seal within the image.
        const QRectF turned = QTransform().rotate(angle).mapRect(
            QRectF(-g.side / 2.0, -g.Height() / 2.0, g.side, g.Height()));
        const bool round = job.extras.shape != SealShape::Rectangle;
        const double roomX = std::max(0.0, (size - (round ? g.side : turned.width())) / 2 - 2);
        const double roomY = std::max(0.0, (size - (round ? g.Height() : turned.height())) / 2 - 2);
        place.translate(size / 2.0 + random.Uniform(-roomX, roomX),
                        size / 2.0 + random.Uniform(-roomY, roomY));
        place.rotate(angle);
    } else {
        place.translate(size / 2.0, size / 2.0);
    }
    place.translate(-g.side / 2.0, -g.Height() / 2.0);
    if (augment && random.Chance(0.5)) {
        // A mild perspective, as a page photographed a little aslant: the seal's corners moved
        // by up to 4 % of its side, then the whole moved back within the image if it left it.
        const QPolygonF square(QRectF(0, 0, g.side, g.Height()));
        QPolygonF aslant = square;
        const double reach = 0.04 * g.side;
        for (QPointF& corner : aslant) {
            corner += QPointF(random.Uniform(-reach, reach), random.Uniform(-reach, reach));
        }
        QTransform tilt;
        if (QTransform::quadToQuad(square, aslant, tilt)) {
            const QTransform tilted = tilt * place;
            const QRectF bounds = tilted.map(square).boundingRect();
            const auto back = [](double low, double high, double side) {
                return low < 2 ? 2 - low : high > side - 2 ? side - 2 - high : 0.0;
            };
            place = tilted * QTransform::fromTranslate(back(bounds.left(), bounds.right(), size),
                                                       back(bounds.top(), bounds.bottom(), size));
        }
    }
    return stamped;
}

} // namespace

Scene MakeScene(std::uint64_t seed, std::uint64_t index, int size, bool augment) {
    Scene scene;
    SceneRandom random(seed, index);
    scene.image = QImage(size, size, QImage::Format_RGB32);
    scene.image.fill(Qt::white);
    QRgb paper = qRgb(255, 255, 255);
    if (augment) {
        paper = LayPaper(scene.image, random);
        if (random.Chance(0.4)) {
            PrintLines(scene.image, random);
        }
        if (random.Chance(0.3)) {
            Sign(scene.image, random);
        }
    }
    std::vector<Stamped> stamps;
    const double angle = augment ? random.Uniform(-30, 30) : 0;
    const double share = augment ? random.Uniform(0.55, 0.85) : 0.8;
    if (std::optional<Stamped> first = Stamp(random, size, augment, angle, share)) {
        stamps.push_back(std::move(*first));
    } else {
        scene.reason = "no seal could be drawn for this image";
        return scene;
    }
    if (augment && random.Chance(0.15)) {
        // A second, smaller seal pressed over part of the first, as pages often carry two.
        const double second = random.Uniform(-30, 30);
        if (std::optional<Stamped> more =
                Stamp(random, size, augment, second, random.Uniform(0.35, 0.55))) {
            stamps.push_back(std::move(*more));
        }
    }
    for (Stamped& stamped : stamps) {
        if (augment && random.Chance(0.35)) {
            Bleed(stamped.ink, random);
        }
        QPainter painter(&scene.image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setTransform(stamped.place);
        // Ink darkens the paper, what is printed on it and the ink already there.
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.drawImage(0, 0, stamped.ink);
    }
    if (augment && random.Chance(0.3)) {
        Blur(scene.image, false);
    }
    scene.jpegQuality = augment ? random.Int(60, 95) : 95;
    for (const Stamped& stamped : stamps) {
        scene.outlines.push_back(Outline(stamped.seal.job, stamped.seal.geometry, stamped.place));
        const bool unreadable = stamped.seal.job.extras.wear >= 85;
        for (const TextLine& line : stamped.lines) {
            SceneLine out;
            out.transcription = unreadable ? "###" : line.text;
            for (const QPointF& p : line.polygon) {
                out.polygon.push_back(stamped.place.map(p));
            }
            for (TextCharacter c : line.characters) {
                for (QPointF& p : c.box) {
                    p = stamped.place.map(p);
                }
                out.characters.push_back(std::move(c));
            }
            if (!line.grid) {
                out.strip = Rectified(scene.image, line, stamped.place, paper);
            }
            scene.lines.push_back(std::move(out));
        }
    }
    return scene;
}

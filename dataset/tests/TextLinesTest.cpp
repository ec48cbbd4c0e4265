// The text lines a dataset labels, measured against the seal itself: each line's ink, drawn
// alone, lies inside its polygon, and the polygon is tight about it (within 1.6 times the
// ink's widened hull). Seals of every kind the dataset draws.

#include "dataset/TextLines.h"
#include "dataset/DatasetScene.h"
#include "dataset/SceneDesigns.h"
#include "export/SealOutput.h"
#include "render/seal/SealGeometry.h"
#include "render/seal/SealRenderer.h"
#include "render/surface/DC.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace seal;

using namespace design;

using namespace output;

using namespace dataset;

namespace {

// Where the line's text inks the seal, drawn alone as the seal's pass draws it (blanking the
// text instead would let the other texts take its room).
std::vector<QPointF> InkOfLine(const RenderJob& job, const OutputGeometry& g,
                               const TextLine& line) {
    using Element = CSealRenderer::Element;
    const Element element = line.key == "main-text"   ? Element::MainText
                            : line.key == "sub-text1" ? Element::SubText1
                            : line.key == "sub-text2" ? Element::SubText2
                                                      : Element::BottomText;
    CSealRenderer renderer;
    static_cast<SealSettings&>(renderer) = job.settings;
    renderer.m_extras = job.extras;
    QImage image(g.side, g.Height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        CDC dc;
        dc.CreatePainterDC(PainterTargetFor(g, painter, true));
        renderer.DrawElementOn(dc, element);
        dc.DeleteDC();
    }
    std::vector<QPointF> ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 8) {
                ink.emplace_back(x + 0.5, y + 0.5);
            }
        }
    }
    return ink;
}

double Area(const QPolygonF& p) {
    double a = 0;
    for (qsizetype i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        a += p[j].x() * p[i].y() - p[i].x() * p[j].y();
    }
    return std::abs(a) / 2;
}

// The convex hull of the ink, each point widened to its pixel's corners and one pixel more.
QPolygonF DilatedHull(const std::vector<QPointF>& ink) {
    std::vector<QPointF> points;
    for (const QPointF& p : ink) {
        for (const QPointF d :
             {QPointF(-1.5, -1.5), QPointF(1.5, -1.5), QPointF(1.5, 1.5), QPointF(-1.5, 1.5)}) {
            points.push_back(p + d);
        }
    }
    const std::vector<QPointF> hull = ConvexHull(std::move(points));
    return QPolygonF(QList<QPointF>(hull.begin(), hull.end()));
}

TEST(TextLines, EveryPolygonHoldsItsLinesInkAndIsTight) {
    int lines = 0, curved = 0;
    for (std::uint64_t index = 0; index < 40; ++index) {
        SceneRandom random(11, index);
        const auto seal = RandomSceneSeal(random, 320, false, 0.8);
        ASSERT_TRUE(seal) << index;
        const RenderJob& job = seal->job;
        const OutputGeometry& g = seal->geometry;
        const std::vector<TextLine> all = TextLinesOf(job, g);
        for (const TextLine& line : all) {
            SCOPED_TRACE(std::to_string(index) + " " + line.key + " " + line.text);
            std::vector<QPointF> ink = InkOfLine(job, g, line);
            ASSERT_GT(ink.size(), 10u);
            const QPolygonF polygon(QList<QPointF>(line.polygon.begin(), line.polygon.end()));
            if (line.column) {
                // A grid's columns share the element's ink: all of it lies in one of them, and
                // each is tight about the part it holds.
                std::size_t held = 0;
                for (const QPointF& p : ink) {
                    bool in = false;
                    for (const TextLine& other : all) {
                        in = in ||
                             (other.column && other.key == line.key &&
                              QPolygonF(QList<QPointF>(other.polygon.begin(), other.polygon.end()))
                                  .containsPoint(p, Qt::OddEvenFill));
                    }
                    held += in;
                }
                EXPECT_GE(held, ink.size() * 99 / 100) << held << " of " << ink.size();
                std::erase_if(
                    ink, [&](QPointF p) { return !polygon.containsPoint(p, Qt::OddEvenFill); });
                EXPECT_LT(Area(polygon), 1.6 * Area(DilatedHull(ink)));
                ++lines;
                continue;
            }
            std::size_t inside = 0;
            for (const QPointF& p : ink) {
                inside += polygon.containsPoint(p, Qt::OddEvenFill);
            }
            EXPECT_GE(inside, ink.size() * 99 / 100) << inside << " of " << ink.size();
            if (!line.curved) {
                EXPECT_LT(Area(polygon), 1.6 * Area(DilatedHull(ink)));
            } else {
                // A curved line's hull is taken with the ring unrolled (angle along the middle
                // of the band, radius across): in the image it would span the ring's hollow.
                EXPECT_GE(line.polygon.size(), 14u);
                const double middle = (line.startAngle + line.endAngle) / 2;
                const double radius = (line.topRadius + line.footRadius) / 2;
                std::vector<QPointF> unrolled;
                for (const QPointF& p : ink) {
                    const QPointF d = p - line.centre;
                    const double turn = std::remainder(std::atan2(d.y(), d.x()) - middle, 2 * M_PI);
                    unrolled.emplace_back(turn * radius, std::hypot(d.x(), d.y()));
                }
                EXPECT_LT(Area(polygon), 1.6 * Area(DilatedHull(unrolled)));
                ++curved;
            }
            ++lines;
        }
    }
    EXPECT_GT(lines, 60);
    EXPECT_GT(curved, 20);
}

// A line laid straight reads as it is written: the strip of the name along the top of the ring
// holds its characters left to right, tops up; the lower arc's the same way.
TEST(TextLines, ACurvedLineUnrollsInReadingOrderTopsUp) {
    RenderJob job;
    ApplyJson(job, "form", QStringLiteral("公章"));
    ApplyJson(job, "main-text", QStringLiteral("一二三四五六七八"));
    ApplyJson(job, "bottom-text", QStringLiteral("1234567890123"));
    job.dpi = 300;
    ASSERT_FALSE(ResolveMillimetres(job));
    std::string error;
    const OutputGeometry g = *GeometryFor(job, &error);
    const QImage image = RenderRaster(job, g);
    const auto lines = TextLinesOf(job, g);
    ASSERT_EQ(lines.size(), 2u);
    const QImage name = Rectified(image, lines[0], QTransform());
    EXPECT_GT(name.width(), name.height() * 5);
    // 一 is one stroke across the middle; 二 two: along the strip's first eighth, ink rows are
    // one band, in the second two bands; the strokes run along the strip (tops up).
    const auto bands = [&](const QImage& strip, int from, int to) {
        int count = 0;
        bool inked = false;
        for (int y = 0; y < strip.height(); ++y) {
            int row = 0;
            for (int x = from; x < to; ++x) {
                row += qGreen(strip.pixel(x, y)) < 128;
            }
            const bool now = row > (to - from) / 3;
            count += now && !inked;
            inked = now;
        }
        return count;
    };
    const int eighth = name.width() / 8;
    EXPECT_EQ(bands(name, eighth / 4, eighth * 3 / 4), 1);
    EXPECT_EQ(bands(name, eighth + eighth / 4, eighth + eighth * 3 / 4), 2);
    EXPECT_EQ(bands(name, 2 * eighth + eighth / 4, 2 * eighth + eighth * 3 / 4), 3);
    const QImage code = Rectified(image, lines[1], QTransform());
    EXPECT_GT(code.width(), code.height() * 5);
}

} // namespace

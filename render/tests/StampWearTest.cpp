// Wear as a stamp leaves it, apart from drawing: a field over the canvas that is the same for
// the same seed, starves more of the light side and the rim, keeps its grain on paper at any
// canvas size, and whose holes outline its starved patches.

#include "render/seal/StampWear.h"
#include "render/seal/WornInk.h"
#include "render/surface/RenderDeadline.h"

#include <QImage>
#include <QTransform>
#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace seal;

namespace {

// The share of the seal's face (half-axes a, b about (100, 100)) where pred holds (and where
// holds), sampled 181 points across each way.
double ShareOfFace(double a, double b, const std::function<bool(QPointF)>& pred,
                   const std::function<bool(QPointF)>& where = {}) {
    double hits = 0, all = 0;
    for (double y = -b; y <= b; y += b / 90) {
        for (double x = -a; x <= a; x += a / 90) {
            const QPointF p(100 + x, 100 + y);
            if ((x * x) / (a * a) + (y * y) / (b * b) > 1 || (where && !where(p))) {
                continue;
            }
            all += 1;
            hits += pred(p);
        }
    }
    return all > 0 ? hits / all : 0;
}

TEST(StampWear, TheSameForTheSameSeedAndGrowsWithWear) {
    const StampWear none(0, 1, 90, 90, SealShape::Circle);
    EXPECT_TRUE(none.Holes().empty());
    EXPECT_EQ(none.Pressure({20, 100}), 1.0);
    EXPECT_EQ(none.InkShare({20, 100}, 0), 1.0);
    const StampWear a(30, 7, 90, 90, SealShape::Circle);
    EXPECT_EQ(a.Holes(), StampWear(30, 7, 90, 90, SealShape::Circle).Holes());
    EXPECT_NE(a.Holes(), StampWear(30, 8, 90, 90, SealShape::Circle).Holes());
    double previous = -1, previousTone = 2;
    for (const int wear : {10, 30, 60, 100}) {
        const StampWear w(wear, 7, 90, 90, SealShape::Circle);
        const double starved = ShareOfFace(90, 90, [&](QPointF p) { return w.Starved(p) > 0.5; });
        const double tone = w.MeanInkShare();
        SCOPED_TRACE(wear);
        EXPECT_GT(starved, previous);
        EXPECT_LT(tone, previousTone);
        previous = starved;
        previousTone = tone;
        // Light wear shows (a few patches, the ink thinner), full wear takes much.
        EXPECT_GT(starved, 0.005);
        EXPECT_LT(tone, 0.97);
        if (wear == 100) {
            EXPECT_GT(starved, 0.12);
        }
        if (wear == 10) {
            EXPECT_LT(starved, 0.08);
        }
    }
}

// A seal drawn in 1/100 mm wears as the same seal drawn in pixels does, grain for grain.
TEST(StampWear, ALargerCanvasScalesTheGrainWithTheSeal) {
    const StampWear small(50, 9, 90, 90, SealShape::Circle);
    const StampWear large(50, 9, 2100, 2100, SealShape::Circle);
    const double k = 2100.0 / 90;
    EXPECT_NEAR(large.Detail(), small.Detail() * k, 1e-9);
    EXPECT_NEAR(large.EdgeReach(), small.EdgeReach() * k, 1e-9);
    for (double y = 20; y <= 180; y += 7.3) {
        for (double x = 20; x <= 180; x += 5.9) {
            const QPointF p(x, y);
            const QPointF q = QPointF(100, 100) + (p - QPointF(100, 100)) * k;
            ASSERT_NEAR(large.InkShare(q, 0.3), small.InkShare(p, 0.3), 1e-9) << x << "," << y;
        }
    }
}

TEST(StampWear, TheLightSideAndTheRimLoseMore) {
    const StampWear wear(60, 11, 90, 90, SealShape::Circle);
    const QPointF heavy = wear.From();
    const QPointF light = wear.To();
    EXPECT_NEAR(std::hypot(heavy.x() - 100, heavy.y() - 100), 90, 1e-9);
    EXPECT_GT(wear.Pressure(heavy), wear.Pressure(light) + 0.15);
    EXPECT_NEAR(wear.LeastOpacity(), 1 - 0.55 * 0.6, 1e-12);
    const QPointF towards = light - QPointF(100, 100);
    const auto starved = [&](QPointF p) { return wear.Starved(p) > 0.5; };
    const double onLightHalf = ShareOfFace(90, 90, starved, [&](QPointF p) {
        return QPointF::dotProduct(p - QPointF(100, 100), towards) > 0;
    });
    const double onHeavyHalf = ShareOfFace(90, 90, starved, [&](QPointF p) {
        return QPointF::dotProduct(p - QPointF(100, 100), towards) <= 0;
    });
    EXPECT_GT(onLightHalf, onHeavyHalf * 1.3);
    const auto radius = [](QPointF p) { return std::hypot(p.x() - 100, p.y() - 100); };
    const double atRim = ShareOfFace(90, 90, starved, [&](QPointF p) { return radius(p) > 80; });
    const double inside = ShareOfFace(90, 90, starved, [&](QPointF p) { return radius(p) < 70; });
    EXPECT_GT(atRim, inside * 1.3);
}

TEST(StampWear, ARectanglesCornersWearMoreThanItsSides) {
    const StampWear wear(60, 5, 80, 50, SealShape::Rectangle);
    double corners = 0, sides = 0;
    int n = 0;
    for (int i = -5; i <= 5; ++i) {
        for (int j = -5; j <= 5; ++j) {
            for (const QPointF c :
                 {QPointF(21, 51), QPointF(179, 51), QPointF(179, 149), QPointF(21, 149)}) {
                corners += wear.Starved(c + QPointF(i * 0.5 * (c.x() < 100 ? 1 : -1),
                                                    j * 0.5 * (c.y() < 100 ? 1 : -1)));
            }
            for (const QPointF c : {QPointF(100, 51), QPointF(100, 149)}) {
                sides += 2 * wear.Starved(
                                 c + QPointF(i * 2.0, std::abs(j) * 0.5 * (c.y() < 100 ? 1 : -1)));
            }
            ++n;
        }
    }
    EXPECT_GT(corners, sides * 1.2) << corners / n << " against " << sides / n;
}

// Ink gathers at a stroke's edge; a starved patch takes it there too.
TEST(StampWear, InkGathersAtAnEdge) {
    const StampWear wear(60, 3, 90, 90, SealShape::Circle);
    int gathered = 0, inked = 0;
    for (double y = 30; y <= 170; y += 3.1) {
        for (double x = 30; x <= 170; x += 2.7) {
            const QPointF p(x, y);
            if (wear.Starved(p) > 0.99) {
                EXPECT_LT(wear.InkShare(p, 1), 0.02);
                continue;
            }
            if (wear.Starved(p) < 0.01) {
                ++inked;
                gathered +=
                    wear.InkShare(p, 1) > wear.InkShare(p, 0) + 1e-9 || wear.InkShare(p, 0) == 1;
                EXPECT_GT(wear.InkShare(p, 1), 0.9);
            }
        }
    }
    EXPECT_EQ(gathered, inked);
}

bool InsideAny(const std::vector<StampWear::Polygon>& holes, QPointF p) {
    bool inside = false;
    for (const auto& hole : holes) {
        for (std::size_t i = 0, j = hole.size() - 1; i < hole.size(); j = i++) {
            const QPointF a = hole[i], b = hole[j];
            if ((a.y() > p.y()) != (b.y() > p.y()) &&
                p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x()) {
                inside = !inside;
            }
        }
    }
    return inside;
}

// The holes an SVG or PDF cuts are the starved patches: a point well inside a patch lies in a
// hole, a point well outside in none.
TEST(StampWear, HolesOutlineTheStarvedPatches) {
    for (const SealShape shape : {SealShape::Circle, SealShape::Rectangle}) {
        const StampWear wear(80, 4, 90, 70, shape, 8);
        const auto holes = wear.Holes();
        ASSERT_GT(holes.size(), 5u);
        int checked = 0, wrong = 0;
        for (double y = 25; y <= 175; y += 2.3) {
            for (double x = 5; x <= 195; x += 1.9) {
                const double s = wear.Starved({x, y});
                if (s > 0.05 && s < 0.95) {
                    continue; // the soft edge: the outline runs through it
                }
                ++checked;
                wrong += InsideAny(holes, {x, y}) != (s >= 0.95);
            }
        }
        EXPECT_LT(wrong, checked / 200) << wrong << " of " << checked;
    }
}

} // namespace

// Laid on an image, wear thins its ink; once the thread's deadline has passed it stops where it
// is, however large the image, instead of finishing a pass of seconds that is thrown away.
TEST(StampWear, WornInkStopsAtTheDeadline) {
    const StampWear wear(100, 1, 90, 90, SealShape::Circle);
    const auto inked = [] {
        QImage image(400, 400, QImage::Format_RGB32);
        image.fill(qRgb(255, 0, 0));
        return image;
    };
    const QTransform canvasToPixels = QTransform::fromScale(2, 2);
    QImage worn = inked();
    WearInk(worn, canvasToPixels, wear, true, true);
    EXPECT_NE(worn, inked()) << "wear thins the ink";

    const RenderDeadline deadline(std::chrono::milliseconds(1));
    while (!RenderDeadline::Passed()) {
        std::this_thread::yield();
    }
    QImage late = inked();
    WearInk(late, canvasToPixels, wear, true, true);
    EXPECT_EQ(late, inked()) << "nothing more is worn once the deadline has passed";
}

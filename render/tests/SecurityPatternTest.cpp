// Where security lines and a micro-text ring stand: the lines inside the face, from edge to
// edge, the same for a seed; the ring closed in whole repetitions with every gap alike.

#include "render/seal/SecurityPattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

using namespace seal;

namespace {

TEST(SecurityWaves, StayInsideTheFaceAndRunFromEdgeToEdge) {
    const struct {
        const char* what;
        SealFace face;
    } faces[] = {
        {"circle", {SealShape::Circle, 85, 85, 0}},
        {"ellipse", {SealShape::Ellipse, 90, 60, 0}},
        {"rectangle", {SealShape::Rectangle, 80, 50, 0}},
        {"rounded rectangle", {SealShape::Rectangle, 80, 50, 20}},
        {"a millimetre design's circle", {SealShape::Circle, 2000, 2000, 0}},
    };
    for (const auto& [what, face] : faces) {
        SCOPED_TRACE(what);
        const double step = std::max(face.a, face.b) / 400;
        const std::vector<QPolygonF> pieces = SecurityWaves(face, 20, 7, step);
        ASSERT_GE(pieces.size(), 15u) << "most of twenty lines cross the face";
        double longest = 0;
        for (const QPolygonF& piece : pieces) {
            ASSERT_GE(piece.size(), 2);
            for (const QPointF& p : piece) {
                // Inside, but for the thousandth of a unit the edge is found to.
                const QPointF inward = p * (1 - 1e-5);
                ASSERT_TRUE(face.Contains(inward)) << p.x() << ", " << p.y();
            }
            for (const QPointF& end : {piece.front(), piece.back()}) {
                // Each piece ends on the edge: a little further out is outside.
                EXPECT_FALSE(face.Contains(end * 1.002)) << end.x() << ", " << end.y();
            }
            for (int i = 1; i < piece.size(); ++i) {
                const QPointF d = piece[i] - piece[i - 1];
                EXPECT_LE(std::hypot(d.x(), d.y()), 3 * step);
            }
            longest = std::max(longest, std::hypot(piece.back().x() - piece.front().x(),
                                                   piece.back().y() - piece.front().y()));
        }
        EXPECT_GT(longest, std::min(face.a, face.b)) << "lines cross the face, not nick it";
    }
}

TEST(SecurityWaves, OneSeedGivesTheSameLinesAndAnotherOthers) {
    const SealFace face{SealShape::Circle, 85, 85, 0};
    const auto a = SecurityWaves(face, 12, 42, 0.5);
    const auto b = SecurityWaves(face, 12, 42, 0.5);
    const auto c = SecurityWaves(face, 12, 43, 0.5);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i], b[i]);
    }
    ASSERT_FALSE(c.empty());
    EXPECT_NE(a.front(), c.front());
    EXPECT_TRUE(SecurityWaves(face, 0, 42, 0.5).empty());
    EXPECT_TRUE(SecurityWaves({SealShape::Circle, 0, 0, 0}, 12, 42, 0.5).empty());
}

TEST(SecurityWaves, CutAwayNearInkSplitsALineAroundIt) {
    const std::vector<QPolygonF> line{QPolygonF{{-10, 0}, {-5, 0}, {0, 0}, {5, 0}, {10, 0}}};
    const auto kept = CutAwayNear(line, [](QPointF p) { return std::abs(p.x()) < 1; });
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], (QPolygonF{{-10, 0}, {-5, 0}}));
    EXPECT_EQ(kept[1], (QPolygonF{{5, 0}, {10, 0}}));
    EXPECT_TRUE(CutAwayNear(line, [](QPointF) { return true; }).empty());
}

TEST(SecurityWaves, ASimplifiedLineKeepsWithinItsTolerance) {
    QPolygonF straight, wave;
    for (int i = 0; i <= 400; ++i) {
        straight << QPointF(i * 0.5, i * 0.25);
        wave << QPointF(i * 0.5, 10 * std::sin(i * 0.05));
    }
    EXPECT_EQ(Simplified(straight, 0.01), (QPolygonF{straight.front(), straight.back()}));
    const QPolygonF kept = Simplified(wave, 0.02);
    EXPECT_LT(kept.size(), wave.size() / 2);
    EXPECT_EQ(kept.front(), wave.front());
    EXPECT_EQ(kept.back(), wave.back());
    // Every point of the wave lies within the tolerance of the simplified line.
    for (const QPointF& p : wave) {
        double nearest = 1e9;
        for (int i = 1; i < kept.size(); ++i) {
            const QPointF a = kept[i - 1], b = kept[i];
            const QPointF ab = b - a;
            const double t =
                std::clamp(QPointF::dotProduct(p - a, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
            const QPointF q = a + ab * t;
            nearest = std::min(nearest, std::hypot(p.x() - q.x(), p.y() - q.y()));
        }
        EXPECT_LE(nearest, 0.02 + 1e-12);
    }
}

TEST(MicroRing, ClosesInWholeRepetitionsWithEveryGapAlike) {
    const struct {
        std::vector<double> advances;
        double perimeter;
    } cases[] = {
        {{30, 30}, 12252},         // a 42 mm ring of 0.3 mm characters, in 1/100 mm
        {{30, 15, 30, 22}, 12252}, // characters of their own widths
        {{2, 2, 2, 2, 2, 2}, 534}, // a pixel design's ring
        {{100, 100, 100}, 290},    // longer than the ring: one repetition, squeezed
    };
    for (const auto& [advances, perimeter] : cases) {
        SCOPED_TRACE(perimeter);
        const RingLayout ring = LayoutMicroRing(advances, perimeter);
        const std::size_t n = advances.size();
        ASSERT_GE(ring.repetitions, 1);
        ASSERT_EQ(ring.slots.size(), n * static_cast<std::size_t>(ring.repetitions));
        // The gap from each character's room to the next, the joint included (across the top,
        // from the last character of the last repetition round to the first).
        const auto room = [&](std::size_t k) { return advances[k % n] * 1.1 * ring.spread; };
        for (std::size_t i = 0; i < ring.slots.size(); ++i) {
            EXPECT_EQ(ring.slots[i].character, static_cast<int>(i % n));
            const std::size_t next = (i + 1) % ring.slots.size();
            const double to = ring.slots[next].offset + (next == 0 ? perimeter : 0);
            const double between = to - ring.slots[i].offset - room(i) / 2 - room(next) / 2;
            // Within a repetition the rooms touch; after its last character, one blank room.
            const double blank =
                (i % n == n - 1)
                    ? std::accumulate(advances.begin(), advances.end(), 0.0) / n * 1.1 * ring.spread
                    : 0;
            EXPECT_NEAR(between, blank, 1e-9) << "after slot " << i;
        }
        if (ring.repetitions > 1) {
            EXPECT_GE(ring.spread, 1.0);
            EXPECT_LT(ring.spread, 1.0 + 1.0 / ring.repetitions + 1e-9);
        }
    }
    EXPECT_TRUE(LayoutMicroRing({}, 100).slots.empty());
    EXPECT_TRUE(LayoutMicroRing({0, 0}, 100).slots.empty());
}

} // namespace

// Wear as a stamp leaves it, apart from drawing: the same for the same seed, lighter on one
// side, specks kept to a full-size seal's density and at the real rim, bites along edges.

#include "StampWear.h"

#include <QPainterPath>
#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(StampWear, TheSameForTheSameSeedAndGrowsWithWear) {
    const StampWear none(0, 1, 90, 90, SealShape::Circle);
    EXPECT_TRUE(none.Specks().empty());
    EXPECT_EQ(none.Pressure({20, 100}), 1.0);
    const auto a = StampWear(30, 7, 90, 90, SealShape::Circle).Specks();
    EXPECT_EQ(a, StampWear(30, 7, 90, 90, SealShape::Circle).Specks());
    EXPECT_NE(a, StampWear(30, 8, 90, 90, SealShape::Circle).Specks());
    EXPECT_LT(a.size(), StampWear(60, 7, 90, 90, SealShape::Circle).Specks().size());
    int atTheRim = 0;
    for (const auto& speck : a) {
        const double r = std::hypot(speck.front().x() - 100, speck.front().y() - 100);
        EXPECT_LT(r, 90 * 1.05 + 5);
        atTheRim += r > 90 * 0.85;
    }
    // Uniform placement would put a quarter at the rim; the rim gets more.
    EXPECT_GT(atTheRim, static_cast<int>(a.size()) * 35 / 100);
}

// The specks keep the density of a full-size seal: a tiny seal is not buried under the same
// twelve hundred (cutting the outline by that many overlapping shapes took minutes).
TEST(StampWear, KeepsItsDensityOnSmallSeals) {
    struct Case {
        double a, b;
        std::size_t specks;
    } const cases[] = {{90, 90, 1200}, {200, 90, 1200}, {45, 90, 600},
                       {30, 30, 133},  {90, 1, 13},     {1, 1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(StampWear(100, 3, c.a, c.b, SealShape::Circle).Specks().size(), c.specks)
            << c.a << " x " << c.b;
    }
}

// A seal drawn in 1/100 mm wears as the same seal drawn in pixels does, grain for grain: the
// specks scale with the seal, not stay a hundredth of a millimetre.
TEST(StampWear, ALargerCanvasScalesTheGrainWithTheSeal) {
    const auto small = StampWear(50, 9, 90, 90, SealShape::Circle).Specks();
    const auto large = StampWear(50, 9, 2100, 2100, SealShape::Circle).Specks();
    ASSERT_EQ(small.size(), large.size());
    const double k = 2100.0 / 90;
    for (std::size_t i = 0; i < small.size(); ++i) {
        ASSERT_EQ(small[i].size(), large[i].size());
        for (std::size_t j = 0; j < small[i].size(); ++j) {
            EXPECT_NEAR((large[i][j].x() - 100) / k, small[i][j].x() - 100, 1e-6);
            EXPECT_NEAR((large[i][j].y() - 100) / k, small[i][j].y() - 100, 1e-6);
        }
    }
}

TEST(StampWear, OneSideIsPressedLighterAndTheLightSideLosesMore) {
    const StampWear wear(80, 11, 90, 90, SealShape::Circle);
    const QPointF heavy = wear.From();
    const QPointF light = wear.To();
    EXPECT_NEAR(std::hypot(heavy.x() - 100, heavy.y() - 100), 90, 1e-9);
    EXPECT_GT(wear.Pressure(heavy), wear.Pressure(light) + 0.15);
    EXPECT_NEAR(wear.LeastOpacity(), 1 - 0.55 * 0.8, 1e-12);
    // Specks: more on the light half than on the heavy one.
    int lightHalf = 0, heavyHalf = 0;
    const QPointF towards = light - QPointF(100, 100);
    for (const auto& speck : wear.Specks()) {
        const QPointF d = speck.front() - QPointF(100, 100);
        (QPointF::dotProduct(d, towards) > 0 ? lightHalf : heavyHalf) += 1;
    }
    EXPECT_GT(lightHalf, heavyHalf * 13 / 10);
}

TEST(StampWear, ARectanglesCornersWear) {
    const auto specks = StampWear(60, 5, 80, 50, SealShape::Rectangle, 6).Specks();
    int nearCorners[4] = {};
    const QPointF corners[] = {{20, 50}, {180, 50}, {180, 150}, {20, 150}};
    for (const auto& speck : specks) {
        for (int k = 0; k < 4; ++k) {
            const QPointF d = speck.front() - corners[k];
            nearCorners[k] += std::hypot(d.x(), d.y()) < 10;
        }
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_GE(nearCorners[k], 3) << "corner " << k;
    }
}

TEST(StampWear, BitesFollowTheEdgeAndDependOnlyOnTheShapeAndSeed) {
    QPainterPath square;
    square.addRect(60, 60, 80, 80);
    const StampWear wear(70, 3, 90, 90, SealShape::Circle);
    const auto bites = wear.Bites(square);
    ASSERT_FALSE(bites.empty());
    EXPECT_EQ(bites, wear.Bites(square));
    EXPECT_NE(bites, StampWear(70, 4, 90, 90, SealShape::Circle).Bites(square));
    EXPECT_TRUE(StampWear(0, 3, 90, 90, SealShape::Circle).Bites(square).empty());
    for (const auto& bite : bites) {
        const QPointF p = bite.front();
        const double toEdge = std::min({std::abs(p.x() - 60), std::abs(p.x() - 140),
                                        std::abs(p.y() - 60), std::abs(p.y() - 140)});
        EXPECT_LT(toEdge, 2.5); // a bite out of the edge, not a hole in the middle
    }
}

} // namespace

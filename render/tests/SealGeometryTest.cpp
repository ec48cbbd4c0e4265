// The newer elements' geometry, apart from drawing: text along circles and ellipses, the grid
// spans and rounded rectangles.

#include "render/seal/SealGeometry.h"
#include "render/surface/CString.h"
#include "render/surface/QuickFloor.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

using namespace seal;

namespace {

std::string Gb(const char* utf8) {
    return CString::FromUtf8(utf8).Bytes();
}

// On a circle the equal-distance layout is the familiar one: equal angles, each glyph turned
// by its angle.
struct CircleCase {
    int characters;
    double radius;
    int spacing; // degrees
};

class CircleLayoutTest : public ::testing::TestWithParam<CircleCase> {};

TEST_P(CircleLayoutTest, EqualAnglesAndTurnedByThem) {
    const CircleCase& c = GetParam();
    const std::string text(static_cast<std::size_t>(c.characters), 'A');
    const auto top = LayoutEllipseText(text, c.radius, c.radius, c.spacing / 360.0, ArcSide::Top);
    const auto bottom =
        LayoutEllipseText(text, c.radius, c.radius, c.spacing / 360.0, ArcSide::Bottom);
    ASSERT_EQ(top.size(), static_cast<std::size_t>(c.characters));
    for (int k = 0; k < c.characters; ++k) {
        const double degrees = (k - (c.characters - 1) / 2.0) * c.spacing; // left to right
        const double a = degrees * std::numbers::pi / 180;
        EXPECT_NEAR(top[k].x, 100 + c.radius * std::sin(a), 1.0) << k;
        EXPECT_NEAR(top[k].y, 100 - c.radius * std::cos(a), 1.0) << k;
        EXPECT_NEAR(top[k].escapement, -degrees * 10, 1.0) << k; // clockwise on the right
        EXPECT_NEAR(bottom[k].x, 100 + c.radius * std::sin(a), 1.0) << k;
        EXPECT_NEAR(bottom[k].y, 100 + c.radius * std::cos(a), 1.0) << k;
        EXPECT_NEAR(bottom[k].escapement, degrees * 10, 1.0) << k; // tops toward the centre
    }
}

INSTANTIATE_TEST_SUITE_P(Circles, CircleLayoutTest,
                         ::testing::Values(CircleCase{1, 80, 20}, CircleCase{2, 80, 21},
                                           CircleCase{5, 70, 12}, CircleCase{13, 60, 7},
                                           CircleCase{4, 30, 40}));

struct EllipseCase {
    double a;
    double b;
    int characters;
    double step;
    ArcSide side;
};

class EllipseLayoutTest : public ::testing::TestWithParam<EllipseCase> {};

// Neighbours stand at equal distances along the curve (close steps: the chords are equal),
// symmetric about the vertical axis, and each glyph's top lies along the curve's normal.
TEST_P(EllipseLayoutTest, EqualArcLengthsAlongTheNormal) {
    const EllipseCase& c = GetParam();
    const auto glyphs = LayoutEllipseText(std::string(static_cast<std::size_t>(c.characters), 'A'),
                                          c.a, c.b, c.step, c.side);
    ASSERT_EQ(glyphs.size(), static_cast<std::size_t>(c.characters));
    std::vector<double> chords;
    for (int k = 0; k + 1 < c.characters; ++k) {
        chords.push_back(std::hypot(glyphs[k + 1].x - glyphs[k].x, glyphs[k + 1].y - glyphs[k].y));
        EXPECT_LT(glyphs[k].x, glyphs[k + 1].x) << "left to right";
    }
    for (double chord : chords) {
        EXPECT_NEAR(chord, chords.front(), 2.0);
    }
    for (int k = 0; k < c.characters; ++k) {
        const auto& g = glyphs[k];
        const auto& mirror = glyphs[c.characters - 1 - k];
        EXPECT_NEAR(g.x + mirror.x, 200, 2.0); // each truncated toward zero
        EXPECT_NEAR(g.y, mirror.y, 1.0);
        EXPECT_EQ(c.side == ArcSide::Top, g.y < 100);
        // The outward normal at (x, y) of x²/a² + y²/b² = 1 runs along (x/a², y/b²).
        const double dx = g.x - 100, dy = g.y - 100;
        const double nx = dx / (c.a * c.a), ny = dy / (c.b * c.b);
        const double e = g.escapement * std::numbers::pi / 1800;
        // A glyph turned by e has its top along (-sin e, -cos e): outward on top, inward below.
        const double sign = c.side == ArcSide::Top ? 1 : -1;
        const double cosine = sign * (-std::sin(e) * nx - std::cos(e) * ny) / std::hypot(nx, ny);
        EXPECT_GT(cosine, 0.995) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Ellipses, EllipseLayoutTest,
                         ::testing::Values(EllipseCase{82, 58, 12, 0.045, ArcSide::Top},
                                           EllipseCase{82, 58, 9, 0.03, ArcSide::Bottom},
                                           EllipseCase{60, 90, 6, 0.05, ArcSide::Top},
                                           EllipseCase{90, 40, 15, 0.035, ArcSide::Top}));

TEST(SealGeometry, SplitCharactersKeepsEveryCharacterApart) {
    EXPECT_EQ(SplitCharacters(Gb("1234")), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(SplitCharacters(Gb("明A𠀀")).size(), 3u);
    EXPECT_TRUE(SplitCharacters("").empty());
}

struct SpanCase {
    int characters, spacing, span;
    double step;
};

class SpanTest : public ::testing::TestWithParam<SpanCase> {};

TEST_P(SpanTest, SpreadsTheTextOverTheSpan) {
    const SpanCase& c = GetParam();
    EXPECT_DOUBLE_EQ(StepFor(c.characters, c.spacing, c.span), c.step);
}

INSTANTIATE_TEST_SUITE_P(Spans, SpanTest,
                         ::testing::Values(SpanCase{8, 20, 0, 20 / 360.0},
                                           SpanCase{14, 20, 260, 20 / 360.0},
                                           SpanCase{5, 20, 120, 30 / 360.0},
                                           SpanCase{1, 20, 120, 0.0}));

} // namespace

// The layouts' searches stop comparing as soon as an answer's bracket falls to one side of
// another value: the answer must never leave the bracket it was seen in, and stepping must
// give what solving at once gives.
struct RootCase {
    const char* name;
    double (*f)(double);
    double lo, hi, target, tolerance;
};

class IncreasingRootTest : public ::testing::TestWithParam<RootCase> {};

TEST_P(IncreasingRootTest, AnswerStaysInsideEveryBracketSeen) {
    const RootCase& c = GetParam();
    const double solved = SolveIncreasing(c.f, c.lo, c.hi, c.target, c.tolerance);
    IncreasingRoot root(c.f, c.lo, c.hi, c.target, c.tolerance);
    std::vector<std::pair<double, double>> brackets;
    while (!root.Done()) {
        brackets.emplace_back(root.Low(), root.High());
        root.Step();
    }
    EXPECT_EQ(root.Value(), solved);
    EXPECT_GE(solved, std::min(c.lo, c.hi));
    EXPECT_LE(solved, std::max(c.lo, c.hi));
    for (const auto& [low, high] : brackets) {
        EXPECT_LE(low, solved);
        EXPECT_GE(high, solved);
        // Still a bracket: the target lies between the ends.
        EXPECT_LT(c.f(low), c.target);
        EXPECT_GE(c.f(high), c.target);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Functions, IncreasingRootTest,
    ::testing::Values(
        RootCase{"line", [](double x) { return 2 * x - 1; }, 0, 4, 0, 1e-6},
        RootCase{"cube", [](double x) { return x * x * x; }, -3, 5, 7, 1e-4},
        RootCase{"steep_then_flat", [](double x) { return std::atan(40 * (x - 0.3)); }, 0, 1, 0.2,
                 1e-5},
        RootCase{"step_like", [](double x) { return x < 1.7 ? x / 100 : 10 + x; }, 0, 10, 5, 1e-3},
        RootCase{"already_at_low", [](double x) { return x; }, 2, 9, 1, 1e-3},
        RootCase{"beyond_high", [](double x) { return x; }, 2, 9, 20, 1e-3},
        RootCase{"coarse_tolerance", [](double x) { return std::exp(x); }, 0, 360, 100, 0.02}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// A quick track (a fit's trials) places glyphs where the exact one does, to well within the
// hundredth of a millimetre (one unit of a millimetre design) a fit is searched to: ovals of the
// published forms and flatter, insets from the edge to deep inside, spans to past half round.
TEST(CurveTrackTest, AQuickTrackPlacesGlyphsWhereTheExactOneDoes) {
    struct Case {
        double a, b, inset, span;
    };
    const Case cases[] = {{2000, 1500, 150, 120}, {2000, 1500, 600, 240}, {2250, 1500, 300, 200},
                          {3000, 1000, 200, 160}, {1950, 1450, 80, 300},  {2000, 1900, 400, 270}};
    for (const Case& c : cases) {
        for (const ArcSide side : {ArcSide::Top, ArcSide::Bottom}) {
            SCOPED_TRACE(std::to_string(c.a) + " x " + std::to_string(c.b) + " inset " +
                         std::to_string(c.inset) + " span " + std::to_string(c.span));
            const CurveTrack exact(c.a, c.b, c.inset, side, TrackPrecision::Exact);
            const CurveTrack quick(c.a, c.b, c.inset, side, TrackPrecision::Quick);
            EXPECT_NEAR(quick.Perimeter(), exact.Perimeter(), 5e-2);
            EXPECT_NEAR(quick.HalfSpan(c.span), exact.HalfSpan(c.span), 5e-2);
            CurvePlacement p;
            p.edgeA = c.a, p.edgeB = c.b, p.middleInset = c.inset, p.anchorInset = c.inset - 50;
            p.spanDegrees = c.span;
            const std::vector<GlyphPose> e = exact.Poses(p, 17), q = quick.Poses(p, 17);
            ASSERT_EQ(e.size(), q.size());
            for (std::size_t k = 0; k < e.size(); ++k) {
                EXPECT_NEAR(q[k].anchor.x(), e[k].anchor.x(), 1e-2) << k;
                EXPECT_NEAR(q[k].anchor.y(), e[k].anchor.y(), 1e-2) << k;
                EXPECT_NEAR(q[k].turn, e[k].turn, 1e-5) << k;
            }
        }
    }
}

} // namespace

namespace {

// The pixel loops' floor gives std::floor's number, sign of zero included, for every kind of
// double.
TEST(QuickFloorTest, GivesTheNumberStdFloorGives) {
    const double cases[] = {0.0,
                            -0.0,
                            0.25,
                            -0.25,
                            1.0,
                            -1.0,
                            2.5,
                            -2.5,
                            1e-300,
                            -1e-300,
                            123456.789,
                            -123456.789,
                            4503599627370495.5,
                            -4503599627370495.5,
                            1e300,
                            -1e300,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    for (const double v : cases) {
        SCOPED_TRACE(v);
        const double expected = std::floor(v);
        EXPECT_EQ(QuickFloor(v), expected);
        EXPECT_EQ(std::signbit(QuickFloor(v)), std::signbit(expected));
    }
    EXPECT_TRUE(std::isnan(QuickFloor(std::numeric_limits<double>::quiet_NaN())));
}

} // namespace

/*
 * Compares what StrokeEllipse, FillPolygon and a DC's Rectangle paint with slow, independent
 * answers worked out pixel by pixel. The ellipse and polygon tests draw in one ink on a white
 * Canvas through its Target, then read the image back, either as the set of inked pixels or one
 * pixel at a time. Matching is exact, so a missing pixel fails as surely as an extra one. The
 * Rectangle test goes through device contexts and a selected bitmap instead.
 */
#include "render/surface/Raster.h"
#include "render/surface/DC.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace {

// A COLORREF keeps red in its low byte while a QImage pixel keeps it higher up, so comparisons go
// through PixelOf.
constexpr COLORREF kInk = RGB(255, 0, 0);

struct Canvas {
    explicit Canvas(int size = 198) : image(size, size, QImage::Format_RGB32) {
        image.fill(Qt::white);
    }
    // The target borrows the image's memory, so it must not outlive the Canvas. Its last field is
    // the row stride in pixels, not bytes, hence the division by 4.
    PixelTarget Target() {
        return {reinterpret_cast<std::uint32_t*>(image.bits()), image.width(), image.height(),
                static_cast<int>(image.bytesPerLine() / 4)};
    }
    std::set<std::pair<int, int>> Inked() const {
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == PixelOf(kInk)) {
                    out.emplace(x, y);
                }
            }
        }
        return out;
    }
    QImage image;
};

class RingTest : public ::testing::TestWithParam<int> {};

// The ring is what a round pen 5 pixels wide covers as it sweeps the outline: every pixel
// within 2.5 of some point of the circle through columns l..r-1. The reference sweeps a
// densely sampled outline rather than using a distance formula.
TEST_P(RingTest, IsWhatARoundPenSweeps) {
    const int r = GetParam();
    Canvas canvas;
    StrokeEllipse(canvas.Target(), 100 - r, 100 - r, 100 + r, 100 + r, 5, kInk);

    // The right and bottom of the box are exclusive. For r = 3 the columns are 97..102, giving
    // centre 99.5 and radius 2.5. For r = 0 the radius is -0.5, which still traces a circle of
    // radius 0.5, so ink is expected even from an empty box.
    const double cx = 99.5, cy = 99.5, rho = r - 0.5;
    std::set<std::pair<int, int>> swept;
    // At r = 120 the outline is about 751 pixels long, so samples lie under 0.004 pixels apart.
    // Coarser steps could miss pixels barely within reach of the pen.
    const int samples = 200000;
    for (int i = 0; i < samples; ++i) {
        const double a = 2 * M_PI * i / samples;
        const double px = cx + rho * std::cos(a);
        const double py = cy + rho * std::sin(a);
        for (int y = static_cast<int>(std::floor(py - 3)); y <= static_cast<int>(std::ceil(py + 3));
             ++y) {
            for (int x = static_cast<int>(std::floor(px - 3));
                 x <= static_cast<int>(std::ceil(px + 3)); ++x) {
                // The ring for r = 120 runs off the canvas, and Inked can only report pixels on
                // it, so the reference is clipped too.
                if (x >= 0 && y >= 0 && x < 198 && y < 198 && std::hypot(x - px, y - py) <= 2.5) {
                    swept.emplace(x, y);
                }
            }
        }
    }
    EXPECT_EQ(canvas.Inked(), swept);
    // At r = 120 these columns lie off the canvas, and at r = 0 the pen reaches column 102, which
    // the second check would reject.
    if (r >= 3 && r <= 90) {
        // Width 5 reaches 2 pixels to each side of columns l..r-1.
        EXPECT_TRUE(swept.count({100 + r + 1, 100}));
        EXPECT_FALSE(swept.count({100 + r + 2, 100}));
        EXPECT_TRUE(swept.count({100 - r - 2, 100}));
        EXPECT_FALSE(swept.count({100 - r - 3, 100}));
    }
}

INSTANTIATE_TEST_SUITE_P(Radii, RingTest, ::testing::Values(0, 1, 3, 17, 90, 120));

struct CircleCase {
    int left, top, right, bottom, penWidth;
};

class CircleRingTest : public ::testing::TestWithParam<CircleCase> {};

// Whole centres and half-pixel centres, thin and thick pens, pens wider than the circle,
// circles past every edge: each pixel is in the ring exactly when its distance from the
// outline is at most half the pen.
TEST_P(CircleRingTest, EveryPixelWithinHalfThePenOfTheOutline) {
    const CircleCase c = GetParam();
    Canvas canvas;
    StrokeEllipse(canvas.Target(), c.left, c.top, c.right, c.bottom, c.penWidth, kInk);
    const long double cx = (c.left + c.right - 1) / 2.0L, cy = (c.top + c.bottom - 1) / 2.0L;
    // The radius comes from the width alone, so each case must be a square box. {20, 21, 171, 172}
    // with pen 4 gives centre (95, 96), radius 75 and half 2: pixel (172, 96) is exactly 2 from
    // the outline and counts as inside.
    const long double rho = (c.right - c.left - 1) / 2.0L, half = c.penWidth / 2.0L;
    std::set<std::pair<int, int>> expected;
    for (int y = 0; y < 198; ++y) {
        for (int x = 0; x < 198; ++x) {
            const long double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            if (std::abs(d - rho) <= half) {
                expected.emplace(x, y);
            }
        }
    }
    EXPECT_EQ(canvas.Inked(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Circles, CircleRingTest,
    ::testing::Values(CircleCase{10, 10, 190, 190, 5}, CircleCase{11, 10, 190, 189, 1},
                      CircleCase{20, 21, 171, 172, 4}, CircleCase{0, 0, 7, 7, 30},
                      CircleCase{60, 60, 61, 61, 1}, CircleCase{5, 5, 196, 196, 2},
                      CircleCase{-300, -300, 500, 500, 9}, CircleCase{150, 150, 400, 400, 3},
                      CircleCase{100, -20, 301, 181, 8}));

TEST(Rectangle, NullPenStopsOnePixelShortOfRightAndBottom) {
    QImage image(10, 10, QImage::Format_RGB32);
    // Black, so that the white brush shows.
    image.fill(Qt::black);
    auto* bitmap = new BitmapObject(image);
    {
        CClientDC screen;
        CDC dc;
        dc.CreateCompatibleDC(&screen);
        dc.SelectObject(bitmap);
        CPen pen;
        const LOGPEN lp{PS_NULL, {5, 5}, kInk};
        pen.CreatePenIndirect(&lp);
        const HGDIOBJ old = dc.SelectObject(&pen);
        dc.Rectangle(2, 3, 7, 9); // stock white brush
        // The pen is destroyed before dc, being declared later, so it is deselected first.
        dc.SelectObject(old);
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 10; ++x) {
                const bool inside = x >= 2 && x <= 5 && y >= 3 && y <= 7;
                EXPECT_EQ(bitmap->image.pixel(x, y) == 0xFFFFFFFFu, inside) << x << "," << y;
            }
        }
    }
    // Deleted only after the inner scope has destroyed the DC that had the bitmap selected.
    EXPECT_TRUE(DeleteObject(bitmap));
}

// Reference fill: the winding number of the point nudged a hair right and down, which puts
// points on left and top edges inside and those on right and bottom edges outside.
int WindingAt(const std::vector<POINT>& poly, double x, double y) {
    int winding = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const POINT a = poly[i];
        const POINT b = poly[(i + 1) % poly.size()];
        // Counting an end on the line as above it makes a shared vertex count once and skips
        // horizontal edges, so the division below never sees zero.
        if ((a.y <= y) != (b.y <= y)) {
            const double xi = a.x + (y - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y);
            if (xi > x) {
                winding += b.y > a.y ? 1 : -1;
            }
        }
    }
    return winding;
}

struct PolygonCase {
    const char* name;
    std::vector<POINT> points;
    int mode;
};
// GoogleTest finds this by argument lookup and prints the case's name in failure messages.
void PrintTo(const PolygonCase& c, std::ostream* os) {
    *os << c.name;
}

class PolygonTest : public ::testing::TestWithParam<PolygonCase> {};

TEST_P(PolygonTest, FillsPointsInsideWithTopLeftRule) {
    const PolygonCase& c = GetParam();
    Canvas canvas(60);
    FillPolygon(canvas.Target(), c.points, c.mode, kInk);
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            // The y nudge shifts an edge's crossing sideways by its slope, so it must stay well
            // below the x nudge. The shallowest sloping edge, in Clipped, runs 100 across for 15
            // down and moves the crossing by about 7e-9, far less than 1e-7.
            const int w = WindingAt(c.points, x + 1e-7, y + 1e-9);
            const bool in = c.mode == WINDING ? w != 0 : (w % 2) != 0;
            EXPECT_EQ(canvas.image.pixel(x, y) == PixelOf(kInk), in)
                << c.name << " at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PolygonTest,
    ::testing::Values(
        PolygonCase{"Square", {{2, 2}, {6, 2}, {6, 6}, {2, 6}}, WINDING},
        PolygonCase{"Triangle", {{5, 1}, {40, 13}, {11, 37}}, WINDING},
        PolygonCase{"StarWinding", {{30, 13}, {39, 43}, {13, 24}, {46, 24}, {20, 43}}, WINDING},
        PolygonCase{"StarAlternate", {{30, 13}, {39, 43}, {13, 24}, {46, 24}, {20, 43}}, ALTERNATE},
        PolygonCase{"Degenerate", {{30, 30}, {30, 30}, {30, 30}, {30, 30}, {30, 30}}, WINDING},
        PolygonCase{"Clipped", {{-20, -5}, {80, 10}, {10, 90}}, WINDING}),
    [](const ::testing::TestParamInfo<PolygonCase>& info) { return std::string(info.param.name); });

TEST(Polygon, WindingFillsTheInnerPentagon) {
    Canvas canvas(60);
    const std::vector<POINT> star = {{30, 13}, {39, 43}, {13, 24}, {46, 24}, {20, 43}};
    FillPolygon(canvas.Target(), star, WINDING, kInk);
    // At row 30 the edges crossing to the right, near x = 35.1 and 37.8, both run downward, so the
    // winding number is 2: nonzero for WINDING, even for ALTERNATE.
    EXPECT_EQ(canvas.image.pixel(30, 30), PixelOf(kInk));
    Canvas hollow(60);
    FillPolygon(hollow.Target(), star, ALTERNATE, kInk);
    EXPECT_NE(hollow.image.pixel(30, 30), PixelOf(kInk));
}

} // namespace

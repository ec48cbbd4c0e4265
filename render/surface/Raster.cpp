#include "render/surface/Raster.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

void Span(const PixelTarget& t, int y, int x0, int x1, std::uint32_t pixel) {
    // Fills x0..x1-1 of row y, clipped.
    if (y < 0 || y >= t.height) {
        return;
    }
    x0 = std::max(x0, 0);
    x1 = std::min(x1, t.width);
    std::uint32_t* row = t.bits + static_cast<std::ptrdiff_t>(y) * t.stride;
    for (int x = x0; x < x1; ++x) {
        row[x] = pixel;
    }
}

struct EllipseShape {
    double cx, cy, a, b;
};

EllipseShape ShapeOf(int left, int top, int right, int bottom) {
    // In doubles: the sums of extreme coordinates do not fit an int.
    const double l = left, t = top, r = right, b = bottom;
    return {(l + r - 1) / 2.0, (t + b - 1) / 2.0, (r - l - 1) / 2.0, (b - t - 1) / 2.0};
}

// A pixel index from a coordinate that may lie far outside any image.
int ClampToInt(double v) {
    return static_cast<int>(std::clamp(v, -1e9, 1e9));
}

double Distance(const EllipseShape& e, double x, double y) {
    const double dx = x - e.cx;
    const double dy = y - e.cy;
    const double a = std::abs(e.a);
    const double b = std::abs(e.b);
    if (a == b) {
        return std::hypot(dx, dy) - a;
    }
    if (a == 0 || b == 0) {
        // A line segment along the other axis.
        if (a == 0) {
            return std::hypot(dx, std::max(0.0, std::abs(dy) - b));
        }
        return std::hypot(std::max(0.0, std::abs(dx) - a), dy);
    }
    // f(x, y) = sqrt((dx/a)^2 + (dy/b)^2) - 1, divided by its gradient's length.
    const double u = dx / a;
    const double v = dy / b;
    const double f = std::hypot(u, v);
    if (f == 0) {
        return -std::min(a, b);
    }
    const double gx = u / (a * f);
    const double gy = v / (b * f);
    return (f - 1) / std::hypot(gx, gy);
}

// ceil(n / d) for d > 0, exact on integers.
long long CeilDiv(long long n, long long d) {
    long long q = n / d;
    if ((n % d != 0) && (n > 0)) {
        ++q;
    }
    return q;
}

} // namespace

double EllipseOutlineDistance(int left, int top, int right, int bottom, double x, double y) {
    return Distance(ShapeOf(left, top, right, bottom), x, y);
}

void FillRectangle(const PixelTarget& t, int left, int top, int right, int bottom, COLORREF c) {
    const std::uint32_t pixel = PixelOf(c);
    for (int y = std::max(top, 0); y < std::min(bottom, t.height); ++y) {
        Span(t, y, left, right, pixel);
    }
}

namespace {

long long FloorSqrt(long long n) {
    long long k = static_cast<long long>(std::sqrt(static_cast<double>(n)));
    while (k > 0 && k * k > n) {
        --k;
    }
    while ((k + 1) * (k + 1) <= n) {
        ++k;
    }
    return k;
}

// The ring of a circle of moderate size, each row's runs found by integer arithmetic: in
// doubled coordinates the centre, the outline and the pen's edges all fall on whole numbers,
// so a pixel's test (inner^2 <= d^2 <= outer^2) is exact and its runs' ends are square
// roots. Returns false, drawing nothing, for a circle too large for that arithmetic.
bool StrokeCircleByRuns(const PixelTarget& t, const EllipseShape& e, double half,
                        std::uint32_t pixel) {
    constexpr double kLimit = 1 << 24;
    const double outer = std::abs(e.a) + half;
    if (outer > kLimit || std::abs(e.cx) > kLimit || std::abs(e.cy) > kLimit) {
        return false;
    }
    const long long O = std::llround(2 * outer);
    const long long I = std::llround(2 * (std::abs(e.a) - half)); // no inner edge when <= 0
    const long long CX = std::llround(2 * e.cx);
    const long long CY = std::llround(2 * e.cy);
    const long long parity = CX & 1; // every doubled offset X = 2x - CX has it
    const int y0 = std::max(ClampToInt(std::floor(e.cy - outer)), 0);
    const int y1 = std::min(ClampToInt(std::ceil(e.cy + outer)), t.height - 1);
    const auto run = [&](std::uint32_t* row, long long from, long long to) {
        // Doubled x from..to, both of the row's parity: pixels (CX + X) / 2.
        const long long xa = std::max<long long>((CX + from) / 2, 0);
        const long long xb = std::min<long long>((CX + to) / 2, t.width - 1);
        if (xa <= xb) {
            std::fill(row + xa, row + xb + 1, pixel);
        }
    };
    for (int y = y0; y <= y1; ++y) {
        const long long Y = 2LL * y - CY;
        const long long outside = O * O - Y * Y;
        if (outside < 0) {
            continue;
        }
        long long kMax = FloorSqrt(outside);
        if ((kMax & 1) != parity) {
            --kMax;
        }
        long long kMin = parity;
        if (I > 0 && I * I - Y * Y > 0) {
            const long long inside = I * I - Y * Y;
            kMin = FloorSqrt(inside);
            if (kMin * kMin < inside) {
                ++kMin;
            }
            if ((kMin & 1) != parity) {
                ++kMin;
            }
        }
        if (kMax < kMin) {
            continue;
        }
        std::uint32_t* row = t.bits + static_cast<std::ptrdiff_t>(y) * t.stride;
        run(row, -kMax, -kMin);
        run(row, kMin, kMax);
    }
    return true;
}

// A circle's ring, row by row: only the pixels near the outline are examined, and the test
// is exact (squared distances of half-integer offsets are exact in double precision).
void StrokeCircle(const PixelTarget& t, const EllipseShape& e, double half, std::uint32_t pixel) {
    if (StrokeCircleByRuns(t, e, half, pixel)) {
        return;
    }
    const double rho = std::abs(e.a);
    const double outer = rho + half;
    const double inner = rho - half;
    const double outer2 = outer * outer;
    const double inner2 = inner > 0 ? inner * inner : -1.0;
    const int y0 = std::max(ClampToInt(std::floor(e.cy - outer)), 0);
    const int y1 = std::min(ClampToInt(std::ceil(e.cy + outer)), t.height - 1);
    for (int y = y0; y <= y1; ++y) {
        const double dy = y - e.cy;
        const double left = outer2 - dy * dy;
        if (left < 0) {
            continue;
        }
        // Candidates: |dx| between the inner and the outer half-widths, one pixel of slack.
        const double wOut = std::sqrt(left) + 1;
        const double innerLeft = inner2 - dy * dy;
        const double wIn = innerLeft > 0 ? std::max(std::sqrt(innerLeft) - 1, 0.0) : 0.0;
        std::uint32_t* row = t.bits + static_cast<std::ptrdiff_t>(y) * t.stride;
        const auto inRing = [&](int x) {
            const double dx = x - e.cx;
            const double d2 = dx * dx + dy * dy;
            return d2 <= outer2 && d2 >= inner2;
        };
        // Along a band, |dx| only falls (or only rises), or the inner bound does not reach
        // the row: the pixels in the ring are one run. Its ends are found by testing from
        // the band's ends inward, and the run between them is filled without tests.
        const auto band = [&](double from, double to) {
            int xa = std::max(ClampToInt(std::floor(from)), 0);
            int xb = std::min(ClampToInt(std::ceil(to)), t.width - 1);
            while (xa <= xb && !inRing(xa)) {
                ++xa;
            }
            while (xb > xa && !inRing(xb)) {
                --xb;
            }
            std::fill(row + xa, row + std::max(xa, xb + 1), pixel);
        };
        band(e.cx - wOut, e.cx - wIn);
        band(e.cx + wIn, e.cx + wOut);
    }
}

} // namespace

void StrokeEllipse(const PixelTarget& t, int left, int top, int right, int bottom, int penWidth,
                   COLORREF c) {
    const EllipseShape e = ShapeOf(left, top, right, bottom);
    const double half = std::max(penWidth, 1) / 2.0;
    const std::uint32_t pixel = PixelOf(c);
    if (std::abs(e.a) == std::abs(e.b)) {
        StrokeCircle(t, e, half, pixel);
        return;
    }
    const long long reach = static_cast<long long>(std::ceil(half)) + 1;
    const int x0 = static_cast<int>(std::max<long long>(std::min(left, right) - reach, 0));
    const int x1 = static_cast<int>(std::min<long long>(std::max(left, right) + reach, t.width));
    const int y0 = static_cast<int>(std::max<long long>(std::min(top, bottom) - reach, 0));
    const int y1 = static_cast<int>(std::min<long long>(std::max(top, bottom) + reach, t.height));
    // Only pixels in the band between an ellipse two pixels outside the pen and one two pixels
    // inside it can be near the outline; the rest of the box is not examined.
    const double ax = std::abs(e.a), by = std::abs(e.b);
    const double outerA = ax + half + 2, outerB = by + half + 2;
    const double innerA = ax - half - 2, innerB = by - half - 2;
    const auto halfWidth = [](double a, double b, double dy) {
        const double k = 1 - dy * dy / (b * b);
        return k > 0 ? a * std::sqrt(k) : -1.0;
    };
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* row = t.bits + static_cast<std::ptrdiff_t>(y) * t.stride;
        const double dy = y - e.cy;
        const double outer = halfWidth(outerA, outerB, dy);
        if (outer < 0) {
            continue;
        }
        const double inner = innerA > 0 && innerB > 0 ? halfWidth(innerA, innerB, dy) : -1.0;
        const auto examine = [&](double from, double to) {
            const int a = std::max(x0, ClampToInt(std::floor(from)));
            const int b = std::min(x1, ClampToInt(std::ceil(to)) + 1);
            for (int x = a; x < b; ++x) {
                if (std::abs(Distance(e, x, y)) <= half) {
                    row[x] = pixel;
                }
            }
        };
        if (inner < 0) {
            examine(e.cx - outer, e.cx + outer);
        } else {
            examine(e.cx - outer, e.cx - inner);
            examine(e.cx + inner, e.cx + outer);
        }
    }
}

void FillEllipseInterior(const PixelTarget& t, int left, int top, int right, int bottom,
                         COLORREF c) {
    const EllipseShape e = ShapeOf(left, top, right, bottom);
    const std::uint32_t pixel = PixelOf(c);
    for (int y = std::max(std::min(top, bottom), 0); y < std::min(std::max(top, bottom), t.height);
         ++y) {
        std::uint32_t* row = t.bits + static_cast<std::ptrdiff_t>(y) * t.stride;
        for (int x = std::max(std::min(left, right), 0);
             x < std::min(std::max(left, right), t.width); ++x) {
            if (Distance(e, x, y) < 0) {
                row[x] = pixel;
            }
        }
    }
}

void FillPolygon(const PixelTarget& t, std::span<const POINT> points, int fillMode, COLORREF c) {
    const std::span<const POINT> one[] = {points};
    FillPolyPolygon(t, one, fillMode, c);
}

void FillPolyPolygon(const PixelTarget& t, std::span<const std::span<const POINT>> contours,
                     int fillMode, COLORREF c) {
    const std::uint32_t pixel = PixelOf(c);
    bool any = false;
    int yMin = 0;
    int yMax = 0;
    for (const auto& points : contours) {
        if (points.size() < 3) {
            continue;
        }
        for (const POINT& p : points) {
            yMin = any ? std::min(yMin, p.y) : p.y;
            yMax = any ? std::max(yMax, p.y) : p.y;
            any = true;
        }
    }
    if (!any) {
        return;
    }
    struct Crossing {
        long long firstPixel; // ceil of the exact crossing: the first pixel at or right of it
        int direction;
    };
    std::vector<Crossing> crossings;
    for (int y = std::max(yMin, 0); y < std::min(yMax, t.height); ++y) {
        crossings.clear();
        for (const auto& points : contours) {
            if (points.size() < 3) {
                continue;
            }
            for (std::size_t i = 0; i < points.size(); ++i) {
                const POINT& p = points[i];
                const POINT& q = points[(i + 1) % points.size()];
                if (p.y == q.y) {
                    continue;
                }
                const bool down = q.y > p.y;
                const POINT& top = down ? p : q;
                const POINT& bottom = down ? q : p;
                // Top end in, bottom end out.
                if (y < top.y || y >= bottom.y) {
                    continue;
                }
                // x = top.x + (y - top.y) * (bottom.x - top.x) / (bottom.y - top.y), exactly.
                const long long dy = static_cast<long long>(bottom.y) - top.y;
                const long long num = static_cast<long long>(top.x) * dy +
                                      (static_cast<long long>(y) - top.y) *
                                          (static_cast<long long>(bottom.x) - top.x);
                crossings.push_back({CeilDiv(num, dy), down ? 1 : -1});
            }
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing& a, const Crossing& b) { return a.firstPixel < b.firstPixel; });
        int winding = 0;
        for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += fillMode == WINDING ? crossings[i].direction : 1;
            const bool inside = fillMode == WINDING ? winding != 0 : (winding % 2) != 0;
            if (inside) {
                // A point on the left crossing is in, on the right one out.
                const long long x0 = std::clamp<long long>(crossings[i].firstPixel, 0, t.width);
                const long long x1 = std::clamp<long long>(crossings[i + 1].firstPixel, 0, t.width);
                Span(t, y, static_cast<int>(x0), static_cast<int>(x1), pixel);
            }
        }
    }
}

#pragma once
// Pixel rules of the drawing surface's shapes. Shapes are not antialiased; every routine
// clips to the target and writes whole pixels.
//
// - FillRectangle fills columns left..right-1 and rows top..bottom-1 (half-open).
// - Ellipse outline: the ellipse through columns l..r-1 and rows t..b-1 of its bounding box
//   (l, t, r, b), i.e. centre ((l+r-1)/2, (t+b-1)/2) and semi-axes ((r-l-1)/2, (b-t-1)/2).
//   A pen of width w covers every pixel whose point lies within w/2 of that outline (a round
//   pen swept along it: width 5 reaches 2 pixels to each side). Width 0 draws as 1.
// - Ellipse interior: every pixel whose point lies strictly inside the outline.
// - Polygon: pixel (x, y) is filled when the point (x, y) lies inside under the fill mode;
//   points on left and top edges are in, on right and bottom edges out. Degenerate polygons
//   fill nothing.

#include "render/surface/Gdi.h"

#include <cstdint>
#include <span>

struct PixelTarget {
    std::uint32_t* bits = nullptr; // 0xAARRGGBB, rows top-down
    int width = 0;
    int height = 0;
    int stride = 0; // pixels per row
};

// 0xFFRRGGBB for a COLORREF.
constexpr std::uint32_t PixelOf(COLORREF c) {
    return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(c)) << 8) |
           static_cast<std::uint32_t>(GetBValue(c));
}

void FillRectangle(const PixelTarget& t, int left, int top, int right, int bottom, COLORREF c);
void StrokeEllipse(const PixelTarget& t, int left, int top, int right, int bottom, int penWidth,
                   COLORREF c);
void FillEllipseInterior(const PixelTarget& t, int left, int top, int right, int bottom,
                         COLORREF c);
void FillPolygon(const PixelTarget& t, std::span<const POINT> points, int fillMode, COLORREF c);
// Several closed contours filled as one figure under the fill mode (holes where they wind so).
void FillPolyPolygon(const PixelTarget& t, std::span<const std::span<const POINT>> contours,
                     int fillMode, COLORREF c);

// Signed distance from point (x, y) to the outline of the ellipse of bounding box
// (l, t, r, b): negative inside. Exact for circles, a first-order estimate otherwise.
double EllipseOutlineDistance(int left, int top, int right, int bottom, double x, double y);

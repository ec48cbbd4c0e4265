#pragma once
// Where the newer seal elements stand, apart from drawing: text along a circle or an ellipse
// at equal distances or with even gaps between its ink, and the frame's outer box. Coordinates are
// canvas pixels about the centre (100, 100), y downwards; escapements are tenths of a degree
// counter-clockwise, as the font record takes them.

#include "SealExtras.h"

#include <QPointF>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PlacedGlyph {
    std::string bytes; // one character, GB18030
    std::int32_t x;    // the middle of the glyph's top edge
    std::int32_t y;
    std::int32_t escapement;
    friend bool operator==(const PlacedGlyph&, const PlacedGlyph&) = default;
};

// One slot per character (not two Latin letters to a slot, as along the top of the ring).
std::vector<std::string> SplitCharacters(std::string_view gb18030);

// Text on the ellipse of half-axes (a, b) about the centre (a == b: a circle), the characters
// at equal distances along it, step being the share of the whole perimeter between two of them.
// Top: centred on the top point, read left to right, each glyph's top along the outward
//   normal (its anchor, the middle of its top edge, on the ellipse).
// Bottom: centred on the bottom point, read left to right, each glyph's top toward the centre
//   (its top edge on the ellipse, the glyph outside it).
enum class ArcSide { Top, Bottom };
std::vector<PlacedGlyph> LayoutEllipseText(std::string_view text, double a, double b, double step,
                                           ArcSide side);

// Text along the frame by exact measures (CurvePlacement): the glyphs' middles at the
// placement's offsets (or else at equal distances) along the curve where their ink's middle
// runs, centred on the top (or bottom) point, the first and last spanDegrees apart as seen from
// the centre; each anchor anchorInset inside the edge along its normal, the glyph turned to
// that normal as LayoutEllipseText turns it. Coordinates are rounded to the nearest unit.
std::vector<PlacedGlyph> LayoutCurveText(std::string_view text, const CurvePlacement& placement,
                                         ArcSide side);

// The offsets that leave equal gaps between neighbouring characters' ink, the first and last
// where equal distances would put them: where the border curves most, characters turned to it
// close in at their inner corners, and equal distances would leave them nearer each other
// there than where it is flat. inks: the convex hull of each character's ink about its anchor,
// upright (as TextOutline gives it). Empty when the span is too short for the ink to stand
// apart at all, when a character has no ink, or for fewer than two characters.
std::vector<double> EvenInkOffsets(const CurvePlacement& placement, ArcSide side,
                                   const std::vector<std::vector<QPointF>>& inks);

// The convex hull of points, counter-clockwise as the canvas shows it; fewer than three
// points come back as they are.
std::vector<QPointF> ConvexHull(std::vector<QPointF> points);

// The share of the perimeter between neighbours: degrees / 360, or the span spread evenly.
double StepFor(int characters, int spacingDegrees, int spanDegrees);

// The outer edge of the frame's ink as the antialiased and vector outputs draw it, in canvas
// units where a pixel is a unit square: a shape's coordinate x covers [x, x + 1), so a circle
// of radius R about (100, 100) has its outline through the centres of columns 100 - R and
// 99 + R and is centred on 100; so does a rectangle's, rounded or not. The border's pen
// reaches half its width either side of the outline. A circle
// takes the seal's size both ways. Empty when the size or the height is below 0: no frame.
struct FrameBox {
    double left = 0, top = 0, right = 0, bottom = 0;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
    // The largest distance from the centre (100, 100) to any side.
    double Reach() const;
};
std::optional<FrameBox> FrameOuterBox(int sealSize, const SealExtras& extras);

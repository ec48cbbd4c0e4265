#pragma once
// Where the anti-counterfeit details of a seal stand, apart from drawing: fine security lines
// across the face and a ring of micro-text. Coordinates are canvas units about the frame's
// centre (0, 0), y downwards.
//
// Security lines: `count` smooth waves, each the sum of four harmonics of random amplitude and
// phase about a straight baseline; the baselines run parallel, at a random angle, spread evenly
// across the face with a little jitter. Everything random comes from the seed through a fixed
// generator, so one seed gives the same lines on every machine, at every output size and in
// every format. Each wave is cut at the face's edge (found to a thousandth of a unit), so its
// pieces run from edge to edge of it; a wave that misses the face has no pieces.
//
// Micro-text ring: the text repeated round a closed curve with one blank character's room after
// each repetition, as many whole repetitions as fit at the characters' natural spacing, then
// spread to close the ring evenly: the gap at the joint is every other gap.

#include "render/seal/SealExtras.h"

#include <QPointF>
#include <QPolygonF>
#include <functional>
#include <vector>

namespace seal {

// The face the lines cross: the inside of the frame's inner edge, less a margin.
struct SealFace {
    SealShape shape = SealShape::Circle;
    double a = 0;      // horizontal half-axis
    double b = 0;      // vertical half-axis
    double corner = 0; // a rectangle's rounded corners (their radius)
    bool Contains(QPointF p) const;
};

// The centre line of every wave, cut to the face: each piece a polyline of at least two points,
// its samples at most `step` apart. count <= 0 or a face of no size gives none.
std::vector<QPolygonF> SecurityWaves(const SealFace& face, int count, int seed, double step);

// The pieces less every stretch whose points `nearInk` says are near ink: each piece splits
// where it comes near and goes on where it leaves (pieces of a single point are dropped).
std::vector<QPolygonF> CutAwayNear(const std::vector<QPolygonF>& pieces,
                                   const std::function<bool(QPointF)>& nearInk);

// The polyline with as few of its points as keep every point of it within tolerance of the
// line drawn (Douglas and Peucker's way); the ends are kept.
QPolygonF Simplified(const QPolygonF& line, double tolerance);

// Where each character of a micro-text ring stands: its offset along the curve from the top
// point, clockwise, and which character of the text it is. advances are the text's characters'
// own widths along the curve, in order; perimeter the curve's length. An empty text, or one
// whose characters have no width, stands nowhere.
struct RingSlot {
    double offset;
    int character;
    friend bool operator==(const RingSlot&, const RingSlot&) = default;
};
struct RingLayout {
    std::vector<RingSlot> slots;
    int repetitions = 0;
    double spread = 1; // how much the natural spacing was widened to close the ring (>= 1 when
                       // one repetition fits)
};
RingLayout LayoutMicroRing(const std::vector<double>& advances, double perimeter);

} // namespace seal

#pragma once
// Where the newer seal elements stand, apart from drawing: text along a circle or an ellipse
// at equal distances or with even gaps between its ink, and the frame's outer box. Coordinates are
// canvas pixels about the centre (100, 100), y downwards; escapements are tenths of a degree
// counter-clockwise, as the font record takes them.

#include "render/seal/SealExtras.h"
#include "render/surface/RenderDeadline.h"

#include <QPointF>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace seal {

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
// The angle at the centre, in degrees, between the first and last of count characters as
// LayoutEllipseText places them (before their coordinates are truncated).
double EllipseTextSpan(double a, double b, double step, int count, ArcSide side);
// For glyphs along the ellipse (a, b), their anchors anchorInset inside it along its normal and
// their middles middleInset: the angle at the centre between the middles of the first and
// last glyph whose anchors are anchorSpan degrees apart. (Deep inside a flat oval the two
// differ by much.)
double MiddleSpanForAnchors(double a, double b, double anchorInset, double middleInset,
                            double anchorSpan, ArcSide side);

// Text along the frame by exact measures (CurvePlacement): the glyphs' middles at the
// placement's offsets (or else at equal distances) along the curve where their ink's middle
// runs, centred on the top (or bottom) point, the first and last spanDegrees apart as seen from
// the centre; each anchor anchorInset inside the edge along its normal, the glyph turned to
// that normal as LayoutEllipseText turns it. Coordinates are rounded to the nearest unit.
std::vector<PlacedGlyph> LayoutCurveText(std::string_view text, const CurvePlacement& placement,
                                         ArcSide side);

// A glyph's place along a curve: its anchor about the centre (0, 0) and its turn, radians
// counter-clockwise.
struct GlyphPose {
    QPointF anchor;
    double turn = 0;
};
using Polygon = std::vector<QPointF>;
// An upright polygon about a glyph's anchor, turned and moved to its pose.
Polygon PlacePolygon(const Polygon& upright, const GlyphPose& pose);

// How finely an oval's track is worked out. Exact: as every layout is drawn. Quick: for a fit's
// trials, which try many insets along one border: the inset curve's lengths come from an
// eighth of the exact track's samples, by chords of the ellipse shared by every inset, and spans
// are found to a millionth of a unit; glyphs stand within a hundredth of a unit of where the
// exact track puts them (lengths along it agree to a few millionths). A circle's track is exact
// either way.
enum class TrackPrecision { Exact, Quick };

// The curve a placement's glyphs stand along (the frame's inner edge inset by middleInset),
// tabulated once; where each of its glyphs stands for a span. Placements that differ only in
// their span, anchor inset and offsets share one track.
class CurveTrack {
  public:
    CurveTrack(double edgeA, double edgeB, double middleInset, ArcSide side,
               TrackPrecision precision = TrackPrecision::Exact);
    // The distance along the curve from its middle point to where the angle from the centre
    // reaches half the span.
    double HalfSpan(double spanDegrees) const;
    // The length of the whole curve, once round.
    double Perimeter() const;
    // A glyph whose middle stands `offset` along the curve from the middle point, left to
    // right, its anchor anchorInset inside the edge.
    GlyphPose At(double offset, double anchorInset) const;
    // Every glyph's pose: at the placement's offsets, or at equal distances over the span.
    std::vector<GlyphPose> Poses(const CurvePlacement& p, int count) const;
    // What the track is made from (the edge's half-axes, the inset, 1 for the top arc): two
    // tracks of the same identity place every glyph alike.
    std::array<double, 4> Identity() const {
        return {m_edgeA, m_edgeB, m_middleInset, m_top ? 1.0 : 0.0};
    }

  private:
    struct Table;
    std::shared_ptr<const Table> m_table; // an oval's; a circle's track is worked out exactly
    double m_edgeA, m_edgeB, m_middleInset;
    bool m_top;
    double m_middle = 0;
    double m_radius = 0; // a circle's: where the glyphs' middles run
    int m_halvings = 60; // to find a span on an oval's track
};

// The offsets that leave equal gaps between n cells of one size and shape (a convex polygon,
// upright about the anchor), the first and last where the span puts them: where the border
// curves most, cells turned to it close in at their inner corners, and equal distances would
// leave them nearer each other there than where it is flat. On a circle the cells stand at
// equal angles. Empty when the span is too short for the cells to stand apart at all, when
// the cell is not a polygon, or for fewer than two cells; gap is the paper left between them.
struct EvenSpacing {
    std::vector<double> offsets;
    double gap = 0;
};
EvenSpacing EvenCellSpacing(const CurveTrack& track, const CurvePlacement& placement,
                            const Polygon& cell, int count);
// The same for cells of their own sizes, one per character (a Latin letter or a bracket
// narrower than a Chinese character): equal paper between neighbours, and the ink of the whole
// line, from the first cell's left to the last one's right, in the middle of the span.
EvenSpacing EvenCellSpacing(const CurveTrack& track, const CurvePlacement& placement,
                            const std::vector<Polygon>& cells);

// The paper between two convex polygons: the shortest distance between them apart, or less
// than zero by how deep they overlap (along the axis that separates them least).
double ConvexGap(const Polygon& a, const Polygon& b);

// The distance from a point to the ellipse of half-axes a, b about the origin (a circle when
// they are equal): a few steps of a projection that converges for every point.
double DistanceToEllipse(QPointF p, double a, double b);

// Where an increasing f reaches `target` between lo and hi (f(lo) <= target <= f(hi)), by
// false position with the Illinois step, one evaluation per Step(): a few dozen at most.
// Outside the bracket the answer is the nearer end. At every step the answer is known to lie
// in [Low(), High()], so a caller that only compares it with another value may stop as soon
// as the bracket falls to one side.
template <typename F> class IncreasingRoot {
  public:
    IncreasingRoot(F f, double lo, double hi, double target, double tolerance)
        : m_f(std::move(f)), m_lo(lo), m_hi(hi), m_target(target), m_tolerance(tolerance) {
        m_flo = m_f(m_lo) - m_target;
        if (m_flo >= 0) {
            Finish(m_lo);
            return;
        }
        m_fhi = m_f(m_hi) - m_target;
        if (m_fhi <= 0) {
            Finish(m_hi);
        }
    }

    bool Done() const { return m_done; }
    double Low() const { return m_lo; }
    double High() const { return m_hi; }
    // The answer; only once Done().
    double Value() const { return m_value; }

    void Step() {
        if (m_done) {
            return;
        }
        // A search under a deadline that has passed ends where it is: the pass is thrown away.
        if (!(m_steps < 60 && m_hi - m_lo > m_tolerance) || RenderDeadline::Passed()) {
            Finish((m_lo + m_hi) / 2);
            return;
        }
        ++m_steps;
        const double x =
            (m_flo != m_fhi) ? (m_lo * m_fhi - m_hi * m_flo) / (m_fhi - m_flo) : (m_lo + m_hi) / 2;
        const double fx = m_f(x) - m_target;
        if (fx < 0) {
            m_lo = x;
            m_flo = fx;
            if (m_side == -1) {
                m_fhi /= 2;
            }
            m_side = -1;
        } else {
            m_hi = x;
            m_fhi = fx;
            if (m_side == 1) {
                m_flo /= 2;
            }
            m_side = 1;
        }
        if (std::abs(fx) < m_tolerance / 100) {
            Finish(x);
        }
    }

    double Solve() {
        while (!m_done) {
            Step();
        }
        return m_value;
    }

  private:
    void Finish(double x) {
        m_done = true;
        m_value = m_lo = m_hi = x;
    }

    F m_f;
    double m_lo, m_hi, m_target, m_tolerance;
    double m_flo = 0, m_fhi = 0;
    int m_side = 0;
    int m_steps = 0;
    bool m_done = false;
    double m_value = 0;
};

template <typename F>
double SolveIncreasing(F f, double lo, double hi, double target, double tolerance) {
    return IncreasingRoot<F>(std::move(f), lo, hi, target, tolerance).Solve();
}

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

} // namespace seal

#include "render/seal/RingName.h"

#include "render/surface/CString.h"
#include "render/surface/DC.h"
#include "render/surface/TextMemo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

namespace seal {

namespace {

constexpr double kHuge = 1e18;

struct Box {
    double left = kHuge, top = kHuge, right = -kHuge, bottom = -kHuge;
    bool Empty() const { return right < left; }
    void Add(QPointF p) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    Polygon Corners() const { return {{left, top}, {right, top}, {right, bottom}, {left, bottom}}; }
};

Box BoxOf(const std::vector<Polygon>& inks) {
    Box box;
    for (const Polygon& ink : inks) {
        for (const QPointF& p : ink) {
            box.Add(p);
        }
    }
    return box;
}

// Ink beyond the edge reads as a negative distance.
double SignedDistanceToEdge(QPointF p, double a, double b) {
    const double d = DistanceToEllipse(p, a, b);
    return (p.x() * p.x()) / (a * a) + (p.y() * p.y()) / (b * b) > 1 ? -d : d;
}

// The nearest any ink comes to the edge, the inks placed.
double NearestToEdge(const std::vector<Polygon>& placed, double a, double b) {
    double nearest = kHuge;
    for (const Polygon& ink : placed) {
        for (const QPointF& p : ink) {
            nearest = std::min(nearest, SignedDistanceToEdge(p, a, b));
        }
    }
    return nearest;
}

std::vector<Polygon> Placed(const std::vector<Polygon>& inks, const std::vector<GlyphPose>& poses) {
    std::vector<Polygon> placed;
    placed.reserve(inks.size());
    for (std::size_t k = 0; k < inks.size() && k < poses.size(); ++k) {
        placed.push_back(PlacePolygon(inks[k], poses[k]));
    }
    return placed;
}

// The convex octagon about a convex ink that meets it along the four axes and the two
// diagonals: eight points stand for a glyph's dozens when a fit tries many spans, and where it
// is not the ink itself it lies outside it, so gaps it finds are never larger than the ink's.
Polygon EnclosingOctagon(const Polygon& hull) {
    if (hull.size() < 3) {
        return hull;
    }
    double x0 = kHuge, x1 = -kHuge, y0 = kHuge, y1 = -kHuge;
    double s0 = kHuge, s1 = -kHuge, d0 = kHuge, d1 = -kHuge; // x + y and x - y
    for (const QPointF& p : hull) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
        s0 = std::min(s0, p.x() + p.y());
        s1 = std::max(s1, p.x() + p.y());
        d0 = std::min(d0, p.x() - p.y());
        d1 = std::max(d1, p.x() - p.y());
    }
    // Round the box clockwise on the canvas from the top edge, each corner cut by a diagonal.
    Polygon octagon{{d1 + y0, y0}, {x1, x1 - d1}, {x1, s1 - x1}, {s1 - y1, y1},
                    {d0 + y1, y1}, {x0, x0 - d0}, {x0, s0 - x0}, {s0 - y0, y0}};
    return ConvexHull(std::move(octagon));
}

Polygon Scaled(const Polygon& p, double sx, double sy) {
    Polygon out(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        out[i] = {p[i].x() * sx, p[i].y() * sy};
    }
    return out;
}

Box BoxOf(const Polygon& p) {
    Box box;
    for (const QPointF& q : p) {
        box.Add(q);
    }
    return box;
}

// The paper between two boxes: no more than between what they hold.
double BoxGap(const Box& a, const Box& b) {
    const double dx = std::max({0.0, a.left - b.right, b.left - a.right});
    const double dy = std::max({0.0, a.top - b.bottom, b.top - a.bottom});
    return std::sqrt(dx * dx + dy * dy);
}

// The least paper between any of one set of inks and any of another, below `limit`: pairs
// whose boxes lie further apart than the least found so far are not measured. Nearest first,
// the pairs are measured in the order of their boxes' gaps, so that the least is found early
// and few others measured: the same least but where two pairs' gaps are alike to the last
// bit, as quick trials may have it.
double LeastGap(const std::vector<Polygon>& a, const std::vector<Polygon>& b, double limit = kHuge,
                bool nearestFirst = false) {
    // (Kept per thread: a fit measures tens of thousands of times.)
    thread_local std::vector<Box> boxes;
    boxes.clear();
    for (const Polygon& p : b) {
        boxes.push_back(BoxOf(p));
    }
    double least = limit;
    if (nearestFirst) {
        struct Pair {
            double boxGap;
            std::size_t i, j;
        };
        thread_local std::vector<Pair> pairs;
        pairs.clear();
        for (std::size_t i = 0; i < a.size(); ++i) {
            const Box box = BoxOf(a[i]);
            for (std::size_t j = 0; j < b.size(); ++j) {
                const double gap = BoxGap(box, boxes[j]);
                if (gap < least) {
                    pairs.push_back({gap, i, j});
                }
            }
        }
        // A heap gives them nearest first; once the least is found the rest need no order.
        const auto farther = [](const Pair& x, const Pair& y) { return x.boxGap > y.boxGap; };
        std::make_heap(pairs.begin(), pairs.end(), farther);
        for (auto end = pairs.end(); end != pairs.begin(); --end) {
            std::pop_heap(pairs.begin(), end, farther);
            const Pair& pair = *(end - 1);
            if (pair.boxGap >= least) {
                break;
            }
            least = std::min(least, ConvexGap(a[pair.i], b[pair.j]));
        }
        return least;
    }
    for (const Polygon& p : a) {
        const Box box = BoxOf(p);
        for (std::size_t j = 0; j < b.size(); ++j) {
            if (BoxGap(box, boxes[j]) < least) {
                least = std::min(least, ConvexGap(p, b[j]));
            }
        }
    }
    return least;
}

} // namespace

namespace {

// Offsets along the track for cells spaced by their extents: the first cell's left and the
// last one's right equally far beyond the span's ends, the same paper along the curve between
// every two neighbours.
std::vector<double> OffsetsByExtents(const CurveTrack& track, double spanDegrees,
                                     const std::vector<Polygon>& cells) {
    const std::size_t n = cells.size();
    std::vector<double> left(n, 0), right(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        for (const QPointF& p : cells[k]) {
            left[k] = std::min(left[k], p.x());
            right[k] = std::max(right[k], p.x());
        }
    }
    const double half = track.HalfSpan(spanDegrees);
    double reaches = 0; // from one anchor to the next, less the paper between their cells
    for (std::size_t k = 0; k + 1 < n; ++k) {
        reaches += right[k] - left[k + 1];
    }
    const double paper = (2 * half - reaches) / static_cast<double>(n - 1);
    std::vector<double> offsets(n);
    offsets[0] = -half - (left.front() + right.back()) / 2;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        offsets[k + 1] = offsets[k] + right[k] + paper - left[k + 1];
    }
    return offsets;
}

TrackPrecision PrecisionOf(CellSpacing spacing) {
    return spacing == CellSpacing::ByExtents ? TrackPrecision::Quick : TrackPrecision::Exact;
}

// A placement whose anchors stand anchorInset inside the edge, the cells spaced along it.
CurvePlacement Spaced(double edgeA, double edgeB, double anchorInset, double spanDegrees,
                      ArcSide side, const std::vector<Polygon>& inks, const Box& cell,
                      const std::vector<bool>& ownWidth = {},
                      CellSpacing spacing = CellSpacing::ByInk) {
    CurvePlacement p;
    p.edgeA = edgeA;
    p.edgeB = edgeB;
    p.spanDegrees = spanDegrees;
    p.anchorInset = anchorInset;
    // The glyphs' middles run along the curve they are spaced on: inside the anchors at the
    // top, where they hang inwards, outside them at the bottom, where their tops face the
    // centre.
    const double middle = (cell.top + cell.bottom) / 2;
    p.middleInset = side == ArcSide::Top ? anchorInset + middle : anchorInset - middle;
    const auto own = [&](std::size_t k) { return k < ownWidth.size() && ownWidth[k]; };
    bool mixed = false;
    for (std::size_t k = 0; k < inks.size(); ++k) {
        mixed |= own(k);
    }
    if (mixed && inks.size() > 1) {
        // Beside letters and brackets every character stands in its own ink, so that the
        // paper between any two neighbours is alike (a shared cell would leave the Chinese
        // characters' paper wider than a letter's by the cell's margin about each ink).
        std::vector<Polygon> cells;
        for (const Polygon& ink : inks) {
            cells.push_back(ConvexHull(ink));
        }
        const CurveTrack track(edgeA, edgeB, p.middleInset, side, PrecisionOf(spacing));
        p.offsets = spacing == CellSpacing::ByExtents ? OffsetsByExtents(track, spanDegrees, cells)
                                                      : EvenCellSpacing(track, p, cells).offsets;
    } else if (std::abs(edgeA) != std::abs(edgeB) && spacing == CellSpacing::ByInk) {
        // (By extents, cells of one size stand at equal steps along the curve: no offsets.)
        // The cell every character stands in: all of their inks laid over each other.
        Polygon all;
        for (const Polygon& ink : inks) {
            all.insert(all.end(), ink.begin(), ink.end());
        }
        const CurveTrack track(edgeA, edgeB, p.middleInset, side);
        p.offsets =
            EvenCellSpacing(track, p, ConvexHull(std::move(all)), static_cast<int>(inks.size()))
                .offsets;
    }
    return p;
}

} // namespace

CurvePlacement PlaceAtInset(double edgeA, double edgeB, double anchorInset, double anchorSpan,
                            ArcSide side, const std::vector<Polygon>& inks) {
    const Box cell = BoxOf(inks);
    if (cell.Empty() || !(std::abs(edgeA) > 0) || !(std::abs(edgeB) > 0)) {
        CurvePlacement p;
        p.edgeA = edgeA;
        p.edgeB = edgeB;
        p.spanDegrees = anchorSpan;
        p.anchorInset = p.middleInset = anchorInset;
        return p;
    }
    // The glyphs' middles on the normals of the first and last anchors: deep inside a flat
    // oval their angle from the centre differs much from the anchors'.
    const double middle = (cell.top + cell.bottom) / 2;
    const double middleInset = side == ArcSide::Top ? anchorInset + middle : anchorInset - middle;
    const double span =
        MiddleSpanForAnchors(edgeA, edgeB, anchorInset, middleInset, anchorSpan, side);
    return Spaced(edgeA, edgeB, anchorInset, span, side, inks, cell);
}

std::vector<bool> CharactersOfTheirOwnWidth(std::string_view text) {
    std::vector<bool> own;
    for (const std::string& c : SplitCharacters(text)) {
        const QList<uint> points =
            CString(c.data(), static_cast<int>(c.size())).ToQString().toUcs4();
        const QChar::Script script =
            points.isEmpty() ? QChar::Script_Unknown : QChar::script(points.front());
        own.push_back(script != QChar::Script_Han && script != QChar::Script_Hiragana &&
                      script != QChar::Script_Katakana && script != QChar::Script_Hangul &&
                      script != QChar::Script_Bopomofo);
    }
    return own;
}

CurvePlacement PlaceAlongEdge(double edgeA, double edgeB, double gap, double spanDegrees,
                              ArcSide side, const std::vector<Polygon>& inks,
                              const std::vector<bool>& ownWidth, CellSpacing spacing) {
    const Box cell = BoxOf(inks);
    if (cell.Empty() || !(std::abs(edgeA) > 0) || !(std::abs(edgeB) > 0)) {
        CurvePlacement p;
        p.edgeA = edgeA;
        p.edgeB = edgeB;
        p.spanDegrees = spanDegrees;
        p.anchorInset = p.middleInset = gap;
        return p;
    }
    // At the top the glyphs hang inwards from their anchors: the highest ink top meets the
    // gap; at the bottom their tops face the centre: the lowest ink bottom meets it.
    CurvePlacement p =
        Spaced(edgeA, edgeB, side == ArcSide::Top ? gap - cell.top : gap + cell.bottom, spanDegrees,
               side, inks, cell, ownWidth, spacing);
    const int n = static_cast<int>(inks.size());
    const double spacedAt = p.middleInset;
    // The corners of a wide character reach nearer a curved edge than its middle does: move
    // the text in until its nearest ink keeps the gap, as a ruler finds it.
    for (int i = 0; i < 4; ++i) {
        const CurveTrack track(edgeA, edgeB, p.middleInset, side, PrecisionOf(spacing));
        const double nearest = NearestToEdge(Placed(inks, track.Poses(p, n)), edgeA, edgeB);
        if (nearest > kHuge / 2) {
            break;
        }
        const double shortBy = gap - nearest;
        if (std::abs(shortBy) < 0.2) {
            break;
        }
        p.anchorInset += shortBy;
        p.middleInset += shortBy;
    }
    // Moved in or out by more than a hundredth of a millimetre: space the cells again there.
    if (std::abs(p.middleInset - spacedAt) > 1) {
        p = Spaced(edgeA, edgeB, p.anchorInset, spanDegrees, side, inks, cell, ownWidth, spacing);
    }
    return p;
}

const std::vector<Polygon>& CharacterInks(std::string_view text, const LOGFONT& font) {
    // Each character's hull is kept too, for many more characters than texts: the names a run
    // of random names measures at a face's reference size share most of their characters.
    thread_local TextMemo<std::vector<Polygon>> texts(64);
    thread_local TextMemo<Polygon> hulls(4096);
    LOGFONT upright = font;
    upright.lfEscapement = 0;
    upright.lfOrientation = 0;
    return texts.Get(FontKey(upright, text), [&] {
        std::vector<Polygon> inks;
        for (const std::string& c : SplitCharacters(text)) {
            inks.push_back(hulls.Get(FontKey(upright, c), [&] {
                Polygon points;
                for (const QPolygonF& polygon :
                     TextOutline(upright, CString(c.data(), static_cast<int>(c.size())))
                         .toSubpathPolygons()) {
                    points.insert(points.end(), polygon.begin(), polygon.end());
                }
                return ConvexHull(std::move(points));
            }));
        }
        return inks;
    });
}

std::vector<Polygon> Raised(const std::vector<Polygon>& inks, double rise) {
    std::vector<Polygon> out = inks;
    for (Polygon& p : out) {
        for (QPointF& q : p) {
            q.ry() += rise;
        }
    }
    return out;
}

std::vector<Polygon> StarPieces(double radius) {
    // The pentagram: a triangle at each point, and the pentagon inside them.
    const double pi = std::numbers::pi;
    const double inner = radius * std::cos(2 * pi / 5) / std::cos(pi / 5);
    const auto at = [pi](double r, double turns) {
        return QPointF(r * std::sin(turns * 2 * pi), -r * std::cos(turns * 2 * pi));
    };
    std::vector<Polygon> pieces;
    Polygon middle;
    for (int i = 0; i < 5; ++i) {
        pieces.push_back(ConvexHull(
            Polygon{at(radius, i / 5.0), at(inner, (i - 0.5) / 5.0), at(inner, (i + 0.5) / 5.0)}));
        middle.push_back(at(inner, (i + 0.5) / 5.0));
    }
    pieces.push_back(ConvexHull(std::move(middle)));
    return pieces;
}

double BalancedRise(const LineUnderStar& line, const std::vector<Polygon>& name, bool quick) {
    const auto toName = [&](double rise) {
        return LeastGap(Raised(line.inks, rise), name, kHuge, quick);
    };
    const auto toStar = [&](double rise) {
        return LeastGap(Raised(line.inks, rise), line.star, kHuge, quick);
    };
    const double fromStar = toStar(0);
    if (toName(0) >= fromStar || !(fromStar > 0)) {
        return 0;
    }
    // Rising, the line comes nearer the star and leaves the name: where the two gaps are even.
    const auto uneven = [&](double rise) { return toName(rise) - toStar(rise); };
    return SolveIncreasing([&](double up) { return uneven(-up); }, 0.0, fromStar, 0.0,
                           std::max(fromStar, 1.0) * (quick ? 1e-2 : 1e-4)) *
           -1;
}

namespace {

// The name's ink at one size and span, against its neighbours and the seal's other parts.
class RingTrial {
  public:
    RingTrial(const RingRoom& room, const std::vector<Polygon>& octagons)
        : m_room(room), m_octagons(octagons) {
        for (const Polygon& other : room.others) {
            m_others.push_back(EnclosingOctagon(other));
        }
    }

    struct Gaps {
        double neighbour = kHuge;
        double other = kHuge;
    };
    // Bit for bit the gaps asked for before are given again: the searches below ask for both
    // ends of the span again and again, and settling on a size asks again what trying it asked,
    // some dozens of questions before (a fit asks about forty in all).
    Gaps At(double sx, double sy, double span) const {
        const std::array<double, 3> question{sx, sy, span};
        for (const auto& [asked, gaps] : m_recent) {
            if (std::memcmp(asked.data(), question.data(), sizeof question) == 0) {
                return gaps;
            }
        }
        const Gaps gaps = WorkOutGaps(sx, sy, span);
        if (m_recent.size() >= 64) {
            m_recent.erase(m_recent.begin());
        }
        m_recent.emplace_back(question, gaps);
        return gaps;
    }

    Gaps WorkOutGaps(double sx, double sy, double span) const {
        std::vector<Polygon> inks;
        inks.reserve(m_octagons.size());
        for (const Polygon& o : m_octagons) {
            inks.push_back(Scaled(o, sx, sy));
        }
        const CurvePlacement p = PlaceAlongEdge(
            m_room.edgeA, m_room.edgeB, m_room.gap, span, ArcSide::Top, inks, m_room.ownWidth,
            m_room.quickTrials ? CellSpacing::ByExtents : CellSpacing::ByInk);
        const CurveTrack track(p.edgeA, p.edgeB, p.middleInset, ArcSide::Top,
                               m_room.quickTrials ? TrackPrecision::Quick : TrackPrecision::Exact);
        const std::vector<Polygon> placed =
            Placed(inks, track.Poses(p, static_cast<int>(inks.size())));
        Gaps g;
        for (std::size_t k = 0; k + 1 < placed.size(); ++k) {
            g.neighbour = std::min(g.neighbour, ConvexGap(placed[k], placed[k + 1]));
        }
        if (placed.size() > 2 && span > 180) {
            // The ends face each other across the bottom.
            g.neighbour = std::min(g.neighbour, ConvexGap(placed.front(), placed.back()));
        }
        const bool quick = m_room.quickTrials;
        g.other = LeastGap(placed, m_others, kHuge, quick);
        if (m_room.line) {
            const std::vector<Polygon> line =
                Raised(m_room.line->inks, BalancedRise(*m_room.line, placed, quick));
            g.other = std::min({g.other, LeastGap(line, placed, kHuge, quick),
                                LeastGap(line, m_room.line->star, kHuge, quick)});
        }
        return g;
    }

  private:
    // Degrees: a hundredth of a millimetre along a 40 mm seal's ring; quick trials, a tenth.
    double Tolerance() const { return m_room.quickTrials ? 0.2 : 0.02; }
    using Root = IncreasingRoot<std::function<double(double)>>;

    // A span known within a bracket that narrows one evaluation at a time: a fit mostly
    // compares the span a size needs with the room it has, and rarely needs either exactly.
    class Estimate {
      public:
        explicit Estimate(double value) : m_constant(value) {}
        explicit Estimate(Root root) : m_root(std::move(root)) {}
        bool Done() const { return !m_root || m_root->Done(); }
        double Low() const { return m_root ? m_root->Low() : m_constant; }
        double High() const { return m_root ? m_root->High() : m_constant; }
        void Step() {
            if (m_root) {
                m_root->Step();
            }
        }
        double Value() { return m_root ? m_root->Solve() : m_constant; }

      private:
        std::optional<Root> m_root;
        double m_constant = 0;
    };

    // The span that keeps neighbours apart; more than the widest span when even that does not.
    Estimate Need(double sx, double sy) const {
        const double widest = m_room.widestSpan;
        if (m_octagons.size() < 2) {
            return Estimate(0.0);
        }
        if (At(sx, sy, widest).neighbour < m_room.neighbourPaper) {
            return Estimate(widest + 1);
        }
        return Estimate(Root([this, sx, sy](double span) { return At(sx, sy, span).neighbour; },
                             0.0, widest, m_room.neighbourPaper, Tolerance()));
    }
    // The widest span clear of the rest of the seal, no wider than the widest span.
    Estimate Room(double sx, double sy) const {
        const double widest = m_room.widestSpan;
        if (At(sx, sy, widest).other >= m_room.otherPaper) {
            return Estimate(widest);
        }
        // The gap to the rest shrinks as the span grows.
        return Estimate(Root([this, sx, sy](double span) { return -At(sx, sy, span).other; }, 0.0,
                             widest, -m_room.otherPaper, Tolerance()));
    }

    // Whether a < b, narrowing the wider bracket until the two part. Where they are equal
    // either answer leads to the same span.
    static bool Less(Estimate& a, Estimate& b) {
        constexpr double kApart = 1e-9; // answers stay inside their brackets, bar rounding
        while (!a.Done() || !b.Done()) {
            if (a.High() + kApart < b.Low()) {
                return true;
            }
            if (a.Low() > b.High() + kApart) {
                return false;
            }
            if (!a.Done() && (b.Done() || a.High() - a.Low() >= b.High() - b.Low())) {
                a.Step();
            } else {
                b.Step();
            }
        }
        return a.Value() < b.Value();
    }

  public:
    // Whether a size's need is within its room.
    bool FitsAt(double sx, double sy) const {
        Estimate need = Need(sx, sy);
        if (need.Done() && need.Value() > m_room.widestSpan) {
            return false;
        }
        Estimate room = Room(sx, sy);
        return !Less(room, need);
    }

    // The span a size takes: its natural span within the room and the widest, or what it
    // needs when that is more.
    double SpanAt(double sx, double sy) const {
        Estimate need = Need(sx, sy);
        Estimate room = Room(sx, sy);
        Estimate most(std::min(m_room.naturalSpan, m_room.widestSpan));
        Estimate& allowed = Less(room, most) ? room : most;
        return Less(need, allowed) ? allowed.Value() : need.Value();
    }

  private:
    const RingRoom& m_room;
    const std::vector<Polygon>& m_octagons;
    std::vector<Polygon> m_others;
    mutable std::vector<std::pair<std::array<double, 3>, Gaps>> m_recent;
};

// The largest share in [lo, hi] at which fits holds, fits being true at lo and false at hi;
// found to within that much.
template <typename F> double LargestThatFits(F fits, double lo, double hi, double within) {
    for (int i = 0; i < 14 && hi - lo > within && !RenderDeadline::Passed(); ++i) {
        const double mid = (lo + hi) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    return lo;
}

} // namespace

namespace {

// How far a name may narrow and shrink: its characters' enclosing octagons, the narrowest width
// as a share of the width asked (characters asked narrower keep their own proportions), and the
// lowest share of the height, where the narrowest characters reach the legible width.
struct Squeeze {
    std::vector<Polygon> octagons;
    bool empty = true;
    double narrowestAtFullHeight = 1;
    double lowest = 1;
    double Narrowest(double sy) const { return sy * narrowestAtFullHeight; }

    Squeeze(const RingRoom& room, const std::vector<Polygon>& inks) {
        for (const Polygon& ink : inks) {
            octagons.push_back(EnclosingOctagon(ink));
        }
        empty = BoxOf(octagons).Empty();
        if (empty) {
            return;
        }
        // The tallest and the widest character, as a ruler measures them one by one.
        double height = 0, width = 0;
        for (const Polygon& o : octagons) {
            const Box box = BoxOf(o);
            if (!box.Empty()) {
                height = std::max(height, box.bottom - box.top);
                width = std::max(width, box.right - box.left);
            }
        }
        narrowestAtFullHeight = std::min(1.0, room.narrowestShare * height / width);
        lowest = std::min(1.0, room.legibleWidth / (width * narrowestAtFullHeight));
    }
};

} // namespace

RingFit FitRingName(const RingRoom& room, const std::vector<Polygon>& inks) {
    RingFit fit;
    const Squeeze squeeze(room, inks);
    if (squeeze.empty) {
        fit.fits = true;
        fit.spanDegrees = std::min(room.naturalSpan, room.widestSpan);
        return fit;
    }
    const auto narrowest = [&](double sy) { return squeeze.Narrowest(sy); };
    const double lowest = squeeze.lowest;

    const RingTrial trial(room, squeeze.octagons);
    const auto settle = [&](double sx, double sy) {
        fit.fits = true;
        fit.widthScale = sx;
        fit.heightScale = sy;
        fit.spanDegrees = trial.SpanAt(sx, sy);
        return fit;
    };
    const auto fitsAt = [&](double sx, double sy) { return trial.FitsAt(sx, sy); };
    // A thousandth of the size asked; quick trials, a hundredth (a 6 mm character to 0.06 mm).
    const double within = room.quickTrials ? 1e-2 : 1e-3;
    if (fitsAt(1, 1)) {
        return settle(1, 1);
    }
    // Narrower, at full height.
    if (fitsAt(narrowest(1), 1)) {
        const double sx =
            LargestThatFits([&](double s) { return fitsAt(s, 1); }, narrowest(1), 1.0, within);
        return settle(sx, 1);
    }
    // At the narrowest, lower.
    if (lowest < 1 && fitsAt(narrowest(lowest), lowest)) {
        const double sy =
            LargestThatFits([&](double s) { return fitsAt(narrowest(s), s); }, lowest, 1.0, within);
        return settle(narrowest(sy), sy);
    }
    fit.fits = false;
    return fit;
}

bool RingNameFits(const RingRoom& room, const std::vector<Polygon>& inks) {
    const Squeeze squeeze(room, inks);
    if (squeeze.empty) {
        return true;
    }
    // At full size, at the narrowest, or at the narrowest and lowest: as FitRingName tries.
    const RingTrial trial(room, squeeze.octagons);
    return trial.FitsAt(1, 1) || trial.FitsAt(squeeze.Narrowest(1), 1) ||
           (squeeze.lowest < 1 && trial.FitsAt(squeeze.Narrowest(squeeze.lowest), squeeze.lowest));
}

int MostCharactersThatFit(const std::function<RingRoom(int)>& roomFor,
                          const std::vector<Polygon>& inks) {
    const int n = static_cast<int>(inks.size());
    if (n == 0) {
        return 0;
    }
    const auto fits = [&](int count) {
        if (count <= 0) {
            return true;
        }
        const std::vector<Polygon> first(inks.begin(), inks.begin() + count);
        return RingNameFits(roomFor(count), first);
    };
    // A first guess, cheaply: how many cells as large as the largest character fit at the
    // smallest size. The answer is then walked to from there, one character at a time.
    const RingRoom room = roomFor(n);
    const Squeeze squeeze(room, inks);
    int guess = 0;
    if (!squeeze.empty) {
        const Polygon smallest = Scaled(EnclosingOctagon(BoxOf(squeeze.octagons).Corners()),
                                        squeeze.Narrowest(squeeze.lowest), squeeze.lowest);
        int lo = 0, hi = n;
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            const std::vector<Polygon> same(static_cast<std::size_t>(mid), smallest);
            (RingTrial(room, same).FitsAt(1, 1) ? lo : hi) = mid;
        }
        guess = lo;
    }
    // The answer fits and one more character does not.
    int most = std::clamp(guess, 0, n - 1);
    if (fits(most)) {
        while (most + 1 < n && fits(most + 1)) {
            ++most;
        }
    } else {
        while (most > 0 && !fits(most - 1)) {
            --most;
        }
        --most;
    }
    return most;
}

} // namespace seal

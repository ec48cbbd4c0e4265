#include "render/seal/SealGeometry.h"

#include "render/seal/ArcTextLayout.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

namespace seal {

std::vector<std::string> SplitCharacters(std::string_view text) {
    std::vector<std::string> characters;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t n = std::max<std::size_t>(1, codepage::CharLength(text, pos));
        characters.emplace_back(text.substr(pos, n));
        pos += n;
    }
    return characters;
}

double StepFor(int characters, int spacingDegrees, int spanDegrees) {
    if (spanDegrees > 0) {
        return characters > 1 ? spanDegrees / 360.0 / (characters - 1) : 0.0;
    }
    return spacingDegrees / 360.0;
}

namespace {

// Arc lengths of a closed curve from t = 0, tabulated at even steps of t over [0, 2π], to find
// the length at a parameter and the parameter at a length (wrapping round the curve).
struct ArcLengthTable {
    std::vector<double> lengths; // lengths[i]: from t = 0 to t = i * dt
    double dt = 0;
    double Perimeter() const { return lengths.back(); }
    double LengthAt(double t) const { // t within [0, 2π)
        const int samples = static_cast<int>(lengths.size()) - 1;
        const double i = t / dt;
        const int k = std::clamp(static_cast<int>(i), 0, samples - 1);
        return lengths[k] + (lengths[k + 1] - lengths[k]) * (i - k);
    }
    double ParamAt(double length) const {
        const double p = Perimeter();
        if (!(p > 0)) {
            return 0;
        }
        length = std::fmod(length, p);
        if (length < 0) {
            length += p;
        }
        const int samples = static_cast<int>(lengths.size()) - 1;
        const auto it = std::lower_bound(lengths.begin(), lengths.end(), length);
        const int k = std::clamp(static_cast<int>(it - lengths.begin()), 1, samples);
        const double span = lengths[k] - lengths[k - 1];
        const double f = span > 0 ? (length - lengths[k - 1]) / span : 0;
        return (k - 1 + f) * dt;
    }
};

// Arc length along the ellipse (a cos t, b sin t), tabulated, to find the parameter t at a
// given distance from t = 0.
class EllipseArc {
  public:
    EllipseArc(double a, double b) {
        m_table.lengths.resize(kSamples + 1);
        m_table.dt = kDt;
        for (int i = 1; i <= kSamples; ++i) {
            const double t = (i - 0.5) * kDt;
            m_table.lengths[i] =
                m_table.lengths[i - 1] + std::hypot(a * std::sin(t), b * std::cos(t)) * kDt;
        }
    }
    double Perimeter() const { return m_table.Perimeter(); }
    double LengthAt(double t) const { return m_table.LengthAt(t); }
    double ParamAt(double length) const { return m_table.ParamAt(length); }

  private:
    static constexpr int kSamples = 4096;
    static constexpr double kDt = 2 * std::numbers::pi / kSamples;
    ArcLengthTable m_table;
};

} // namespace

std::vector<PlacedGlyph> LayoutEllipseText(std::string_view text, double a, double b, double step,
                                           ArcSide side) {
    const std::vector<std::string> characters = SplitCharacters(text);
    std::vector<PlacedGlyph> glyphs;
    const int n = static_cast<int>(characters.size());
    if (n == 0) {
        return glyphs;
    }
    const double pi = std::numbers::pi;
    const EllipseArc arc(std::abs(a), std::abs(b));
    // Screen coordinates: t = 3π/2 is the top point, π/2 the bottom one; t grows clockwise.
    const double middle = arc.LengthAt(side == ArcSide::Top ? 1.5 * pi : 0.5 * pi);
    const double distance = step * arc.Perimeter();
    for (int k = 0; k < n; ++k) {
        const double offset = (k - (n - 1) / 2.0) * distance;
        // Left to right: along the top that is with t, along the bottom against it.
        const double t = arc.ParamAt(side == ArcSide::Top ? middle + offset : middle - offset);
        const double px = a * std::cos(t);
        const double py = b * std::sin(t);
        // Outward normal of the ellipse at t; the glyph's top turns to it (top) or away (bottom).
        double nx = b * std::cos(t);
        double ny = a * std::sin(t);
        const double length = std::hypot(nx, ny);
        nx = length > 0 ? nx / length : 0;
        ny = length > 0 ? ny / length : (side == ArcSide::Top ? -1 : 1);
        // A glyph turned counter-clockwise by e has its top along (-sin e, -cos e).
        const double e = side == ArcSide::Top ? std::atan2(-nx, -ny) : std::atan2(nx, ny);
        glyphs.push_back({characters[static_cast<std::size_t>(k)], TruncateToInt(100 + px),
                          TruncateToInt(100 + py),
                          static_cast<std::int32_t>(std::lround(e * 1800 / pi))});
    }
    return glyphs;
}

double EllipseTextSpan(double a, double b, double step, int count, ArcSide side) {
    if (count < 2) {
        return 0;
    }
    const double pi = std::numbers::pi;
    const EllipseArc arc(std::abs(a), std::abs(b));
    const double middle = arc.LengthAt(side == ArcSide::Top ? 1.5 * pi : 0.5 * pi);
    const double offset = (count - 1) / 2.0 * step * arc.Perimeter();
    const double t = arc.ParamAt(side == ArcSide::Top ? middle + offset : middle - offset);
    const double x = a * std::cos(t);
    const double y = b * std::sin(t);
    return 2 * std::atan2(std::abs(x), side == ArcSide::Top ? -y : y) * 180 / pi;
}

double MiddleSpanForAnchors(double a, double b, double anchorInset, double middleInset,
                            double anchorSpan, ArcSide side) {
    a = std::abs(a);
    b = std::abs(b);
    const double pi = std::numbers::pi;
    // Along the right-hand half from the top (or bottom) point, t runs from where the normal
    // points straight up (down) through where it points right to where it points down (up);
    // the angle of a point inset along the normal grows with it, so a span past 180 degrees
    // reaches down the sides.
    const bool top = side == ArcSide::Top;
    const auto at = [&](double t, double inset) {
        const double nx = b * std::cos(t);
        const double ny = a * std::sin(t);
        const double length = std::hypot(nx, ny);
        return QPointF(a * std::cos(t) - nx / length * inset,
                       b * std::sin(t) - ny / length * inset);
    };
    const auto angle = [&](QPointF p) { return std::atan2(std::abs(p.x()), top ? -p.y() : p.y()); };
    const double half = std::clamp(anchorSpan, 0.0, 359.0) / 2 * pi / 180;
    double lo = top ? 1.5 * pi : 0.5 * pi;
    double hi = top ? 2.5 * pi : -0.5 * pi;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (angle(at(mid, anchorInset)) < half ? lo : hi) = mid;
    }
    return 2 * angle(at((lo + hi) / 2, middleInset)) * 180 / pi;
}

namespace {

// The curve inset from the ellipse (a cos t, b sin t) by a distance along its inward normal,
// tabulated by arc length.
class InsetCurve {
  public:
    InsetCurve(double a, double b, double inset, TrackPrecision precision)
        : m_a(a), m_b(b), m_inset(inset) {
        // Each sample as Point(i * kDt) works it out, the ellipse's point and normal taken from
        // the ones every inset of this ellipse shares: a fit tries many insets along one
        // border.
        const std::vector<Sample>& samples = SamplesFor(a, b);
        if (precision == TrackPrecision::Quick) {
            // Every kQuickStride-th sample, whose chords stray from the curve by a few
            // millionths of its length. The chord from one to the next is the ellipse's chord
            // less inset times the normals' difference: its square is a quadratic in the inset
            // whose terms every inset shares.
            constexpr int kQuick = kSamples / kQuickStride;
            m_table.lengths.assign(kQuick + 1, 0.0);
            m_table.dt = kDt * kQuickStride;
            for (int i = 1; i <= kQuick; ++i) {
                const Sample& c = samples[static_cast<std::size_t>(i * kQuickStride)];
                const double square = c.chord2 - inset * (2 * c.chordDotTurn - inset * c.turn2);
                m_table.lengths[i] = m_table.lengths[i - 1] + std::sqrt(std::max(0.0, square));
            }
            return;
        }
        m_table.lengths.resize(kSamples + 1);
        m_table.dt = kDt;
        const auto at = [&](int i) {
            const Sample& s = samples[static_cast<std::size_t>(i)];
            return QPointF(m_a * s.cos - s.normal.x() * inset, m_b * s.sin - s.normal.y() * inset);
        };
        QPointF previous = at(0);
        for (int i = 1; i <= kSamples; ++i) {
            const QPointF p = at(i);
            m_table.lengths[i] =
                m_table.lengths[i - 1] + std::hypot(p.x() - previous.x(), p.y() - previous.y());
            previous = p;
        }
    }
    // The outward unit normal of the ellipse at t.
    QPointF Normal(double t) const {
        const double nx = m_b * std::cos(t);
        const double ny = m_a * std::sin(t);
        const double length = std::hypot(nx, ny);
        return length > 0 ? QPointF(nx / length, ny / length)
                          : QPointF(0, std::sin(t) < 0 ? -1 : 1);
    }
    QPointF Point(double t, double inset) const {
        const QPointF n = Normal(t);
        return {m_a * std::cos(t) - n.x() * inset, m_b * std::sin(t) - n.y() * inset};
    }
    QPointF Point(double t) const { return Point(t, m_inset); }
    double Perimeter() const { return m_table.Perimeter(); }
    double LengthAt(double t) const { return m_table.LengthAt(t); }
    double ParamAt(double length) const { return m_table.ParamAt(length); }

  private:
    static constexpr int kSamples = 8192;
    static constexpr double kDt = 2 * std::numbers::pi / kSamples;
    static constexpr int kQuickStride = 8;
    struct Sample {
        double cos, sin;
        QPointF normal;
        // On every kQuickStride-th sample, from the one that many before: the ellipse's chord
        // squared, its dot product with the normal's change, and that change squared.
        double chord2 = 0, chordDotTurn = 0, turn2 = 0;
    };
    // The ellipse's samples at t = i * kDt, i from 0 to kSamples, for the last few ellipses
    // tabulated on this thread.
    std::vector<Sample> const& SamplesFor(double a, double b) const {
        struct Entry {
            double a, b;
            std::vector<Sample> samples;
        };
        thread_local std::vector<Entry> recent;
        for (const Entry& e : recent) {
            if (e.a == a && e.b == b) {
                return e.samples;
            }
        }
        if (recent.size() >= 4) {
            recent.erase(recent.begin());
        }
        std::vector<Sample> samples(kSamples + 1);
        for (int i = 0; i <= kSamples; ++i) {
            const double t = i * kDt;
            Sample& now = samples[static_cast<std::size_t>(i)];
            now = {std::cos(t), std::sin(t), Normal(t)};
            if (i > 0 && i % kQuickStride == 0) {
                const Sample& before = samples[static_cast<std::size_t>(i - kQuickStride)];
                const QPointF chord(a * (now.cos - before.cos), b * (now.sin - before.sin));
                const QPointF turn = now.normal - before.normal;
                now.chord2 = QPointF::dotProduct(chord, chord);
                now.chordDotTurn = QPointF::dotProduct(chord, turn);
                now.turn2 = QPointF::dotProduct(turn, turn);
            }
        }
        recent.push_back({a, b, std::move(samples)});
        return recent.back().samples;
    }
    double m_a;
    double m_b;
    double m_inset;
    ArcLengthTable m_table;
};

std::int32_t RoundToInt(double v) {
    return static_cast<std::int32_t>(std::clamp<double>(std::round(v), INT32_MIN, INT32_MAX));
}

// The last few curves tabulated on this thread: a preview lays out the same text along the same
// curve pass after pass, and a fit tries many spans along one curve.
std::shared_ptr<const InsetCurve> CurveFor(double a, double b, double inset,
                                           TrackPrecision precision) {
    struct Entry {
        double a, b, inset;
        TrackPrecision precision;
        std::shared_ptr<const InsetCurve> curve;
    };
    thread_local std::vector<Entry> recent;
    for (const Entry& e : recent) {
        if (e.a == a && e.b == b && e.inset == inset && e.precision == precision) {
            return e.curve;
        }
    }
    if (recent.size() >= 8) {
        recent.erase(recent.begin());
    }
    recent.push_back(
        {a, b, inset, precision, std::make_shared<const InsetCurve>(a, b, inset, precision)});
    return recent.back().curve;
}

// Squared: the caller takes one root of the least.
double PointToSegment2(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    const double u =
        length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    const QPointF d = p - (a + u * ab);
    return QPointF::dotProduct(d, d);
}

} // namespace

struct CurveTrack::Table : InsetCurve {
    using InsetCurve::InsetCurve;
};

CurveTrack::CurveTrack(double edgeA, double edgeB, double middleInset, ArcSide side,
                       TrackPrecision precision)
    : m_edgeA(edgeA), m_edgeB(edgeB), m_middleInset(middleInset), m_top(side == ArcSide::Top) {
    const double a = std::abs(edgeA);
    const double b = std::abs(edgeB);
    if (a == b && a - middleInset > 0) {
        m_radius = a - middleInset;
        return;
    }
    // Half a perimeter of some thousands of units halved 32 times: to a millionth of a unit.
    m_halvings = precision == TrackPrecision::Quick ? 32 : 60;
    const auto curve = CurveFor(a, b, middleInset, precision);
    m_table = std::static_pointer_cast<const Table>(
        std::shared_ptr<const InsetCurve>(curve, curve.get()));
    const double pi = std::numbers::pi;
    m_middle = m_table->LengthAt(m_top ? 1.5 * pi : 0.5 * pi);
}

double CurveTrack::HalfSpan(double spanDegrees) const {
    const double pi = std::numbers::pi;
    const double half = std::clamp(spanDegrees, 0.0, 359.0) / 2 * pi / 180;
    if (!m_table) {
        return m_radius * half;
    }
    // The angle from the centre grows with the distance from the middle point: halving finds
    // where it reaches half the span.
    double lo = 0;
    double hi = m_table->Perimeter() / 2;
    for (int i = 0; i < m_halvings; ++i) {
        const double mid = (lo + hi) / 2;
        const QPointF q = m_table->Point(m_table->ParamAt(m_middle + mid));
        const double angle = std::atan2(std::abs(q.x()), m_top ? -q.y() : q.y());
        (angle < half ? lo : hi) = mid;
    }
    return lo;
}

double CurveTrack::Perimeter() const {
    return m_table ? m_table->Perimeter() : 2 * std::numbers::pi * m_radius;
}

GlyphPose CurveTrack::At(double offset, double anchorInset) const {
    if (!m_table) {
        // Clockwise from the top point, or counter-clockwise from the bottom one.
        const double angle = offset / m_radius;
        const double reach = std::abs(m_edgeA) - anchorInset;
        if (m_top) {
            return {{reach * std::sin(angle), -reach * std::cos(angle)}, -angle};
        }
        return {{reach * std::sin(angle), reach * std::cos(angle)}, angle};
    }
    // Left to right: along the top that is with t, along the bottom against it.
    const double t = m_table->ParamAt(m_top ? m_middle + offset : m_middle - offset);
    const QPointF normal = m_table->Normal(t);
    // A glyph turned counter-clockwise by e has its top along (-sin e, -cos e).
    const double e =
        m_top ? std::atan2(-normal.x(), -normal.y()) : std::atan2(normal.x(), normal.y());
    return {m_table->Point(t, anchorInset), e};
}

std::vector<GlyphPose> CurveTrack::Poses(const CurvePlacement& p, int count) const {
    std::vector<GlyphPose> poses;
    if (count <= 0) {
        return poses;
    }
    const bool given = p.offsets.size() == static_cast<std::size_t>(count);
    const double pitch = count > 1 ? 2 * HalfSpan(p.spanDegrees) / (count - 1) : 0;
    for (int k = 0; k < count; ++k) {
        const double offset =
            given ? p.offsets[static_cast<std::size_t>(k)] : (k - (count - 1) / 2.0) * pitch;
        poses.push_back(At(offset, p.anchorInset));
    }
    return poses;
}

Polygon PlacePolygon(const Polygon& upright, const GlyphPose& pose) {
    const double c = std::cos(pose.turn);
    const double s = std::sin(pose.turn);
    Polygon placed(upright.size());
    for (std::size_t i = 0; i < upright.size(); ++i) {
        const QPointF& p = upright[i];
        placed[i] = pose.anchor + QPointF(p.x() * c + p.y() * s, -p.x() * s + p.y() * c);
    }
    return placed;
}

namespace {

// A convex polygon's corners counter-clockwise (with y up) from its lowest, then leftmost,
// corner, each once, the first two repeated at the end: the form MinkowskiDifference walks.
void Walkable(const Polygon& polygon, bool negate, std::vector<QPointF>* out) {
    out->clear();
    for (const QPointF& p : polygon) {
        const QPointF q = negate ? -p : p;
        if (out->empty() || q != out->back()) {
            out->push_back(q);
        }
    }
    while (out->size() > 1 && out->front() == out->back()) {
        out->pop_back();
    }
    double area = 0;
    for (std::size_t i = 0, size = out->size(); i < size; ++i) {
        const QPointF& p = (*out)[i];
        const QPointF& q = (*out)[i + 1 == size ? 0 : i + 1];
        area += p.x() * q.y() - q.x() * p.y();
    }
    if (area < 0) {
        std::reverse(out->begin(), out->end());
    }
    const auto lowest = std::min_element(out->begin(), out->end(), [](QPointF p, QPointF q) {
        return p.y() < q.y() || (p.y() == q.y() && p.x() < q.x());
    });
    std::rotate(out->begin(), lowest, out->end());
    const std::size_t n = out->size();
    for (std::size_t i = 0; i < 2; ++i) {
        out->push_back((*out)[i % n]);
    }
}

double Cross(QPointF a, QPointF b) {
    return a.x() * b.y() - a.y() * b.x();
}

} // namespace

namespace {

// ConvexGap for a polygon already walked (Walkable(a, false, …)): a search that measures one
// cell against many walks it once.
double WalkedGap(const std::vector<QPointF>& p, const Polygon& b) {
    thread_local std::vector<QPointF> q, m;
    Walkable(b, true, &q);
    const std::size_t n = p.size() - 2, k = q.size() - 2;
    m.clear();
    for (std::size_t i = 0, j = 0; i < n || j < k;) {
        m.push_back(p[i] + q[j]);
        const double turn = Cross(p[i + 1] - p[i], q[j + 1] - q[j]);
        if (turn >= 0 && i < n) {
            ++i;
        }
        if (turn <= 0 && j < k) {
            ++j;
        }
    }
    // The origin's signed distance from each edge's line (outward positive): the greatest is
    // the overlap's depth when all are negative; once one is not, the polygons are apart and
    // the nearest point of the difference is looked for instead.
    double separation = -1e18;
    const std::size_t count = m.size();
    // (The next corner by a comparison: a division for every edge cost as much as the rest.)
    const auto next = [count](std::size_t i) { return i + 1 == count ? 0 : i + 1; };
    for (std::size_t i = 0; i < count && separation < 0; ++i) {
        const QPointF edge = m[next(i)] - m[i];
        const double length = std::sqrt(QPointF::dotProduct(edge, edge));
        if (length > 0) {
            separation = std::max(separation, Cross(edge, m[i]) / length);
        }
    }
    if (count >= 3 && separation < 0) {
        return separation;
    }
    double nearest = 1e36;
    for (std::size_t i = 0; i < count; ++i) {
        nearest = std::min(nearest, PointToSegment2(QPointF(0, 0), m[i], m[next(i)]));
    }
    return std::sqrt(nearest);
}

} // namespace

// Two convex polygons overlap when the origin lies in their Minkowski difference A - B, and
// are as far apart as the origin is from it; the difference's edges are the edges of both,
// merged by their direction, so one walk round it answers in time linear in the corners.
double ConvexGap(const Polygon& a, const Polygon& b) {
    if (a.empty() || b.empty()) {
        return 1e18;
    }
    thread_local std::vector<QPointF> p;
    Walkable(a, false, &p);
    return WalkedGap(p, b);
}

double DistanceToEllipse(QPointF point, double a, double b) {
    a = std::abs(a);
    b = std::abs(b);
    if (!(a > 0) || !(b > 0)) {
        return std::hypot(point.x(), point.y());
    }
    if (a == b) {
        // A circle: along the radius through the point.
        return std::abs(std::sqrt(point.x() * point.x() + point.y() * point.y()) - a);
    }
    // The evolute step: from a guess on the quarter the point faces, move along the ellipse by
    // the arc the point subtends at the centre of curvature; a few steps reach the foot of the
    // normal to within a millionth of the half-axes.
    const double px = std::abs(point.x());
    const double py = std::abs(point.y());
    double tx = std::numbers::sqrt2 / 2;
    double ty = std::numbers::sqrt2 / 2;
    for (int i = 0; i < 4; ++i) {
        const double x = a * tx;
        const double y = b * ty;
        const double ex = (a * a - b * b) * tx * tx * tx / a;
        const double ey = (b * b - a * a) * ty * ty * ty / b;
        const double r = std::sqrt((x - ex) * (x - ex) + (y - ey) * (y - ey));
        const double q = std::sqrt((px - ex) * (px - ex) + (py - ey) * (py - ey));
        if (!(q > 0)) {
            break;
        }
        tx = std::clamp(((px - ex) * r / q + ex) / a, 0.0, 1.0);
        ty = std::clamp(((py - ey) * r / q + ey) / b, 0.0, 1.0);
        const double t = std::sqrt(tx * tx + ty * ty);
        tx /= t;
        ty /= t;
    }
    return std::sqrt((a * tx - px) * (a * tx - px) + (b * ty - py) * (b * ty - py));
}

std::vector<PlacedGlyph> LayoutCurveText(std::string_view text, const CurvePlacement& placement,
                                         ArcSide side) {
    const std::vector<std::string> characters = SplitCharacters(text);
    std::vector<PlacedGlyph> glyphs;
    const int n = static_cast<int>(characters.size());
    if (n == 0 || !(std::abs(placement.edgeA) > 0) || !(std::abs(placement.edgeB) > 0)) {
        return glyphs;
    }
    const CurveTrack track(placement.edgeA, placement.edgeB, placement.middleInset, side);
    const std::vector<GlyphPose> poses = track.Poses(placement, n);
    for (int k = 0; k < n; ++k) {
        const GlyphPose& pose = poses[static_cast<std::size_t>(k)];
        glyphs.push_back(
            {characters[static_cast<std::size_t>(k)], RoundToInt(100 + pose.anchor.x()),
             RoundToInt(100 + pose.anchor.y()),
             static_cast<std::int32_t>(std::lround(pose.turn * 1800 / std::numbers::pi))});
    }
    return glyphs;
}

std::vector<QPointF> ConvexHull(std::vector<QPointF> p) {
    if (p.size() < 3) {
        return p;
    }
    std::sort(p.begin(), p.end(), [](QPointF a, QPointF b) {
        return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
    });
    const auto cross = [](QPointF o, QPointF a, QPointF b) {
        return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
    };
    std::vector<QPointF> hull(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) { // the lower chain
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) {
            --k;
        }
        hull[k++] = p[i];
    }
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) { // the upper chain
        while (k >= t && cross(hull[k - 2], hull[k - 1], p[i - 1]) <= 0) {
            --k;
        }
        hull[k++] = p[i - 1];
    }
    hull.resize(k - 1);
    return hull;
}

namespace {

EvenSpacing WorkOutEvenSpacing(const CurveTrack& track, const CurvePlacement& placement,
                               const std::vector<Polygon>& cells, double shift);

} // namespace

// A fit asks for the same spacing again and again as it weighs spans and insets: the last few
// answers on this thread, by their exact question, are given again.
EvenSpacing EvenCellSpacing(const CurveTrack& track, const CurvePlacement& placement,
                            const Polygon& cell, int count) {
    struct Entry {
        std::array<double, 6> question;
        int count;
        Polygon cell;
        EvenSpacing answer;
    };
    thread_local std::vector<Entry> recent;
    const std::array<double, 4> t = track.Identity();
    const std::array<double, 6> question{
        t[0], t[1], t[2], t[3], placement.spanDegrees, placement.anchorInset};
    const auto same = [](double x, double y) {
        return std::memcmp(&x, &y, sizeof x) == 0; // bit for bit: the answer must be the same
    };
    for (const Entry& e : recent) {
        if (e.count == count && e.cell.size() == cell.size() &&
            std::equal(e.question.begin(), e.question.end(), question.begin(), same) &&
            std::equal(e.cell.begin(), e.cell.end(), cell.begin(), [&](QPointF p, QPointF q) {
                return same(p.x(), q.x()) && same(p.y(), q.y());
            })) {
            return e.answer;
        }
    }
    EvenSpacing answer =
        count < 2
            ? EvenSpacing{}
            : WorkOutEvenSpacing(track, placement,
                                 std::vector<Polygon>(static_cast<std::size_t>(count), cell), 0);
    if (recent.size() >= 32) {
        recent.erase(recent.begin());
    }
    recent.push_back({question, count, cell, answer});
    return answer;
}

EvenSpacing EvenCellSpacing(const CurveTrack& track, const CurvePlacement& placement,
                            const std::vector<Polygon>& cells) {
    if (cells.size() < 2) {
        return {};
    }
    // Along the curve the ink reaches from the first anchor by its cell's left and past the
    // last by its cell's right: the anchors move by half the difference, so that the line's
    // ink, not its anchors, stands about the middle. Seen from the centre the ends of a turned
    // cell reach by other amounts than along the curve: a few rounds move the line until its
    // ink's first and last angles are alike.
    double left = 0, right = 0;
    for (const QPointF& p : cells.front()) {
        left = std::min(left, p.x());
    }
    for (const QPointF& p : cells.back()) {
        right = std::max(right, p.x());
    }
    double shift = -(left + right) / 2;
    const GlyphPose middle = track.At(0, placement.anchorInset);
    const double radius = std::hypot(middle.anchor.x(), middle.anchor.y());
    const bool top = middle.anchor.y() < 0;
    const auto angle = [&](QPointF p) { return std::atan2(p.x(), top ? -p.y() : p.y()); };
    EvenSpacing spacing;
    double lastShift = 0, lastOff = 0;
    for (int round = 0; round < 6; ++round) {
        spacing = WorkOutEvenSpacing(track, placement, cells, shift);
        if (spacing.offsets.empty() || !(radius > 0)) {
            break;
        }
        double first = 1e9, last = -1e9;
        for (const QPointF& p : PlacePolygon(
                 cells.front(), track.At(spacing.offsets.front(), placement.anchorInset))) {
            first = std::min(first, angle(p));
        }
        for (const QPointF& p :
             PlacePolygon(cells.back(), track.At(spacing.offsets.back(), placement.anchorInset))) {
            last = std::max(last, angle(p));
        }
        const double off = (first + last) / 2 * radius;
        if (std::abs(off) < 1) { // a hundredth of a millimetre
            break;
        }
        // A step along the curve moves the ends by about as much seen from the centre; then by
        // the secant of the last two rounds.
        const double slope =
            round == 0 || shift == lastShift ? 1 : (off - lastOff) / (shift - lastShift);
        lastShift = shift;
        lastOff = off;
        shift -= off / (std::abs(slope) > 0.1 ? slope : 1);
    }
    return spacing;
}

namespace {

EvenSpacing WorkOutEvenSpacing(const CurveTrack& track, const CurvePlacement& placement,
                               const std::vector<Polygon>& cells, double shift) {
    const int count = static_cast<int>(cells.size());
    if (count < 2 || std::any_of(cells.begin(), cells.end(),
                                 [](const Polygon& cell) { return cell.size() < 3; })) {
        return {};
    }
    const double first = -track.HalfSpan(placement.spanDegrees) + shift;
    const double last = track.HalfSpan(placement.spanDegrees) + shift;
    double widest = 0;
    for (const Polygon& cell : cells) {
        for (const QPointF& p : cell) {
            widest = std::max({widest, std::abs(p.x()), std::abs(p.y())});
        }
    }
    widest *= 2;
    const double tolerance = widest * 1e-5;
    // From the first cell, each next one where it stands `gap` from the last one; the offsets
    // for that gap.
    std::vector<double> offsets(static_cast<std::size_t>(count));
    const auto placed = [&](std::size_t k, double offset) {
        return PlacePolygon(cells[k], track.At(offset, placement.anchorInset));
    };
    // The last few marches by their gap: the search below asks for its first end twice and
    // for its answer again.
    std::vector<std::pair<double, std::vector<double>>> marched;
    const auto march = [&](double gap) {
        for (const auto& [asked, answer] : marched) {
            if (std::memcmp(&asked, &gap, sizeof gap) == 0) {
                offsets = answer;
                return offsets.back();
            }
        }
        offsets[0] = first;
        std::vector<QPointF> from; // the last cell placed, walked once for every step tried
        Walkable(placed(0, first), false, &from);
        for (std::size_t k = 0; k + 1 < offsets.size(); ++k) {
            // The gap grows with the step, from overlapping to well apart.
            const auto gapAt = [&](double offset) {
                return WalkedGap(from, placed(k + 1, offset));
            };
            offsets[k + 1] = SolveIncreasing(
                gapAt, offsets[k], offsets[k] + 2 * widest + std::max(gap, 0.0), gap, tolerance);
            Walkable(placed(k + 1, offsets[k + 1]), false, &from);
        }
        if (marched.size() >= 4) {
            marched.erase(marched.begin());
        }
        marched.emplace_back(gap, offsets);
        return offsets.back();
    };
    // The gap whose last cell lands where equal distances put it: the last one moves on as
    // the gap grows.
    const double lo = -widest / 4;
    const double hi = (last - first) / static_cast<double>(count - 1); // less than the pitch
    if (march(lo) > last) {
        return {}; // too short a span for the cells to stand apart at all
    }
    const double gap = SolveIncreasing(march, lo, hi, last, tolerance);
    march(gap);
    return {offsets, gap};
}

} // namespace

double FrameBox::Reach() const {
    return std::max({100 - left, right - 100, 100 - top, bottom - 100});
}

std::optional<FrameBox> FrameOuterBox(int sealSize, const SealExtras& extras) {
    const double a = sealSize;
    const double b = extras.shape == SealShape::Circle ? a : extras.sealHeight.value_or(sealSize);
    if (a < 0 || b < 0) {
        return std::nullopt;
    }
    const double pen = std::max(extras.borderWidth, 1);
    // The outline runs through the centres of columns 100 - a .. 99 + a (a radius of a - 0.5
    // about 100; of 0.5 for a seal of size 0, whose columns cross).
    const double rx = std::abs(a - 0.5) + pen / 2;
    const double ry = std::abs(b - 0.5) + pen / 2;
    return FrameBox{100 - rx, 100 - ry, 100 + rx, 100 + ry};
}

} // namespace seal

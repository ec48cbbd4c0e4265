#include "SealGeometry.h"

#include "ArcTextLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <random>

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

namespace {

// The curve inset from the ellipse (a cos t, b sin t) by a distance along its inward normal,
// tabulated by arc length.
class InsetCurve {
  public:
    InsetCurve(double a, double b, double inset) : m_a(a), m_b(b), m_inset(inset) {
        m_table.lengths.resize(kSamples + 1);
        m_table.dt = kDt;
        QPointF previous = Point(0);
        for (int i = 1; i <= kSamples; ++i) {
            const QPointF p = Point(i * kDt);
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
    double m_a;
    double m_b;
    double m_inset;
    ArcLengthTable m_table;
};

std::int32_t RoundToInt(double v) {
    return static_cast<std::int32_t>(std::clamp<double>(std::round(v), INT32_MIN, INT32_MAX));
}

} // namespace

std::vector<PlacedGlyph> LayoutCurveText(std::string_view text, const CurvePlacement& placement,
                                         ArcSide side) {
    const std::vector<std::string> characters = SplitCharacters(text);
    std::vector<PlacedGlyph> glyphs;
    const int n = static_cast<int>(characters.size());
    const double a = std::abs(placement.edgeA);
    const double b = std::abs(placement.edgeB);
    if (n == 0 || !(a > 0) || !(b > 0)) {
        return glyphs;
    }
    const double pi = std::numbers::pi;
    const InsetCurve middles(a, b, placement.middleInset);
    const bool top = side == ArcSide::Top;
    const double middleT = top ? 1.5 * pi : 0.5 * pi;
    const double middle = middles.LengthAt(middleT);
    // The distance along the curve from the middle point at which the angle from the centre
    // reaches half the span, found by halving: that angle grows with the distance.
    const double half = std::clamp(placement.spanDegrees, 0.0, 359.0) / 2 * pi / 180;
    double lo = 0;
    double hi = middles.Perimeter() / 2;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        const QPointF p = middles.Point(middles.ParamAt(middle + mid));
        const double angle = std::atan2(std::abs(p.x()), top ? -p.y() : p.y());
        (angle < half ? lo : hi) = mid;
    }
    const double pitch = n > 1 ? 2 * lo / (n - 1) : 0;
    for (int k = 0; k < n; ++k) {
        const double offset = (k - (n - 1) / 2.0) * pitch;
        // Left to right: along the top that is with t, along the bottom against it.
        const double t = middles.ParamAt(top ? middle + offset : middle - offset);
        const QPointF anchor = middles.Point(t, placement.anchorInset);
        const QPointF normal = middles.Normal(t);
        // A glyph turned counter-clockwise by e has its top along (-sin e, -cos e).
        const double e =
            top ? std::atan2(-normal.x(), -normal.y()) : std::atan2(normal.x(), normal.y());
        glyphs.push_back({characters[static_cast<std::size_t>(k)], RoundToInt(100 + anchor.x()),
                          RoundToInt(100 + anchor.y()),
                          static_cast<std::int32_t>(std::lround(e * 1800 / pi))});
    }
    return glyphs;
}

std::vector<std::vector<QPointF>> WearSpecks(int wear, int seed, double a, double b) {
    std::vector<std::vector<QPointF>> specks;
    wear = std::clamp(wear, 0, 100);
    if (wear == 0) {
        return specks;
    }
    // A generator whose output the standard fixes: the same seed, the same specks everywhere.
    std::mt19937 random(static_cast<std::uint32_t>(seed));
    const auto uniform = [&](double lo, double hi) {
        return lo + (hi - lo) * (random() / 4294967296.0);
    };
    a = std::max(std::abs(a), 1.0);
    b = std::max(std::abs(b), 1.0);
    // As many specks for each part of the face as on a full-size seal (half-axes 90): a small
    // seal gets fewer, not the same number crowded on top of each other, which would only
    // blot it out and make every cut through them slower than the seal is worth.
    constexpr double kFullArea = 90.0 * 90.0;
    const int count = static_cast<int>(std::lround(wear * 12 * std::min(1.0, a * b / kFullArea)));
    for (int i = 0; i < count; ++i) {
        const double angle = uniform(0, 2 * std::numbers::pi);
        // Two in five at the rim, where a stamp takes least ink; the rest anywhere inside.
        const bool rim = random() % 5 < 2;
        const double reach = rim ? uniform(0.9, 1.05) : std::sqrt(uniform(0, 1));
        const QPointF centre(100 + a * reach * std::cos(angle), 100 + b * reach * std::sin(angle));
        const double size = uniform(0.4, 0.6 + wear / 25.0);
        const int corners = 5 + static_cast<int>(random() % 3);
        std::vector<QPointF> speck;
        for (int c = 0; c < corners; ++c) {
            const double t = (c + uniform(-0.3, 0.3)) * 2 * std::numbers::pi / corners;
            const double r = size * uniform(0.5, 1.2);
            speck.emplace_back(centre.x() + r * std::cos(t), centre.y() + r * std::sin(t));
        }
        specks.push_back(std::move(speck));
    }
    return specks;
}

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

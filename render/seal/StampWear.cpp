#include "StampWear.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kFullHalfAxis = 90; // a full-size seal on the 200-pixel canvas

// A number in [0, 1) from a point and the seed, the same on every machine.
double Hash01(std::int64_t x, std::int64_t y, std::uint32_t seed, std::uint32_t salt) {
    std::uint64_t h =
        static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
        (static_cast<std::uint64_t>(y) + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull ^
        (static_cast<std::uint64_t>(seed) << 32 | salt);
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return static_cast<double>(h >> 11) / 9007199254740992.0;
}

StampWear::Polygon Blob(QPointF centre, double size, std::mt19937& random) {
    const auto uniform = [&](double lo, double hi) {
        return lo + (hi - lo) * (random() / 4294967296.0);
    };
    const int corners = 5 + static_cast<int>(random() % 3);
    StampWear::Polygon blob;
    for (int c = 0; c < corners; ++c) {
        const double t = (c + uniform(-0.3, 0.3)) * 2 * kPi / corners;
        const double r = size * uniform(0.5, 1.2);
        blob.emplace_back(centre.x() + r * std::cos(t), centre.y() + r * std::sin(t));
    }
    return blob;
}

} // namespace

StampWear::StampWear(int wear, int seed, double a, double b, SealShape shape, int corner)
    : m_wear(std::clamp(wear, 0, 100)), m_seed(static_cast<std::uint32_t>(seed)),
      m_a(std::max(std::abs(a), 1.0)), m_b(std::max(std::abs(b), 1.0)), m_shape(shape),
      m_corner(std::max(corner, 0)) {
    std::mt19937 random(m_seed ^ 0x5EA1u);
    const double angle = random() / 4294967296.0 * 2 * kPi;
    m_direction = QPointF(std::cos(angle), std::sin(angle));
    for (int i = 0; i < 6; ++i) {
        const double x = (random() / 4294967296.0 * 2 - 1) * m_a;
        const double y = (random() / 4294967296.0 * 2 - 1) * m_b;
        const double r = (0.12 + 0.18 * (random() / 4294967296.0)) * std::min(m_a, m_b);
        m_patches.push_back({QPointF(100 + x, 100 + y), r});
    }
}

double StampWear::Lightness(QPointF p) const {
    const QPointF d((p.x() - 100) / m_a, (p.y() - 100) / m_b);
    // Across the seal towards the light side: 0 .. 1.
    const double side = std::clamp((QPointF::dotProduct(d, m_direction) + 1) / 2, 0.0, 1.0);
    double patch = 0;
    for (const Patch& q : m_patches) {
        const double r2 = (std::pow(p.x() - q.centre.x(), 2) + std::pow(p.y() - q.centre.y(), 2)) /
                          (q.radius * q.radius);
        patch = std::max(patch, std::exp(-r2));
    }
    return std::clamp(0.7 * side + 0.3 * patch, 0.0, 1.0);
}

double StampWear::Grain() const {
    return std::max(1.0, std::min(m_a, m_b) / kFullHalfAxis);
}

double StampWear::Pressure(QPointF canvas) const {
    return 1 - m_wear / 100.0 * 0.55 * Lightness(canvas);
}

QPointF StampWear::From() const {
    return {100 - m_direction.x() * m_a, 100 - m_direction.y() * m_b};
}

QPointF StampWear::To() const {
    return {100 + m_direction.x() * m_a, 100 + m_direction.y() * m_b};
}

double StampWear::LeastOpacity() const {
    return 1 - 0.55 * m_wear / 100.0;
}

std::vector<StampWear::Polygon> StampWear::Specks() const {
    // A preview draws the same worn seal pass after pass: the last one's specks are kept.
    struct Key {
        int wear;
        std::uint32_t seed;
        double a, b;
        SealShape shape;
        int corner;
        bool operator==(const Key&) const = default;
    };
    thread_local std::optional<std::pair<Key, std::vector<Polygon>>> last;
    const Key key{m_wear, m_seed, m_a, m_b, m_shape, m_corner};
    if (last && last->first == key) {
        return last->second;
    }
    std::vector<Polygon> specks = MakeSpecks();
    last.emplace(key, specks);
    return specks;
}

std::vector<StampWear::Polygon> StampWear::MakeSpecks() const {
    std::vector<Polygon> specks;
    if (m_wear == 0) {
        return specks;
    }
    // A generator whose output the standard fixes: the same seed, the same specks everywhere.
    std::mt19937 random(m_seed);
    const auto uniform = [&](double lo, double hi) {
        return lo + (hi - lo) * (random() / 4294967296.0);
    };
    // As many specks for each part of the face as on a full-size seal (half-axes 90): a small
    // seal gets fewer, not the same number crowded on top of each other.
    constexpr double kFullArea = 90.0 * 90.0;
    const int count =
        static_cast<int>(std::lround(m_wear * 12 * std::min(1.0, m_a * m_b / kFullArea)));
    // A point on the frame's outline at a share t of the way round, and how far the share
    // puts it from a corner (rectangles).
    const auto rimPoint = [&](double t, double reach) {
        if (m_shape != SealShape::Rectangle) {
            const double angle = t * 2 * kPi;
            return QPointF(100 + m_a * reach * std::cos(angle),
                           100 + m_b * reach * std::sin(angle));
        }
        const double perimeter = 4 * (m_a + m_b);
        double s = t * perimeter;
        const double w = 2 * m_a, h = 2 * m_b;
        QPointF p;
        if (s < w) {
            p = {100 - m_a + s, 100 - m_b};
        } else if ((s -= w) < h) {
            p = {100 + m_a, 100 - m_b + s};
        } else if ((s -= h) < w) {
            p = {100 + m_a - s, 100 + m_b};
        } else {
            p = {100 - m_a, 100 + m_b - (s - w)};
        }
        return QPointF(100 + (p.x() - 100) * reach, 100 + (p.y() - 100) * reach);
    };
    for (int i = 0; i < count; ++i) {
        // Two in five at the rim, where a stamp takes least ink; the rest anywhere inside,
        // kept where the pressure was light (the light side, the thin patches).
        const bool rim = random() % 5 < 2;
        QPointF centre;
        for (int attempt = 0; attempt < 8; ++attempt) {
            if (rim) {
                double t = uniform(0, 1);
                if (m_shape == SealShape::Rectangle && random() % 3 == 0) {
                    // Corners: a third of the rim's specks, within a corner's reach of one.
                    const int k = static_cast<int>(random() % 4);
                    const double corners[] = {0, 2 * m_a, 2 * m_a + 2 * m_b, 4 * m_a + 2 * m_b};
                    const double reach = std::max<double>(m_corner, 0.1 * std::min(m_a, m_b));
                    t = (corners[k] + uniform(-reach, reach)) / (4 * (m_a + m_b));
                    t -= std::floor(t);
                }
                centre = rimPoint(t, uniform(0.93, 1.04));
            } else {
                const double angle = uniform(0, 2 * kPi);
                const double reach = std::sqrt(uniform(0, 1));
                centre = QPointF(100 + m_a * reach * std::cos(angle),
                                 100 + m_b * reach * std::sin(angle));
            }
            if (uniform(0, 1) < 0.25 + 0.75 * Lightness(centre)) {
                break;
            }
        }
        const double size =
            uniform(0.4, 0.6 + m_wear / 25.0) * (0.6 + 0.8 * Lightness(centre)) * Grain();
        specks.push_back(Blob(centre, size, random));
    }
    return specks;
}

std::vector<StampWear::Polygon> StampWear::Bites(const QPainterPath& shape) const {
    std::vector<Polygon> bites;
    if (m_wear == 0) {
        return bites;
    }
    const double step = 1.0 * Grain(); // between the points that may be bitten
    constexpr std::size_t kMost = 160; // a shape's bites at most
    const double w = m_wear / 100.0;
    // Only what lies on the seal: a shape far out of the frame (from extreme settings) is
    // cut by the image's edge anyway.
    const QRectF seal(100 - 1.5 * m_a, 100 - 1.5 * m_b, 3 * m_a, 3 * m_b);
    if (!seal.contains(shape.boundingRect())) {
        return bites;
    }
    for (const QPolygonF& outline : shape.toSubpathPolygons()) {
        double next = 0; // along this segment to the next point
        for (qsizetype i = 0; i + 1 < outline.size() && bites.size() < kMost; ++i) {
            const QPointF a = outline[i];
            const QPointF b = outline[i + 1];
            const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
            for (; next < length && bites.size() < kMost; next += step) {
                const QPointF p = a + (b - a) * (next / length);
                const auto ix = static_cast<std::int64_t>(std::llround(p.x() * 20 / Grain()));
                const auto iy = static_cast<std::int64_t>(std::llround(p.y() * 20 / Grain()));
                if (Hash01(ix, iy, m_seed, 1) >= w * (0.1 + 0.45 * Lightness(p))) {
                    continue;
                }
                std::mt19937 random(
                    static_cast<std::uint32_t>(Hash01(ix, iy, m_seed, 2) * 4294967296.0));
                bites.push_back(Blob(
                    p, (0.25 + 0.6 * Hash01(ix, iy, m_seed, 3)) * (0.5 + w) * Grain(), random));
            }
            next -= length;
        }
    }
    return bites;
}

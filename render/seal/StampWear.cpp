#include "render/seal/StampWear.h"
#include "render/surface/QuickFloor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <unordered_map>

namespace seal {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kFullHalfAxis = 90; // a full-size seal on the 200-pixel canvas

// A lattice point's hash is its column's part, its row's part and the seed's, mixed: each part
// once for the four corners of a square (the next column's part is this one's plus kColumn, as
// the product of a sum is, wrapping alike), the same bits on every machine.
constexpr std::uint64_t kColumn = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kRowShift = 0x632BE59BD9B4E019ull;
constexpr std::uint64_t kRow = 0xBF58476D1CE4E5B9ull;

std::uint64_t ColumnPart(std::int64_t x) {
    return static_cast<std::uint64_t>(x) * kColumn;
}

std::uint64_t RowPart(std::int64_t y) {
    return (static_cast<std::uint64_t>(y) + kRowShift) * kRow;
}

std::uint64_t Mixed(std::uint64_t h) {
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return h;
}

double SmoothStep(double from, double to, double x) {
    const double t = std::clamp((x - from) / (to - from), 0.0, 1.0);
    return t * t * (3 - 2 * t);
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
    // The nearest patch, as its radius measures: the deepest, exp falling as r2 grows.
    double nearest = 9;
    for (const Patch& q : m_patches) {
        const double dx = p.x() - q.centre.x(), dy = p.y() - q.centre.y();
        nearest = std::min(nearest, (dx * dx + dy * dy) / (q.radius * q.radius));
    }
    const double patch = nearest < 9 ? std::exp(-nearest) : 0;
    return std::clamp(0.7 * side + 0.3 * patch, 0.0, 1.0);
}

double StampWear::Rim(QPointF p) const {
    const double x = std::abs(p.x() - 100) / m_a;
    const double y = std::abs(p.y() - 100) / m_b;
    if (m_shape != SealShape::Rectangle) {
        return SmoothStep(0.86, 1.0, std::hypot(x, y));
    }
    // A rectangle's edges wear, its corners most (a rounded corner a little less).
    const double corner = SmoothStep(0.75, 1.0, std::min(x, y));
    const double rounded = m_corner > 0 ? 0.8 : 1.0;
    return std::min(1.0, SmoothStep(0.9, 1.0, std::max(x, y)) * (0.7 + 0.6 * corner * rounded));
}

double StampWear::Grain() const {
    return std::max(1.0, std::min(m_a, m_b) / kFullHalfAxis);
}

double StampWear::Detail() const {
    return 0.3 * Grain();
}

double StampWear::EdgeReach() const {
    return 1.5 * Grain();
}

// Gradient noise, 0..1 around one half, smooth and without the lattice's squares showing
// (each salt's lattice is turned by its own angle); the period lies far beyond any seal.
double StampWear::Noise(double x, double y, std::uint32_t salt) const {
    static constexpr double kGradients[8][2] = {
        {1, 0},  {0.7071, 0.7071},   {0, 1},  {-0.7071, 0.7071},
        {-1, 0}, {-0.7071, -0.7071}, {0, -1}, {0.7071, -0.7071}};
    // Each salt's turn, worked out once (salts are small numbers).
    struct Turns {
        double cos[32], sin[32];
        Turns() {
            for (int k = 0; k < 32; ++k) {
                cos[k] = std::cos(0.61 * k);
                sin[k] = std::sin(0.61 * k);
            }
        }
    };
    static const Turns turns;
    const double c = turns.cos[salt % 32], s = turns.sin[salt % 32];
    const double u = c * x - s * y, v = s * x + c * y;
    const double fu = QuickFloor(u), fv = QuickFloor(v);
    const auto iu = static_cast<std::int64_t>(fu);
    const auto iv = static_cast<std::int64_t>(fv);
    const double du = u - fu, dv = v - fv;
    const std::uint64_t key = static_cast<std::uint64_t>(m_seed) << 32 | salt;
    const std::uint64_t column0 = ColumnPart(iu), column1 = column0 + kColumn;
    const std::uint64_t row0 = RowPart(iv), row1 = row0 + kRow;
    const auto corner = [&](std::uint64_t column, std::uint64_t row, double ox, double oy) {
        // One of eight: the top three bits (the eighth of [0, 1) the top 53 bits fall in).
        const auto g = static_cast<int>(Mixed(column ^ row ^ key) >> 61);
        return kGradients[g][0] * ox + kGradients[g][1] * oy;
    };
    const auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    const double a = corner(column0, row0, du, dv), b = corner(column1, row0, du - 1, dv);
    const double d = corner(column0, row1, du, dv - 1), e = corner(column1, row1, du - 1, dv - 1);
    const double su = fade(du), sv = fade(dv);
    const double n = (a + (b - a) * su) + ((d + (e - d) * su) - (a + (b - a) * su)) * sv;
    return std::clamp(0.5 + 0.75 * n, 0.0, 1.0);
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

// In grains from the seal's centre: the same seal wears alike on any canvas.
QPointF StampWear::InGrains(QPointF canvas) const {
    return (canvas - QPointF(100, 100)) / Grain();
}

double StampWear::Starved(QPointF p) const {
    return m_wear == 0 ? 0 : Starved(p, Lightness(p));
}

double StampWear::Starved(QPointF p, double light) const {
    const double w = m_wear / 100.0;
    const QPointF q = InGrains(p);
    // Clouds a few strokes wide where the stamp took thinly, ragged at a finer grain.
    const double cloud =
        0.65 * Noise(q.x() / 6, q.y() / 6, 11) + 0.35 * Noise(q.x() / 2.5, q.y() / 2.5, 12);
    const double ragged = Noise(q.x() / 1.4, q.y() / 1.4, 13) - 0.5;
    const double hunger = (1 - cloud) * (0.5 + 0.8 * light) + 0.25 * Rim(p) + 0.2 * ragged;
    // Light wear leaves a few patches on the light side, full wear many everywhere.
    const double threshold = 1.02 - 0.5 * std::sqrt(w);
    return SmoothStep(threshold - 0.05, threshold + 0.05, hunger);
}

double StampWear::InkShare(QPointF p, double edge) const {
    if (m_wear == 0) {
        return 1;
    }
    const double w = m_wear / 100.0;
    const double light = Lightness(p);
    const QPointF q = InGrains(p);
    // Mottle: soft clouds of thinner ink, fainter where the stamp pressed fully.
    const double cloud = Noise(q.x() / 3.5, q.y() / 3.5, 21);
    const double mottle =
        1 - (0.12 + 0.33 * w) * (0.3 + 0.7 * light) * SmoothStep(0.35, 0.85, 1 - cloud);
    // The paper's fibres, mostly along the sheet, and its tooth.
    const double fibre = Noise(q.x() / 2.4, q.y() / 0.45, 22);
    const double tooth = Noise(q.x() / 0.4, q.y() / 0.4, 23);
    const double press = 0.5 + 0.5 * light;
    const double paper = (1 - (0.06 + 0.26 * w) * press * fibre * fibre) *
                         (1 - (0.05 + 0.25 * w) * press * SmoothStep(0.55, 0.95, tooth));
    double share = mottle * paper;
    // Ink pushed to the edge of a stroke prints there at nearly full strength.
    share += (1 - share) * 0.8 * std::clamp(edge, 0.0, 1.0);
    return share * (1 - Starved(p, light));
}

double StampWear::MeanInkShare() const {
    if (m_wear == 0) {
        return 1;
    }
    // Over the inked face (starved patches aside, as a vector output cuts them), on a fixed
    // lattice: the same figure every time.
    double sum = 0;
    int count = 0;
    for (int j = -20; j <= 20; ++j) {
        for (int i = -20; i <= 20; ++i) {
            const QPointF p(100 + m_a * i / 20.5, 100 + m_b * j / 20.5);
            if (i * i + j * j > 400 && m_shape != SealShape::Rectangle) {
                continue;
            }
            const double light = Lightness(p);
            if (Starved(p, light) > 0.5) {
                continue;
            }
            sum += InkShare(p, 0.25);
            ++count;
        }
    }
    return count > 0 ? sum / count : 1;
}

std::vector<StampWear::Polygon> StampWear::Holes() const {
    // A vector output draws the same worn seal pass after pass: the last one's holes are kept.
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
    std::vector<Polygon> holes = MakeHoles();
    last.emplace(key, holes);
    return holes;
}

// Marching squares over Starved() - 1/2 on a grid a grain apart, the grid's border outside
// every patch so each outline closes; the crossings of one lattice edge are shared by the two
// cells that meet there, which stitches the pieces into loops.
std::vector<StampWear::Polygon> StampWear::MakeHoles() const {
    std::vector<Polygon> holes;
    if (m_wear == 0) {
        return holes;
    }
    // Half a grain apart, or coarser on a seal so out of proportion that the grid would be
    // unbounded (at most 800 nodes a side).
    const double h = std::max({Grain() / 2, 2.2 * m_a / 800, 2.2 * m_b / 800});
    const double x0 = 100 - 1.1 * m_a - 2 * h;
    const double y0 = 100 - 1.1 * m_b - 2 * h;
    const int nx = static_cast<int>(std::ceil((2.2 * m_a + 4 * h) / h));
    const int ny = static_cast<int>(std::ceil((2.2 * m_b + 4 * h) / h));
    const auto node = [&](int i, int j) { return QPointF(x0 + i * h, y0 + j * h); };
    std::vector<double> f(static_cast<std::size_t>(nx + 1) * (ny + 1), -0.5);
    const auto at = [&](int i, int j) -> double& {
        return f[static_cast<std::size_t>(j) * (nx + 1) + i];
    };
    for (int j = 1; j < ny; ++j) {
        for (int i = 1; i < nx; ++i) {
            at(i, j) = Starved(node(i, j)) - 0.5;
        }
    }
    // Lattice edges: horizontal (i, j)-(i + 1, j) and vertical (i, j)-(i, j + 1).
    const auto horizontal = [&](int i, int j) { return 2 * (std::int64_t(j) * (nx + 1) + i); };
    const auto vertical = [&](int i, int j) { return horizontal(i, j) + 1; };
    const auto crossing = [&](std::int64_t edge) {
        const std::int64_t n = edge / 2;
        const int i = static_cast<int>(n % (nx + 1));
        const int j = static_cast<int>(n / (nx + 1));
        const int i2 = edge % 2 ? i : i + 1;
        const int j2 = edge % 2 ? j + 1 : j;
        const double a = at(i, j), b = at(i2, j2);
        const double t = a / (a - b);
        return node(i, j) + (node(i2, j2) - node(i, j)) * t;
    };
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> links;
    const auto link = [&](std::int64_t p, std::int64_t q) {
        links[p].push_back(q);
        links[q].push_back(p);
    };
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const int index = (at(i, j) > 0) | (at(i + 1, j) > 0) << 1 |
                              (at(i + 1, j + 1) > 0) << 2 | (at(i, j + 1) > 0) << 3;
            const std::int64_t top = horizontal(i, j), bottom = horizontal(i, j + 1);
            const std::int64_t left = vertical(i, j), right = vertical(i + 1, j);
            const double centre = at(i, j) + at(i + 1, j) + at(i + 1, j + 1) + at(i, j + 1);
            switch (index) {
            case 1:
            case 14:
                link(left, top);
                break;
            case 2:
            case 13:
                link(top, right);
                break;
            case 3:
            case 12:
                link(left, right);
                break;
            case 4:
            case 11:
                link(right, bottom);
                break;
            case 6:
            case 9:
                link(top, bottom);
                break;
            case 7:
            case 8:
                link(left, bottom);
                break;
            case 5:
                if (centre > 0) {
                    link(left, bottom);
                    link(top, right);
                } else {
                    link(left, top);
                    link(right, bottom);
                }
                break;
            case 10:
                if (centre > 0) {
                    link(left, top);
                    link(right, bottom);
                } else {
                    link(left, bottom);
                    link(top, right);
                }
                break;
            default:
                break;
            }
        }
    }
    // Walk each loop once; a crossing has two neighbours (a saddle's edges are distinct).
    std::unordered_map<std::int64_t, bool> seen;
    std::vector<std::int64_t> starts;
    for (const auto& [edge, next] : links) {
        starts.push_back(edge);
    }
    std::sort(starts.begin(), starts.end()); // the same order on every machine
    for (const std::int64_t start : starts) {
        if (seen[start]) {
            continue;
        }
        Polygon loop;
        std::int64_t previous = -1, current = start;
        while (!seen[current]) {
            seen[current] = true;
            // Points closer than half a grain to the last one kept add nothing to the eye.
            const QPointF point = crossing(current);
            if (loop.empty() ||
                std::hypot(point.x() - loop.back().x(), point.y() - loop.back().y()) >= h) {
                loop.push_back(point);
            }
            const auto& next = links[current];
            const std::int64_t to = next[0] != previous ? next[0] : next[next.size() > 1 ? 1 : 0];
            previous = current;
            current = to;
        }
        if (loop.size() >= 3) {
            holes.push_back(std::move(loop));
        }
    }
    return holes;
}

} // namespace seal

/*
 * Computes the line work and text placement for a seal's fine patterns as plain geometry, and
 * draws nothing itself. Coordinates are centred on the middle of the face. Wavy lines are sampled
 * closely and cut to the face, and the polylines can then be parted around ink and thinned. The
 * parting looks at vertices only, so it has to come before the thinning, which leaves long chords
 * with few vertices. Repeated text round a closed line is laid out separately, from character
 * advances alone.
 */
#include "render/seal/SecurityPattern.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace seal {

// The face is symmetrical about both axes, so the absolute coordinates reduce the test to one
// quadrant. The edge itself counts as inside.
bool SealFace::Contains(QPointF p) const {
    if (!(a > 0) || !(b > 0)) {
        return false;
    }
    const double x = std::abs(p.x());
    const double y = std::abs(p.y());
    if (shape != SealShape::Rectangle) {
        return (x / a) * (x / a) + (y / b) * (y / b) <= 1;
    }
    if (x > a || y > b) {
        return false;
    }
    // With a = 90, b = 60 and corner = 10, the point (88, 58) is measured from the corner's centre
    // (80, 50): 11.3 is more than 10, so it lies outside.
    const double r = std::clamp(corner, 0.0, std::min(a, b));
    if (x > a - r && y > b - r) {
        return std::hypot(x - (a - r), y - (b - r)) <= r;
    }
    return true;
}

namespace {

// SplitMix64: a fixed sequence for a seed, whatever the standard library.
class Random {
  public:
    explicit Random(int seed) : m_state(0x5eed5eedULL ^ static_cast<std::uint64_t>(seed)) {}
    double Uniform(double lo, double hi) { // [lo, hi)
        // The top 53 bits fit a double exactly, so the factor runs from 0 to just below 1.
        return lo + (hi - lo) * static_cast<double>(Next() >> 11) * 0x1.0p-53;
    }

  private:
    std::uint64_t Next() {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::uint64_t m_state;
};

// A straight baseline with four sines added across it; t is the distance along it, negative before
// the middle.
struct Wave {
    QPointF along, across; // unit vectors
    double baseline = 0;
    double amplitude[4] = {};
    double frequency[4] = {};
    double phase[4] = {};
    double reach = 0; // half the length of the baseline across the face
    QPointF At(double t) const {
        double y = baseline;
        for (int k = 0; k < 4; ++k) {
            y += amplitude[k] * std::sin(frequency[k] * t + phase[k]);
        }
        return along * t + across * y;
    }
};

// Where between t0 (inside) and t1 (outside) the wave leaves the face.
double EdgeBetween(const Wave& wave, const SealFace& face, double t0, double t1) {
    // Bisection: t0 stays inside throughout, so the returned point never falls outside the face.
    // t0 may be the larger of the two, hence the absolute difference. A gap of 0.5 takes nine
    // halvings.
    for (int i = 0; i < 40 && std::abs(t1 - t0) > 1e-3; ++i) {
        const double mid = (t0 + t1) / 2;
        (face.Contains(wave.At(mid)) ? t0 : t1) = mid;
    }
    return t0;
}

} // namespace

std::vector<QPolygonF> SecurityWaves(const SealFace& face, int count, int seed, double step) {
    std::vector<QPolygonF> pieces;
    // Written as negated comparisons so that NaN is refused too.
    if (count <= 0 || !(face.a > 0) || !(face.b > 0) || !(step > 0)) {
        return pieces;
    }
    // Every random value comes from this one sequence, so adding, removing or reordering a draw
    // changes the pattern that existing seeds give.
    Random random(seed);
    const double pi = std::numbers::pi;
    const double angle = random.Uniform(0, pi);
    const QPointF along(std::cos(angle), std::sin(angle));
    const QPointF across(-along.y(), along.x());
    // The face's extent across the lines, and the room between two baselines.
    const double extent = face.shape == SealShape::Rectangle
                              ? std::abs(face.a * across.x()) + std::abs(face.b * across.y())
                              : std::hypot(face.a * across.x(), face.b * across.y());
    // No point of the face is farther from the centre than this, so a wave run from -reach to
    // reach crosses all of it.
    const double reach = std::hypot(face.a, face.b);
    const double spacing = 2 * extent / count;
    const int samples = std::clamp(static_cast<int>(std::ceil(2 * reach / step)), 16, 20000);
    const double dt = 2 * reach / samples;
    for (int i = 0; i < count; ++i) {
        Wave wave;
        wave.along = along;
        wave.across = across;
        wave.reach = reach;
        // For a circle of radius 90 and ten lines, spacing is 18 and the baselines start from -81,
        // -63 and so on to 81, each shifted by at most 4.5. Baselines therefore keep their order,
        // though the waves on them may cross.
        wave.baseline = -extent + (i + 0.5) * spacing + random.Uniform(-0.25, 0.25) * spacing;
        // About one to two and a half swings across the face, finer harmonics smaller.
        const double swings = random.Uniform(1, 2.5);
        for (int k = 0; k < 4; ++k) {
            wave.frequency[k] = (k + 1) * swings * pi / reach * random.Uniform(0.85, 1.15);
            // Up to 20 lines the extent sets the limit, beyond that the spacing does, so dense
            // lines swing less.
            wave.amplitude[k] = std::min(spacing * 1.2, extent * 0.12) / std::pow(k + 1, 1.3) *
                                random.Uniform(0.5, 1);
            wave.phase[k] = random.Uniform(0, 2 * pi);
        }
        QPolygonF piece;
        bool inside = false;
        double previous = -reach;
        for (int s = 0; s <= samples; ++s) {
            const double t = -reach + s * dt;
            const QPointF p = wave.At(t);
            const bool in = face.Contains(p);
            // Entering the face: the piece starts at the edge, searched backwards from this
            // sample. The first sample has no predecessor to search towards.
            if (in && !inside && s > 0) {
                piece << wave.At(EdgeBetween(wave, face, t, previous));
            }
            if (in) {
                piece << p;
            } else if (inside) {
                // Leaving closes the piece at the edge. A wave can leave and come back, so one
                // wave may give several pieces or none.
                piece << wave.At(EdgeBetween(wave, face, previous, t));
                if (piece.size() >= 2) {
                    pieces.push_back(piece);
                }
                piece.clear();
            }
            inside = in;
            previous = t;
        }
        if (piece.size() >= 2) {
            pieces.push_back(piece);
        }
    }
    return pieces;
}

// Splits each line where its points are near ink, dropping those points and any run left with a
// single one. Seven points with the fourth near ink give two runs of three. nearInk must hold a
// callable.
std::vector<QPolygonF> CutAwayNear(const std::vector<QPolygonF>& pieces,
                                   const std::function<bool(QPointF)>& nearInk) {
    std::vector<QPolygonF> kept;
    for (const QPolygonF& piece : pieces) {
        QPolygonF run;
        for (const QPointF& p : piece) {
            if (!nearInk(p)) {
                run << p;
                continue;
            }
            if (run.size() >= 2) {
                kept.push_back(run);
            }
            run.clear();
        }
        if (run.size() >= 2) {
            kept.push_back(run);
        }
    }
    return kept;
}

namespace {

double DistanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double length2 = ab.x() * ab.x() + ab.y() * ab.y();
    // Clamping measures to the chord's ends where the line runs past them; a chord of no length,
    // as in a closed line, measures to its one point.
    const double t =
        length2 > 0
            ? std::clamp(((p.x() - a.x()) * ab.x() + (p.y() - a.y()) * ab.y()) / length2, 0.0, 1.0)
            : 0.0;
    const QPointF q = a + ab * t;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

// Marks the point farthest from each span's chord, while it lies beyond tolerance, and splits
// the span there: iteratively, so a long line cannot run the stack out.
void KeepFarthest(const QPolygonF& line, int from, int to, double tolerance,
                  std::vector<bool>& keep) {
    std::vector<std::pair<int, int>> spans{{from, to}};
    while (!spans.empty()) {
        // A copy, not a reference, since the element is popped next.
        const auto [a, b] = spans.back();
        spans.pop_back();
        double farthest = -1;
        int at = -1;
        for (int i = a + 1; i < b; ++i) {
            const double d = DistanceToSegment(line[i], line[a], line[b]);
            if (d > farthest) {
                farthest = d;
                at = i;
            }
        }
        if (at >= 0 && farthest > tolerance) {
            keep[static_cast<std::size_t>(at)] = true;
            spans.push_back({a, at});
            spans.push_back({at, b});
        }
    }
}

} // namespace

QPolygonF Simplified(const QPolygonF& line, double tolerance) {
    if (line.size() <= 2) {
        return line;
    }
    std::vector<bool> keep(static_cast<std::size_t>(line.size()), false);
    keep.front() = keep.back() = true;
    KeepFarthest(line, 0, static_cast<int>(line.size()) - 1, tolerance, keep);
    QPolygonF out;
    for (int i = 0; i < line.size(); ++i) {
        if (keep[static_cast<std::size_t>(i)]) {
            out << line[i];
        }
    }
    return out;
}

// Fits whole repetitions, then stretches them to close the ring exactly. Two advances of 10 on a
// perimeter of 100 make a unit of 33, so three repetitions with a spread of 1.01. On a perimeter
// of 20 one repetition remains, squeezed to 0.61.
RingLayout LayoutMicroRing(const std::vector<double>& advances, double perimeter) {
    RingLayout ring;
    double text = 0;
    for (double a : advances) {
        // A negative advance counts as zero but still gets a slot and a share in the average.
        text += std::max(a, 0.0);
    }
    if (advances.empty() || !(text > 0) || !(perimeter > 0)) {
        return ring;
    }
    // A character's room is its advance and a tenth more; the blank after each repetition is
    // an average character's room.
    constexpr double kRoom = 1.1;
    const double blank = text / static_cast<double>(advances.size()) * kRoom;
    const double unit = text * kRoom + blank;
    // Held to a few thousand characters: a ring longer than that is a line to the eye anyway.
    const int most = std::max(1, 4000 / static_cast<int>(advances.size()));
    ring.repetitions = std::clamp(static_cast<int>(std::floor(perimeter / unit)), 1, most);
    ring.spread = perimeter / (ring.repetitions * unit);
    double at = 0;
    for (int r = 0; r < ring.repetitions; ++r) {
        for (std::size_t c = 0; c < advances.size(); ++c) {
            const double room = std::max(advances[c], 0.0) * kRoom * ring.spread;
            // A slot holds the distance to the middle of the character's room, and the character's
            // index.
            ring.slots.push_back({at + room / 2, static_cast<int>(c)});
            at += room;
        }
        // The last repetition is followed by a blank too, which separates it from the first where
        // the ring closes.
        at += blank * ring.spread;
    }
    return ring;
}

} // namespace seal

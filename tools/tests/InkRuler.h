#pragma once
// Measures a printed seal as a ruler would: from the ink of an image at a known resolution,
// in millimetres. A pixel is ink when it is at least half covered (some channel at least 128
// below white and, in a transparent image, at least half opaque). Nothing here knows how the
// seal was laid out.

#include <QImage>
#include <QPointF>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace ruler {

struct Mask {
    int width = 0;
    int height = 0;
    double pixelsPerMm = 1;
    std::vector<std::uint8_t> ink;
    bool At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height &&
               ink[static_cast<std::size_t>(y) * width + x];
    }
};

inline Mask MaskOf(const QImage& source, double dpi) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    Mask m{image.width(), image.height(), dpi / 25.4, {}};
    m.ink.resize(static_cast<std::size_t>(m.width) * m.height);
    for (int y = 0; y < m.height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < m.width; ++x) {
            const QRgb p = row[x];
            const int below = 255 - std::min({qRed(p), qGreen(p), qBlue(p)});
            m.ink[static_cast<std::size_t>(y) * m.width + x] = qAlpha(p) >= 128 && below >= 128;
        }
    }
    return m;
}

// Ink of a that b does not have, nor within `around` pixels of it: one element, drawn alone,
// less the frame drawn alone (where the two drawings may differ in a pixel of the frame's
// fringe).
inline Mask Minus(const Mask& a, const Mask& b, int around = 2) {
    Mask m = a;
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (!m.At(x, y)) {
                continue;
            }
            bool near = false;
            for (int dy = -around; dy <= around && !near; ++dy) {
                for (int dx = -around; dx <= around && !near; ++dx) {
                    near = b.At(x + dx, y + dy);
                }
            }
            if (near) {
                m.ink[static_cast<std::size_t>(y) * m.width + x] = 0;
            }
        }
    }
    return m;
}

// Millimetres from the image's top-left corner.
struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool empty = true;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
    QPointF Centre() const { return {(left + right) / 2, (top + bottom) / 2}; }
};

inline Box Bounds(const Mask& m) {
    int x0 = m.width, y0 = m.height, x1 = -1, y1 = -1;
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (m.At(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0) {
        return {};
    }
    const double k = m.pixelsPerMm;
    return {x0 / k, y0 / k, (x1 + 1) / k, (y1 + 1) / k, false};
}

// The first run of ink met going from the edge along a row (or column) through a point, in mm.
inline double FirstRun(const Mask& m, QPointF throughMm, bool alongRow) {
    const int fixed =
        static_cast<int>(std::floor((alongRow ? throughMm.y() : throughMm.x()) * m.pixelsPerMm));
    const int n = alongRow ? m.width : m.height;
    int start = -1;
    for (int i = 0; i < n; ++i) {
        const bool ink = alongRow ? m.At(i, fixed) : m.At(fixed, i);
        if (ink && start < 0) {
            start = i;
        } else if (!ink && start >= 0) {
            return (i - start) / m.pixelsPerMm;
        }
    }
    return 0;
}

// Where that first run ends (the frame's inner edge), in mm from the image's corner.
inline double FirstRunEnd(const Mask& m, QPointF throughMm, bool alongRow) {
    const int fixed =
        static_cast<int>(std::floor((alongRow ? throughMm.y() : throughMm.x()) * m.pixelsPerMm));
    const int n = alongRow ? m.width : m.height;
    bool started = false;
    for (int i = 0; i < n; ++i) {
        const bool ink = alongRow ? m.At(i, fixed) : m.At(fixed, i);
        started = started || ink;
        if (started && !ink) {
            return i / m.pixelsPerMm;
        }
    }
    return 0;
}

// Runs of ink separated by blank lines: walking the columns left to right (or the rows top to
// bottom), each run of lines holding ink within the band [bandFrom, bandTo) of rows (or
// columns), as the box of that ink.
inline std::vector<Box> InkRuns(const Mask& m, bool alongColumns, int bandFrom, int bandTo) {
    std::vector<Box> boxes;
    const int lines = alongColumns ? m.width : m.height;
    int start = -1;
    int low = 1 << 30, high = -1; // the ink's extent across the lines, within the band
    for (int i = 0; i <= lines; ++i) {
        bool ink = false;
        for (int j = bandFrom; i < lines && j < bandTo; ++j) {
            if (alongColumns ? m.At(i, j) : m.At(j, i)) {
                ink = true;
                low = std::min(low, j);
                high = std::max(high, j);
            }
        }
        if (ink && start < 0) {
            start = i;
        } else if (!ink && start >= 0) {
            const double k = m.pixelsPerMm;
            boxes.push_back(alongColumns ? Box{start / k, low / k, i / k, (high + 1) / k, false}
                                         : Box{low / k, start / k, (high + 1) / k, i / k, false});
            start = -1;
            low = 1 << 30;
            high = -1;
        }
    }
    return boxes;
}

// The characters of a line across the seal, left to right, as the columns of ink they fill
// (separated by blank columns): each one's ink box.
inline std::vector<Box> LineCharacters(const Mask& m) {
    return InkRuns(m, true, 0, m.height);
}

inline std::vector<double> ColumnWidths(const Mask& m) {
    std::vector<double> widths;
    for (const Box& b : LineCharacters(m)) {
        widths.push_back(b.Width());
    }
    return widths;
}

// The tallest character of a line, in mm.
inline double TallestCharacter(const Mask& m) {
    double tallest = 0;
    for (const Box& b : LineCharacters(m)) {
        tallest = std::max(tallest, b.Height());
    }
    return tallest;
}

// One character of text along an arc, measured upright: turned about the seal's centre until
// its axis, the normal of the frame's inner edge nearest to it, stands straight up.
struct ArcGlyph {
    double height = 0;
    double width = 0;
    double angle = 0;     // degrees from straight up (down, for the lower arc) to its middle
    double edgeGap = 0;   // its ink's closest approach to the frame's inner edge
    double gapToNext = 0; // the paper between its ink and the next character's (0 for the last)
};

namespace detail {
inline double Cross(QPointF o, QPointF a, QPointF b) {
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}
inline std::vector<QPointF> Hull(std::vector<QPointF> p) {
    std::sort(p.begin(), p.end(), [](QPointF a, QPointF b) {
        return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
    });
    if (p.size() < 3) {
        return p;
    }
    std::vector<QPointF> h(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && Cross(h[k - 2], h[k - 1], p[i]) <= 0) {
            --k;
        }
        h[k++] = p[i];
    }
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && Cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) {
            --k;
        }
        h[k++] = p[i - 1];
    }
    h.resize(k - 1);
    return h;
}
// The distance from a point inside the ellipse of half-axes a, b to it.
inline double ToEllipse(QPointF p, double a, double b) {
    double best = 1e9;
    for (int i = 0; i < 7200; ++i) {
        const double t = i * 2 * std::numbers::pi / 7200;
        best = std::min(best, std::hypot(a * std::cos(t) - p.x(), b * std::sin(t) - p.y()));
    }
    return best;
}
// The shortest distance between two convex polygons that do not overlap.
inline double HullGap(const std::vector<QPointF>& a, const std::vector<QPointF>& b) {
    const auto toSegment = [](QPointF p, QPointF s, QPointF e) {
        const QPointF d = e - s;
        const double l2 = QPointF::dotProduct(d, d);
        const double u = l2 > 0 ? std::clamp(QPointF::dotProduct(p - s, d) / l2, 0.0, 1.0) : 0;
        const QPointF q = p - (s + u * d);
        return std::hypot(q.x(), q.y());
    };
    double best = 1e9;
    for (const auto& [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        for (const QPointF& p : *from) {
            for (std::size_t j = 0; j < to->size(); ++j) {
                best = std::min(best, toSegment(p, (*to)[j], (*to)[(j + 1) % to->size()]));
            }
        }
    }
    return best;
}
} // namespace detail

// The count characters of text along the top (or bottom) of a frame whose inner edge is the
// ellipse of half-axes edgeA x edgeB about centre (mm), ordered by angle.
inline std::vector<ArcGlyph> ArcGlyphs(const Mask& m, QPointF centre, int count, bool top,
                                       double edgeA, double edgeB) {
    const double k = m.pixelsPerMm;
    std::vector<ArcGlyph> glyphs;
    if (count < 1) {
        return glyphs;
    }
    // The characters: the ink's connected pieces, joined until there are as many as characters;
    // then in order of angle.
    std::vector<int> label(static_cast<std::size_t>(m.width) * m.height, -1);
    struct Piece {
        std::vector<QPointF> at;
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        void Add(QPointF p) {
            at.push_back(p);
            x0 = std::min(x0, p.x());
            x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y());
            y1 = std::max(y1, p.y());
        }
    };
    std::vector<Piece> pieces;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (!m.At(x, y) || label[static_cast<std::size_t>(y) * m.width + x] >= 0) {
                continue;
            }
            const int id = static_cast<int>(pieces.size());
            pieces.emplace_back();
            stack.assign(1, {x, y});
            label[static_cast<std::size_t>(y) * m.width + x] = id;
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                pieces[static_cast<std::size_t>(id)].Add(
                    QPointF((px + 0.5) / k - centre.x(), (py + 0.5) / k - centre.y()));
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (m.At(nx, ny) &&
                            label[static_cast<std::size_t>(ny) * m.width + nx] < 0) {
                            label[static_cast<std::size_t>(ny) * m.width + nx] = id;
                            stack.push_back({nx, ny});
                        }
                    }
                }
            }
        }
    }
    // Grouping the pieces into characters by where they stand along the frame: the characters
    // stand apart along it, a character's strokes and dots within its own stretch, wherever they
    // lie between its top and foot. Clusters start evenly along the frame's inner edge (equal
    // distances there: equal angles on a circle) and settle on the pieces nearest them, each
    // piece weighed by its ink.
    const auto along = [&](const Piece& piece) {
        double sx = 0, sy = 0;
        for (const QPointF& p : piece.at) {
            sx += p.x();
            sy += p.y();
        }
        const double n = static_cast<double>(piece.at.size());
        // The ellipse's parameter at the piece's middle, measured from the top (or bottom)
        // point, then the distance along the edge to it.
        const double t = top ? std::atan2(sx / n / edgeA, -sy / n / edgeB)
                             : std::atan2(-sx / n / edgeA, sy / n / edgeB);
        constexpr int kSteps = 720;
        double length = 0;
        for (int i = 0; i < kSteps; ++i) {
            const double u = t * (i + 0.5) / kSteps;
            length += std::hypot(edgeA * std::cos(u), edgeB * std::sin(u)) * t / kSteps;
        }
        return length;
    };
    if (static_cast<int>(pieces.size()) > count) {
        std::vector<double> angles;
        for (const Piece& piece : pieces) {
            angles.push_back(along(piece));
        }
        const auto [lowest, highest] = std::minmax_element(angles.begin(), angles.end());
        std::vector<double> centres(static_cast<std::size_t>(count));
        for (int c = 0; c < count; ++c) {
            centres[static_cast<std::size_t>(c)] =
                count > 1 ? *lowest + (*highest - *lowest) * c / (count - 1) : *lowest;
        }
        std::vector<int> cluster(pieces.size(), 0);
        for (int round = 0; round < 50; ++round) {
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                int best = 0;
                for (int c = 1; c < count; ++c) {
                    if (std::abs(angles[i] - centres[static_cast<std::size_t>(c)]) <
                        std::abs(angles[i] - centres[static_cast<std::size_t>(best)])) {
                        best = c;
                    }
                }
                cluster[i] = best;
            }
            std::vector<double> sum(static_cast<std::size_t>(count), 0), weight(sum);
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                const double w = static_cast<double>(pieces[i].at.size());
                sum[static_cast<std::size_t>(cluster[i])] += angles[i] * w;
                weight[static_cast<std::size_t>(cluster[i])] += w;
            }
            bool moved = false;
            for (int c = 0; c < count; ++c) {
                const std::size_t u = static_cast<std::size_t>(c);
                if (weight[u] > 0 && std::abs(sum[u] / weight[u] - centres[u]) > 1e-9) {
                    centres[u] = sum[u] / weight[u];
                    moved = true;
                }
            }
            if (!moved) {
                break;
            }
        }
        std::vector<Piece> joined(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            for (const QPointF& p : pieces[i].at) {
                joined[static_cast<std::size_t>(cluster[i])].Add(p);
            }
        }
        joined.erase(std::remove_if(joined.begin(), joined.end(),
                                    [](const Piece& piece) { return piece.at.empty(); }),
                     joined.end());
        pieces = std::move(joined);
    }
    const auto angleOf = [&](const Piece& piece) {
        const QPointF c((piece.x0 + piece.x1) / 2, (piece.y0 + piece.y1) / 2);
        return top ? std::atan2(c.x(), -c.y()) : std::atan2(-c.x(), c.y());
    };
    std::sort(pieces.begin(), pieces.end(),
              [&](const Piece& a, const Piece& b) { return angleOf(a) < angleOf(b); });
    std::vector<std::vector<QPointF>> hulls;
    for (const Piece& piece : pieces) {
        const std::vector<QPointF>& ink = piece.at;
        // Pixel centres: widen by half a pixel each way so the hull holds the pixels' area.
        std::vector<QPointF> corners;
        const double h = 0.5 / k;
        for (const QPointF& p : ink) {
            corners.insert(corners.end(), {p + QPointF(-h, -h), p + QPointF(h, -h),
                                           p + QPointF(-h, h), p + QPointF(h, h)});
        }
        const std::vector<QPointF>& hull = hulls.emplace_back(detail::Hull(corners));
        // A character stands square to the border: its axis is the inner edge's normal at the
        // point of the edge nearest to it.
        QPointF centroid;
        for (const QPointF& p : ink) {
            centroid += p;
        }
        centroid /= static_cast<double>(ink.size());
        double nearestT = 0;
        double nearest = 1e9;
        for (int i = 0; i < 36000; ++i) {
            const double t = i * 2 * std::numbers::pi / 36000;
            const double d =
                std::hypot(edgeA * std::cos(t) - centroid.x(), edgeB * std::sin(t) - centroid.y());
            if (d < nearest) {
                nearest = d;
                nearestT = t;
            }
        }
        const double nx = edgeB * std::cos(nearestT);
        const double ny = edgeA * std::sin(nearestT);
        const double turn = top ? std::atan2(nx, -ny) : std::atan2(-nx, ny);
        // Turn the character back by that angle: upright at the top (or, for the lower arc,
        // upside down at the bottom, which measures the same).
        const double r = -turn;
        double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
        for (const QPointF& p : hull) {
            const double x = p.x() * std::cos(r) - p.y() * std::sin(r);
            const double y = p.x() * std::sin(r) + p.y() * std::cos(r);
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
        ArcGlyph best;
        best.height = y1 - y0;
        best.width = x1 - x0;
        // The middle of the upright box, turned back to where it is.
        const double mx = (x0 + x1) / 2;
        const double my = (y0 + y1) / 2;
        const double bx = mx * std::cos(-r) - my * std::sin(-r);
        const double by = mx * std::sin(-r) + my * std::cos(-r);
        best.angle = (top ? std::atan2(bx, -by) : std::atan2(-bx, by)) * 180 / std::numbers::pi;
        best.edgeGap = 1e9;
        for (const QPointF& p : hull) {
            best.edgeGap = std::min(best.edgeGap, detail::ToEllipse(p, edgeA, edgeB));
        }
        glyphs.push_back(best);
    }
    for (std::size_t i = 0; i + 1 < glyphs.size(); ++i) {
        glyphs[i].gapToNext = detail::HullGap(hulls[i], hulls[i + 1]);
    }
    return glyphs;
}

namespace detail {
// The squared distance from each cell to the nearest zero of f along one line (f: 0 where the
// feature is, a large number elsewhere), Felzenszwalb and Huttenlocher's lower envelope.
inline void DistanceAlong(const std::vector<double>& f, std::vector<double>& d) {
    const int n = static_cast<int>(f.size());
    std::vector<int> v(static_cast<std::size_t>(n));
    std::vector<double> z(static_cast<std::size_t>(n) + 1);
    int k = 0;
    v[0] = 0;
    z[0] = -1e300;
    z[1] = 1e300;
    for (int q = 1; q < n; ++q) {
        double s = 0;
        for (;;) {
            const int p = v[static_cast<std::size_t>(k)];
            s = ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / (2.0 * q - 2.0 * p);
            if (s <= z[static_cast<std::size_t>(k)] && k > 0) {
                --k;
                continue;
            }
            break;
        }
        ++k;
        v[static_cast<std::size_t>(k)] = q;
        z[static_cast<std::size_t>(k)] = s;
        z[static_cast<std::size_t>(k) + 1] = 1e300;
    }
    k = 0;
    d.assign(static_cast<std::size_t>(n), 0);
    for (int q = 0; q < n; ++q) {
        while (z[static_cast<std::size_t>(k) + 1] < q) {
            ++k;
        }
        const int p = v[static_cast<std::size_t>(k)];
        d[static_cast<std::size_t>(q)] = double(q - p) * (q - p) + f[static_cast<std::size_t>(p)];
    }
}
} // namespace detail

// The least paper between any ink of a and any ink of b (masks of one size), in mm: the
// distance between the nearest two pixels' centres less one pixel, their facing edges. 0 when
// they share a pixel or either has no ink.
inline double LeastPaper(const Mask& a, const Mask& b) {
    const int w = b.width, h = b.height;
    constexpr double kFar = 1e20;
    std::vector<double> dist(static_cast<std::size_t>(w) * h);
    std::vector<double> line, out;
    for (int x = 0; x < w; ++x) { // columns first
        line.assign(static_cast<std::size_t>(h), kFar);
        for (int y = 0; y < h; ++y) {
            line[static_cast<std::size_t>(y)] = b.At(x, y) ? 0 : kFar;
        }
        detail::DistanceAlong(line, out);
        for (int y = 0; y < h; ++y) {
            dist[static_cast<std::size_t>(y) * w + x] = out[static_cast<std::size_t>(y)];
        }
    }
    for (int y = 0; y < h; ++y) { // then rows
        line.assign(dist.begin() + static_cast<std::ptrdiff_t>(y) * w,
                    dist.begin() + static_cast<std::ptrdiff_t>(y + 1) * w);
        detail::DistanceAlong(line, out);
        std::copy(out.begin(), out.end(), dist.begin() + static_cast<std::ptrdiff_t>(y) * w);
    }
    double least = kFar;
    for (int y = 0; y < a.height && y < h; ++y) {
        for (int x = 0; x < a.width && x < w; ++x) {
            if (a.At(x, y)) {
                least = std::min(least, dist[static_cast<std::size_t>(y) * w + x]);
            }
        }
    }
    if (least >= kFar) {
        return 0;
    }
    return std::max(0.0, std::sqrt(least) - 1) / b.pixelsPerMm;
}

} // namespace ruler

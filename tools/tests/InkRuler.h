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

// Ink of a that b does not have, nor within two pixels of it: one element, drawn alone, less
// the frame drawn alone (where the two drawings may differ in a pixel of the frame's fringe).
inline Mask Minus(const Mask& a, const Mask& b) {
    Mask m = a;
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy) {
                for (int dx = -2; dx <= 2 && !near; ++dx) {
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
    // Joining two pieces costs the room their common box adds to their own boxes: a stroke
    // inside a character's box joins it at no cost, two characters only at a character's.
    const auto area = [](double x0, double y0, double x1, double y1) {
        return (x1 - x0) * (y1 - y0);
    };
    const auto boxGap = [&](const Piece& a, const Piece& b) {
        return area(std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
                    std::max(a.y1, b.y1)) -
               area(a.x0, a.y0, a.x1, a.y1) - area(b.x0, b.y0, b.x1, b.y1);
    };
    while (static_cast<int>(pieces.size()) > count) {
        std::size_t bi = 0, bj = 1;
        double best = 1e18;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            for (std::size_t j = i + 1; j < pieces.size(); ++j) {
                if (const double g = boxGap(pieces[i], pieces[j]); g < best) {
                    best = g;
                    bi = i;
                    bj = j;
                }
            }
        }
        for (const QPointF& p : pieces[bj].at) {
            pieces[bi].Add(p);
        }
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(bj));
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

} // namespace ruler

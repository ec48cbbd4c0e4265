#include "render/seal/WornInk.h"

#include "render/seal/StampWear.h"
#include "render/surface/RenderDeadline.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace seal {

namespace {

// How much ink a pixel holds, 0..1: on paper, how far from white it is; on nothing, its opacity.
float InkOf(QRgb p, bool onPaper) {
    if (onPaper) {
        return static_cast<float>(255 - std::min({qRed(p), qGreen(p), qBlue(p)})) / 255.f;
    }
    return static_cast<float>(qAlpha(p)) / 255.f;
}

// std::lround, without the library call for a pixel's every channel: at or above 0 a float and
// a half add exactly in a double (or round to below 1 when the float is tiny), so truncating
// rounds halves up as lround does.
int Rounded(float v) {
    return v >= 0 ? static_cast<int>(static_cast<double>(v) + 0.5)
                  : static_cast<int>(std::lround(v));
}

QRgb Thinned(QRgb p, float share, bool onPaper) {
    if (onPaper) {
        const auto towardsWhite = [&](int c) { return Rounded(255 - (255 - c) * share); };
        return qRgba(towardsWhite(qRed(p)), towardsWhite(qGreen(p)), towardsWhite(qBlue(p)), 255);
    }
    const auto scaled = [&](int c) { return Rounded(c * share); };
    return qRgba(scaled(qRed(p)), scaled(qGreen(p)), scaled(qBlue(p)), scaled(qAlpha(p)));
}

// A box blur of radius r along rows then columns, twice: close to a Gaussian.
void Blur(std::vector<float>& v, int w, int h, int r) {
    if (r <= 0) {
        return;
    }
    std::vector<float> line;
    const auto pass = [&](int count, int length, auto index) {
        line.resize(static_cast<std::size_t>(length));
        for (int k = 0; k < count; ++k) {
            double sum = 0;
            for (int i = -r; i <= r; ++i) {
                sum += v[index(k, std::clamp(i, 0, length - 1))];
            }
            for (int i = 0; i < length; ++i) {
                line[static_cast<std::size_t>(i)] = static_cast<float>(sum / (2 * r + 1));
                sum +=
                    v[index(k, std::min(i + r + 1, length - 1))] - v[index(k, std::max(i - r, 0))];
            }
            for (int i = 0; i < length; ++i) {
                v[index(k, i)] = line[static_cast<std::size_t>(i)];
            }
        }
    };
    const auto row = [&](int k, int i) { return static_cast<std::size_t>(k) * w + i; };
    const auto column = [&](int k, int i) { return static_cast<std::size_t>(i) * w + k; };
    for (int twice = 0; twice < 2; ++twice) {
        pass(h, w, row);
        pass(w, h, column);
    }
}

bool InkNear(const std::vector<float>& ink, int w, int h, int x, int y) {
    for (int j = std::max(0, y - 1); j <= std::min(h - 1, y + 1); ++j) {
        for (int i = std::max(0, x - 1); i <= std::min(w - 1, x + 1); ++i) {
            if (ink[static_cast<std::size_t>(j) * w + i] > 0.f) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

void WearInk(QImage& image, const QTransform& canvasToPixels, const StampWear& wear, bool onPaper,
             bool withPressure, int leastCell) {
    if (wear.Wear() == 0 || image.isNull() ||
        (image.format() != QImage::Format_RGB32 &&
         image.format() != QImage::Format_ARGB32_Premultiplied)) {
        return;
    }
    const int width = image.width();
    const int height = image.height();
    const double scale = std::hypot(canvasToPixels.m11(), canvasToPixels.m12());
    // A grid cell is k x k pixels: no finer than the texture's detail.
    const int k = std::max({1, leastCell, static_cast<int>(std::floor(wear.Detail() * scale))});
    const int gw = (width + k - 1) / k;
    const int gh = (height + k - 1) / k;
    std::vector<float> ink(static_cast<std::size_t>(gw) * gh, 0.f);
    // Every few rows the deadline is asked: a large image takes a pass of seconds.
    const auto late = [](int row) { return row % 64 == 0 && RenderDeadline::Passed(); };
    for (int y = 0; y < height; ++y) {
        if (late(y)) {
            return;
        }
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        float* cells = ink.data() + static_cast<std::size_t>(y / k) * gw;
        for (int x = 0, cell = 0, within = 0; x < width; ++x) {
            cells[cell] += InkOf(line[x], onPaper);
            if (++within == k) { // x / k, without a division for every pixel
                within = 0;
                ++cell;
            }
        }
    }
    for (int gy = 0; gy < gh; ++gy) {
        for (int gx = 0; gx < gw; ++gx) {
            const int cells = (std::min(width, (gx + 1) * k) - gx * k) *
                              (std::min(height, (gy + 1) * k) - gy * k);
            ink[static_cast<std::size_t>(gy) * gw + gx] /= static_cast<float>(cells);
        }
    }
    // Near an edge the ink around is thinner than the ink here.
    std::vector<float> around = ink;
    Blur(around, gw, gh, static_cast<int>(std::lround(wear.EdgeReach() * scale / k / 2)));
    const QTransform toCanvas = canvasToPixels.inverted();
    std::vector<float> share(ink.size(), 1.f);
    for (int gy = 0; gy < gh; ++gy) {
        if (late(gy)) {
            return;
        }
        for (int gx = 0; gx < gw; ++gx) {
            const std::size_t i = static_cast<std::size_t>(gy) * gw + gx;
            if (!InkNear(ink, gw, gh, gx, gy)) {
                continue; // paper all round: nothing to thin, nothing to interpolate towards
            }
            const QPointF canvas = toCanvas.map(QPointF((gx + 0.5) * k, (gy + 0.5) * k));
            const double edge = std::clamp(2.5 * (ink[i] - around[i]), 0.0, 1.0);
            double s = wear.InkShare(canvas, edge);
            if (withPressure) {
                s *= wear.Pressure(canvas);
            }
            share[i] = static_cast<float>(s);
        }
    }
    // Each column's cells and share between them, worked out once for every row.
    std::vector<int> column0(static_cast<std::size_t>(width)), column1(column0.size());
    std::vector<float> towards(column0.size());
    for (int x = 0; k > 1 && x < width; ++x) {
        const double fx = std::clamp((x + 0.5) / k - 0.5, 0.0, gw - 1.0);
        column0[static_cast<std::size_t>(x)] = static_cast<int>(fx);
        column1[static_cast<std::size_t>(x)] = std::min(static_cast<int>(fx) + 1, gw - 1);
        towards[static_cast<std::size_t>(x)] = static_cast<float>(fx - static_cast<int>(fx));
    }
    for (int y = 0; y < height; ++y) {
        if (late(y)) {
            return;
        }
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Between the centres of the grid's cells.
        const double fy = std::clamp((y + 0.5) / k - 0.5, 0.0, gh - 1.0);
        const int y0 = static_cast<int>(fy);
        const int y1 = std::min(y0 + 1, gh - 1);
        const float ty = static_cast<float>(fy - y0);
        for (int x = 0; x < width; ++x) {
            const QRgb p = line[x];
            if (InkOf(p, onPaper) <= 0.f) {
                continue;
            }
            float s;
            if (k == 1) {
                s = share[static_cast<std::size_t>(y) * gw + x];
            } else {
                const int x0 = column0[static_cast<std::size_t>(x)];
                const int x1 = column1[static_cast<std::size_t>(x)];
                const float tx = towards[static_cast<std::size_t>(x)];
                const auto g = [&](int gx, int gy) {
                    return share[static_cast<std::size_t>(gy) * gw + gx];
                };
                s = (g(x0, y0) * (1 - tx) + g(x1, y0) * tx) * (1 - ty) +
                    (g(x0, y1) * (1 - tx) + g(x1, y1) * tx) * ty;
            }
            if (s < 1.f) {
                line[x] = Thinned(p, s, onPaper);
            }
        }
    }
}

} // namespace seal

// The scenes' blur is the mean of each pixel's neighbours within one step (itself included),
// channel by channel, rounded down: checked against that definition, pixel for pixel, on
// images down to a single pixel wide or high, with and without the image's edge rows.

#include "dataset/SceneLooks.h"

#include <QImage>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

QImage Noisy(int w, int h, std::uint32_t seed) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int a = static_cast<int>(seed >> 24);
            // Premultiplied: no channel above its alpha.
            image.setPixel(x, y,
                           qRgba(static_cast<int>((seed >> 16) & 0xff) * a / 255,
                                 static_cast<int>((seed >> 8) & 0xff) * a / 255,
                                 static_cast<int>(seed & 0xff) * a / 255, a));
        }
    }
    return image;
}

QRgb MeanAround(const QImage& image, int x, int y) {
    int sums[4] = {0, 0, 0, 0}, count = 0;
    for (int j = y - 1; j <= y + 1; ++j) {
        for (int i = x - 1; i <= x + 1; ++i) {
            if (i < 0 || j < 0 || i >= image.width() || j >= image.height()) {
                continue;
            }
            const QRgb p = image.pixel(i, j);
            sums[0] += qRed(p), sums[1] += qGreen(p), sums[2] += qBlue(p), sums[3] += qAlpha(p);
            ++count;
        }
    }
    return qRgba(sums[0] / count, sums[1] / count, sums[2] / count, sums[3] / count);
}

TEST(SceneLooksTest, BlurIsTheMeanOfEachPixelsNeighbours) {
    const QSize sizes[] = {{1, 1}, {1, 6}, {6, 1}, {2, 2}, {3, 3}, {7, 4}, {33, 17}};
    for (const QSize size : sizes) {
        for (const bool edges : {true, false}) {
            SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                         (edges ? " with edges" : " inside"));
            const QImage before = Noisy(size.width(), size.height(), 7u + size.width());
            QImage after = before;
            dataset::Blur(after, edges);
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    const bool kept = !edges && (y == 0 || y == size.height() - 1 || x == 0 ||
                                                 x == size.width() - 1);
                    const QRgb expected = kept ? before.pixel(x, y) : MeanAround(before, x, y);
                    ASSERT_EQ(after.pixel(x, y), expected) << x << ", " << y;
                }
            }
        }
    }
}

} // namespace

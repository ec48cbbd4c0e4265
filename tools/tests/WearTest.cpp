// Wear as a printed stamp shows it, measured on the image: the ink's density varies across the
// seal (tiles of a worn seal keep different shares of the clean seal's ink, in shades, not only
// white specks), it reads as ink (mottled, gathered at edges, soft-edged patches, visible at
// light wear), and the same seed gives the same file at every scale and in every format.

#include "tools/tests/SealRenderProcess.h"

#include <QImage>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <vector>

using namespace sealrender_test;

namespace {

class WearTest : public SealRenderProcess {
  protected:
    QByteArray Render(QStringList args, const QString& name) {
        args << "-o" << Path(name);
        const Outcome r = Start(args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return ReadAll(Path(name));
    }
};

const QStringList kSeal{"--color",     "#1f3f9a", "--sub-text1", "校对专用章",
                        "--sub-text2", "",        "--wear-seed", "2026"};

// How much ink a pixel holds, 0 (paper) to 1 (the full colour, whose darkest channel is 31).
double InkOf(QRgb p) {
    const int darkest = std::min({qRed(p), qGreen(p), qBlue(p)});
    return std::clamp((255 - darkest) / (255.0 - 31), 0.0, 1.0);
}

TEST_F(WearTest, InkDensityVariesAcrossTheSealInShades) {
    const QImage clean =
        QImage::fromData(Render(kSeal + QStringList{"--wear", "0", "--scale", "4"}, "clean.png"));
    const QImage worn =
        QImage::fromData(Render(kSeal + QStringList{"--wear", "60", "--scale", "4"}, "worn.png"));
    ASSERT_EQ(clean.size(), worn.size());
    constexpr int kTile = 50;
    std::vector<double> kept;  // each inked tile's ink, worn over clean
    std::vector<double> shade; // each inked tile's mean ink where the worn seal has ink
    for (int ty = 0; ty + kTile <= clean.height(); ty += kTile) {
        for (int tx = 0; tx + kTile <= clean.width(); tx += kTile) {
            double before = 0, after = 0, inked = 0, inkedSum = 0;
            for (int y = ty; y < ty + kTile; ++y) {
                for (int x = tx; x < tx + kTile; ++x) {
                    before += InkOf(clean.pixel(x, y));
                    const double ink = InkOf(worn.pixel(x, y));
                    after += ink;
                    if (ink > 0.2) {
                        inked += 1;
                        inkedSum += ink;
                    }
                }
            }
            if (before > 0.15 * kTile * kTile) {
                kept.push_back(after / before);
                shade.push_back(inkedSum / std::max(inked, 1.0));
            }
        }
    }
    ASSERT_GE(kept.size(), 20u);
    const auto [leastKept, mostKept] = std::minmax_element(kept.begin(), kept.end());
    EXPECT_GT(*mostKept - *leastKept, 0.25) << "some parts keep much more ink than others";
    const auto [lightest, darkest] = std::minmax_element(shade.begin(), shade.end());
    EXPECT_GT(*darkest, 0.9) << "the side pressed fully is full colour";
    EXPECT_LT(*lightest, 0.8) << "the light side's ink is a lighter shade, not only specked";
}

TEST_F(WearTest, TheSameSeedGivesTheSameFileAtEveryScaleAndInEveryFormat) {
    for (const QStringList& output :
         {QStringList{"--scale", "1"}, QStringList{"--scale", "4"}, QStringList{"--format", "svg"},
          QStringList{"--format", "bmp"}}) {
        const QStringList args = kSeal + QStringList{"--wear", "45"} + output;
        const QString ext = output.contains("svg") ? "svg" : output.contains("bmp") ? "bmp" : "png";
        const QByteArray first = Render(args, "a." + ext);
        ASSERT_FALSE(first.isEmpty());
        EXPECT_EQ(first, Render(args, "b." + ext)) << output.join(' ').toStdString();
        EXPECT_NE(first, Render(kSeal + QStringList{"--wear", "45", "--wear-seed", "7"} + output,
                                "c." + ext))
            << output.join(' ').toStdString();
    }
    // Vector outputs carry the wear as shapes and opacity: no picture inside.
    const QByteArray svg = Render(kSeal + QStringList{"--wear", "45"}, "w.svg");
    EXPECT_FALSE(svg.contains("<image"));
    EXPECT_TRUE(svg.contains("stop-opacity"));
    const QByteArray pdf = Render(kSeal + QStringList{"--wear", "45"}, "w.pdf");
    EXPECT_FALSE(pdf.contains("/Subtype /Image"));
}

// The ink a red seal's pixel holds, 0 (paper) to 1 (full red).
double RedInk(QRgb p) {
    return (255 - std::min(qGreen(p), qBlue(p))) / 255.0;
}

double TotalInk(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            sum += RedInk(image.pixel(x, y));
        }
    }
    return sum;
}

TEST_F(WearTest, LightWearShows) {
    const QStringList seal{"--scale", "4", "--wear-seed", "2026"};
    const double clean = TotalInk(QImage::fromData(Render(seal, "clean.png")));
    const double worn =
        TotalInk(QImage::fromData(Render(seal + QStringList{"--wear", "10"}, "worn.png")));
    EXPECT_LT(worn, clean * 0.95) << "wear 10 takes at least a twentieth of the ink";
    EXPECT_GT(worn, clean * 0.75) << "and leaves most of it";
}

// On a white-on-red face (one wide field of ink): the ink is mottled from place to place on the
// side pressed fully, denser at the edges of the cut and the frame than inside, and a starved
// patch fades out over a few pixels instead of stopping at a sharp outline.
TEST_F(WearTest, WornInkIsMottledGathersAtEdgesAndFadesIntoItsPatches) {
    const QStringList seal{"--cut", "intaglio", "--scale", "4", "--wear-seed", "5"};
    const QImage clean = QImage::fromData(Render(seal, "clean.png"));
    const QImage worn = QImage::fromData(Render(seal + QStringList{"--wear", "60"}, "worn.png"));
    ASSERT_EQ(clean.size(), worn.size());
    const auto fullInk = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < clean.width() && y < clean.height() &&
               RedInk(clean.pixel(x, y)) > 0.98;
    };
    // How far a pixel of the face lies from paper in the clean seal, up to 12 pixels.
    const auto depth = [&](int x, int y) {
        for (int r = 1; r <= 12; ++r) {
            for (int k = -r; k <= r; ++k) {
                if (!fullInk(x + k, y - r) || !fullInk(x + k, y + r) || !fullInk(x - r, y + k) ||
                    !fullInk(x + r, y + k)) {
                    return r;
                }
            }
        }
        return 13;
    };
    double edgeInk = 0, deepInk = 0;
    int edgeCount = 0, deepCount = 0, partial = 0, paper = 0;
    for (int y = 0; y < clean.height(); y += 2) {
        for (int x = 0; x < clean.width(); x += 2) {
            if (!fullInk(x, y)) {
                continue;
            }
            const double ink = RedInk(worn.pixel(x, y));
            paper += ink < 0.05;
            partial += ink >= 0.1 && ink <= 0.5;
            if (ink < 0.05) {
                continue;
            }
            const int d = depth(x, y);
            if (d == 1) {
                edgeInk += ink, ++edgeCount;
            } else if (d >= 8) {
                deepInk += ink, ++deepCount;
            }
        }
    }
    ASSERT_GT(edgeCount, 500);
    ASSERT_GT(deepCount, 500);
    EXPECT_GT(edgeInk / edgeCount, deepInk / deepCount + 0.04) << "ink gathers at edges";
    EXPECT_GT(partial, paper / 3) << "patches fade in: " << partial << " against " << paper;
    // Mottle: 8-pixel tiles of the face, next to each other, differ in their ink.
    constexpr int kTile = 8;
    std::vector<std::vector<double>> tiles(static_cast<std::size_t>(clean.height() / kTile),
                                           std::vector<double>(clean.width() / kTile, -1));
    for (std::size_t ty = 0; ty < tiles.size(); ++ty) {
        for (std::size_t tx = 0; tx < tiles[ty].size(); ++tx) {
            double sum = 0;
            bool whole = true;
            for (int y = 0; y < kTile && whole; ++y) {
                for (int x = 0; x < kTile && whole; ++x) {
                    const int px = static_cast<int>(tx) * kTile + x;
                    const int py = static_cast<int>(ty) * kTile + y;
                    whole = fullInk(px, py) && RedInk(worn.pixel(px, py)) > 0.3;
                    sum += RedInk(worn.pixel(px, py));
                }
            }
            tiles[ty][tx] = whole ? sum / (kTile * kTile) : -1;
        }
    }
    double step = 0;
    int steps = 0;
    for (std::size_t ty = 0; ty < tiles.size(); ++ty) {
        for (std::size_t tx = 0; tx + 1 < tiles[ty].size(); ++tx) {
            if (tiles[ty][tx] >= 0 && tiles[ty][tx + 1] >= 0) {
                step += std::abs(tiles[ty][tx] - tiles[ty][tx + 1]);
                ++steps;
            }
        }
    }
    ASSERT_GT(steps, 200);
    EXPECT_GT(step / steps, 0.02) << "neighbouring tiles differ in ink";
}

// The same seal at scale 1 (pixel rules) and at scale 4 wears in the same places: tiles of ten
// canvas pixels keep alike shares of their ink.
TEST_F(WearTest, EveryScaleWearsInTheSamePlaces) {
    const QStringList seal{"--wear", "70", "--wear-seed", "9", "--cut", "intaglio"};
    const QImage one = QImage::fromData(Render(seal + QStringList{"--scale", "1"}, "one.png"));
    const QImage four = QImage::fromData(Render(seal + QStringList{"--scale", "4"}, "four.png"));
    ASSERT_EQ(four.width(), one.width() * 4);
    std::vector<double> a, b;
    for (int ty = 0; ty + 10 <= one.height(); ty += 10) {
        for (int tx = 0; tx + 10 <= one.width(); tx += 10) {
            double small = 0, large = 0;
            for (int y = 0; y < 40; ++y) {
                for (int x = 0; x < 40; ++x) {
                    large += RedInk(four.pixel(tx * 4 + x, ty * 4 + y)) / 16;
                    if (x < 10 && y < 10) {
                        small += RedInk(one.pixel(tx + x, ty + y));
                    }
                }
            }
            if (small > 5 || large > 5) {
                a.push_back(small);
                b.push_back(large);
            }
        }
    }
    ASSERT_GT(a.size(), 100u);
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ma += a[i] / a.size(), mb += b[i] / b.size();
    }
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    EXPECT_GT(sab / std::sqrt(saa * sbb), 0.9) << "the two scales' tiles correlate";
}

// The ink's mean green where the image is clearly red ink: lower is a fuller red.
double MeanInkGreen(const QImage& image) {
    double green = 0;
    long inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 120 && qRed(p) - qGreen(p) > 40) {
                green += qGreen(p);
                ++inked;
            }
        }
    }
    return inked > 0 ? green / inked : -1;
}

// A worn seal's PDF, as a reader draws it, fades as its PNG does: the light side is light.
TEST_F(WearTest, APdfFadesAsThePngDoes) {
    for (const char* wear : {"60", "100"}) {
        SCOPED_TRACE(wear);
        const QStringList seal{"--main-text",   "明湖星辰", "--wear", wear,
                               "--diameter-mm", "42",       "--dpi",  "300"};
        const QImage png = QImage::fromData(Render(seal, "worn.png"));
        Render(seal, "worn.pdf");
        QProcess raster;
        raster.start("pdftoppm",
                     {"-r", "300", "-png", "-singlefile", Path("worn.pdf"), Path("page")});
        ASSERT_TRUE(raster.waitForFinished(60000));
        const QImage page(Path("page.png"));
        ASSERT_FALSE(page.isNull());
        const double fromPng = MeanInkGreen(png);
        const double fromPdf = MeanInkGreen(page);
        EXPECT_GT(fromPng, 40) << "the worn seal is lighter than its full colour";
        EXPECT_NEAR(fromPdf, fromPng, 10);
    }
}

} // namespace

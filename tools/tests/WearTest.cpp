// Wear as a printed stamp shows it, measured on the image: the ink's density varies across the
// seal (tiles of a worn seal keep different shares of the clean seal's ink, in shades, not only
// white specks), and the same seed gives the same file at every scale and in every format.

#include "SealRenderProcess.h"

#include <QImage>
#include <QProcess>
#include <algorithm>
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

// Print and batch output: scale, true size, transparency, SVG and design files.

#include "design/RenderJob.h"
#include "export/SealOutput.h"
#include "tools/SealRenderCli.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

using namespace seal;

using namespace design;

using namespace output;

namespace {

// Runs the command-line tool in-process and returns its exit status. What it prints to standard
// output is dropped; the error text is copied out whatever the status, so a test can check both
// the number and the message.
int Render(std::vector<std::string> args, std::string* err = nullptr) {
    std::ostringstream out, error;
    const int status = cli::RunSealRender(args, out, error);
    if (err) {
        *err = error.str();
    }
    return status;
}

QImage Read(const QString& path) {
    return QImageReader(path).read();
}

// An unopened file reads as an empty array, so comparing two results means something only once
// Render has returned 0 for both files.
QByteArray Bytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

class ExportOptionsTest : public ::testing::Test {
  protected:
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    QString QPath(const char* name) const { return dir.filePath(name); }
    // gtest builds a new fixture for each test, so each one gets its own directory and tests can
    // reuse names such as seal.png. The directory is deleted with the fixture.
    QTemporaryDir dir;
};

// Pixels where two images differ clearly, as a box in device pixels [left, right).
QRectF Changed(const QImage& a, const QImage& b) {
    // A null QRect united with a pixel becomes that pixel's rectangle, so no first-hit case is
    // needed. If nothing differs the box stays null and the result is an empty QRectF.
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // Green tells ink from paper here: red ink on white goes from 255 to 0 in green, while
            // the red channel stays at 255 in both.
            if (std::abs(qGreen(a.pixel(x, y)) - qGreen(b.pixel(x, y))) > 128) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    // Built from width and height because QRect::right() is the last pixel inside, not the edge
    // after it. Pixels 10 to 19 give a right edge of 20, which doubles cleanly to 40 at scale 2,
    // where the pixels are 20 to 39.
    return QRectF(box.x(), box.y(), box.width(), box.height());
}

// The baseline for ScaleTest: texts are cleared, and the star and ring size are zeroed, so that a
// Feature can switch one thing on. Whatever this job still draws appears in both images and
// cancels out in Changed.
RenderJob Job(int scale) {
    RenderJob job;
    job.scale = scale;
    job.settings.m_strMainText = CString();
    job.settings.m_strSubText1 = CString();
    job.settings.m_strSubText2 = CString();
    job.settings.m_bShowStar = 0;
    job.settings.m_nSealSize = 0;
    return job;
}

// The settings must be ones GeometryFor accepts, since its result is dereferenced at once.
// Converting to RGB32 gives both images of a comparison the same pixel layout.
QImage Draw(const RenderJob& job) {
    std::string error;
    const auto geometry = GeometryFor(job, &error);
    return RenderRaster(job, *geometry).convertToFormat(QImage::Format_RGB32);
}

struct Feature {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*set)(SealSettings&);
};
// gtest finds this by argument-dependent lookup, so it must stay in Feature's namespace. Failures
// then print the name rather than the struct's raw bytes.
void PrintTo(const Feature& f, std::ostream* os) {
    *os << f.name;
}

class ScaleTest : public ::testing::TestWithParam<Feature> {};

// Each feature, drawn alone, covers at scale N what it covers at scale 1, times N.
TEST_P(ScaleTest, FeaturesLandWhereScaleOnePutsThemTimesN) {
    // The lambda is called on the spot, so the box compares the bare job with the same job plus
    // one feature, both at scale 1.
    const QRectF one = Changed(Draw(Job(1)), [&] {
        RenderJob job = Job(1);
        GetParam().set(job.settings);
        return Draw(job);
    }());
    // Without this, a feature that draws nothing would pass: an empty box times N is still an
    // empty box.
    ASSERT_FALSE(one.isEmpty());
    for (int n : {2, 5}) {
        RenderJob job = Job(n);
        // The baseline has to be drawn before the next line changes the same job's settings.
        const QImage base = Draw(job);
        GetParam().set(job.settings);
        const QRectF scaled = Changed(base, Draw(job));
        // The tolerance of n device pixels is one pixel at scale 1. A left edge at 10 must land at
        // 50, give or take 5, when n is 5.
        EXPECT_NEAR(scaled.left(), one.left() * n, n) << n;
        EXPECT_NEAR(scaled.top(), one.top() * n, n) << n;
        EXPECT_NEAR(scaled.right(), one.right() * n, n) << n;
        EXPECT_NEAR(scaled.bottom(), one.bottom() * n, n) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Features, ScaleTest,
    ::testing::Values(Feature{"Ring", [](SealSettings& s) { s.m_nSealSize = 80; }},
                      Feature{"Star", [](SealSettings& s) { s.m_bShowStar = 1; }},
                      Feature{"ArcText",
                              [](SealSettings& s) {
                                  s.m_strMainText = CString::FromUtf8("明湖星辰");
                                  // Keeps the ring size at Job's value, so the ring adds no
                                  // difference to the box and the text alone is measured.
                                  s.m_nSealSize = 0;
                                  s.m_nTextInset = -80;
                              }},
                      Feature{"Inscription",
                              [](SealSettings& s) {
                                  s.m_strSubText1 = CString::FromUtf8("水费专用章");
                              }}),
    [](const ::testing::TestParamInfo<Feature>& info) { return std::string(info.param.name); });

// Compares whole files, not just pixels, so --scale 1 must also leave the PNG's metadata as it is
// when the option is absent.
TEST_F(ExportOptionsTest, ScaleOneIsThePixelExactImage) {
    ASSERT_EQ(Render({"-o", Path("plain.png")}), 0);
    ASSERT_EQ(Render({"--scale", "1", "-o", Path("one.png")}), 0);
    EXPECT_EQ(Bytes(QPath("plain.png")), Bytes(QPath("one.png")));
}

TEST_F(ExportOptionsTest, TrueSizeRecordsTheResolutionAndMeasuresTheRing) {
    ASSERT_EQ(Render({"--diameter-mm", "42", "--dpi", "600", "-o", Path("seal.png")}), 0);
    // No --dpi here, yet the same resolution is expected below, which pins the default at 600.
    ASSERT_EQ(Render({"--diameter-mm", "42", "-o", Path("seal.bmp")}), 0);
    const QImage png = Read(QPath("seal.png"));
    EXPECT_EQ(png.width(), png.height());
    // 600 dots per inch over 0.0254 metres per inch is 23622.05, stored as a whole number of dots
    // per metre.
    EXPECT_EQ(png.dotsPerMeterX(), 23622);
    EXPECT_EQ(png.dotsPerMeterY(), 23622);
    const QByteArray bmp = Bytes(QPath("seal.bmp"));
    // Assembles a little-endian 32-bit field. The bytes go through unsigned char first, because a
    // plain char of 0x80 or more may be negative and would sign-extend over the higher bytes.
    const auto u32 = [&](int at) {
        return static_cast<quint32>(static_cast<unsigned char>(bmp[at]) |
                                    static_cast<unsigned char>(bmp[at + 1]) << 8 |
                                    static_cast<unsigned char>(bmp[at + 2]) << 16 |
                                    static_cast<unsigned char>(bmp[at + 3]) << 24);
    };
    // In a BMP the horizontal and vertical pixels per metre sit at offsets 38 and 42: a 14-byte
    // file header, then 24 and 28 bytes into the info header.
    EXPECT_EQ(u32(38), 23622u);
    EXPECT_EQ(u32(42), 23622u);

    // The ring's outer edge across the middle row: 42 mm at 600 dpi.
    const int y = png.height() / 2;
    // left keeps the first dark pixel and right the last, so text or a star crossing the row
    // inside the ring has no effect.
    int left = -1, right = -1;
    for (int x = 0; x < png.width(); ++x) {
        if (qGreen(png.pixel(x, y)) < 128) {
            right = x;
            if (left < 0) {
                left = x;
            }
        }
    }
    // The expected width is about 992.1 pixels. Adding 1 counts both end pixels.
    EXPECT_NEAR(right - left + 1, 42 / 25.4 * 600, 2.0);
    // The added 1 turns pixel indices into a midpoint between edges: ink on pixels 2 to 7 of a
    // 10-pixel row gives (2 + 7 + 1) / 2 = 5, half the width.
    EXPECT_NEAR((left + right + 1) / 2.0, png.width() / 2.0, 1.0); // centred
}

// The ink's box in millimetres, as a ruler reads a print at the image's resolution: a pixel is
// ink when it is more than half covered.
struct InkBox {
    double left = 0, top = 0, width = 0, height = 0; // mm
    int marginPixels = 0; // the least distance from the ink to the image's edge
};

// The starting values lie outside the image, so the first ink pixel replaces all four. With no ink
// the width and height come out negative, and a 100-pixel-wide blank image gives -100 pixels,
// which fails a size check; the margin alone stays positive and does not reveal a blank image.
InkBox MeasureInk(const QImage& image, double dpi) {
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        // Reading the row as QRgb requires an image with 32 bits per pixel.
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qGreen(row[x]) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // The dpi affects only the millimetre fields; marginPixels stays in pixels. A caller that
    // passes 25.4 therefore gets the box in pixels as well.
    const double mm = 25.4 / dpi;
    return {left * mm, top * mm, (right - left + 1) * mm, (bottom - top + 1) * mm,
            std::min({left, top, image.width() - 1 - right, image.height() - 1 - bottom})};
}

// A plain frame: no text, no star, so the ink is the border's.
const std::vector<std::string> kFrameOnly = {"--main-text", "", "--sub-text1", "",
                                             "--sub-text2", "", "--no-star"};

// The options in shape are appended to kFrameOnly. An empty list means the tool's default frame,
// the circle.
struct FrameCase {
    const char* name;
    std::vector<std::string> shape;
};
const FrameCase kFrames[] = {
    {"circle", {}},
    {"ellipse", {"--shape", "ellipse", "--seal-height", "60"}},
    {"rectangle", {"--shape", "rectangle", "--seal-height", "60"}},
    {"rounded", {"--shape", "rectangle", "--seal-height", "60", "--corner-radius", "15"}},
};

// --diameter-mm measures the border's outer edge, whatever its width and the frame's shape, and
// the image holds the whole seal; --height-mm does the same from top to bottom.
TEST_F(ExportOptionsTest, TrueSizeIsTheInksOuterEdgeForEveryBorderAndShape) {
    for (const FrameCase& frame : kFrames) {
        for (const char* border : {"1", "3", "5", "12", "20", "30"}) {
            std::vector<std::string> args = kFrameOnly;
            args.insert(args.end(), frame.shape.begin(), frame.shape.end());
            args.insert(args.end(), {"--border-width", border, "--diameter-mm", "42", "--dpi",
                                     "1200", "-o", Path("seal.png")});
            ASSERT_EQ(Render(args), 0);
            // At 1200 dpi the 0.05 mm allowed below is about 2.4 pixels, so treating half the
            // border as outside the diameter would fail for any width in the list.
            const InkBox ink = MeasureInk(Read(QPath("seal.png")), 1200);
            EXPECT_NEAR(ink.width, 42, 0.05) << frame.name << " border " << border;
            // Ink that touches the image's edge may have been cut off there, so at least one clear
            // pixel is required on every side.
            EXPECT_GT(ink.marginPixels, 0) << frame.name << " border " << border;
        }
        // The circle passes no --seal-height, so only the other frames have a separate height to
        // test.
        if (frame.shape.empty()) {
            continue;
        }
        std::vector<std::string> args = kFrameOnly;
        args.insert(args.end(), frame.shape.begin(), frame.shape.end());
        args.insert(args.end(), {"--border-width", "8", "--height-mm", "30", "--dpi", "1200", "-o",
                                 Path("seal.png")});
        ASSERT_EQ(Render(args), 0);
        EXPECT_NEAR(MeasureInk(Read(QPath("seal.png")), 1200).height, 30, 0.05) << frame.name;
    }
    std::string error;
    // Both sizes at once are refused with status 2, even on the default circle.
    EXPECT_EQ(Render({"--diameter-mm", "40", "--height-mm", "30", "-o", Path("x.png")}, &error), 2);
    EXPECT_NE(error.find("give one of them"), std::string::npos) << error;
}

// A PDF page is the frame's size plus a margin, and holds all of it.
TEST_F(ExportOptionsTest, APdfPageHoldsTheWholeFrameAtItsTrueSize) {
    for (const FrameCase& frame : kFrames) {
        for (const char* border : {"1", "30"}) {
            std::vector<std::string> args = kFrameOnly;
            args.insert(args.end(), frame.shape.begin(), frame.shape.end());
            args.insert(args.end(),
                        {"--border-width", border, "--diameter-mm", "42", "-o", Path("seal.pdf")});
            ASSERT_EQ(Render(args), 0);
            QProcess pdftoppm;
            // This test needs pdftoppm on the PATH. With -singlefile the output is exactly
            // page.png, with no page number added, and each pass overwrites it.
            pdftoppm.start("pdftoppm",
                           {"-r", "600", "-png", "-singlefile", QPath("seal.pdf"), QPath("page")});
            // Also returns false if the program could not be started, so a missing tool fails here
            // and not at the measurement.
            ASSERT_TRUE(pdftoppm.waitForFinished(60000));
            const InkBox ink = MeasureInk(Read(QPath("page.png")), 600);
            // Rasterised at 600 dpi a pixel is 0.042 mm: the edge lands within one.
            EXPECT_NEAR(ink.width, 42, 0.09) << frame.name << " border " << border;
            // A pixel is 0.0423 mm, so 0.9 mm means at least 22 clear pixels on every side.
            EXPECT_GE(ink.marginPixels * 25.4 / 600, 0.9) << frame.name << " border " << border;
        }
    }
}

// Scaled and vector outputs grow to hold a frame wider than the 198-pixel canvas, centred on
// it; the pixel-exact image keeps its 198 pixels.
TEST_F(ExportOptionsTest, AScaledImageHoldsAWideBorder) {
    ASSERT_EQ(Render({"--border-width", "30", "--scale", "4", "-o", Path("seal.png")}), 0);
    const QImage wide = Read(QPath("seal.png"));
    EXPECT_GT(wide.width(), 198 * 4);
    // Only the margin is read, so the 96 passed as dpi has no influence on the result.
    EXPECT_GT(MeasureInk(wide, 96).marginPixels, 0);
    ASSERT_EQ(Render({"--border-width", "30", "-o", Path("seal.svg")}), 0);
    QSvgRenderer svg(Bytes(QPath("seal.svg")));
    EXPECT_GT(svg.viewBoxF().width(), 198);
    ASSERT_EQ(Render({"--border-width", "30", "-o", Path("exact.png")}), 0);
    // With no scale or true size given, the PNG stays at 198 pixels even with the border that made
    // the two outputs above grow.
    EXPECT_EQ(Read(QPath("exact.png")).width(), 198);
    // Where the frame fits, nothing moves.
    ASSERT_EQ(Render({"--scale", "4", "-o", Path("plain.png")}), 0);
    EXPECT_EQ(Read(QPath("plain.png")).width(), 198 * 4);
}

// A sharp rectangle's border meets itself in full square corners; a rounded one follows a
// true arc (at scale 16, within 0.05 mm at 1200 dpi) in the raster and as curves in SVG.
TEST_F(ExportOptionsTest, CornersAreSquareOrTrueArcs) {
    ASSERT_EQ(Render({"--shape", "rectangle", "--seal-height", "60", "--scale", "4", "-o",
                      Path("sharp.png")}),
              0);
    const QImage sharp = Read(QPath("sharp.png"));
    const InkBox box = MeasureInk(sharp, 25.4); // in pixels: 1 "mm" per pixel
    for (const QPoint corner :
         {QPoint(box.left, box.top), QPoint(box.left + box.width - 1, box.top),
          QPoint(box.left, box.top + box.height - 1),
          QPoint(box.left + box.width - 1, box.top + box.height - 1)}) {
        // The corner pixel of the ink's bounding box is dark only if both sides run right into the
        // corner; a bevelled or rounded join would leave it white.
        EXPECT_LT(qGreen(sharp.pixel(corner)), 128) << corner.x() << "," << corner.y();
    }

    const int radius = 30, border = 5, scale = 16;
    ASSERT_EQ(Render({"--shape", "rectangle", "--seal-height", "60", "--corner-radius",
                      std::to_string(radius), "--border-width", std::to_string(border), "--scale",
                      std::to_string(scale), "--dpi", "1200", "-o", Path("round.png")}),
              0);
    const QImage round = Read(QPath("round.png"));
    // The top right corner's arc: its outline's centre at canvas (99 + 90 - r, 100 - 60 + r),
    // a sample point c landing on device (c + 0.5) * scale; the ink reaches r + border / 2.
    const QPointF centre((99 + 90 - radius + 0.5) * scale, (100 - 60 + radius + 0.5) * scale);
    // With these constants the centre is at (2552, 1128) and the reach is (30 + 2.5) * 16 = 520
    // pixels. The centre holds only while the border fits the canvas: if the image grew to hold a
    // wider one, the canvas would shift inside it.
    const double expected = (radius + border / 2.0) * scale;
    // About 2.4 pixels.
    const double tolerance = 0.05 / 25.4 * 1200;
    // The rays stop short of 0 and 90 degrees, where the arc meets the straight sides.
    for (int degrees = 3; degrees <= 87; degrees += 3) {
        const double a = degrees * M_PI / 180;
        double reach = 0;
        // Walks outwards from 480 to 560 in quarter pixels. The border's ink spans 440 to 520, so
        // the walk starts inside it, and the last dark sample is the outer edge. If no sample is
        // dark, reach stays 0 and the check fails.
        for (double d = expected - 40; d < expected + 40; d += 0.25) {
            const QPoint p(static_cast<int>(centre.x() + d * std::cos(a)),
                           static_cast<int>(centre.y() - d * std::sin(a)));
            if (qGreen(round.pixel(p)) < 128) {
                reach = d;
            }
        }
        EXPECT_NEAR(reach, expected, tolerance) << degrees << " degrees";
    }
    ASSERT_EQ(Render({"--shape", "rectangle", "--seal-height", "60", "--corner-radius", "30", "-o",
                      Path("round.svg")}),
              0);
    // C is the cubic Bézier command in SVG path data, so an arc flattened into line segments would
    // not contain it.
    EXPECT_TRUE(Bytes(QPath("round.svg")).contains(" C")) << "no curve in the SVG";
}

TEST_F(ExportOptionsTest, TransparentLeavesOnlyTheSealWithNoWhiteFringe) {
    ASSERT_EQ(Render({"--transparent", "--scale", "3", "-o", Path("seal.png")}), 0);
    // ARGB32 is not premultiplied, so a half-covered edge pixel still shows the ink's full colour,
    // with the coverage in alpha alone.
    const QImage image = Read(QPath("seal.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_TRUE(image.hasAlphaChannel());
    for (QPoint corner :
         {QPoint(0, 0), QPoint(image.width() - 1, 0), QPoint(0, image.height() - 1)}) {
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0);
    }
    // Middle of the ring on the centre row: x = 3 * 10.
    EXPECT_EQ(image.pixel(30, 300), qRgba(255, 0, 0, 255));
    int partial = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Pixels with an alpha of 16 or less are skipped as too faint to check for colour.
            if (qAlpha(p) > 16) {
                // A red edge blended with white at half coverage would read about (255, 128, 128)
                // and fail on green; pure red with an alpha near 128 passes.
                ASSERT_GE(qRed(p), 240) << x << "," << y;
                ASSERT_LE(qGreen(p), 16) << x << "," << y;
                ASSERT_LE(qBlue(p), 16) << x << "," << y;
                partial += qAlpha(p) < 255;
            }
        }
    }
    // A hard cut between opaque and clear would pass the colour checks but leave no partial
    // pixels.
    EXPECT_GT(partial, 100); // edges keep their coverage
}

TEST_F(ExportOptionsTest, SvgIsVectorAndLooksLikeTheRaster) {
    ASSERT_EQ(Render({"--scale", "2", "-o", Path("seal.svg")}), 0);
    ASSERT_EQ(Render({"--scale", "2", "-o", Path("seal.png")}), 0);
    const QByteArray svg = Bytes(QPath("seal.svg"));
    QXmlStreamReader xml(svg);
    int paths = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // An image element would be an embedded bitmap, not vector output.
            EXPECT_NE(xml.name(), QStringLiteral("image"));
            paths += xml.name() == QStringLiteral("path");
        }
    }
    // The loop also ends on malformed XML, so the error has to be checked separately after it.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(paths, 10);
    // Text elements would depend on the viewer's fonts; glyphs must be written as paths.
    EXPECT_FALSE(svg.contains("<text"));

    const QImage png = Read(QPath("seal.png")).convertToFormat(QImage::Format_RGB32);
    QImage raster(png.size(), QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, and the renderer paints only what the SVG draws, so
    // the paper has to be filled in first.
    raster.fill(Qt::white);
    QSvgRenderer renderer(svg);
    QPainter painter(&raster);
    // Stretches the SVG to the painter's whole viewport, so it lines up with the PNG whatever
    // units its own size uses.
    renderer.render(&painter);
    painter.end();
    long total = 0;
    for (int y = 0; y < png.height(); ++y) {
        for (int x = 0; x < png.width(); ++x) {
            total += std::abs(qGreen(png.pixel(x, y)) - qGreen(raster.pixel(x, y)));
        }
    }
    EXPECT_LT(static_cast<double>(total) / (png.width() * png.height()), 2.0); // mean, of 255
}

// What is ink in the raster is ink in the SVG as a browser shows it: no shape may lose its
// middle to the even-odd rule (the star winds twice through its centre; glyphs overlap their
// own strokes). Only antialiased edges may differ, and never by more than half the range.
TEST_F(ExportOptionsTest, SvgFillsEveryShapeAsTheRasterDoes) {
    const std::vector<std::string> designs[] = {
        {"--star-size", "80", "--main-text", "", "--sub-text1", "", "--sub-text2", ""},
        {},
        {"--style", "隶书"},
        {"--shape", "rectangle", "--seal-height", "60", "--corner-radius", "20", "--main-text",
         "张三之印"},
        {"--inner-ring", "6", "--bottom-text", "2026", "--wear", "40"},
    };
    for (const auto& design : designs) {
        auto args = design;
        args.insert(args.end(), {"--scale", "3", "-o", Path("seal.svg")});
        ASSERT_EQ(Render(args), 0);
        // The output path is the last argument, so replacing it repeats the same design with only
        // the format changed.
        args.back() = Path("seal.png");
        ASSERT_EQ(Render(args), 0);
        const QImage png = Read(QPath("seal.png")).convertToFormat(QImage::Format_RGB32);
        QImage raster(png.size(), QImage::Format_RGB32);
        raster.fill(Qt::white);
        QSvgRenderer renderer(Bytes(QPath("seal.svg")));
        QPainter painter(&raster);
        renderer.render(&painter);
        painter.end();
        int opposite = 0;
        for (int y = 0; y < png.height(); ++y) {
            for (int x = 0; x < png.width(); ++x) {
                // Counts pixels that are clearly ink in one image and paper in the other. A mean,
                // as in the test above, could hide a small hole.
                opposite += std::abs(qGreen(png.pixel(x, y)) - qGreen(raster.pixel(x, y))) > 128;
            }
        }
        // A worn raster thins its ink softly across a starved patch's edge where the SVG cuts
        // the patch's outline: a few pixels along those outlines may differ.
        const bool worn = std::find(design.begin(), design.end(), "--wear") != design.end();
        // For a 594 by 594 image the limits are 882 pixels with wear and 176 without. The message
        // shows the first option's value, and the empty design is guarded because it has no
        // element 1.
        EXPECT_LT(opposite, png.width() * png.height() / (worn ? 400 : 2000))
            << (design.empty() ? "" : design[1]);
    }
}

TEST_F(ExportOptionsTest, DesignFilesRoundTrip) {
    const std::vector<std::string> options = {
        "--main-text", "云帆印务",           "--color", "blue",    "--no-star", "--seal-size",
        "80",          "--sub-text2-offset", "-12",     "--style", "宋体"};
    std::vector<std::string> save = options;
    save.insert(save.end(), {"--save-design", Path("design.json")});
    // Saving a design needs no -o to succeed.
    ASSERT_EQ(Render(save), 0);
    std::vector<std::string> direct = options;
    direct.insert(direct.end(), {"-o", Path("direct.bmp")});
    ASSERT_EQ(Render(direct), 0);
    ASSERT_EQ(Render({"--design", Path("design.json"), "-o", Path("loaded.bmp")}), 0);
    // Any option lost or changed on its way through the file would alter the drawing, so equal
    // bytes cover the whole option list at once.
    EXPECT_EQ(Bytes(QPath("direct.bmp")), Bytes(QPath("loaded.bmp")));
    const QJsonObject design = QJsonDocument::fromJson(Bytes(QPath("design.json"))).object();
    EXPECT_EQ(design.value("main-text").toString(), QStringLiteral("云帆印务"));
    EXPECT_EQ(design.value("color").toString(), QStringLiteral("blue"));
    // The default of true makes a missing key fail: --no-star must be written out as an explicit
    // false.
    EXPECT_EQ(design.value("star").toBool(true), false);
    // The command line overrides the file.
    ASSERT_EQ(Render({"--design", Path("design.json"), "--color", "red", "-o", Path("red.bmp")}),
              0);
    EXPECT_NE(Bytes(QPath("red.bmp")), Bytes(QPath("loaded.bmp")));
}

// Returns void because ASSERT_TRUE needs it; a failure leaves only this helper, not the calling
// test. The file is flushed and closed when f goes out of scope, before the tool reads it.
void WriteText(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST_F(ExportOptionsTest, BatchRendersEveryGoodEntryAndNamesTheBadOnes) {
    QJsonArray batch;
    for (int i = 0; i < 6; ++i) {
        QJsonObject entry{{"output", QPath("seal") + QString::number(i) + ".bmp"},
                          {"seal-size", 60 + i}};
        if (i == 2) {
            // insert replaces the 62 already stored, leaving 95, which is above the limit of 90.
            entry.insert("seal-size", 95);
        }
        if (i == 4) {
            entry.insert("colour", "red");
        }
        batch.append(entry);
    }
    // The seventh entry has nowhere to write its image.
    batch.append(QJsonObject{{"main-text", "no output"}});
    WriteText(QPath("batch.json"), QJsonDocument(batch).toJson());
    std::string err;
    // Status 1 means some entries failed while the others were still rendered; a single design
    // that is refused gives 2.
    EXPECT_EQ(Render({"--design", Path("batch.json")}, &err), 1);
    for (int i : {0, 1, 3, 5}) {
        // The exact size of a 198 by 198 BMP at 24 bits: each row is 594 bytes padded to 596, so
        // 198 * 596 + 54 header bytes = 118062.
        EXPECT_EQ(QFile(QPath("seal") + QString::number(i) + ".bmp").size(), 118062) << i;
    }
    EXPECT_FALSE(QFile::exists(QPath("seal2.bmp")));
    EXPECT_FALSE(QFile::exists(QPath("seal4.bmp")));
    // Messages count entries from 1, so index 2 is entry 3.
    EXPECT_NE(err.find("entry 3: key \"seal-size\": takes a whole number from 0 to 90 "
                       "(“请填入一个在0和90之间的整数。”)"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("entry 5: key \"colour\": unknown key"), std::string::npos) << err;
    EXPECT_NE(err.find("entry 7: no \"output\""), std::string::npos) << err;
    // The images match a single render of the same settings.
    ASSERT_EQ(Render({"--seal-size", "61", "-o", Path("single.bmp")}), 0);
    // Entry 1 used seal-size 60 + 1, the same 61 as the single render, so running in a batch must
    // not leak settings from one entry into another.
    EXPECT_EQ(Bytes(QPath("single.bmp")), Bytes(QPath("seal1.bmp")));
}

// json becomes the design file's whole content, and message is a part of the error text that must
// appear.
struct BadDesign {
    const char* name;
    const char* json;
    const char* message;
};

// Takes the temporary directory from the fixture and the case from WithParamInterface, which
// allows TEST_P on an existing fixture.
class BadDesignTest : public ExportOptionsTest, public ::testing::WithParamInterface<BadDesign> {};

TEST_P(BadDesignTest, RendersNothingAndSaysWhereAndWhy) {
    WriteText(QPath("design.json"), GetParam().json);
    std::string err;
    // A valid output path is given, so the design itself is the reason for the refusal, and the
    // missing file checked below shows that nothing was written.
    EXPECT_EQ(Render({"--design", Path("design.json"), "-o", Path("seal.png")}, &err), 2);
    EXPECT_NE(err.find(Path("design.json")), std::string::npos) << err;
    EXPECT_NE(err.find(GetParam().message), std::string::npos) << err;
    EXPECT_FALSE(QFile::exists(QPath("seal.png")));
}

INSTANTIATE_TEST_SUITE_P(
    Designs, BadDesignTest,
    ::testing::Values(
        BadDesign{"NotJson", "{\n  \"seal-size\": 80,\n  oops\n}", ".json:3:"},
        BadDesign{"UnknownKey", R"({"sealsize": 80})", "key \"sealsize\": unknown key"},
        BadDesign{"WrongType", R"({"seal-size": "80"})", "key \"seal-size\": expected an integer"},
        BadDesign{"NotAnInteger", R"({"char-spacing": 20.5})",
                  "key \"char-spacing\": expected an integer"},
        BadDesign{"OutOfRange", R"({"star-size": 81})",
                  "key \"star-size\": takes a whole number from 0 to 80 "
                  "(“请填入一个在0和80之间的整数。”)"},
        BadDesign{"WrongColour", R"({"color": "green"})", "key \"color\": takes"},
        BadDesign{"StarNotBool", R"({"star": 1})", "key \"star\": expected true or false"}),
    [](const ::testing::TestParamInfo<BadDesign>& info) { return std::string(info.param.name); });

// The BMPs written here have 24 bits per pixel and no room for alpha, so the request is refused
// with status 2 and no opaque file is written in its place.
TEST_F(ExportOptionsTest, TransparentBmpIsRefused) {
    std::string err;
    EXPECT_EQ(Render({"--transparent", "-o", Path("seal.bmp")}, &err), 2);
    EXPECT_FALSE(QFile::exists(QPath("seal.bmp")));
}

} // namespace

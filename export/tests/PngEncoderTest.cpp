// PNGs of the seal's outputs: Qt reads back every pixel (opaque, and transparent with its
// straight alpha), at awkward sizes; the resolution is recorded; and a seal's file is never
// more than a tenth larger than Qt's own PNG writer makes it.

#include "export/PngEncoder.h"
#include "export/SealOutput.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <gtest/gtest.h>

using namespace design;

using namespace output;

namespace {

// A PNG that Qt cannot read comes back as a null image, so callers test for that before comparing
// pixels.
QImage Decode(const std::vector<std::uint8_t>& png) {
    QByteArray bytes(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

QImage Pattern(int width, int height, QImage::Format format) {
    QImage image(width, height, format);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The translucent fill and the antialiased outline give alpha values between 0 and 255, where
    // premultiplied and straight colours differ.
    p.setBrush(QColor(200, 10, 60, 180));
    p.setPen(QPen(QColor(0, 0, 255), 1.5));
    p.drawEllipse(QRectF(0.3, 0.7, width - 0.9, height - 1.1));
    p.end();
    // Every third row gets one opaque pixel, its column wrapped to the width: in a 199 x 61 image,
    // row 60 gets (60, 164, 195) at column 60. At alpha 255 premultiplied and straight values are
    // equal, so the same raw value suits both alpha formats.
    for (int y = 0; y < height; y += 3) {
        image.setPixel(y % width, y, qRgb(y % 256, (y * 7) % 256, 255 - y % 256));
    }
    return image;
}

// The image with straight alpha, each premultiplied pixel divided out exactly: what the PNG
// holds on any processor (Qt's own conversion divides by an approximate reciprocal on some).
QImage StraightAlpha(const QImage& image) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        return image.convertToFormat(QImage::Format_ARGB32);
    }
    QImage straight(image.size(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(straight.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Red 200 at alpha 180 is stored premultiplied as 141, and 141 * 255 / 180 = 199.75
            // rounds back to 200. At alpha 0 the result is 0 in all channels, so the PNG must hold
            // no leftover colour there.
            to[x] = qUnpremultiply(from[x]);
        }
    }
    return straight;
}

struct RoundTrip {
    int width, height;
    QImage::Format format;
};

class PngRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(PngRoundTripTest, QtReadsBackEveryPixel) {
    const RoundTrip c = GetParam();
    const QImage image = Pattern(c.width, c.height, c.format);
    const QImage decoded = Decode(EncodePng(image));
    ASSERT_FALSE(decoded.isNull());
    ASSERT_EQ(decoded.size(), image.size());
    // QImage's == is false for differing formats, and the reader chooses the decoded format from
    // the file, so both sides are brought to one format first.
    if (image.hasAlphaChannel()) {
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32), StraightAlpha(image));
    } else {
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32),
                  image.convertToFormat(QImage::Format_RGB32));
    }
    // An opaque image has to be written without an alpha channel, not merely with every alpha at
    // 255.
    EXPECT_EQ(decoded.hasAlphaChannel(), image.hasAlphaChannel());
}

// QImage pads its rows to four bytes: a 9-pixel RGB888 row is 27 bytes of pixels in 28, so an
// encoder that takes rows as tightly packed fails here.
INSTANTIATE_TEST_SUITE_P(SizesAndFormats, PngRoundTripTest,
                         ::testing::Values(RoundTrip{1, 1, QImage::Format_RGB32},
                                           RoundTrip{3, 7, QImage::Format_RGB32},
                                           RoundTrip{198, 198, QImage::Format_RGB32},
                                           RoundTrip{5, 2, QImage::Format_ARGB32_Premultiplied},
                                           RoundTrip{199, 61, QImage::Format_ARGB32_Premultiplied},
                                           RoundTrip{17, 17, QImage::Format_ARGB32},
                                           RoundTrip{9, 4, QImage::Format_RGB888}));

TEST(PngEncoder, RecordsTheResolution) {
    QImage image = Pattern(10, 10, QImage::Format_RGB32);
    // The axes differ, so swapping them or writing one twice shows. PNG stores whole pixels per
    // metre, so the values come back exactly.
    image.setDotsPerMeterX(23622);
    image.setDotsPerMeterY(11811);
    const QImage decoded = Decode(EncodePng(image));
    EXPECT_EQ(decoded.dotsPerMeterX(), 23622);
    EXPECT_EQ(decoded.dotsPerMeterY(), 11811);
    EXPECT_TRUE(EncodePng(QImage()).empty());
}

// The parameter is a flat list of option names and values in turn; an empty list tests the seal a
// new RenderJob describes.
class SealPngSizeTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(SealPngSizeTest, AtMostATenthLargerThanQtsWriter) {
    RenderJob job;
    const std::vector<std::string> options = GetParam();
    // i + 1 < size() also copes with an empty list, where size() - 1 would wrap round to a huge
    // unsigned number.
    for (std::size_t i = 0; i + 1 < options.size(); i += 2) {
        ASSERT_FALSE(ApplyOption(job, options[i], options[i + 1])) << options[i];
    }
    std::string error;
    const auto geometry = GeometryFor(job, &error);
    ASSERT_TRUE(geometry) << error;
    const QImage image = RenderRaster(job, *geometry);
    QByteArray qt;
    QBuffer buffer(&qt);
    ASSERT_TRUE(QImageWriter(&buffer, "png").write(image));
    const std::vector<std::uint8_t> ours = EncodePng(image);
    // Only a ceiling is set: against 20000 bytes from Qt, up to 22000 pass.
    EXPECT_LE(static_cast<double>(ours.size()), 1.10 * static_cast<double>(qt.size()))
        << "ours " << ours.size() << ", Qt's " << qt.size();
}

// The transparent option carries an empty value so that names and values stay in pairs.
INSTANTIATE_TEST_SUITE_P(
    Seals, SealPngSizeTest,
    ::testing::Values(std::vector<std::string>{},
                      std::vector<std::string>{"main-text",
                                               "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸"},
                      std::vector<std::string>{"scale", "4"},
                      std::vector<std::string>{"transparent", "", "scale", "2"},
                      std::vector<std::string>{"transparent", ""},
                      std::vector<std::string>{"wear", "60", "shape", "ellipse", "seal-height",
                                               "70", "scale", "3"},
                      std::vector<std::string>{"shape", "rectangle", "seal-height", "50",
                                               "main-text", "张三之印", "scale", "2"}));

} // namespace

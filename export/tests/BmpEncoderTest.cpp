/*
 * Encodes generated images into memory as BMP files and checks the result in two ways: byte by
 * byte against the header, padding and size rules, and pixel by pixel after Qt has decoded the
 * file again. The expected pixels come from Converted, a plain search written apart from the
 * encoder, so a shortcut in the encoder shows up as a differing colour. TestImage supplies the
 * input for most cases, and PaletteFor and LayoutFor supply the colour tables and offsets. Fixed
 * sizes, colour table entries and packed bytes are pinned as literal numbers, which do not depend
 * on those two.
 */
#include "export/BmpEncoder.h"

#include <QBuffer>
#include <QImageReader>
#include <gtest/gtest.h>
#include <random>

using namespace output;

namespace {

// Reads little-endian, without a bounds check: at + 3 must lie inside b. The top byte is widened
// to unsigned first, since a byte of 0x80 or more shifted by 24 does not fit an int.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// An image with every kind of pixel the seal has and then some: white, the seal colours,
// antialiasing shades, and noise.
QImage TestImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // Seeding from the size makes the image repeatable: the same width and height give the same
    // pixels on every run.
    std::mt19937 random(static_cast<unsigned>(width * 1000 + height));
    const QRgb fixed[] = {0xFFFFFFFF, 0xFFFF0000, 0xFF0000FF, 0xFF800080,
                          0xFFFF8080, 0xFF000000, 0xFFC0C0C0};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned pick = random() % 10;
            // Picks 0 to 6 take a fixed colour and 7 to 9 draw a random opaque one, so about three
            // pixels in ten are noise.
            image.setPixel(x, y, pick < 7 ? fixed[pick] : (0xFF000000u | (random() & 0xFFFFFFu)));
        }
    }
    return image;
}

// What a pixel becomes at a bit count, by the conversion rules, spelled out independently.
QRgb Converted(QRgb px, int bits) {
    int r = qRed(px), g = qGreen(px), b = qBlue(px);
    if (bits == 24) {
        return qRgb(r, g, b);
    }
    if (bits == 1) {
        return r + g + b > 382 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    // Each channel moves to the middle of its step of 8 before the search, for example 200 to 204
    // and 255 to 252, so all colours of one such cube get the same entry.
    if (bits == 8) {
        r = (r & 0xF8) | 4;
        g = (g & 0xF8) | 4;
        b = (b & 0xF8) | 4;
    }
    const auto palette = PaletteFor(bits);
    std::size_t best = 0;
    long bestD = -1;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const long d = (r - palette[i].red) * (r - palette[i].red) +
                       (g - palette[i].green) * (g - palette[i].green) +
                       (b - palette[i].blue) * (b - palette[i].blue);
        // The strict comparison keeps the lowest index on a tie; -1 marks that no entry has been
        // measured yet.
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return qRgb(palette[best].red, palette[best].green, palette[best].blue);
}

struct RoundTrip {
    int width;
    int bits;
};
// GoogleTest finds this by name and shows a failing case as, for example, 198px@8.
void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.width << "px@" << c.bits;
}

class BmpRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(BmpRoundTripTest, QtReadsBackEveryPixelAsConverted) {
    const auto [width, bits] = GetParam();
    const int height = width == 198 ? 198 : 3;
    const QImage image = TestImage(width, height);
    MemorySink sink;
    ASSERT_TRUE(EncodeBmp(image, bits, sink));
    const std::vector<std::uint8_t>& f = sink.data;
    const BmpLayout layout = LayoutFor(width, height, bits);

    // File header.
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(U32(f, 2), f.size());
    EXPECT_EQ(U32(f, 2), static_cast<std::uint32_t>(layout.fileSize));
    EXPECT_EQ(U16(f, 6), 0);
    EXPECT_EQ(U16(f, 8), 0);
    // The colour table has 2^bits entries of 4 bytes: 54 + 1024 = 1078 at 8 bits, 54 + 8 = 62 at 1
    // bit, and no table at 24.
    EXPECT_EQ(U32(f, 10), 54u + (bits <= 8 ? (4u << bits) : 0u));
    // Info header.
    EXPECT_EQ(U32(f, 14), 40u);
    EXPECT_EQ(static_cast<std::int32_t>(U32(f, 18)), width);
    // A positive height means that the rows are stored from the bottom up.
    EXPECT_EQ(static_cast<std::int32_t>(U32(f, 22)), height);
    EXPECT_EQ(U16(f, 26), 1);
    EXPECT_EQ(U16(f, 28), bits);
    // These are the compression, image size, resolution and colour count fields. Zero stands for
    // uncompressed data and a full colour table.
    for (std::size_t at : {30u, 34u, 38u, 42u, 46u, 50u}) {
        EXPECT_EQ(U32(f, at), 0u) << at;
    }
    // Row padding is zero.
    const int used = (width * bits + 7) / 8;
    // A width of 198 at 4 bits uses 99 bytes of a 100-byte row, leaving one to check. Spare bits
    // inside the last used byte are not looked at.
    for (int row = 0; row < height; ++row) {
        for (int i = used; i < layout.rowSize; ++i) {
            EXPECT_EQ(f[static_cast<std::size_t>(layout.pixelOffset + row * layout.rowSize + i)], 0)
                << row;
        }
    }

    QByteArray bytes(reinterpret_cast<const char*>(f.data()), static_cast<qsizetype>(f.size()));
    // QBuffer works on the array it is given, so bytes must outlive the reader.
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "bmp");
    const QImage decoded = reader.read();
    ASSERT_FALSE(decoded.isNull()) << reader.errorString().toStdString();
    ASSERT_EQ(decoded.size(), image.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Alpha is forced to opaque so that only the colour is compared.
            ASSERT_EQ(decoded.pixel(x, y) | 0xFF000000u, Converted(image.pixel(x, y), bits))
                << x << "," << y;
        }
    }
}

std::vector<RoundTrip> AllRoundTrips() {
    std::vector<RoundTrip> cases;
    for (int bits : {1, 4, 8, 24}) {
        // Around the encoder's groups of 4 and 8 pixels, and the seal's own width.
        for (int width : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 198}) {
            cases.push_back({width, bits});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(WidthsAndDepths, BmpRoundTripTest, ::testing::ValuesIn(AllRoundTrips()));

struct SizeCase {
    int bits;
    int rowSize, pixelArray, colorTable, offBits, fileSize;
};

class SealImageSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SealImageSizeTest, TheSealImageComesOutToTheByte) {
    const SizeCase& c = GetParam();
    const BmpLayout l = LayoutFor(198, 198, c.bits);
    EXPECT_EQ(l.rowSize, c.rowSize);
    EXPECT_EQ(l.pixelArraySize, c.pixelArray);
    EXPECT_EQ(l.colorTableSize, c.colorTable);
    EXPECT_EQ(l.pixelOffset, c.offBits);
    MemorySink sink;
    ASSERT_TRUE(EncodeBmp(TestImage(198, 198), c.bits, sink));
    // Measured on the bytes written, not on the layout, so the encoder and LayoutFor are held to
    // the same numbers separately.
    EXPECT_EQ(sink.data.size(), static_cast<std::size_t>(c.fileSize));
}

// At 24 bits a row is 198 * 3 = 594 bytes, padded to 596; 198 rows make 118008, and the 54 header
// bytes bring the file to 118062.
INSTANTIATE_TEST_SUITE_P(Depths, SealImageSizeTest,
                         ::testing::Values(SizeCase{24, 596, 118008, 0, 54, 118062},
                                           SizeCase{8, 200, 39600, 1024, 1078, 40678},
                                           SizeCase{4, 100, 19800, 64, 118, 19918},
                                           SizeCase{1, 28, 5544, 8, 62, 5606}));

// Two colours from every cube of the 5-bits-per-channel grid (the encoder remembers 8-bit
// indices by cube): each takes its own nearest entry at 4 and 8 bits.
TEST(BmpEncoder, EveryCubeOfColoursTakesItsNearestEntry) {
    QImage image(256, 256, QImage::Format_RGB32);
    std::mt19937 random(15);
    for (int i = 0; i < 256 * 256; ++i) {
        // The 65536 pixels run through the 32768 cubes twice, so the second colour of a cube comes
        // 128 rows below the first.
        const int cube = i % 32768;
        // Five bits per channel, red highest: cube 1057 is 1024 + 32 + 1, which gives 8, 8, 8. An
        // offset of at most 7 keeps the colour in its cube.
        const int r = ((cube >> 10) & 31) << 3, g = ((cube >> 5) & 31) << 3, b = (cube & 31) << 3;
        const auto offset = [&] { return static_cast<int>(random() % 8); };
        image.setPixel(i % 256, i / 256, qRgb(r + offset(), g + offset(), b + offset()));
    }
    for (int bits : {4, 8}) {
        MemorySink sink;
        ASSERT_TRUE(EncodeBmp(image, bits, sink));
        QByteArray bytes(reinterpret_cast<const char*>(sink.data.data()),
                         static_cast<qsizetype>(sink.data.size()));
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "bmp");
        const QImage decoded = reader.read();
        // A failed read gives a null image of size 0 by 0, which stops the test here before any
        // pixel is read.
        ASSERT_EQ(decoded.size(), image.size());
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                ASSERT_EQ(decoded.pixel(x, y) | 0xFF000000u, Converted(image.pixel(x, y), bits))
                    << bits << " bits, " << x << "," << y;
            }
        }
    }
}

TEST(BmpEncoder, ColourTablesAreStoredBlueGreenRedZero) {
    MemorySink sink;
    ASSERT_TRUE(EncodeBmp(TestImage(2, 2), 8, sink));
    const auto& f = sink.data;
    // Entry 8: C0DCC0; entry 9: A6CAF0; entry 246: FFFBF0; entry 77 = 64+8+5: red 5*0x20,
    // green 1*0x20, blue 1*0x40.
    const auto entry = [&](int i) {
        return std::array<int, 4>{f[54 + i * 4], f[55 + i * 4], f[56 + i * 4], f[57 + i * 4]};
    };
    EXPECT_EQ(entry(8), (std::array<int, 4>{0xC0, 0xDC, 0xC0, 0}));
    EXPECT_EQ(entry(9), (std::array<int, 4>{0xF0, 0xCA, 0xA6, 0}));
    EXPECT_EQ(entry(246), (std::array<int, 4>{0xF0, 0xFB, 0xFF, 0}));
    EXPECT_EQ(entry(77), (std::array<int, 4>{0x40, 0x20, 0xA0, 0}));
    EXPECT_EQ(entry(255), (std::array<int, 4>{0xFF, 0xFF, 0xFF, 0}));
}

TEST(BmpEncoder, OneBitThresholdAndTies) {
    QImage image(3, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(128, 127, 127)); // 382: black
    image.setPixel(1, 0, qRgb(128, 128, 127)); // 383: white
    image.setPixel(2, 0, qRgb(255, 0, 0));
    MemorySink sink;
    ASSERT_TRUE(EncodeBmp(image, 1, sink));
    // Pixel data starts at 62, with the leftmost pixel in the highest bit. Red sums to 255 and
    // turns black, so the three pixels give 0, 1, 0 and the spare bits stay zero.
    EXPECT_EQ(sink.data[62], 0b01000000);
    // 4 bits: pure red is an exact match for entry 9.
    MemorySink four;
    ASSERT_TRUE(EncodeBmp(image, 4, four));
    // Two pixels share a byte, the left one in the high half, so the third pixel is the high half
    // of the second byte after offset 118.
    EXPECT_EQ(four.data[118 + 1] >> 4, 9);
}

TEST(BmpEncoder, DisplayDepthChoosesTheBitCount) {
    // Depths between two bit counts go up to the next one, and 32 comes down to 24.
    const std::pair<int, int> table[] = {{0, 1}, {1, 1},   {2, 4},   {4, 4},   {5, 8},
                                         {8, 8}, {15, 24}, {16, 24}, {24, 24}, {32, 24}};
    for (const auto& [depth, bits] : table) {
        EXPECT_EQ(BitCountForDisplayDepth(depth), bits) << depth;
    }
}

TEST(BmpEncoder, RefusesWhatItCannotWrite) {
    // Both refused calls share this sink, so the final check shows that neither wrote a byte
    // before failing.
    MemorySink sink;
    EXPECT_FALSE(EncodeBmp(QImage(), 24, sink));
    EXPECT_FALSE(EncodeBmp(TestImage(2, 2), 16, sink));
    EXPECT_TRUE(sink.data.empty());
}

} // namespace

#include "export/PngEncoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <zlib.h>

namespace output {

namespace {

// Opaque seals are flat colour that level 2 packs as tightly as per-row filters at level 6
// would; transparent ones have soft alpha edges that need level 6 to stay as small.
constexpr int kOpaqueLevel = 2;
constexpr int kAlphaLevel = 6;

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// Length, type, data, then the CRC of type and data.
void Chunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data,
           std::size_t size) {
    Put32(out, static_cast<std::uint32_t>(size));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(size + 4));
    Put32(out, static_cast<std::uint32_t>(crc));
}

// The rows of one band as PNG wants them: a filter byte (0, none), then the samples, never
// premultiplied. Premultiplied pixels are divided out here, in integers, rather than by
// QImage::convertToFormat: its SIMD paths divide with the processor's approximate reciprocal,
// and the same seal came out a shade different on different machines.
void Scanlines(const QImage& band, bool alpha, std::vector<std::uint8_t>& raw) {
    const int w = band.width(), h = band.height();
    const bool premultiplied = band.format() == QImage::Format_ARGB32_Premultiplied;
    const std::size_t channels = alpha ? 4 : 3;
    const std::size_t rowBytes = 1 + channels * static_cast<std::size_t>(w);
    raw.resize(rowBytes * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(band.constScanLine(y));
        std::uint8_t* row = raw.data() + rowBytes * static_cast<std::size_t>(y);
        *row++ = 0;
        for (int x = 0; x < w; ++x) {
            const QRgb pixel = premultiplied ? qUnpremultiply(src[x]) : src[x];
            *row++ = static_cast<std::uint8_t>(qRed(pixel));
            *row++ = static_cast<std::uint8_t>(qGreen(pixel));
            *row++ = static_cast<std::uint8_t>(qBlue(pixel));
            if (alpha) {
                *row++ = static_cast<std::uint8_t>(qAlpha(pixel));
            }
        }
    }
}

// The image's scanlines deflated a band of rows at a time: besides the image and what it
// packs into, only one band's samples are held, whatever the image's size.
std::vector<std::uint8_t> DeflateRows(const QImage& image, bool alpha, int level) {
    z_stream z{};
    if (deflateInit(&z, level) != Z_OK) {
        return {};
    }
    const QImage::Format format = !alpha ? QImage::Format_RGB32
                                         : (image.format() == QImage::Format_ARGB32_Premultiplied
                                                ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_ARGB32);
    constexpr int kBandRows = 64;
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> raw;
    std::uint8_t buffer[65536];
    int result = Z_OK;
    for (int y = 0; y < image.height() && result != Z_STREAM_ERROR; y += kBandRows) {
        const int rows = std::min(kBandRows, image.height() - y);
        const bool last = y + rows >= image.height();
        if (image.format() == format) {
            // The band shares the image's pixels.
            const QImage band(image.constScanLine(y), image.width(), rows, image.bytesPerLine(),
                              format);
            Scanlines(band, alpha, raw);
        } else {
            Scanlines(image.copy(0, y, image.width(), rows).convertToFormat(format), alpha, raw);
        }
        z.next_in = raw.data();
        z.avail_in = static_cast<uInt>(raw.size());
        do { // until deflate leaves room in the buffer: then it has taken all of the band
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        } while (z.avail_out == 0 && result != Z_STREAM_ERROR);
    }
    deflateEnd(&z);
    if (result != Z_STREAM_END) {
        return {};
    }
    return out;
}

} // namespace

std::vector<std::uint8_t> EncodePng(const QImage& source) {
    if (source.isNull()) {
        return {};
    }
    const bool alpha = source.hasAlphaChannel();
    const QImage& image = source;
    const std::vector<std::uint8_t> compressed =
        DeflateRows(image, alpha, alpha ? kAlphaLevel : kOpaqueLevel);
    if (compressed.empty()) {
        return {};
    }
    std::vector<std::uint8_t> out;
    out.reserve(compressed.size() + 128);
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), kSignature, kSignature + 8);

    std::array<std::uint8_t, 13> header{};
    const auto be32 = [](std::uint8_t* p, std::uint32_t v) {
        p[0] = static_cast<std::uint8_t>(v >> 24);
        p[1] = static_cast<std::uint8_t>(v >> 16);
        p[2] = static_cast<std::uint8_t>(v >> 8);
        p[3] = static_cast<std::uint8_t>(v);
    };
    be32(header.data(), static_cast<std::uint32_t>(image.width()));
    be32(header.data() + 4, static_cast<std::uint32_t>(image.height()));
    header[8] = 8;             // bits per sample
    header[9] = alpha ? 6 : 2; // RGBA or RGB
    Chunk(out, "IHDR", header.data(), header.size());

    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        std::array<std::uint8_t, 9> phys{};
        be32(phys.data(), static_cast<std::uint32_t>(image.dotsPerMeterX()));
        be32(phys.data() + 4, static_cast<std::uint32_t>(image.dotsPerMeterY()));
        phys[8] = 1; // the unit is the metre
        Chunk(out, "pHYs", phys.data(), phys.size());
    }
    Chunk(out, "IDAT", compressed.data(), compressed.size());
    Chunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace output

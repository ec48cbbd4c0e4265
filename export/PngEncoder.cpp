#include "PngEncoder.h"

#include <array>
#include <cstring>
#include <zlib.h>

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

// The scanlines as PNG wants them: a filter byte (0, none), then the samples.
std::vector<std::uint8_t> Scanlines(const QImage& image, bool alpha) {
    const int w = image.width(), h = image.height();
    const std::size_t channels = alpha ? 4 : 3;
    const std::size_t rowBytes = 1 + channels * static_cast<std::size_t>(w);
    std::vector<std::uint8_t> raw(rowBytes * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint8_t* row = raw.data() + rowBytes * static_cast<std::size_t>(y);
        *row++ = 0;
        for (int x = 0; x < w; ++x) {
            *row++ = static_cast<std::uint8_t>(qRed(src[x]));
            *row++ = static_cast<std::uint8_t>(qGreen(src[x]));
            *row++ = static_cast<std::uint8_t>(qBlue(src[x]));
            if (alpha) {
                *row++ = static_cast<std::uint8_t>(qAlpha(src[x]));
            }
        }
    }
    return raw;
}

std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& raw, int level) {
    z_stream z{};
    if (deflateInit(&z, level) != Z_OK) {
        return {};
    }
    std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(raw.size())));
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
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
    const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const QImage image = source.format() == format ? source : source.convertToFormat(format);
    const std::vector<std::uint8_t> compressed =
        Deflate(Scanlines(image, alpha), alpha ? kAlphaLevel : kOpaqueLevel);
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

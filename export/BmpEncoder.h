#pragma once
// Encodes an image as an uncompressed Windows BMP: a 14-byte file header, a 40-byte info
// header, a colour table of 2^b entries for b = 1, 4 or 8 bits, and the rows bottom-up, each
// padded with zeros to a multiple of 4 bytes. The encoder writes to a byte sink in exactly
// two writes: the file header, then the info header, colour table and pixels.
//
// Conversion of each pixel to b bits:
// - 24: blue, green, red.
// - 1: table black, white; white when red + green + blue > 382.
// - 4: the 16-colour table; 8: the 256-colour default table. Each pixel takes the nearest
//   entry by squared RGB distance (exact match first, ties to the lowest index); at 8 bits
//   every channel c is first made (c & 0xF8) | 4.
// An unsupported bit count or a null image writes nothing and returns false.

#include <QImage>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace output {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Returns false when the bytes could not all be taken.
    virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
};

class MemorySink final : public ByteSink {
  public:
    bool Write(std::span<const std::uint8_t> bytes) override {
        data.insert(data.end(), bytes.begin(), bytes.end());
        return true;
    }
    std::vector<std::uint8_t> data;
};

// The file's bit count for a display of the given depth: 1 or less: 1; 2-4: 4; 5-8: 8;
// more: 24.
int BitCountForDisplayDepth(int depth);

struct BmpLayout {
    int rowSize;
    int pixelArraySize;
    int colorTableSize;
    int fileSize;
    int pixelOffset;
};
BmpLayout LayoutFor(int width, int height, int bitCount);

struct PaletteEntry {
    std::uint8_t red, green, blue;
};
// The colour table used at 1, 4 and 8 bits.
std::span<const PaletteEntry> PaletteFor(int bitCount);

// The whole file in one buffer; empty for an unsupported bit count or a null image.
// pelsPerMeter, when not 0, is recorded as the image's resolution (both axes).
std::vector<std::uint8_t> EncodeBmpBytes(const QImage& image, int bitCount, int pelsPerMeter = 0);
// The same through a sink, in the two writes above.
bool EncodeBmp(const QImage& image, int bitCount, ByteSink& sink, int pelsPerMeter = 0);

} // namespace output

#include "BmpEncoder.h"

namespace {

constexpr std::array<PaletteEntry, 2> kPalette1{{{0, 0, 0}, {255, 255, 255}}};

constexpr std::array<PaletteEntry, 16> kPalette4{{
    {0x00, 0x00, 0x00},
    {0x80, 0x00, 0x00},
    {0x00, 0x80, 0x00},
    {0x80, 0x80, 0x00},
    {0x00, 0x00, 0x80},
    {0x80, 0x00, 0x80},
    {0x00, 0x80, 0x80},
    {0x80, 0x80, 0x80},
    {0xC0, 0xC0, 0xC0},
    {0xFF, 0x00, 0x00},
    {0x00, 0xFF, 0x00},
    {0xFF, 0xFF, 0x00},
    {0x00, 0x00, 0xFF},
    {0xFF, 0x00, 0xFF},
    {0x00, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF},
}};

constexpr std::array<PaletteEntry, 256> MakePalette8() {
    std::array<PaletteEntry, 256> p{};
    constexpr PaletteEntry low[10] = {{0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00},
                                      {0x80, 0x80, 0x00}, {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80},
                                      {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0}, {0xC0, 0xDC, 0xC0},
                                      {0xA6, 0xCA, 0xF0}};
    constexpr PaletteEntry high[10] = {{0xFF, 0xFB, 0xF0}, {0xA0, 0xA0, 0xA4}, {0x80, 0x80, 0x80},
                                       {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
                                       {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF},
                                       {0xFF, 0xFF, 0xFF}};
    for (int i = 0; i < 256; ++i) {
        p[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>((i & 7) * 0x20),
                                          static_cast<std::uint8_t>(((i >> 3) & 7) * 0x20),
                                          static_cast<std::uint8_t>((i >> 6) * 0x40)};
    }
    for (int i = 0; i < 10; ++i) {
        p[static_cast<std::size_t>(i)] = low[i];
        p[static_cast<std::size_t>(246 + i)] = high[i];
    }
    return p;
}

constexpr std::array<PaletteEntry, 256> kPalette8 = MakePalette8();

int Nearest(std::span<const PaletteEntry> palette, int r, int g, int b) {
    int best = 0;
    int bestDistance = INT32_MAX;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int dr = r - palette[i].red;
        const int dg = g - palette[i].green;
        const int db = b - palette[i].blue;
        const int d = dr * dr + dg * dg + db * db;
        if (d == 0) {
            return static_cast<int>(i);
        }
        if (d < bestDistance) { // strict: a tie keeps the lower index
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

} // namespace

int BitCountForDisplayDepth(int depth) {
    if (depth <= 1) {
        return 1;
    }
    if (depth <= 4) {
        return 4;
    }
    if (depth <= 8) {
        return 8;
    }
    return 24;
}

BmpLayout LayoutFor(int width, int height, int bitCount) {
    BmpLayout l{};
    l.rowSize = static_cast<int>(((static_cast<long long>(width) * bitCount + 31) / 32) * 4);
    l.pixelArraySize = l.rowSize * height;
    l.colorTableSize = bitCount <= 8 ? (1 << bitCount) * 4 : 0;
    l.pixelOffset = 54 + l.colorTableSize;
    l.fileSize = l.pixelOffset + l.pixelArraySize;
    return l;
}

std::span<const PaletteEntry> PaletteFor(int bitCount) {
    switch (bitCount) {
    case 1:
        return kPalette1;
    case 4:
        return kPalette4;
    case 8:
        return kPalette8;
    default:
        return {};
    }
}

bool EncodeBmp(const QImage& source, int bitCount, ByteSink& sink, int pelsPerMeter) {
    if (source.isNull() || (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)) {
        return false;
    }
    const QImage image = source.format() == QImage::Format_RGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    const BmpLayout layout = LayoutFor(w, h, bitCount);

    std::uint8_t fileHeader[14] = {'B', 'M'};
    Put32(fileHeader + 2, static_cast<std::uint32_t>(layout.fileSize));
    Put32(fileHeader + 10, static_cast<std::uint32_t>(layout.pixelOffset));

    // The block: info header, colour table, pixel rows; padding stays zero.
    std::vector<std::uint8_t> block(
        static_cast<std::size_t>(40 + layout.colorTableSize + layout.pixelArraySize), 0);
    std::uint8_t* info = block.data();
    Put32(info + 0, 40);
    Put32(info + 4, static_cast<std::uint32_t>(w));
    Put32(info + 8, static_cast<std::uint32_t>(h));
    Put16(info + 12, 1);
    Put16(info + 14, static_cast<std::uint32_t>(bitCount));
    Put32(info + 24, static_cast<std::uint32_t>(pelsPerMeter));
    Put32(info + 28, static_cast<std::uint32_t>(pelsPerMeter));

    const std::span<const PaletteEntry> palette = PaletteFor(bitCount);
    std::uint8_t* table = block.data() + 40;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        table[i * 4 + 0] = palette[i].blue;
        table[i * 4 + 1] = palette[i].green;
        table[i * 4 + 2] = palette[i].red;
    }

    // The seal has few distinct colours (white, its colour, antialiasing shades): a small
    // open-addressed cache keeps the nearest-entry search to once per colour.
    constexpr std::size_t kSlots = 4096;
    struct Slot {
        QRgb rgb;
        int index;
    };
    std::vector<Slot> cache(kSlots, Slot{0, -1});
    const auto lookup = [&](QRgb px) {
        px &= 0xFFFFFFu;
        std::size_t slot = (px * 2654435761u) >> 20 & (kSlots - 1);
        for (std::size_t probe = 0; probe < kSlots; ++probe, slot = (slot + 1) & (kSlots - 1)) {
            if (cache[slot].index < 0) {
                break;
            }
            if (cache[slot].rgb == px) {
                return cache[slot].index;
            }
        }
        int r = qRed(px), g = qGreen(px), b = qBlue(px);
        int i = 0;
        if (bitCount == 1) {
            i = (r + g + b > 382) ? 1 : 0;
        } else {
            if (bitCount == 8) {
                r = (r & 0xF8) | 4;
                g = (g & 0xF8) | 4;
                b = (b & 0xF8) | 4;
            }
            i = Nearest(palette, r, g, b);
        }
        if (cache[slot].index < 0) { // a full table just stops remembering
            cache[slot] = {px, i};
        }
        return i;
    };
    QRgb previous = 0;
    int previousIndex = -1;
    const auto index = [&](QRgb px) {
        if (previousIndex < 0 || px != previous) {
            previous = px;
            previousIndex = lookup(px);
        }
        return previousIndex;
    };

    std::uint8_t* pixels = table + layout.colorTableSize;
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(h - 1 - y));
        std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * layout.rowSize;
        for (int x = 0; x < w; ++x) {
            const QRgb px = src[x];
            switch (bitCount) {
            case 24:
                row[x * 3 + 0] = static_cast<std::uint8_t>(qBlue(px));
                row[x * 3 + 1] = static_cast<std::uint8_t>(qGreen(px));
                row[x * 3 + 2] = static_cast<std::uint8_t>(qRed(px));
                break;
            case 8:
                row[x] = static_cast<std::uint8_t>(index(px));
                break;
            case 4:
                row[x / 2] |= static_cast<std::uint8_t>(index(px) << ((x % 2) ? 0 : 4));
                break;
            case 1:
                row[x / 8] |= static_cast<std::uint8_t>(index(px) << (7 - x % 8));
                break;
            }
        }
    }
    return sink.Write(fileHeader) && sink.Write(block);
}

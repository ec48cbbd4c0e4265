#include "export/BmpEncoder.h"

#include <atomic>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>

namespace output {
#endif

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

namespace {

constexpr std::uint32_t kRgbMask = 0xFFFFFFu;

// 8 bits: each channel is first made (c & 0xF8) | 4, so the index depends on the top five
// bits of each: one table of 2^15 entries, filled on first use of each entry (by any thread:
// racing threads store the same value). 0 means not yet known, otherwise index + 1.
std::atomic<std::uint16_t> g_index8[1 << 15];

[[gnu::noinline]] std::uint16_t FillIndex8(std::uint32_t key, QRgb px) {
    const int r = (qRed(px) & 0xF8) | 4, g = (qGreen(px) & 0xF8) | 4, b = (qBlue(px) & 0xF8) | 4;
    const auto known = static_cast<std::uint16_t>(Nearest(kPalette8, r, g, b) + 1);
    g_index8[key].store(known, std::memory_order_relaxed);
    return known;
}

inline std::uint8_t Index8Of(QRgb px) {
    const std::uint32_t key = ((px >> 9) & 0x7C00) | ((px >> 6) & 0x03E0) | ((px >> 3) & 0x001F);
    std::uint16_t known = g_index8[key].load(std::memory_order_relaxed);
    if (known == 0) {
        known = FillIndex8(key, px);
    }
    return static_cast<std::uint8_t>(known - 1);
}

// 4 bits: the nearest of 16 entries for the exact colour. A seal has a few hundred colours
// (its ink, white and the shades between at glyph edges): a direct-mapped memo, kept per
// thread from image to image, holds the colour with its index + 1 in the top byte (0: empty,
// so it needs no initialising) and keeps the search to about once per colour.
class Index4 {
  public:
    Index4() : m_slots(ThreadSlots()) {}
    std::uint8_t operator()(QRgb px) const {
        px &= kRgbMask;
        std::uint32_t& slot = m_slots[(px * 2654435761u) >> 20];
        if ((slot & kRgbMask) != px || slot == 0) {
            const int i = Nearest(kPalette4, qRed(px), qGreen(px), qBlue(px));
            slot = px | static_cast<std::uint32_t>(i + 1) << 24;
        }
        return static_cast<std::uint8_t>((slot >> 24) - 1);
    }

  private:
    static std::uint32_t* ThreadSlots() {
        thread_local std::uint32_t memo[4096];
        return memo;
    }
    std::uint32_t* m_slots;
};

struct Index8 {
    std::uint8_t operator()(QRgb px) const { return Index8Of(px); }
};

std::uint8_t Index1(QRgb px) {
    return qRed(px) + qGreen(px) + qBlue(px) > 382 ? 1 : 0;
}

// 1 bit, straight from the pixels: white where red + green + blue > 382, eight pixels to a
// byte, the first in the high bit.
void Row1(const QRgb* src, int width, std::uint8_t* row) {
    int x = 0;
#if defined(__SSE2__)
    static constexpr std::uint8_t kReversed[16] = {0, 8, 4, 12, 2, 10, 6, 14,
                                                   1, 9, 5, 13, 3, 11, 7, 15};
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i threshold = _mm_set1_epi32(382);
    const auto white = [&](const QRgb* four) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(four));
        const __m128i sum = _mm_add_epi32(
            _mm_add_epi32(_mm_and_si128(v, low), _mm_and_si128(_mm_srli_epi32(v, 8), low)),
            _mm_and_si128(_mm_srli_epi32(v, 16), low));
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(sum, threshold)));
    };
    for (; x + 8 <= width; x += 8) {
        row[x / 8] = static_cast<std::uint8_t>(kReversed[white(src + x)] << 4 |
                                               kReversed[white(src + x + 4)]);
    }
#endif
    if (x < width) {
        std::uint8_t byte = 0;
        for (int i = x; i < width; ++i) {
            byte |= static_cast<std::uint8_t>(Index1(src[i]) << (7 - (i - x)));
        }
        row[x / 8] = byte;
    }
}

// One row's palette indices, one byte each. A seal is mostly white paper and solid ink:
// four pixels that are each either white or the last other colour met take their indices by
// mask. Other groups (glyph edges) look each pixel up; the lookups rarely miss, so nothing
// there branches on the pixels' colours.
template <class Lookup>
void IndexRow(const QRgb* __restrict src, int width, std::uint8_t* __restrict out,
              const Lookup& lookup) {
    constexpr QRgb kWhite = kRgbMask;
    const std::uint8_t whiteIndex = lookup(kWhite);
    QRgb other = src[0] & kRgbMask;
    std::uint8_t otherIndex = lookup(other);
    const auto each = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const QRgb px = src[i] & kRgbMask;
            out[i] = lookup(px);
            other = px != kWhite ? px : other;
        }
        otherIndex = lookup(other);
    };
    int x = 0;
#if defined(__SSE2__)
    const __m128i rgb = _mm_set1_epi32(static_cast<int>(kRgbMask));
    const __m128i white = _mm_set1_epi32(static_cast<int>(kWhite));
    const __m128i whiteIndices = _mm_set1_epi32(whiteIndex);
    // Four pixels: whether each is white or the other colour, and their indices if so.
    struct Group {
        __m128i isWhite;
        bool known;
    };
    const auto classify = [&](int at, __m128i otherColour) {
        const __m128i four =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at)), rgb);
        const __m128i isWhite = _mm_cmpeq_epi32(four, white);
        const __m128i known = _mm_or_si128(isWhite, _mm_cmpeq_epi32(four, otherColour));
        return Group{isWhite, _mm_movemask_epi8(known) == 0xFFFF};
    };
    const auto indices = [&](const Group& g, __m128i otherIndices) {
        return _mm_or_si128(_mm_and_si128(g.isWhite, whiteIndices),
                            _mm_andnot_si128(g.isWhite, otherIndices));
    };
    // Sixteen pixels at a time where all are known; else four at a time.
    while (x + 16 <= width) {
        const __m128i otherColour = _mm_set1_epi32(static_cast<int>(other));
        const Group a = classify(x, otherColour), b = classify(x + 4, otherColour),
                    c = classify(x + 8, otherColour), d = classify(x + 12, otherColour);
        if (a.known && b.known && c.known && d.known) {
            const __m128i otherIndices = _mm_set1_epi32(otherIndex);
            const __m128i low = _mm_packs_epi32(indices(a, otherIndices), indices(b, otherIndices));
            const __m128i high =
                _mm_packs_epi32(indices(c, otherIndices), indices(d, otherIndices));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
            x += 16;
            continue;
        }
        for (const int end = x + 16; x < end; x += 4) {
            const Group g = classify(x, _mm_set1_epi32(static_cast<int>(other)));
            if (!g.known) {
                each(x, x + 4);
                continue;
            }
            const __m128i words =
                _mm_packs_epi32(indices(g, _mm_set1_epi32(otherIndex)), _mm_setzero_si128());
            const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
            std::memcpy(out + x, &bytes, 4);
        }
    }
#endif
    if (x < width) {
        each(x, width);
    }
}

void PackRow4(const std::uint8_t* __restrict index, int width, std::uint8_t* __restrict row) {
    int x = 0;
#if defined(__SSE2__)
    // Sixteen indices to eight bytes: in each 16-bit lane the first index is the low byte.
    const __m128i low = _mm_set1_epi16(0xFF);
    for (; x + 16 <= width; x += 16) {
        const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(index + x));
        const __m128i nibbles =
            _mm_or_si128(_mm_slli_epi16(_mm_and_si128(pairs, low), 4), _mm_srli_epi16(pairs, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x / 2),
                         _mm_packus_epi16(nibbles, nibbles));
    }
#endif
    for (; x + 2 <= width; x += 2) {
        row[x / 2] = static_cast<std::uint8_t>(index[x] << 4 | index[x + 1]);
    }
    if (x < width) {
        row[x / 2] = static_cast<std::uint8_t>(index[x] << 4);
    }
}

void Row24Scalar(const QRgb* src, int width, std::uint8_t* row) {
    for (int x = 0; x < width; ++x) {
        row[x * 3 + 0] = static_cast<std::uint8_t>(qBlue(src[x]));
        row[x * 3 + 1] = static_cast<std::uint8_t>(qGreen(src[x]));
        row[x * 3 + 2] = static_cast<std::uint8_t>(qRed(src[x]));
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels at a time: one byte shuffle drops each pixel's fourth byte. The 16-byte store
// runs 4 bytes past the 12 it means, so the last group of a row goes the scalar way.
__attribute__((target("ssse3"))) void Row24Ssse3(const QRgb* src, int width, std::uint8_t* row) {
    const __m128i drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    for (; x + 5 <= width; x += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x * 3), _mm_shuffle_epi8(four, drop));
    }
    Row24Scalar(src + x, width - x, row + x * 3);
}
#endif

using Row24Function = void (*)(const QRgb*, int, std::uint8_t*);

Row24Function Row24() {
#if defined(__x86_64__) || defined(__i386__)
    static const Row24Function chosen = __builtin_cpu_supports("ssse3") ? Row24Ssse3 : Row24Scalar;
    return chosen;
#else
    return Row24Scalar;
#endif
}

} // namespace

std::vector<std::uint8_t> EncodeBmpBytes(const QImage& source, int bitCount, int pelsPerMeter) {
    if (source.isNull() || (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)) {
        return {};
    }
    const QImage image = source.format() == QImage::Format_RGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    const BmpLayout layout = LayoutFor(w, h, bitCount);

    std::vector<std::uint8_t> file(static_cast<std::size_t>(layout.fileSize));
    std::uint8_t* header = file.data();
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, static_cast<std::uint32_t>(layout.fileSize));
    Put32(header + 10, static_cast<std::uint32_t>(layout.pixelOffset));
    std::uint8_t* info = header + 14;
    Put32(info + 0, 40);
    Put32(info + 4, static_cast<std::uint32_t>(w));
    Put32(info + 8, static_cast<std::uint32_t>(h));
    Put16(info + 12, 1);
    Put16(info + 14, static_cast<std::uint32_t>(bitCount));
    Put32(info + 24, static_cast<std::uint32_t>(pelsPerMeter));
    Put32(info + 28, static_cast<std::uint32_t>(pelsPerMeter));

    const std::span<const PaletteEntry> palette = PaletteFor(bitCount);
    std::uint8_t* table = info + 40;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        table[i * 4 + 0] = palette[i].blue;
        table[i * 4 + 1] = palette[i].green;
        table[i * 4 + 2] = palette[i].red;
    }

    // Rows bottom-up; the vector came zeroed, so the padding is zero already.
    std::uint8_t* pixels = file.data() + layout.pixelOffset;
    std::vector<std::uint8_t> index(bitCount == 4 ? static_cast<std::size_t>(w) : 0);
    const Row24Function row24 = Row24();
    const Index4 index4;
    const Index8 index8;
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(h - 1 - y));
        std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * layout.rowSize;
        switch (bitCount) {
        case 24:
            row24(src, w, row);
            break;
        case 8:
            IndexRow(src, w, row, index8);
            break;
        case 4:
            IndexRow(src, w, index.data(), index4);
            PackRow4(index.data(), w, row);
            break;
        case 1:
            Row1(src, w, row);
            break;
        }
    }
    return file;
}

bool EncodeBmp(const QImage& source, int bitCount, ByteSink& sink, int pelsPerMeter) {
    const std::vector<std::uint8_t> file = EncodeBmpBytes(source, bitCount, pelsPerMeter);
    if (file.empty()) {
        return false;
    }
    const std::span<const std::uint8_t> bytes(file);
    return sink.Write(bytes.first(14)) && sink.Write(bytes.subspan(14));
}

} // namespace output

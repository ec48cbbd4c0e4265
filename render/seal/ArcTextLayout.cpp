/*
 * Places text along the top of a ring around (100, 100), one glyph per slot. LayoutArcText cuts
 * the text with SplitIntoSlots, then works outward from the middle, first down the right side and
 * then down the left, through two mirrored lambdas. Angles are worked out in double and tilts in
 * 64-bit integers; TruncateToInt and Escapement narrow them to 32 bits last.
 */
#include "render/seal/ArcTextLayout.h"

#include "render/surface/CString.h"

#include <cmath>
#include <limits>

namespace seal {

std::int32_t TruncateToInt(double value) {
    // NaN passes through std::clamp because its comparisons are false, and casting NaN or an
    // out-of-range double to an integer is undefined, so both are dealt with before the cast.
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::trunc(std::clamp(value, lo, hi)));
}

std::vector<std::string> SplitIntoSlots(std::string_view text) {
    std::vector<std::string> slots;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t length = codepage::CharLength(text, pos);
        // ABC gives AB and C; an A before a two-byte character stands alone.
        if (length == 1 && pos + 1 < text.size() && codepage::CharLength(text, pos + 1) == 1) {
            length = 2; // two one-byte characters share a slot
        }
        slots.emplace_back(text.substr(pos, length));
        pos += length;
    }
    return slots;
}

namespace {

std::int32_t Escapement(long long tenths) {
    return static_cast<std::int32_t>(
        std::clamp<long long>(tenths, std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace

std::vector<ArcGlyph> LayoutArcText(std::string_view text, int sealSize, int textInset,
                                    int charSpacing) {
    const std::vector<std::string> slots = SplitIntoSlots(text);
    const long long n = static_cast<long long>(slots.size());
    const double cx = 100;
    const double cy = 100;
    const double q = static_cast<double>(static_cast<long long>(sealSize) - textInset);
    // 6.28318 stands for a full turn; the product is formed before the division.
    const double s = charSpacing * 6.28318 / 360;
    const long long c = charSpacing;
    // This halving drops the fraction while s / 2 keeps it: at spacing 15 the first glyph stands
    // at 7.5 degrees but tilts by 70 tenths.
    const long long c2 = c / 2;

    std::vector<ArcGlyph> glyphs;
    glyphs.reserve(slots.size());
    // With q = 80 and 30 degrees, the slightly short 6.28318 gives x = 139.99997, truncated to
    // 139; a more exact constant would give a different result.
    const auto right = [&](long long slot, double a, long long e) {
        glyphs.push_back({static_cast<int>(slot), slots[static_cast<std::size_t>(slot)],
                          TruncateToInt(std::sin(a) * q + cx), TruncateToInt(cy - std::cos(a) * q),
                          Escapement(e)});
    };
    const auto left = [&](long long slot, double a, long long e) {
        glyphs.push_back({static_cast<int>(slot), slots[static_cast<std::size_t>(slot)],
                          TruncateToInt(cx - std::sin(a) * q), TruncateToInt(cy - std::cos(a) * q),
                          Escapement(e)});
    };

    // Four slots at spacing 20 put slots 2 and 3 at 10 and 30 degrees with escapements -100 and
    // -300, then 1 and 0 mirrored. Empty text has h = 0 and returns no glyphs.
    if (n % 2 == 0) {
        const long long h = n / 2;
        for (long long i = 0; i < h; ++i) {
            right(h + i, (s / 2) + (i * s), -10 * (c2 + i * c));
        }
        for (long long i = 0; i < h; ++i) {
            left(h - 1 - i, (s / 2) + (i * s), 10 * (c2 + i * c));
        }
    } else {
        const long long m = (n - 1) / 2;
        glyphs.push_back({static_cast<int>(m), slots[static_cast<std::size_t>(m)], 100,
                          TruncateToInt(cy - q), 0});
        for (long long j = 1; j <= m; ++j) {
            right(m + j, j * s, -10 * j * c);
        }
        for (long long j = 1; j <= m; ++j) {
            left(m - j, j * s, 10 * j * c);
        }
    }
    return glyphs;
}

} // namespace seal

#pragma once
// Where the characters of the main text stand along the top of the ring.
//
// The text splits into slots at character boundaries: a two- or four-byte character is one
// slot; one-byte characters go two to a slot ("AB"); a one-byte character with no one-byte
// neighbour after it is a slot of its own. Slot 0 is the leftmost.
//
// With n slots, text radius q = sealSize - inset and step s = spacing * 6.28318 / 360 rad,
// the layout (centre (100, 100), angles clockwise from straight up) is:
// - even n, h = n / 2: first slots h+i at s/2 + i*s on the right, escapement
//   -10 * (spacing/2 + i*spacing), then slots h-1-i mirrored on the left with the opposite
//   escapement (spacing/2 truncated toward zero);
// - odd n, m = (n-1)/2: slot m upright at (100, 100 - q), then slots m+j at j*s on the right
//   (escapement -10*j*spacing), then slots m-j mirrored on the left.
// A point at angle a is (100 + sin(a)*q, 100 - cos(a)*q) on the right and
// (100 - sin(a)*q, 100 - cos(a)*q) on the left, each coordinate truncated toward zero.
// Nothing is clamped: negative or huge values give whatever the formulas give, with results
// beyond the 32-bit range held at its ends.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace seal {

struct ArcGlyph {
    int slot;
    std::string bytes; // the slot's GB18030 bytes
    std::int32_t x;
    std::int32_t y;
    std::int32_t escapement; // tenths of a degree, counter-clockwise
    friend bool operator==(const ArcGlyph&, const ArcGlyph&) = default;
};

std::vector<std::string> SplitIntoSlots(std::string_view text);

// The glyphs in drawing order.
std::vector<ArcGlyph> LayoutArcText(std::string_view text, int sealSize, int textInset,
                                    int charSpacing);

// Truncation toward zero, held within the 32-bit range (NaN gives 0).
std::int32_t TruncateToInt(double value);

} // namespace seal

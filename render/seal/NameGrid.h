#pragma once
// A name seal's grid as an engraver lays it out: where each character's ink stands, and the
// fonts that make each character's ink fill its place.
//
// Columns (the custom) read right to left, each top to bottom; every column fills the height,
// so no cell is left empty: a column holding fewer characters gives each a taller place, and
// the first columns are the short ones (the surname of a three-character name fills the right
// column, its given name stands in two cells on the left; two characters stand side by side,
// tall). Rows read left to right, then top to bottom, a short row centred. The gap between
// rows equals the gap between columns, a ninth of a character's width (characters fill nine
// tenths of their pitch), and the block of ink stands in the middle of the box.
//
// Characters keep the face's proportions or grow taller, never flatter than square: one a
// little taller than square may widen to square (by kMaxWiden at most) so the grid meets the
// box on all four sides; a box too wide for its columns leaves room at its sides instead; a
// tall place stretches a character at most kMaxStretch times its natural height.

#include "DC.h"
#include "SealExtras.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The characters per column, right to left (columns), or per row, top to bottom (rows).
// Empty for no characters.
std::vector<int> GridLines(int count, TextDirection direction);

struct InkBox {
    std::string bytes; // the character
    double left = 0, top = 0, right = 0, bottom = 0;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
};

struct NameGridSizes {
    double aspect = 1; // the face's ink, height over width; <= 0 is taken as 1
    // The ink asked for each character; empty: as large as the box allows. Asked sizes
    // shrink together, keeping their proportions, when the box cannot hold them.
    std::optional<double> inkWidth;
    std::optional<double> inkHeight;
};

inline constexpr double kGridGapShare = 1.0 / 9; // the gap, in characters' widths
inline constexpr double kMaxStretch = 2.4;
inline constexpr double kMaxWiden = 1.08;

// The box each character's ink fills, in reading order, inside (left, top, right, bottom).
// An empty or inverted box gives boxes of no size at its middle.
std::vector<InkBox> LayoutNameGrid(std::string_view text, double left, double top, double right,
                                   double bottom, TextDirection direction,
                                   const NameGridSizes& sizes);

// A character drawn to fill its box: the font (lfHeight = -em, lfWidth = width; 0 natural)
// and the anchor for TA_CENTER | TA_TOP that puts the middle of its ink on the box's middle.
struct GridGlyph {
    std::string bytes;
    int em = 0;
    int width = 0;
    double x = 0;
    double y = 0;
};
// `font` gives the face, weight and character set; its size is ignored. Each character's ink
// spans its box's height (the tallest of the text does) and its width (the widest does), so
// the characters of a place keep their sizes relative to each other.
std::vector<GridGlyph> FitGlyphsToBoxes(const std::vector<InkBox>& boxes, const LOGFONT& font);

// The face's ink of the text's characters at the font's size: the tallest and the widest, and
// how far the ink of the whole line reaches above and below its anchor (TA_TOP). Measured once
// per thread for the last few dozen texts and fonts.
struct InkSize {
    double width = 0;
    double height = 0;
    double top = 0;
    double bottom = 0;
};
InkSize MeasureInkSize(std::string_view text, const LOGFONT& font);

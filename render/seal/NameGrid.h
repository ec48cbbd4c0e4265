#pragma once
// A name seal's grid as an engraver lays it out: where each character's ink stands, and the
// fonts that make each character's ink fill its place.
//
// Columns (the custom) read right to left, each top to bottom; rows left to right, then top to
// bottom, a short row centred. Of the ways to share the characters out (as many lines as the
// box's shape asks, the lines holding as evenly as they can, the short ones first or last;
// five characters as 2 + 3 or 3 + 2), the one whose characters cover most of the box is taken:
// the fullest column fills the height, a column of fewer characters has them taller and wider
// (every character stretched alike) but at most kMostAlike times the smallest's area, so that
// the characters of one seal look alike, and stands in the middle of the height. A compound
// surname (欧阳, 司马, …) is never split, and
// lines that break where the surname ends or the customary ending (之印, 印, …) begins are
// preferred. The gap between rows equals the gap between columns, a ninth of a character's
// width (or the least gap asked, when more), and the block of ink stands in the middle of the
// box.
//
// Characters keep the face's proportions or grow taller, never flatter than square: one a
// little taller than square may widen to square (by kMaxWiden at most); none is stretched more
// than kMaxStretch times its own shape (a box too tall for its characters leaves room above
// and below rather than stretch them further).

#include "render/seal/SealExtras.h"
#include "render/surface/DC.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace seal {

// Where the text's surname ends and its customary ending begins, in characters (a compound
// surname's two characters are never split); 0 and the count when there is neither.
struct NameParts {
    int surnameEnd = 0;
    int endingStart = 0;
};
NameParts PartsOfName(std::string_view gb18030);
// Whether the text begins with a compound surname.
bool StartsWithCompoundSurname(std::string_view gb18030);
// A name as the engraver cuts it: completed as `how` says (two characters with 之印 after them,
// three with 印); a name that has an ending already, or is longer, as it is.
std::string CompletedName(std::string_view gb18030, NameCompletion how = NameCompletion::Customary);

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
    // The least gap between characters filling their places, in the box's units: small
    // characters keep it rather than a ninth of their width (0: a ninth whatever the size).
    double leastGap = 0;
};

inline constexpr double kGridGapShare = 1.0 / 9; // the gap, in characters' widths
inline constexpr double kMaxStretch = 1.6;
inline constexpr double kMaxWiden = 1.08;
// The largest character's area over the smallest's, at most (the ink's boxes).
inline constexpr double kMostAlike = 1.2;

struct NameGridLayout {
    std::vector<int> lines;    // characters per column, right to left (or per row, top to bottom)
    std::vector<InkBox> boxes; // where each character's ink stands, in reading order
    // Sizes asked: the share of them the box holds (1 when they fit, or nothing was asked).
    double shrink = 1;
};

// The boxes inside (left, top, right, bottom). An empty or inverted box gives boxes of no size
// at its middle.
NameGridLayout LayoutNameGrid(std::string_view text, double left, double top, double right,
                              double bottom, TextDirection direction, const NameGridSizes& sizes);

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

} // namespace seal

#pragma once
// Settings beyond the dialog's eighteen: a lower arc of text, ring widths and an inner ring,
// oval and rectangular seals, any colour, text fitted to a span, and wear. The defaults draw
// exactly what the eighteen alone draw (the same operations, the same pixels), so a design
// that sets none of them is unchanged. Lengths are canvas pixels, as everywhere; the design
// files check the ranges (design/RenderJob.cpp), the renderer holds values within sane bounds.

#include "render/surface/CString.h"
#include "render/surface/Gdi.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Picture; // render/surface/Picture.h

namespace seal {

enum class SealShape { Circle, Ellipse, Rectangle };

// How one text element is set, where it differs from the seal's: a face of its own (a family
// or one of the font list's names, GB18030 as the font record takes it; empty: the seal's
// face) and a weight (1 to 1000, 400 normal, 700 bold; empty: the element's customary one).
struct TextStyle {
    CString face;
    std::optional<int> weight;
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};
enum class TextDirection { Columns, Rows };
// Red on white (relief, 阳文/朱文), or white on red (intaglio, 阴文/白文): the face inside the
// frame filled with ink and the text and star cut out of it.
enum class SealCut { Relief, Intaglio };

// How a name in a grid is completed with its customary ending, when it has none (the name
// itself stays as typed).
enum class NameCompletion {
    CompoundSurname, // a compound surname and a one-character given name: 欧阳修 as 欧阳修印,
                     // as engravers cut it rather than one large character beside two small
    Customary, // that, and two characters as 张三之印, three as 王小明印
    None,      // every name as typed
};

// Text along the frame, placed by exact measures rather than the element's inset, spacing and
// span (the millimetre designs resolve to these). The text follows the frame's inner edge, the
// ellipse of half-axes edgeA x edgeB about the centre, at fixed distances along its normal, so
// it keeps its distance from the border all the way round an oval.
struct CurvePlacement {
    double edgeA = 0;
    double edgeB = 0;
    double anchorInset = 0; // from the edge inwards to each glyph's anchor (its top edge's middle)
    double middleInset = 0; // to the middle of the glyphs' ink: the curve they are spaced along
    double spanDegrees = 0; // the angle at the centre between the first and last glyphs' middles
    // Where each glyph's middle stands: its distance along that curve from the top (or bottom)
    // point, left to right. Empty, or not one a character: spread at equal distances.
    std::vector<double> offsets;
    friend bool operator==(const CurvePlacement&, const CurvePlacement&) = default;
};

// The main text in a grid by exact measures: the box its ink fills, the margin a line printed
// across it keeps from the grid, and the ink asked of each character (empty: as large as its
// place allows).
struct GridPlacement {
    double left = 0, top = 0, right = 0, bottom = 0;
    double margin = 0;
    std::optional<double> inkWidth;
    std::optional<double> inkHeight;
    double leastGap = 0; // between characters filling their places, whatever their size
    friend bool operator==(const GridPlacement&, const GridPlacement&) = default;
};

// A line set in cells (the invoice seal's taxpayer number): every character drawn `advance`
// wide (its advance, the glyph narrowed or widened to it), its ink centred in a cell `pitch`
// wide, the cells centred on the seal's axis: each character has the same room whatever it is.
struct CellLine {
    double pitch = 0;
    double advance = 0;
    friend bool operator==(const CellLine&, const CellLine&) = default;
};

// Where a grid's ink may stand.
struct GridBox {
    double left = 0, top = 0, right = 0, bottom = 0;
    double margin = 0;
};

struct SealExtras {
    // The line along the bottom of the ring, read left to right, each glyph's top toward the
    // centre; its outer edge bottomTextInset inside the ring.
    CString bottomText;
    int bottomTextSize = 14;   // cell height
    int bottomTextWidth = 0;   // average character width; 0: natural
    int bottomTextSpacing = 7; // degrees between characters (along an ellipse: its share)
    int bottomTextInset = 6;
    int bottomTextSpan = 0; // degrees the whole line covers; 0: bottomTextSpacing decides

    int borderWidth = 5;    // the ring's pen
    int innerRing = 0;      // gap from the ring to a second ring; 0: none
    int innerRingWidth = 1; // its pen

    SealShape shape = SealShape::Circle;
    std::optional<int> sealHeight; // vertical half-axis of an ellipse or rectangle; a circle
                                   // has none (the size is its radius both ways)
    int cornerRadius = 0;          // rectangle: its outline's corners
    // A millimetre design's corners, by the border's outer edge (any border keeps them round):
    // rules over cornerRadius when set.
    std::optional<int> outerCornerRadius;
    TextDirection textDirection = TextDirection::Columns; // rectangle's main text
    NameCompletion completeName = NameCompletion::CompoundSurname;

    std::optional<COLORREF> color; // any colour; else the colour index decides
    SealCut cut = SealCut::Relief;
    int mainTextSpan = 0; // degrees the main text covers; 0: the char spacing decides
    int wear = 0;         // 0 to 100: as a worn stamp prints (see StampWear.h)
    int wearSeed = 0;

    // Each element's own face and weight. Customary weights: the main text and the first
    // inscription bold, the second inscription and the lower arc normal.
    TextStyle mainTextStyle;
    TextStyle subText1Style;
    TextStyle subText2Style;
    TextStyle bottomTextStyle;

    // Exact placements (empty: the settings above place the element). A line given a tracking
    // is set character by character, that much space between the characters' advances, and
    // centred on them. The lower text given a line top runs straight across, its anchors that
    // far below the centre, instead of along the arc.
    std::optional<CurvePlacement> mainTextCurve;
    std::optional<CurvePlacement> bottomTextCurve;
    std::optional<GridPlacement> mainTextGrid; // whatever the shape
    std::optional<double> subText1Tracking;
    std::optional<double> subText2Tracking;
    std::optional<CellLine> subText2Cells; // before the tracking
    std::optional<double> bottomTextTracking;
    std::optional<int> bottomTextLineTop;

    // Anti-counterfeit details (SecurityPattern.h); at their defaults none is drawn.
    int securityLines = 0;              // fine waves across the face, 0 to 50
    int securityLineWidth = 1;          // their pen
    int securitySeed = 0;               // the same seed, the same lines
    bool securityLinesOverText = false; // false: each line stops its own width short of text
    CString microText;                  // repeated round a closed ring
    int microTextHeight = 2;            // the ink of its tallest character
    int microTextRadius = 0;            // to the middle of its ink along the horizontal
                                        // half-axis; 0: its own height inside the border
    // A picture in place of the star, drawn in the ink (its own colours when asked), its larger
    // side centreImageSize (0: the star's diameter), centred on the frame. centreImageFile is
    // the file it was read from, as the design names it; only the picture is drawn.
    std::string centreImageFile;
    std::shared_ptr<const Picture> centreImage;
    int centreImageSize = 0;
    bool centreImageKeepColours = false;

    friend bool operator==(const SealExtras&, const SealExtras&) = default;
};

} // namespace seal

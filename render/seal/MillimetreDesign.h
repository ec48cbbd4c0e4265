#pragma once
// A seal given in millimetres, measured as a seal form writes its numbers and a ruler checks
// them on the printed seal, and how it becomes the renderer's settings.
//
// What each length measures (all on the ink):
// - width, height: the frame's outer edge, across and from top to bottom (a circle: width).
// - border: the frame's stroke. innerRingGap: paper between the border's inner edge and the
//   inner ring's outer edge; innerRingWidth: that ring's stroke. cornerRadius: the rectangle's
//   outer corners.
// - A text's height: the ink of its tallest character (along an arc, the character upright);
//   its width: the ink of its widest character. With no width the face keeps its proportions.
// - The main text: gap, from the border's inner edge to the characters' ink; span, the angle
//   at the centre between the middles of the first and last characters (degrees).
// - A line across the seal: top (or middle) of its ink below the centre line, negative above;
//   length, from the first character's ink to the last one's, or else spacing, the extra room
//   between neighbouring characters.
// - The lower arc: gap from the border's inner edge to the characters' outer ink; span as the
//   main text's. Given a top instead, it is a line across.
// - starDiameter: the circle through the star's points.
// A rectangle's (or a name seal's) main text stands in a grid inside the border, gap from its
// inner edge, each character's ink in the middle of its cell; with no height the characters
// fill nine tenths of the cell, keeping their proportions.
//
// The renderer draws a millimetre design in canvas units of 1/100 mm about the canvas centre,
// so positions are exact to 0.01 mm wherever the output is antialiased or vector.

#include "render/seal/SealExtras.h"
#include "render/seal/SealSettings.h"

#include <optional>
#include <string>

namespace seal {

inline constexpr double kUnitsPerMillimetre = 100;
// A grid's characters stand at least 0.3 mm apart in the ink: their places a little more.
inline constexpr double kLeastGridGapMm = 0.32;

struct ArcTextMeasures {
    std::optional<double> height; // empty: 6 mm along an arc; a grid's characters fill their places
    std::optional<double> width;
    double gap = 0;
    double span = 0; // degrees
};

struct LineMeasures {
    double height = 0;
    std::optional<double> width;
    std::optional<double> length;
    double spacing = 0;
    std::optional<double> top;
    std::optional<double> middle; // used when top is empty
    // The design (not its form or the defaults) gives the line's place: it stays there.
    bool placed = false;
    // Set in cells, as a taxpayer number is: the height measured on the flat-topped digits
    // (1, 7), every character `width` wide by its advance (the glyph narrowed or widened to
    // it), its ink centred in a cell of its own, the cells spread over the length (sub-text2
    // only). Letters thus never change the digits.
    bool cells = false;
    friend bool operator==(const LineMeasures&, const LineMeasures&) = default;
};

// The main text's span when the design gives none: so many degrees a character, held within
// [min, max] (an invoice seal's name covers 210 to 260 degrees whatever its length). A longer
// name may take more, up to most, where the rest of the seal leaves room.
struct SpanRule {
    double perCharacter = 20;
    double min = 150;
    double max = 270;
    double most = 300;
    double For(int characters) const;
};

struct MillimetreDesign {
    double width = 42;
    std::optional<double> height; // ellipse and rectangle; empty: as wide
    double border = 1.2;
    std::optional<double> innerRingGap;
    double innerRingWidth = 0.3;
    double cornerRadius = 0;
    bool grid = false; // the main text in a grid (always on a rectangle)
    // No height: 6 mm along a ring, filling its places in a grid; no width: the face's own
    // proportions. Span 0: as nameSpan gives it.
    ArcTextMeasures main{std::nullopt, std::nullopt, 1.0, 0};
    SpanRule nameSpan;
    double starDiameter = 14;
    // The two lines under the star, as the classic seal sets them.
    LineMeasures subText1{4.0, std::nullopt, std::nullopt, 0, 9.5, std::nullopt};
    LineMeasures subText2{2.6, std::nullopt, std::nullopt, 0, 6.2, std::nullopt};
    ArcTextMeasures bottom{2.5, std::nullopt, 1.0, 0}; // span 0: 7 degrees a character
    std::optional<double> bottomTop;                   // a line across instead of the arc
    // The anti-counterfeit details' lengths (their counts, texts and pictures are the extras').
    double securityLineWidth = 0.1;
    double microTextHeight = 0.3;
    std::optional<double> microTextRadius; // empty: its own height inside the border
    std::optional<double> centreImageSize; // empty: the star's diameter
    // Not a key of any design: the training scenes fit and place their names along the ring
    // with quick trials (RingRoom::quickTrials); every output of a design, exactly.
    bool quickRingTrials = false;
};

// Sets every length of the settings and extras from the design, in 1/100 mm about the canvas
// centre; the texts, faces, weights, shape and colour stay as they are and decide the fonts
// whose ink is measured. Needs a QGuiApplication (the faces are measured).
//
// A name along the ring with no span of the design's own is fitted to the room the seal leaves
// it (RingName.h), and a line under a star that the design does not place stands midway
// between the star and the name when the name comes near. Lines stacked under a grid narrow,
// then lower, to fit between the border's sides. A text longer than its room takes is still
// drawn, at the size asked (a line at the smallest), and said: which, how many characters it
// has and how many the room takes.
struct TextTooLong {
    const char* key = "main-text"; // or sub-text1, sub-text2, bottom-text
    int characters = 0;
    int most = 0;
};
std::optional<TextTooLong> ApplyMillimetres(const MillimetreDesign& design, SealSettings& settings,
                                            SealExtras& extras);

} // namespace seal

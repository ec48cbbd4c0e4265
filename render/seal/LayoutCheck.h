#pragma once
// Whether a seal's elements collide: ink of one element on another (text on the border or
// the inner ring, text on text, the star on text), characters of one text on each other, a
// lower text wound up among the name's characters, ink beyond the frame's outer edge or the
// edge of the image, a text with no room to be drawn, a grid drawn smaller than
// it asked or smaller than can be cut (under 1.5 mm, where the true size is known). Each element is
// recorded as every output draws it, operation by operation; each
// operation's ink is drawn once and remembered, and inks are compared only where their boxes
// meet. Nothing here knows how an element is laid out. A clean design (the gallery, the forms)
// gives no warning.

#include "render/seal/SealExtras.h"
#include "render/seal/SealSettings.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace seal {

enum class SealPart {
    Border,
    InnerRing,
    MainText,
    SubText1,
    SubText2,
    BottomText,
    Star,
    CentreImage, // in place of the star
    ImageEdge,
    // What the other part of a warning may be besides a part: beyond the frame's outer edge,
    // no room to be drawn at all, drawn smaller than the design asked.
    Frame,
    NoRoom,
    SizeAsked,
    TooSmall, // characters of a grid smaller than can be cut, at the seal's true size
    RunsRound // a text along the ring gone all the way round, onto its own first characters
};

struct LayoutWarning {
    SealPart part;
    SealPart other; // part itself: its characters run into each other
    friend bool operator==(const LayoutWarning&, const LayoutWarning&) = default;
};

// Where the seal stands in the image it is checked for: a canvas point c lands on the image's
// pixel scale * (c + 0.5) + offset, the image is side pixels wide, and when the true size is
// known, one canvas unit measures millimetresPerUnit on paper.
struct LayoutView {
    double scale = 1;
    int side = 198;
    double offset = 0;
    std::optional<double> millimetresPerUnit;
};

// The collisions of a seal in that view (its image decides the image's edge). Empty when the
// view has no scale.
std::vector<LayoutWarning> CheckLayout(const SealSettings& settings, const SealExtras& extras,
                                       const LayoutView& view);

// "the main text runs into the border"; "the main text's characters run into each other";
// "the lower text is cut off by the image's edge"; "the main text runs all the way round the
// ring onto its own beginning".
std::string Describe(const LayoutWarning& warning);
// The same in the desktop program's words: "印章正文压住了边框".
QString DescribeInChinese(const LayoutWarning& warning);

} // namespace seal

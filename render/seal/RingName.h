#pragma once
// Text along the frame of a round or oval seal, placed as an engraver places it, and a name
// fitted to the room the rest of the seal leaves it.
//
// Every character stands in a cell of one size (the box all of the text's inks fill), the cells
// at equal angles on a circle and with equal gaps between them on an oval, so the text is
// symmetric about the vertical axis whatever its characters' shapes. A name with Latin letters,
// digits or brackets among its characters is set by each character's own ink instead, the
// same paper between any two neighbours, its ink's ends alike seen from the centre. Its
// nearest ink keeps the gap asked from the frame's inner edge, the corners of a wide character
// included.
//
// A name that does not fit its customary span first takes more of the ring, as far as the
// seal's other parts leave room; then its characters narrow, down to half their height; then
// they lose height, down to what can still be cut (RingRoom::legibleWidth wide). Past that the
// name does not fit, and the fit says how many characters of its kind would.
//
// Lengths are canvas units about the seal's centre (0, 0), y downwards; inks are convex
// polygons, a character's upright about its anchor (the middle of its top edge).

#include "render/seal/SealGeometry.h"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace seal {

// A placement along the frame's inner edge (edgeA x edgeB) for text whose characters' inks are
// given; spanDegrees between the middles of the first and last cells. Characters marked in
// ownWidth (Latin letters, digits, brackets: see CharactersOfTheirOwnWidth) stand in cells of
// their own ink's width, with the paper between neighbours the Chinese characters have, and
// the line's ink stands in the middle of the span; with none marked (or ownWidth empty) every
// character stands in the one cell all the inks fill, as engravers set Chinese names.
//
// ByExtents spaces the cells by their extents along the curve instead of by the paper between
// their inks: each cell reaches from its anchor by its own left and right, and the paper
// between neighbours is alike measured along the curve (on a circle, cells of one size stand
// at equal angles either way). It takes time linear in the characters, where spacing by ink
// takes root searches over many trial placements; the two differ by about the curve's
// bending across a character. An oval's track is then worked out quickly too
// (TrackPrecision::Quick). See RingRoom::quickTrials.
enum class CellSpacing { ByInk, ByExtents };
CurvePlacement PlaceAlongEdge(double edgeA, double edgeB, double gap, double spanDegrees,
                              ArcSide side, const std::vector<Polygon>& inks,
                              const std::vector<bool>& ownWidth = {},
                              CellSpacing spacing = CellSpacing::ByInk);

// Which characters of a text are set by their own width along a ring: all but the
// ideographs (and kana and hangul), which share one cell.
std::vector<bool> CharactersOfTheirOwnWidth(std::string_view gb18030);

// The same for text whose anchors stand anchorInset inside the edge, as a design in pixels
// places them, the first and last anchors anchorSpan degrees apart as seen from the centre.
CurvePlacement PlaceAtInset(double edgeA, double edgeB, double anchorInset, double anchorSpan,
                            ArcSide side, const std::vector<Polygon>& inks);

// Each character's ink in the font, upright about its anchor, as a convex polygon (fewer than
// three points: no ink); remembered per thread for the last few dozen texts and fonts.
const std::vector<Polygon>& CharacterInks(std::string_view text, const struct LOGFONT& font);

// The line under the star of a round seal: it keeps its customary place unless the name comes
// nearer to it than the star does; then it rises to stand midway between the two, the paper
// to each measured on their ink.
struct LineUnderStar {
    std::vector<Polygon> inks; // its characters' ink, about the centre, at its customary place
    std::vector<Polygon> star; // the star's ink: its five points and its middle
};
// How far the line rises beside this name (placed inks about the centre): 0 or less.
// Quick: to a hundredth of the gap rather than a ten-thousandth (RingRoom::quickTrials).
double BalancedRise(const LineUnderStar& line, const std::vector<Polygon>& name,
                    bool quick = false);
// The star's ink, radius its points' distance from the centre, in convex pieces.
std::vector<Polygon> StarPieces(double radius);
std::vector<Polygon> Raised(const std::vector<Polygon>& inks, double rise);

struct RingRoom {
    double edgeA = 0, edgeB = 0; // the frame's inner edge
    double gap = 0;              // from the edge to the name's nearest ink
    double naturalSpan = 0;      // degrees a name of this length customarily takes
    double widestSpan = 0;       // the most it may take
    double neighbourPaper = 0;   // at least this much between neighbouring characters
    double otherPaper = 0;       // and between the name and every other part
    double narrowestShare = 0.5; // a character's width to its height, at the narrowest
    double legibleWidth = 0;     // no character narrower than this
    std::vector<Polygon> others; // the seal's other parts, placed
    std::optional<LineUnderStar> line;
    std::vector<bool> ownWidth; // per character: set by its own width (PlaceAlongEdge)
    // Quick trials, for seals that must look right rather than match a published layout to the
    // bit (the training scenes'): each size is tried with the name spaced ByExtents
    // (PlaceAlongEdge) rather than by its ink, spans are searched to a tenth of a millimetre
    // along the ring rather than a hundredth, and sizes to a hundredth rather than a
    // thousandth. The fit takes a fraction of the time and settles within a few per cent of
    // the exact one. The paper is still measured on the ink at every size tried, and the name
    // is placed as it was tried: the paper beside a letter, digit or bracket is then at least
    // what the seal asks, though not as even as the ink spacing leaves it.
    bool quickTrials = false;
};

struct RingFit {
    bool fits = false;
    double widthScale = 1;  // of the width asked
    double heightScale = 1; // of the height asked
    double spanDegrees = 0;
};

// inks: each character at the size asked, upright about its anchor.
RingFit FitRingName(const RingRoom& room, const std::vector<Polygon>& inks);
// Whether FitRingName finds a size for these inks, without settling it.
bool RingNameFits(const RingRoom& room, const std::vector<Polygon>& inks);
// For a name that does not fit whole (FitRingName said so): how many of its first characters
// fit, each count in the room roomFor gives it (a name's natural span grows with its length).
// The number a refusal states: a name of that many of these characters draws, one more does not.
int MostCharactersThatFit(const std::function<RingRoom(int)>& roomFor,
                          const std::vector<Polygon>& inks);

} // namespace seal

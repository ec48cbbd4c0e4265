#pragma once
// Where each line of a seal's text lies in the image a job draws, from the line's own ink: the
// labels a text detector learns from, and the strips a text recogniser reads.
//
// - A line is an element's text as it reads: the name along the ring, each column of a name
//   laid in a grid (read right to left, each top to bottom, with the form's own words when it
//   joins them), each inscription, the lower arc.
// - A line along the ring is curved: its polygon runs along the tops of its characters in
//   reading order, then back along their feet (at least 16 points), as a band of steady height
//   (a short 一 beside a tall 高 does not pinch it); any other line is the four corners of its
//   ink's box, clockwise from the top left. Every pixel the line inks lies inside, with half a
//   pixel to spare.
// - Lines with no ink (an empty text, a text with no room) are left out.
// - Wear is ignored: it only takes ink away.
// - The image is the job's Draft raster (RasterPass::Draft), as the scenes draw their seals;
//   the exact raster differs from it by slivers of antialiasing at the characters' edges.
// Needs a QGuiApplication (faces are measured).

#include "design/RenderJob.h"
#include "export/SealOutput.h"

#include <QImage>
#include <QPointF>
#include <QTransform>
#include <array>
#include <string>
#include <vector>

namespace dataset {

// One character of a line: its text and its box along its own baseline, clockwise from the
// top left as the character stands (image pixels), holding its ink.
// A pixel a character inks, in the seal's image as TextLinesOf gives it, and how strongly.
struct InkDot {
    int x, y;
    int alpha; // 1 to 255
};

struct TextCharacter {
    std::string text;
    std::array<QPointF, 4> box;
    std::vector<InkDot> ink;
};

struct TextLine {
    std::string key;  // the design key of its text: "main-text", "sub-text1", …
    std::string text; // UTF-8, in reading order
    bool curved = false;
    bool column = false;          // a column of a name laid in a grid: read top to bottom
    std::vector<QPointF> polygon; // image pixels
    // A curved line as an arc about the seal's centre (image pixels, angles in radians with y
    // downwards): reading runs from startAngle to endAngle, the characters' tops at topRadius
    // and their feet at footRadius at the farthest; tops and feet give both at angles evenly
    // spaced from startAngle to endAngle (an oval's line is nearer the centre at its ends).
    QPointF centre;
    double startAngle = 0, endAngle = 0;
    double topRadius = 0, footRadius = 0;
    std::vector<double> tops, feet;
    std::vector<TextCharacter> characters; // in the order they are drawn
};

std::vector<TextLine> TextLinesOf(const design::RenderJob& job,
                                  const output::OutputGeometry& geometry);

// The job's draft raster (as RenderRaster gives it with RasterPass::Draft) and its lines, from
// one pass: each text's ink is taken as the pass draws it (CDC::SetTextTap), not drawn again.
struct DrawnSeal {
    QImage image;
    std::vector<TextLine> lines;
};
DrawnSeal DrawWithLines(const design::RenderJob& job, const output::OutputGeometry& geometry);

// The line cut out of an image and laid straight, its tops up and its reading left to right:
// a curved line unrolled along its arc (as long as its middle, as high as the band its
// characters take), a straight one as its box. toImage maps the line's coordinates (those
// TextLinesOf gives) into the image, which may be turned, scaled or moved since. Bilinear
// samples; what lies outside the line's polygon (the border, a neighbouring line) is `outside`,
// and outside the image white. A column's characters are laid side by side, upright, as a line
// read left to right.
QImage Rectified(const QImage& image, const TextLine& line, const QTransform& toImage,
                 QRgb outside = qRgb(255, 255, 255));

} // namespace dataset

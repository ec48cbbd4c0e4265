#pragma once
// Wear laid on an image already drawn: each pixel's ink thinned by StampWear's texture (the
// starved patches, mottle, paper grain, ink gathered at stroke edges), evaluated at the canvas
// point the pixel shows, so a seal wears alike at every scale.
//
// - canvasToPixels maps a canvas sample point to the centre of the pixel that shows it
//   (pixel (x, y) spans x..x + 1).
// - onPaper: the ink lies on white paper, and thinning it moves a pixel towards white; otherwise
//   (a transparent image) the ink lies on nothing and thinning takes its opacity. Paper pixels
//   (white, or fully transparent) are left as they are.
// - withPressure: also fade by StampWear::Pressure (for an image whose ink was drawn without
//   the fade).
// - The texture is worked out on a grid no finer than the texture's detail and interpolated
//   between, so a large image costs one pass over its pixels and a bounded grid. Formats other
//   than 32-bit RGB and premultiplied ARGB are left as they are.
// - Once the thread's RenderDeadline has passed it stops where it is, the image part worn:
//   whoever set the deadline throws it away.

#include <QImage>
#include <QTransform>

namespace seal {

class StampWear;

// - leastCell: the grid's cells are at least this many pixels a side (a draft's 2: a quarter of
//   the texture's work, its finest grain blurred).
void WearInk(QImage& image, const QTransform& canvasToPixels, const StampWear& wear, bool onPaper,
             bool withPressure, int leastCell = 1);

} // namespace seal

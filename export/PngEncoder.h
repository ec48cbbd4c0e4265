#pragma once
// Encodes an image as PNG for the seal's raster outputs.
//
// - 8 bits per channel: RGB for an image without alpha, RGBA with straight (not
//   premultiplied) alpha for one with it, converted as Qt converts to Format_ARGB32.
// - Rows unfiltered, deflated at zlib level 2 when opaque (a seal's flat colours pack about
//   as tightly so as with per-row filters at level 6, in a fraction of the time) and at level
//   6 with alpha (soft edges need it to stay as small as Qt's own PNG writer makes them).
// - The image's dots per metre are recorded (pHYs) when they are positive.
// - Rows are converted and deflated 64 at a time: the memory it takes beyond the image is the
//   compressed result and one band.
// A null image gives an empty result.

#include <QImage>
#include <cstdint>
#include <vector>

namespace output {

std::vector<std::uint8_t> EncodePng(const QImage& image);

} // namespace output

#pragma once
// Qt writes a fill whose gradient fades in alpha as an opaque shading under a soft mask of
// subtype Alpha, whose group paints the fade's alpha as grey levels. A group is opaque
// wherever it paints, so every reader draws such a fade at full strength: a worn seal's light
// side comes out as dark as the rest. The grey levels are the mask that was meant, and a
// Luminosity mask reads them.

#include <QByteArray>

namespace output {

// The PDF with every such mask made a Luminosity mask, and the cross-reference table and
// startxref moved by what that inserted. Anything else is returned as it came: a PDF with no
// such mask, or one whose cross-reference table is not the classic table Qt writes.
QByteArray WithLuminosityMasks(const QByteArray& pdf);

} // namespace output

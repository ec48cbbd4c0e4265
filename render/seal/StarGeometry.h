#pragma once
// The star's five points on a circle of radius r about (100, 100), the first straight up and
// the rest clockwise, 452.38896 / 360 rad apart (72 degrees with 6.28318 for a full turn).
// Each coordinate is truncated toward zero. r is used as it is: 0 collapses the star onto
// the centre, a negative radius mirrors it through the centre.

#include "render/surface/Gdi.h"

#include <array>

namespace seal {

struct StarGeometry {
    std::array<POINT, 5> vertices; // angular order
    std::array<POINT, 5> polygon;  // vertices 0, 2, 4, 1, 3: the pentagram's drawing order
};

StarGeometry ComputeStar(int radius);

} // namespace seal

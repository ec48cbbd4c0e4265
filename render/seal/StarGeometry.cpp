/*
 * Places five points round (100, 100), then reorders them so that each edge skips a vertex.
 */
#include "render/seal/StarGeometry.h"

#include "render/seal/ArcTextLayout.h"

#include <cmath>

namespace seal {

StarGeometry ComputeStar(int radius) {
    constexpr POINT centre{100, 100};
    const double r = radius;
    StarGeometry star{};
    for (int i = 0; i < 5; ++i) {
        const double a = i * 452.38896 / 360;
        // Since y grows downwards, subtracting the cosine puts vertex 0 on top: radius 50 gives
        // (100, 50).
        star.vertices[static_cast<std::size_t>(i)] = {TruncateToInt(centre.x + r * std::sin(a)),
                                                      TruncateToInt(centre.y - r * std::cos(a))};
    }
    constexpr std::size_t order[5] = {0, 2, 4, 1, 3};
    for (std::size_t k = 0; k < 5; ++k) {
        star.polygon[k] = star.vertices[order[k]];
    }
    return star;
}

} // namespace seal

#include "render/seal/StarGeometry.h"

#include <gtest/gtest.h>

using namespace seal;

namespace {

struct StarCase {
    int radius;
    std::array<POINT, 5> vertices;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StarCase; failures then name the radius.
void PrintTo(const StarCase& c, std::ostream* os) {
    *os << "r=" << c.radius;
}

class StarGeometryTest : public ::testing::TestWithParam<StarCase> {};

TEST_P(StarGeometryTest, VerticesAreTruncatedTowardZero) {
    const StarGeometry star = ComputeStar(GetParam().radius);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(star.vertices[i], GetParam().vertices[i]) << "vertex " << i;
    }
    // The pentagram joins each vertex to the next but one.
    const std::array<POINT, 5> expected = {star.vertices[0], star.vertices[2], star.vertices[4],
                                           star.vertices[1], star.vertices[3]};
    EXPECT_EQ(star.polygon, expected);
}

// Radius 50 puts the second vertex at 100 + 50·sin 72° = 147.55 and 100 - 50·cos 72° = 84.55,
// hence {147, 84}.
INSTANTIATE_TEST_SUITE_P(
    Radii, StarGeometryTest,
    ::testing::Values(StarCase{17, {{{100, 83}, {116, 94}, {109, 113}, {90, 113}, {83, 94}}}},
                      StarCase{50, {{{100, 50}, {147, 84}, {129, 140}, {70, 140}, {52, 84}}}},
                      StarCase{0, {{{100, 100}, {100, 100}, {100, 100}, {100, 100}, {100, 100}}}},
                      StarCase{-17, {{{100, 117}, {83, 105}, {90, 86}, {109, 86}, {116, 105}}}},
                      // -14.127 becomes -14, not -15.
                      StarCase{120, {{{100, -20}, {214, 62}, {170, 197}, {29, 197}, {-14, 62}}}}));

} // namespace

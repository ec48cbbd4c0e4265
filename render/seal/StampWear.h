#pragma once
// How a worn stamp leaves its ink: the same seal pressed unevenly on paper. Everything here is
// a field over the canvas: for the same wear and seed it is the same, in canvas units, at every
// output's scale and in every format.
//
// - Pressure: one side of the seal pressed lighter (a direction from the seed), the ink's
//   opacity falling smoothly across the seal from full to 1 - 0.55 * wear / 100.
// - Starved patches: soft-edged, irregular places where the stamp left no ink, more where the
//   pressure is light, in thin patches and at the rim (a rectangle's corners wear most).
// - Mottle and grain: the ink lies thicker and thinner in soft clouds, and the paper's fibres
//   take less of it in fine streaks; both grow with wear.
// - Edges: ink gathers at a stroke's edge, which prints darker than its middle.
// Wear 0 leaves everything as it is: full ink everywhere, no holes.

#include "render/seal/SealExtras.h"

#include <QPointF>
#include <cstdint>
#include <vector>

namespace seal {

class StampWear {
  public:
    // wear is held to 0..100; a, b: the frame's half-axes (a circle's are equal); corner: a
    // rectangle's corner radius.
    StampWear(int wear, int seed, double a, double b, SealShape shape, int corner = 0);

    int Wear() const { return m_wear; }
    // 1 where the stamp pressed fully, less on the light side; canvas coordinates.
    double Pressure(QPointF canvas) const;
    // The opacity the ink falls to across the seal: full at From(), the least at To().
    QPointF From() const;
    QPointF To() const;
    double LeastOpacity() const;

    // The share of the ink left at a canvas point, 0..1, pressure aside: the starved patches,
    // mottle and grain. edge: 0 inside a wide stroke .. 1 at a stroke's edge, where the ink
    // gathers (a starved patch still takes it).
    double InkShare(QPointF canvas, double edge) const;
    // 0 where the stamp inked .. 1 inside a starved patch; soft across a patch's edge.
    double Starved(QPointF canvas) const;
    // InkShare's mean over the inked face: the tone a vector output, which cannot carry the
    // texture, gives its ink.
    double MeanInkShare() const;
    // The finest detail of the texture and the reach of the ink gathering at an edge, in
    // canvas units: both grow with the seal (a design in 1/100 mm has the same grain on paper
    // as one in pixels).
    double Detail() const;
    double EdgeReach() const;

    // The starved patches as closed outlines (canvas coordinates), where Starved() crosses
    // one half: the holes an output that cannot carry a texture (SVG, PDF) cuts.
    using Polygon = std::vector<QPointF>;
    std::vector<Polygon> Holes() const;

  private:
    double Lightness(QPointF canvas) const; // 0 pressed fully .. 1 the lightest
    double Rim(QPointF canvas) const;       // 0 inside .. 1 on the frame's outline
    double Starved(QPointF canvas, double lightness) const;
    double Grain() const;
    QPointF InGrains(QPointF canvas) const;
    double Noise(double x, double y, std::uint32_t salt) const;
    std::vector<Polygon> MakeHoles() const;
    int m_wear;
    std::uint32_t m_seed;
    double m_a, m_b;
    SealShape m_shape;
    int m_corner;
    QPointF m_direction; // towards the light side
    struct Patch {
        QPointF centre;
        double radius;
    };
    std::vector<Patch> m_patches; // where the ink took thinly
};

} // namespace seal

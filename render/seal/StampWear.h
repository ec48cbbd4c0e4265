#pragma once
// How a worn stamp leaves its ink: the same seal pressed unevenly on paper. For the same wear
// and seed everything here is the same, in canvas units, whatever the output's scale.
//
// - Pressure: one side of the seal pressed lighter (a direction from the seed), the ink's
//   opacity falling smoothly across the seal from full to 1 - 0.55 * wear / 100.
// - Specks: small unstamped gaps, more where the pressure is light and in patches (mottled
//   ink), a share of them at the rim, along the frame's real outline (a rectangle's corners
//   wear most).
// - Bites: every stroke's edge nibbled, at points a fixed distance apart along its outline,
//   more on the light side.
// Wear 0 leaves everything as it is: no specks, no bites, full opacity.

#include "SealExtras.h"

#include <QPainterPath>
#include <QPointF>
#include <vector>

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

    using Polygon = std::vector<QPointF>;
    std::vector<Polygon> Specks() const;
    // The bites out of a shape's edge (canvas coordinates); at most a few hundred.
    std::vector<Polygon> Bites(const QPainterPath& canvasShape) const;

  private:
    double Lightness(QPointF canvas) const; // 0 pressed fully .. 1 the lightest
    // The size of a speck or bite grows with the seal beyond a full-size seal of the canvas:
    // a design in 1/100 mm has the same grain on paper as one in pixels.
    double Grain() const;
    std::vector<Polygon> MakeSpecks() const;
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

#pragma once
// Draws a job's seal and writes it: BMP (the name ends in ".bmp"), SVG (".svg") or PNG.
//
// - Scale 1 with no diameter and no transparency draws with the pixel rules: the same image
//   as the program's preview.
// - Otherwise the seal is drawn through a painter, antialiased, every coordinate and font
//   size scaled. With a diameter the scale makes the ring's outer edge (the outline's radius
//   plus half the pen, doubled) measure that many millimetres at the job's dpi (600 unless given),
//   and the square image is centred on the seal.
// - The dpi, when given, is recorded in the file (BMP pixels per metre, PNG pHYs, SVG size).
// - Transparent output leaves everything the seal does not cover fully transparent.
// Files are written whole or not at all.

#include "RenderJob.h"

#include <QImage>
#include <optional>
#include <string>

struct OutputGeometry {
    double scale = 1;
    int side = 198;
    double offset = 0; // device offset of the canvas, both axes
    bool pixelRules = true;
};

// Whether the file name ends in ext (".bmp", ".svg"), letter case ignored.
bool HasExtension(const std::string& path, const char* ext);

// The geometry a job draws with; an error when the seal has no size to measure.
std::optional<OutputGeometry> GeometryFor(const RenderJob& job, std::string* error);

// With the default geometry: the pixel-exact 198 x 198 image.
QImage RenderRaster(const RenderJob& job, const OutputGeometry& geometry = {});
QByteArray RenderSvg(const RenderJob& job, const OutputGeometry& geometry);

// Renders and writes; returns the reason when nothing was written.
std::optional<std::string> RenderToFile(const RenderJob& job);

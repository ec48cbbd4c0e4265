#pragma once
// Draws a job's seal and writes it as BMP, PNG, SVG or PDF: the job's format, or the one the
// output's name ends in (".bmp", ".png", ".svg", ".pdf", any letter case); PNG for standard
// output ("-"). Any other name is refused.
//
// - Scale 1 with no diameter and no transparency draws with the pixel rules: the same image
//   as the program's preview.
// - Otherwise the seal is drawn through a painter, antialiased, every coordinate and font
//   size scaled. With a diameter (or a height) the scale makes the frame's outer edge, the
//   border's ink as FrameOuterBox gives it for every border width and shape, measure that
//   many millimetres across (or from top to bottom) at the job's dpi (600 unless given), and
//   the image is the frame and kMarginMm of paper on every side, in the frame's proportions,
//   centred on the seal (canvas 100, 100): the PDF's page, to the pixel.
// - A scaled, transparent or vector image whose frame would cross its edge (a wide border)
//   grows to hold it, centred on the seal, white beyond the canvas unless transparent; the
//   pixel-exact image keeps its 198 pixels.
// - The dpi, when given, is recorded in the file (BMP pixels per metre, PNG pHYs, SVG size).
// - Transparent output leaves everything the seal does not cover fully transparent.
// - PDF: one page holding the frame with a margin of 1 mm on every side (a little more, to make
//   the page a whole number of points), drawn as vector paths (text as outlines) and
//   transparent around the seal. The frame measures the --diameter-mm (--height-mm)
//   millimetres, or its canvas size at 96 pixels per inch times the scale.
// Files are written whole or not at all.

#include "design/RenderJob.h"
#include "export/AtomicFile.h"
#include "render/surface/DC.h"
#include "render/surface/RenderDeadline.h"

#include <QImage>
#include <QPointF>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace output {

struct OutputGeometry {
    double scale = 1;
    int side = 198;                // the image's width
    int height = 0;                // its height where it differs from its width; 0: a square
    double offset = 0;             // device offset of the canvas, horizontally (and vertically)
    std::optional<double> offsetY; // vertically, where it differs
    bool pixelRules = true;
    int Height() const { return height > 0 ? height : side; }
    double OffsetY() const { return offsetY.value_or(offset); }
};

// The paper around a design in millimetres, in every output: a form's image is its seal and this
// much on each side, in the seal's own proportions.
inline constexpr double kMarginMm = 1;

// Whether the file name ends in ext (".bmp", ".svg"), letter case ignored.
bool HasExtension(const std::string& path, const char* ext);

enum class OutputFormat { Bmp, Png, Svg, Pdf };
// A format's name, as --format takes it and a file name ends: "bmp", "png", "svg", "pdf".
const char* ExtensionOf(OutputFormat format);
// The format a job writes; a refusal about the output when it cannot be told.
std::optional<OutputFormat> FormatFor(const design::RenderJob& job, design::Refusal* refusal);
// The same with the refusal's English words alone.
std::optional<OutputFormat> FormatFor(const design::RenderJob& job, std::string* error);

// The PDF page's side in millimetres: the frame plus the margins. A design in millimetres
// has a page of its own proportions: PdfPageSize.
double PdfPageMillimetres(const design::RenderJob& job);
// The page's width and height in millimetres, each whole points.
std::pair<double, double> PdfPageSize(const design::RenderJob& job);

// The widest BMP or PNG a job may make. Drawn and encoded, such an image takes under 512 MB
// (a 24-bit BMP: 4 bytes a pixel to draw, 3 to encode); a vector output has no such limit.
inline constexpr int kMaxRasterSide = 8000;

// The memory a job's image takes while it is drawn and encoded, in bytes: 4 a pixel to draw,
// and 3 more for a BMP's encoding or 1 for a PNG's (a seal compresses far below that); none
// for a vector output.
std::size_t ImageBytesFor(const design::RenderJob& job, const OutputGeometry& geometry);

// What a batch's images may take at once: the largest image alone (a BMP 8000 pixels wide),
// so that a batch, like a single image, stays under 512 MB.
inline constexpr std::size_t kBatchImageBytes = std::size_t{kMaxRasterSide} * kMaxRasterSide * 7;

// The geometry a job draws with; a refusal, about the key that sizes the image, when the seal
// has no size to measure, or its BMP or PNG would be wider than kMaxRasterSide.
std::optional<OutputGeometry> GeometryFor(const design::RenderJob& job, design::Refusal* refusal);
// The same with the refusal's English words alone.
std::optional<OutputGeometry> GeometryFor(const design::RenderJob& job, std::string* error);

// What a job's output will be, worked out once before it is drawn: its format, the geometry it
// draws with and the resolution recorded in the file. Drawing and encoding take it as it is.
struct ResolvedOutput {
    OutputFormat format = OutputFormat::Png;
    OutputGeometry geometry;
    std::optional<int> dpi;
};
// A refusal when the format cannot be told or the geometry made; a raster wider than
// rasterLimit is refused (none: the caller holds rasters to a limit of its own).
std::optional<ResolvedOutput> ResolveOutput(const design::RenderJob& job, design::Refusal* refusal,
                                            std::optional<int> rasterLimit = kMaxRasterSide);

// Whether a job's image is drawn as paths (scaled, transparent, sized, in millimetres, SVG, PDF)
// rather than by the pixel rules; known before a millimetre design is resolved. Qt's FreeType
// engine keeps state per thread, and outlines of a face taken on a thread that had painted the same
// face as pixels came out shifted by fractions of a pixel: whoever draws both kinds on shared
// threads keeps them on threads of their own.
bool DrawsAsPaths(const design::RenderJob& job);

// What an SVG or PDF is titled: the seal's name, with its form ("明湖星辰有限公司（公章）"),
// the form alone without a name, "印章" without either; control characters and runs of white
// space become single spaces.
QString SealTitle(const design::RenderJob& job);
// The program that made a file: the application's name, "sealrender" without one.
QString MakingProgram();

// Where a painter context draws a job's canvas on a device of that geometry; transparent: fills
// in the stock white leave the device as it is.
PainterTarget PainterTargetFor(const OutputGeometry& geometry, QPainter& painter, bool transparent);

// With the default geometry: the pixel-exact 198 x 198 image. A Draft pass (painted
// geometries only; the pixel-exact image is always exact) is for rasters made in bulk, a few
// hundred pixels wide: see CDC::SetDraft. Every output is drawn Exact.
enum class RasterPass { Exact, Draft };
QImage RenderRaster(const design::RenderJob& job, const OutputGeometry& geometry = {},
                    RasterPass pass = RasterPass::Exact);
QByteArray RenderSvg(const design::RenderJob& job, const OutputGeometry& geometry);
QByteArray RenderPdf(const design::RenderJob& job);
// Draws a job on a page as a PDF shows it: its frame as wide as the job's millimetres (its
// diameterMm or heightMm; else its pixels at 96 to the inch), centred on `centre`, in vectors,
// nothing filled around the seal. dotsPerMm is the painter's device resolution.
void DrawSealOnPage(const design::RenderJob& job, QPainter& painter, double dotsPerMm,
                    QPointF centre);

// Renders a job into the bytes of its output file; returns the reason when it cannot. Under a
// RenderDeadline (RenderDeadline.h) that passes while it draws, nothing: TookTooLong().
std::optional<design::Refusal> RenderToBytes(const design::RenderJob& job,
                                             std::vector<std::uint8_t>* bytes);
// The same for an output resolved already.
std::optional<design::Refusal> RenderToBytes(const design::RenderJob& job,
                                             const ResolvedOutput& output,
                                             std::vector<std::uint8_t>* bytes);

// "drawing it took longer than 60 s, …": the reason of a render stopped by its deadline.
design::Refusal TookTooLong();

// Renders and writes to the output file, or to standardOutput when the output is "-";
// returns the reason when nothing was written.
// systemError, when given, receives the errno of a write that failed (0 otherwise).
// With a batch, the file is staged in it under tag and takes its place at the batch's
// Commit(), which reports whether it could.
std::optional<std::string> RenderToFile(const design::RenderJob& job,
                                        std::ostream* standardOutput = nullptr,
                                        int* systemError = nullptr, AtomicBatch* batch = nullptr,
                                        std::size_t tag = 0);
// The same for an output resolved already, written to its file or to standardOutput.
std::optional<std::string> RenderToFile(const design::RenderJob& job, const ResolvedOutput& output,
                                        std::ostream* standardOutput);

} // namespace output

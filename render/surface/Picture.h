#pragma once
// A picture given by the user (an SVG or a PNG) to be drawn on the canvas: read from its bytes
// once, checked before anything of it is drawn.
//
// What is taken:
// - SVG: at most kMaxPictureBytes, well-formed XML whose document type (if any) declares
//   nothing of its own (so no entities, internal or external; the DTD it names is never
//   fetched), only the drawing elements of SVG (shapes, paths, groups, gradients,
//   clips, <use> of the file's own parts) and no attribute or style that names anything outside
//   the file (every href and url() points into it). Its size (width and height, else the
//   viewBox) is at most kMaxPictureSide units each way and at most kMaxSvgElements elements.
// - PNG: at most kMaxPictureBytes, and the header's size at most kMaxPictureSide pixels each
//   way and kMaxPicturePixels in all, checked before any pixel is decoded (a small file that
//   inflates to gigabytes is refused unread).
// - Recoloured into one shape, an SVG's shapes painted over each other may meet at most
//   3 million outline elements (a logo of a few hundred shapes meets tens of thousands): past
//   that it is refused, not worked on for minutes.
// Anything else is refused with the reason, in English and in Chinese; nothing is drawn.
//
// The ink: the picture as one shape, for drawing it in a single colour (the seal's ink). An
// SVG's shapes are taken in their order, as vectors: a dark one (luminance under half, opacity
// at least half) adds to the ink, a light one takes away what lies under it, as paint over
// paint would. A PNG's ink is its pixels that are dark and opaque (under half of luminance
// times opacity), as squares. The ink is given in a box of the picture's width x height with
// its top-left corner at (0, 0).

#include <QByteArray>
#include <QImage>
#include <QPainterPath>
#include <QSizeF>
#include <cstdint>
#include <memory>
#include <string>

class QPainter;

inline constexpr long long kMaxPictureBytes = 4LL << 20;
inline constexpr int kMaxPictureSide = 8192;
inline constexpr long long kMaxPicturePixels = 16LL << 20;
inline constexpr int kMaxSvgElements = 5000;

struct Picture {
    enum class Kind { Svg, Png };
    Kind kind = Kind::Svg;
    QSizeF size;            // the picture's own width and height (SVG units or pixels), both > 0
    QPainterPath ink;       // in that box
    QByteArray svg;         // the SVG as read, drawn in its own colours through Qt SVG
    QImage image;           // the PNG, decoded (ARGB32, premultiplied)
    std::uint64_t hash = 0; // of the bytes: two pictures of one hash are the same picture
};

struct PictureRefusal {
    std::string english; // "the SVG names something outside itself (href "http://…")"
    std::string chinese; // "SVG 引用了文件以外的内容（href "http://…"）"
};

// Paints the picture in its own colours into the box (painter coordinates): an SVG through Qt
// SVG, as vectors on a vector device, its renderer made once per thread for the last few
// pictures drawn (a preview redraws the same one again and again); a PNG as an image.
void PaintPicture(QPainter& painter, const Picture& picture, const QRectF& box);

// The picture in the bytes, or nullptr with the reason. The kind is told by the bytes (a PNG
// signature, else XML). Needs a QGuiApplication.
std::shared_ptr<const Picture> ReadPicture(const QByteArray& bytes, PictureRefusal* refusal);

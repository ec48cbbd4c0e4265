#pragma once
// What a PNG shows, as bytes to hash: "WxH:" and the rows as 32-bit ARGB. Two PNGs compressed
// differently give the same bytes when their pixels are the same; an undecodable file gives
// an empty result.

#include <QByteArray>
#include <QImage>

inline QByteArray PngPixels(const QByteArray& png) {
    const QImage image = QImage::fromData(png, "png").convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) {
        return {};
    }
    QByteArray pixels =
        QByteArray::number(image.width()) + 'x' + QByteArray::number(image.height()) + ':';
    for (int y = 0; y < image.height(); ++y) {
        pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4);
    }
    return pixels;
}

#pragma once
// The three ways a test draws a renderer's seal: the pixel-exact pass, a painter pass at a
// scale, and SVG. Each runs a whole pass and releases what it made.

#include "render/seal/SealRenderer.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>

// The pixel-exact 198 x 198 image, as the dialog's preview shows it.
inline QImage DrawPixels(seal::CSealRenderer& renderer) {
    CBitmap bitmap;
    CClientDC screen;
    renderer.DrawSeal(&bitmap, screen);
    return static_cast<HBITMAP>(bitmap)->image.copy();
}

// The antialiased pass on white, every length scale times larger.
inline QImage DrawScaled(seal::CSealRenderer& renderer, int scale) {
    QImage image(198 * scale, 198 * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    CDC dc;
    PainterTarget target;
    target.painter = &painter;
    target.scale = scale;
    dc.CreatePainterDC(target);
    renderer.DrawSealOn(dc);
    return image;
}

// The pass as an SVG document of the canvas's size.
inline QByteArray DrawSvg(seal::CSealRenderer& renderer) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(198, 198));
    {
        QPainter painter(&svg);
        CDC dc;
        PainterTarget target;
        target.painter = &painter;
        dc.CreatePainterDC(target);
        renderer.DrawSealOn(dc);
    }
    return bytes;
}

#pragma once
// What an SVG draws, as bytes to hash: the file with its title and description as they read
// before files were titled by their seal ("seal", "Generated with Qt"). Two SVGs of one drawing
// give the same bytes whatever they are titled; every other byte is compared.

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

inline QByteArray SvgDrawing(const QByteArray& svg) {
    QString text = QString::fromUtf8(svg);
    static const QRegularExpression title(QStringLiteral("<title>[^<]*</title>"));
    static const QRegularExpression description(QStringLiteral("<desc>[^<]*</desc>"));
    text.replace(title, QStringLiteral("<title>seal</title>"));
    text.replace(description, QStringLiteral("<desc>Generated with Qt</desc>"));
    return text.toUtf8();
}

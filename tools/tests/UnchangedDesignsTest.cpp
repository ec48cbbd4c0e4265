// Designs that use none of the newer keys draw exactly what they always drew: the trace line
// for line, the BMP and SVG bytes and the PNG pixels, compared with hashes kept in fixtures/
// (made by the renderer as it was before the newer seal elements existed; a PNG may be
// compressed differently since, its pixels never; an SVG titled differently, its drawing never).

#include "tools/tests/PngPixels.h"
#include "tools/tests/SvgDrawing.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Row {
    QStringList args;
    QString kind; // "trace" or an extension
    QByteArray sha256;
};

std::vector<Row> Rows() {
    std::vector<Row> rows;
    QFile file(QStringLiteral(SEAL_FIXTURES "/unchanged-designs.tsv"));
    if (!file.open(QIODevice::ReadOnly)) {
        return rows;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 3) {
            continue;
        }
        QStringList args;
        for (const QString& a : QString::fromUtf8(fields[0]).split(' ', Qt::SkipEmptyParts)) {
            args << QString(a).replace(QStringLiteral("@FIXTURES@"), QStringLiteral(SEAL_FIXTURES));
        }
        rows.push_back({args, QString::fromUtf8(fields[1]), fields[2]});
    }
    return rows;
}

TEST(UnchangedDesigns, DrawExactlyAsBefore) {
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 55u);
    QTemporaryDir dir;
    for (const Row& row : rows) {
        QStringList args = row.args;
        const QString file = dir.filePath("seal." + row.kind);
        if (row.kind == QLatin1String("trace")) {
            args.prepend(QStringLiteral("--trace"));
        } else {
            args << QStringLiteral("-o") << file;
        }
        QProcess p;
        p.start(QStringLiteral(SEALRENDER), args);
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << args.join(' ').toStdString();
        QByteArray bytes = p.readAllStandardOutput();
        if (row.kind != QLatin1String("trace")) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            bytes = f.readAll();
        }
        if (row.kind == QLatin1String("svg")) {
            bytes = SvgDrawing(bytes);
        }
        if (row.kind == QLatin1String("png")) {
            bytes = PngPixels(bytes);
            ASSERT_FALSE(bytes.isEmpty()) << row.args.join(' ').toStdString();
        }
        EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString(),
                  row.sha256.toStdString())
            << row.args.join(' ').toStdString() << " (" << row.kind.toStdString() << ")";
    }
}

} // namespace

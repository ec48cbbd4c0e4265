// Draws the application's icon with the seal routines: a small red seal with a star, as PNG
// at the hicolor theme's sizes and as SVG. Run at build time:
//   sealicon OUTPUT_FOLDER   writes sealmaker-16.png … sealmaker-256.png and sealmaker.svg
#include "export/SealOutput.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <cstdio>

using namespace seal;

using namespace design;

using namespace output;

namespace {

// A seal of radius 40 with a large star and no text, its ring filling the icon: small enough
// a radius that the 5-pixel pen still shows as a line at 16 pixels.
RenderJob IconJob() {
    RenderJob job;
    SealSettings& s = job.settings;
    s.m_nSealSize = 40;
    s.m_nStarSize = 27;
    s.m_strMainText = CString();
    s.m_strSubText1 = CString();
    s.m_strSubText2 = CString();
    job.transparent = true;
    return job;
}

OutputGeometry IconGeometry(const RenderJob& job, int side) {
    const double outer = 2.0 * (job.settings.m_nSealSize + 2); // the ring's outer edge, canvas px
    OutputGeometry g;
    g.side = side;
    g.scale = side * 0.96 / outer;
    g.offset = side / 2.0 - 100 * g.scale;
    g.pixelRules = false;
    return g;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: sealicon OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "sealicon: cannot make %s\n", argv[1]);
        return 1;
    }
    const RenderJob job = IconJob();
    for (int side : {16, 32, 48, 64, 128, 256}) {
        const QImage image = RenderRaster(job, IconGeometry(job, side));
        QImageWriter writer(out.filePath(QStringLiteral("sealmaker-%1.png").arg(side)), "png");
        if (!writer.write(image)) {
            std::fprintf(stderr, "sealicon: %s\n", qPrintable(writer.errorString()));
            return 1;
        }
    }
    QFile svg(out.filePath(QStringLiteral("sealmaker.svg")));
    if (!svg.open(QIODevice::WriteOnly) || svg.write(RenderSvg(job, IconGeometry(job, 256))) < 0) {
        std::fprintf(stderr, "sealicon: cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    return 0;
}

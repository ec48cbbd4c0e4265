// White on red: the face inside the frame is ink and the text and star are cut out of it, in
// the exact image, a transparent PNG (holes you can see through) and vector output alike.

#include "tools/tests/SealRenderProcess.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

using namespace sealrender_test;

namespace {

class IntaglioTest : public SealRenderProcess {
  protected:
    QImage Draw(const QStringList& args, const QString& name) {
        const Outcome r = Start(args + QStringList{"-o", Path(name)});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return QImage(Path(name)).convertToFormat(QImage::Format_ARGB32);
    }
};

bool Ink(QRgb p) {
    return qAlpha(p) >= 128 && 255 - std::min({qRed(p), qGreen(p), qBlue(p)}) >= 128;
}

// Inside a circle about the image's centre: the face, within the border.
template <class F> void Inside(const QImage& image, double radius, F f) {
    const double c = image.width() / 2.0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (std::hypot(x + 0.5 - c, y + 0.5 - c) < radius) {
                f(x, y);
            }
        }
    }
}

TEST_F(IntaglioTest, TheTextIsCutOutOfAFaceOfInk) {
    const struct {
        const char* what;
        QStringList args;
        const char* file;
        double radius; // the face, inside the border, in the image's pixels
        bool transparent;
    } outputs[] = {
        {"the exact image", {}, "seal.bmp", 84, false},
        {"a transparent PNG at scale 2", {"--transparent", "--scale", "2"}, "seal.png", 168, true},
    };
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.what);
        const QImage relief = Draw(o.args, QString("relief-") + o.file);
        const QImage cut = Draw(o.args + QStringList{"--cut", "intaglio"}, o.file);
        ASSERT_EQ(relief.size(), cut.size());
        int face = 0, faceInk = 0, text = 0, textCut = 0;
        Inside(cut, o.radius, [&](int x, int y) {
            ++face;
            faceInk += Ink(cut.pixel(x, y));
            if (Ink(relief.pixel(x, y))) {
                ++text;
                textCut += !Ink(cut.pixel(x, y));
            }
        });
        EXPECT_GT(faceInk, face * 0.7) << "the face is mostly ink";
        EXPECT_GT(textCut, text * 0.9) << "where the red seal has text, this one has none";
        if (o.transparent) {
            // The holes are holes: the paper shows through.
            int clear = 0;
            Inside(cut, o.radius, [&](int x, int y) {
                clear += Ink(relief.pixel(x, y)) && qAlpha(cut.pixel(x, y)) < 128;
            });
            EXPECT_GT(clear, text * 0.9);
        }
    }
}

TEST_F(IntaglioTest, SvgCutsTheSameHolesAsPaths) {
    const QStringList args{"--cut", "intaglio", "--scale", "2", "--transparent"};
    const QImage png = Draw(args, "seal.png");
    ASSERT_EQ(Start(args + QStringList{"-o", Path("seal.svg")}).status, 0);
    const QByteArray svg = ReadAll(Path("seal.svg"));
    EXPECT_FALSE(svg.contains("<image")) << "vector paths, not a picture";
    QSvgRenderer renderer(svg);
    QImage drawn(png.size(), QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    renderer.render(&painter);
    painter.end();
    int differ = 0;
    for (int y = 0; y < png.height(); ++y) {
        for (int x = 0; x < png.width(); ++x) {
            differ += Ink(png.pixel(x, y)) != Ink(drawn.pixel(x, y));
        }
    }
    EXPECT_LT(differ, png.width() * png.height() / 100) << "at most 1 % of pixels differ";
}

} // namespace

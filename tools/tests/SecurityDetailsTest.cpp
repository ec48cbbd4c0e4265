// The anti-counterfeit details as a ruler finds them at 1200 dpi: the micro-text's height and a
// ring closed evenly, security lines inside the border and clear of the text, the centre image
// at its size on the frame's centre; the same seed the same bytes in every format, SVG and PDF
// drawing what the PNG draws; hostile pictures refused with nothing lost.

#include "tools/tests/InkRuler.h"
#include "tools/tests/SealRenderProcess.h"
#include "tools/tests/SvgDrawing.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <cmath>
#include <numbers>
#include <zlib.h>

using namespace sealrender_test;

namespace {

constexpr double kDpi = 1200;
constexpr double kLength = 0.05; // mm

// A 42 mm frame with nothing in it but what a case adds.
const QStringList kEmptyRing{"--unit",      "mm", "--width",     "42", "--main-text", " ",
                             "--sub-text1", "",   "--sub-text2", "",   "--no-star"};

class SecurityDetailsTest : public SealRenderProcess {
  protected:
    ruler::Mask Draw(QStringList args, const QString& name = "seal.png") {
        args << "--dpi" << QString::number(kDpi) << "-o" << Path(name);
        const Outcome r = Start(args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        const QImage image(Path(name));
        EXPECT_FALSE(image.isNull()) << name.toStdString();
        return ruler::MaskOf(image, kDpi);
    }
    void Write(const QString& name, const QByteArray& bytes) {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

struct Polar {
    double radius; // mm
    double angle;  // degrees clockwise from straight up, 0 to 360
};

std::vector<Polar> PolarInk(const ruler::Mask& m, QPointF centreMm) {
    std::vector<Polar> out;
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (m.At(x, y)) {
                const double dx = (x + 0.5) / m.pixelsPerMm - centreMm.x();
                const double dy = (y + 0.5) / m.pixelsPerMm - centreMm.y();
                double a = std::atan2(dx, -dy) * 180 / std::numbers::pi;
                out.push_back({std::hypot(dx, dy), a < 0 ? a + 360 : a});
            }
        }
    }
    return out;
}

TEST_F(SecurityDetailsTest, MicroTextIsItsHeightOnTheInkAndItsRingClosesEvenly) {
    const ruler::Mask frame = Draw(kEmptyRing, "frame.png");
    const QPointF centre = ruler::Bounds(frame).Centre();
    for (const double height : {0.3, 0.5}) {
        SCOPED_TRACE(height);
        // Characters whose ink spans their width, so each one's shadow on the ring is unbroken.
        const ruler::Mask seal =
            Draw(kEmptyRing + QStringList{"--micro-text", "国田回", "--micro-text-height",
                                          QString::number(height)});
        const std::vector<Polar> ink = PolarInk(ruler::Minus(seal, frame, 1), centre);
        ASSERT_GT(ink.size(), 1000u);
        double inner = 1e9, outer = 0;
        for (const Polar& p : ink) {
            inner = std::min(inner, p.radius);
            outer = std::max(outer, p.radius);
        }
        // The ring is its characters' height deep (their width bends it by under 0.001 mm).
        EXPECT_NEAR(outer - inner, height, kLength);
        // Its own height inside the border: the middle of its ink that far from the inner edge.
        const double innerEdge = ruler::FirstRunEnd(frame, {centre.x(), centre.y()}, false);
        EXPECT_NEAR(centre.y() - innerEdge - (outer + inner) / 2, height, kLength);

        // Glyphs, not a line: the ring's shadow (each pixel as wide as it is, in bins of a
        // fiftieth of a degree) is broken into gaps between the characters, and after each
        // repetition a wider one.
        constexpr int kPerDegree = 50;
        constexpr int kBins = 360 * kPerDegree;
        std::vector<bool> inked(kBins, false);
        for (const Polar& p : ink) {
            const double half = 0.5 / seal.pixelsPerMm / p.radius * 180 / std::numbers::pi;
            const int from = static_cast<int>(std::floor((p.angle - half) * kPerDegree));
            const int to = static_cast<int>(std::floor((p.angle + half) * kPerDegree));
            for (int b = from; b <= to; ++b) {
                inked[static_cast<std::size_t>((b % kBins + kBins) % kBins)] = true;
            }
        }
        std::vector<double> gaps; // mm along the ring's middle, each gap once, round the ring
        const double middle = (outer + inner) / 2;
        int first = 0;
        while (!inked[static_cast<std::size_t>(first)]) {
            ++first;
        }
        for (int i = first, run = 0; i < first + kBins + 1; ++i) {
            if (!inked[static_cast<std::size_t>(i % kBins)]) {
                ++run;
            } else if (run > 0) {
                // A gap under a pixel is a glyph's own hairline lost to the threshold.
                const double gap = run / double(kPerDegree) * std::numbers::pi / 180 * middle;
                if (gap >= 1 / seal.pixelsPerMm) {
                    gaps.push_back(gap);
                }
                run = 0;
            }
        }
        ASSERT_GE(gaps.size(), 30u) << "characters apart, as glyphs";
        ASSERT_EQ(gaps.size() % 3, 0u) << "whole repetitions of three characters";
        // The gaps come round in threes, each the gap after one character of the text: those of
        // one place alike all the way round, the joint's among them, and the one after the
        // last character (a blank's room) the widest.
        std::vector<double> place[3];
        for (std::size_t i = 0; i < gaps.size(); ++i) {
            place[i % 3].push_back(gaps[i]);
        }
        double widest[3] = {};
        for (int k = 0; k < 3; ++k) {
            const auto [lo, hi] = std::minmax_element(place[k].begin(), place[k].end());
            EXPECT_LT(*hi - *lo, kLength) << "gaps after the same character alike";
            widest[k] = *lo;
        }
        const double blank = *std::max_element(widest, widest + 3);
        int wide = 0;
        for (double w : widest) {
            wide += w > blank / 2;
        }
        EXPECT_EQ(wide, 1) << "one blank's room a repetition";
    }
}

TEST_F(SecurityDetailsTest, SecurityLinesStayInsideTheBorderAndClearOfTheText) {
    const struct {
        const char* what;
        QStringList frame;
    } shapes[] = {
        {"circle", {"--unit", "mm", "--width", "42"}},
        {"ellipse", {"--unit", "mm", "--shape", "ellipse", "--width", "40", "--height", "30"}},
        {"rectangle",
         {"--unit", "mm", "--shape", "rectangle", "--width", "40", "--height", "26",
          "--corner-radius", "3"}},
    };
    const QStringList empty{"--main-text", " ", "--sub-text1", "", "--sub-text2", "", "--no-star"};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const ruler::Mask frame = Draw(shape.frame + empty, "frame.png");
        const ruler::Mask seal = Draw(shape.frame + empty +
                                      QStringList{"--security-lines", "20", "--security-seed", "5",
                                                  "--security-line-width", "0.1"});
        const ruler::Mask lines = ruler::Minus(seal, frame, 1);
        int count = 0;
        for (std::uint8_t v : lines.ink) {
            count += v;
        }
        EXPECT_GT(count, 20000) << "twenty lines drawn";
        // No ink beyond the frame's: nothing crossed the border.
        const ruler::Box outer = ruler::Bounds(frame);
        const ruler::Box all = ruler::Bounds(seal);
        EXPECT_NEAR(all.left, outer.left, 1e-9);
        EXPECT_NEAR(all.right, outer.right, 1e-9);
        EXPECT_NEAR(all.top, outer.top, 1e-9);
        EXPECT_NEAR(all.bottom, outer.bottom, 1e-9);
        // Inside the border's inner edge, and reaching it: from edge to edge.
        const QPointF centre = outer.Centre();
        const double innerA = centre.x() - ruler::FirstRunEnd(frame, centre, true);
        const double innerB = centre.y() - ruler::FirstRunEnd(frame, centre, false);
        const ruler::Box reach = ruler::Bounds(lines);
        EXPECT_GT(reach.left, centre.x() - innerA - 2 / lines.pixelsPerMm);
        EXPECT_LT(reach.right, centre.x() + innerA + 2 / lines.pixelsPerMm);
        EXPECT_GT(reach.top, centre.y() - innerB - 2 / lines.pixelsPerMm);
        EXPECT_LT(reach.bottom, centre.y() + innerB + 2 / lines.pixelsPerMm);
        EXPECT_GT(reach.Width(), 2 * innerA - 4) << "lines reach across the face";
    }

    // With text, each line stops its own width short of it, unless asked to run across.
    const QStringList text{
        "--unit", "mm", "--width", "42", "--main-text", "明湖星辰数码科技有限公司", "--no-star"};
    const QStringList details{"--security-lines", "30", "--security-line-width", "0.15"};
    const ruler::Mask plain = Draw(text, "text.png");
    const ruler::Mask textInk = ruler::Minus(plain, Draw(kEmptyRing, "frame.png"), 1);
    const int near = static_cast<int>(0.1 * kDpi / 25.4); // two thirds of the line's width
    const auto linesNearText = [&](const ruler::Mask& seal) {
        const ruler::Mask lines = ruler::Minus(seal, plain, 1);
        const ruler::Mask far = ruler::Minus(lines, textInk, near);
        int n = 0;
        for (std::size_t i = 0; i < lines.ink.size(); ++i) {
            n += lines.ink[i] && !far.ink[i];
        }
        return n;
    };
    EXPECT_LT(linesNearText(Draw(text + details)), 50);
    EXPECT_GT(linesNearText(Draw(text + details + QStringList{"--security-lines-over-text"})),
              5000);
}

// A picture whose ink fills its box: a black square, or an oblong two to one.
QByteArray FilledSvg(int width, int height, const char* fill = "#000") {
    return QString("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\">"
                   "<rect width=\"%1\" height=\"%2\" fill=\"%3\"/></svg>")
        .arg(width)
        .arg(height)
        .arg(fill)
        .toUtf8();
}

QByteArray FilledPng(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(SecurityDetailsTest, TheCentreImageStandsAtItsSizeOnTheFramesCentre) {
    Write("square.svg", FilledSvg(100, 100));
    Write("oblong.svg", FilledSvg(200, 100));
    Write("oblong.png", FilledPng(60, 30));
    const ruler::Mask frame = Draw(kEmptyRing, "frame.png");
    const QPointF centre = ruler::Bounds(frame).Centre();
    const struct {
        const char* file;
        double size, width, height; // mm
    } cases[] = {
        {"square.svg", 10, 10, 10},
        {"oblong.svg", 12, 12, 6},
        {"oblong.png", 8, 8, 4},
        {"square.svg", 0, 14, 14}, // the star's diameter in a millimetre design
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.size));
        QStringList args = kEmptyRing + QStringList{"--centre-image", Path(c.file)};
        if (c.size > 0) {
            args << "--centre-image-size" << QString::number(c.size);
        }
        const ruler::Box image = ruler::Bounds(ruler::Minus(Draw(args), frame, 1));
        ASSERT_FALSE(image.empty);
        EXPECT_NEAR(image.Width(), c.width, kLength);
        EXPECT_NEAR(image.Height(), c.height, kLength);
        EXPECT_NEAR(image.Centre().x(), centre.x(), kLength);
        EXPECT_NEAR(image.Centre().y(), centre.y(), kLength);
    }
    // The layout check knows it as the part it is, in the star's place.
    const Outcome large = Start({"--centre-image", Path("square.svg"), "--centre-image-size", "90",
                                 "-o", Path("large.png")});
    EXPECT_EQ(large.status, 0);
    EXPECT_TRUE(large.err.contains("the centre image runs into sub-text"))
        << large.err.toStdString();
    EXPECT_FALSE(Start({"--centre-image", Path("square.svg"), "-o", Path("small.png")})
                     .err.contains("centre image"));
    // In the ink, or in its own colours when asked.
    Write("blue.svg", FilledSvg(100, 100, "#0000ff"));
    for (const bool keep : {false, true}) {
        QStringList args =
            kEmptyRing +
            QStringList{"--centre-image", Path("blue.svg"), "--dpi", "300", "-o", Path("blue.png")};
        if (keep) {
            args << "--centre-image-keep-colours";
        }
        ASSERT_EQ(Start(args).status, 0);
        const QImage drawn(Path("blue.png"));
        const QRgb middle = drawn.pixel(drawn.width() / 2, drawn.height() / 2);
        EXPECT_EQ(qRed(middle), keep ? 0 : 255);
        EXPECT_EQ(qBlue(middle), keep ? 255 : 0);
    }
}

// The same seal of every detail, in each format.
QStringList EveryDetail(const QString& picture) {
    return {"--form",           "公章",
            "--main-text",      "明湖星辰数码科技有限公司",
            "--security-lines", "20",
            "--security-seed",  "11",
            "--micro-text",     "明湖星辰数码科技有限公司",
            "--centre-image",   picture};
}

QByteArray WithoutDate(QByteArray pdf) {
    static const QRegularExpression date(QStringLiteral("/CreationDate \\([^)]*\\)"));
    return QString::fromLatin1(pdf).replace(date, QString()).toLatin1();
}

TEST_F(SecurityDetailsTest, OneSeedGivesTheSameBytesAndEveryFormatTheSameDrawing) {
    Write("logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">"
                      "<circle cx=\"50\" cy=\"50\" r=\"50\"/>"
                      "<rect x=\"30\" y=\"30\" width=\"40\" height=\"40\" fill=\"#fff\"/></svg>");
    const QStringList design = EveryDetail(Path("logo.svg")) + QStringList{"--dpi", "600"};
    for (const char* format : {"png", "svg", "pdf"}) {
        SCOPED_TRACE(format);
        const QString a = Path(QString("a.") + format), b = Path(QString("b.") + format);
        ASSERT_EQ(Start(design + QStringList{"-o", a}).status, 0);
        ASSERT_EQ(Start(design + QStringList{"-o", b}).status, 0);
        EXPECT_EQ(WithoutDate(SvgDrawing(ReadAll(a))), WithoutDate(SvgDrawing(ReadAll(b))));
    }
    ASSERT_EQ(
        Start({"--security-lines", "20", "--security-seed", "11", "-o", Path("one.bmp")}).status,
        0);
    ASSERT_EQ(
        Start({"--security-lines", "20", "--security-seed", "11", "-o", Path("two.bmp")}).status,
        0);
    ASSERT_EQ(
        Start({"--security-lines", "20", "--security-seed", "12", "-o", Path("other.bmp")}).status,
        0);
    EXPECT_EQ(ReadAll(Path("one.bmp")), ReadAll(Path("two.bmp")));
    EXPECT_NE(ReadAll(Path("one.bmp")), ReadAll(Path("other.bmp")));

    // The SVG as vectors (no picture in it), drawing what the PNG draws; the PDF too.
    const QByteArray svg = ReadAll(Path("a.svg"));
    EXPECT_FALSE(svg.contains("<image")) << "the picture's shapes, recoloured, not an image";
    const QImage png = QImage(Path("a.png")).convertToFormat(QImage::Format_ARGB32);
    QSvgRenderer renderer(svg);
    ASSERT_TRUE(renderer.isValid());
    QImage fromSvg(png.size(), QImage::Format_ARGB32);
    fromSvg.fill(Qt::white);
    {
        QPainter painter(&fromSvg);
        renderer.render(&painter);
    }
    QProcess pdftoppm;
    pdftoppm.start("pdftoppm", {"-r", "600", "-png", "-singlefile", Path("a.pdf"), Path("page")});
    ASSERT_TRUE(pdftoppm.waitForFinished(60000));
    const QImage fromPdf = QImage(Path("page.png")).convertToFormat(QImage::Format_ARGB32);
    const ruler::Mask reference = ruler::MaskOf(png, 600);
    const struct {
        const char* what;
        QImage image;
        int margin; // the PDF's page, in whole points, may sit a pixel or so apart
    } vectors[] = {{"svg", fromSvg, 0}, {"pdf", fromPdf, 1}};
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.what);
        ASSERT_FALSE(v.image.isNull());
        const ruler::Mask mask = ruler::MaskOf(v.image, 600);
        // Ink of one that the other has nowhere near: under 1 % of the ink either way.
        const auto apart = [&](const ruler::Mask& a, const ruler::Mask& b) {
            int n = 0, all = 0;
            const ruler::Mask only = ruler::Minus(a, b, 1 + v.margin);
            for (std::size_t i = 0; i < a.ink.size(); ++i) {
                all += a.ink[i];
                n += only.ink[i];
            }
            return static_cast<double>(n) / std::max(all, 1);
        };
        EXPECT_LT(apart(mask, reference), 0.01);
        EXPECT_LT(apart(reference, mask), 0.01);
    }
}

// A PNG whose header says width x height, with a little deflated data: never decoded.
QByteArray PngHeader(std::uint32_t width, std::uint32_t height) {
    const auto chunk = [](const char* type, const QByteArray& data) {
        QByteArray out;
        const auto be = [&](std::uint32_t v) {
            for (int s = 24; s >= 0; s -= 8) {
                out.append(static_cast<char>((v >> s) & 0xFF));
            }
        };
        be(static_cast<std::uint32_t>(data.size()));
        QByteArray body = QByteArray(type) + data;
        out += body;
        be(static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(body.constData()), body.size())));
        return out;
    };
    QByteArray ihdr;
    for (std::uint32_t v : {width, height}) {
        for (int s = 24; s >= 0; s -= 8) {
            ihdr.append(static_cast<char>((v >> s) & 0xFF));
        }
    }
    ihdr.append("\x01\x00\x00\x00\x00", 5); // 1 bit grey: 30000 x 30000 is 110 MB inflated
    QByteArray zeros(1 << 16, '\0');
    QByteArray deflated(compressBound(zeros.size()), '\0');
    uLongf size = deflated.size();
    compress(reinterpret_cast<Bytef*>(deflated.data()), &size,
             reinterpret_cast<const Bytef*>(zeros.constData()), zeros.size());
    deflated.resize(static_cast<qsizetype>(size));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", deflated) +
           chunk("IEND", {});
}

TEST_F(SecurityDetailsTest, HostilePicturesAreRefusedSayingWhyAndNothingIsLost) {
    // Dark and light circles in turn, each light one cut out of all the dark ones before it.
    QByteArray intricate = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 1000\">";
    for (int i = 0; i < 4990; ++i) {
        intricate += QString("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\"/>")
                         .arg((i * 397) % 1000)
                         .arg((i * 631) % 1000)
                         .arg(20 + (i * 53) % 180)
                         .arg(i % 2 ? "#fff" : "#000")
                         .toUtf8();
    }
    intricate += "</svg>";
    QByteArray manyElements = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">";
    for (int i = 0; i < 6000; ++i) {
        manyElements += "<rect width=\"1\" height=\"1\"/>";
    }
    manyElements += "</svg>";
    const struct {
        const char* name;
        QByteArray bytes;
        const char* says;
    } hostile[] = {
        {"laughs.svg",
         "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
         "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
         "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>&c;</text></svg>",
         "declares entities"},
        {"passwd.svg",
         "<!DOCTYPE svg [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>&x;</text></svg>",
         "declares entities"},
        {"script.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>alert(1)</script></svg>",
         "<script>"},
        {"onload.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" onload=\"alert(1)\"/>", "script"},
        {"remote.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
         "<use xlink:href=\"http://example.com/logo.svg#a\"/></svg>",
         "outside itself"},
        {"image.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\"><image href=\"/etc/hostname\"/></svg>",
         "<image>"},
        {"foreign.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><foreignObject/></svg>",
         "<foreignObject>"},
        {"styled.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"5\" height=\"5\" "
         "style=\"fill:url(http://example.com/p)\"/></svg>",
         "outside itself"},
        {"huge.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000\" height=\"100000\"/>",
         "larger than 8192"},
        {"many.svg", manyElements, "more than 5000 elements"},
        {"intricate.svg", intricate, "too intricate to draw in one colour"},
        {"broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect", "well-formed"},
        {"text.svg", "not a picture", "neither an SVG nor a PNG"},
        {"bomb.png", PngHeader(30000, 30000), "30000 x 30000 pixels"},
        {"wide.png", PngHeader(9000, 10), "at most 8192 each way"},
    };
    Write("seal.png", "what was here before");
    for (const auto& h : hostile) {
        SCOPED_TRACE(h.name);
        Write(h.name, h.bytes);
        const Outcome r = Start({"--centre-image", Path(h.name), "-o", Path("seal.png")});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains("--centre-image")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(h.says)) << r.err.toStdString();
        EXPECT_EQ(ReadAll(Path("seal.png")), "what was here before");
    }
    // The usual SVG 1.1 document type names a DTD that is never fetched: it is taken.
    Write("usual.svg", "<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                       "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
                       "<rect width=\"10\" height=\"10\"/></svg>");
    EXPECT_EQ(Start({"--centre-image", Path("usual.svg"), "-o", Path("usual.png")}).status, 0);
    // A design file's picture is its folder's: one outside it is refused.
    Write("square.svg", FilledSvg(10, 10));
    QDir().mkpath(Path("designs"));
    WriteJson("designs/seal.json",
              QJsonDocument(QJsonObject{{"centre-image", "../square.svg"}, {"output", "out.png"}}));
    const Outcome outside = Start({"--design", Path("designs/seal.json")});
    EXPECT_NE(outside.status, 0);
    EXPECT_TRUE(outside.err.contains("outside")) << outside.err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("designs/out.png")));
    // One inside it is taken, and a design saved names the picture as it was given.
    Write("designs/emblem.svg", FilledSvg(10, 10));
    WriteJson("designs/inside.json",
              QJsonDocument(QJsonObject{{"centre-image", "emblem.svg"}, {"output", "inside.png"}}));
    const Outcome inside = Start({"--design", Path("designs/inside.json")});
    EXPECT_EQ(inside.status, 0) << inside.err.toStdString();
    EXPECT_TRUE(QFile::exists(Path("designs/inside.png")));
    const QJsonObject saved = SavedDesign({"--centre-image", "designs/emblem.svg", "--micro-text",
                                           "明湖", "--security-lines", "9", "-o", Path("s.png")});
    EXPECT_EQ(saved.value("centre-image").toString(), "designs/emblem.svg");
    EXPECT_EQ(saved.value("micro-text").toString(), QStringLiteral("明湖"));
    EXPECT_EQ(saved.value("security-lines").toInt(), 9);
}

} // namespace

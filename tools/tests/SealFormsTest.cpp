// Seals to their forms and to millimetre designs, checked as a ruler checks a printed seal:
// sealrender draws at 1200 dpi and every length is measured from the ink. The numbers asked
// are written here as the forms publish them, not read from the program's tables.

#include "tools/tests/InkRuler.h"
#include "tools/tests/SealRenderProcess.h"

#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <cmath>

using namespace sealrender_test;

namespace {

// At 1200 dpi a millimetre is 1200 / 25.4 = 47.2 pixels, so the 0.05 mm tolerance below is a
// little over two pixels. The same figure goes to sealrender, pdftoppm and MaskOf, and all three
// must agree for a measure to come out in true millimetres.
constexpr double kDpi = 1200;
constexpr double kLength = 0.05; // mm: every length within this of what was asked
constexpr double kAngle = 1.0;   // degrees, for spans

// The length matters as much as the text: tests pass 12 to ArcGlyphs and assert twelve glyphs, so
// a name of another length needs those counts changed with it.
const QString kCompany = QStringLiteral("明湖星辰数码科技有限公司"); // 12 characters
// Eighteen characters with a 1 in second place. Tests assert the count and then measure
// characters[1] as the flat-topped digit, so another number must keep both.
const QString kTaxNumber = QStringLiteral("91330106MA2H12345X");

// Expects a measure within tolerance of what was asked; with SEAL_MEASURE_REPORT set, also
// prints it as a row of the measured table ("what | asked | measured | error").
void Measured(const std::string& what, double measured, double asked, double tolerance) {
    // EXPECT_NEAR does not end the test, so one run shows every length that is off and not just
    // the first. Note the order: measured comes before asked here, but after it in the printed
    // row.
    EXPECT_NEAR(measured, asked, tolerance) << what;
    if (qEnvironmentVariableIsSet("SEAL_MEASURE_REPORT")) {
        // The row is printed whether or not the expectation held. The error carries its sign: 40
        // asked and 39.98 measured prints -0.020, a seal drawn too small.
        std::printf("| %s | %.2f | %.3f | %+.3f |\n", what.c_str(), asked, measured,
                    measured - asked);
    }
}

// The fixture of the ruler tests. A test names its case, draws the bare frame, draws it again with
// one element added, takes the first mask from the second with ruler::Minus and measures what is
// left. That works because both drawings share the same size and resolution.
class SealFormsTest : public SealRenderProcess {
  protected:
    // The measure's name in the report: the case under way and the expression measured.
    std::string Label(const char* expression) const { return m_case + ": " + expression; }
    // The name stays until the next call, so a block that forgets to set it reports its measures
    // under the previous block's case. SCOPED_TRACE names failures separately and does not feed
    // Label.
    void Case(const std::string& name) { m_case = name; }
    std::string m_case;
    // Draws at 1200 dpi and returns the ink; fails the test when nothing was drawn.
    ruler::Mask Draw(QStringList args, const QString& name = "seal.png") {
        // The list was taken by value, so these additions do not reach the caller's list and it
        // can be used for the next drawing. A second drawing under the same name overwrites the
        // file, which does no harm once the first mask has been made.
        args << "--dpi"
             << "1200"
             << "-o" << Path(name);
        const Outcome r = Start(args);
        // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so
        // cannot stand in a function that returns a mask. After a failure the test goes on with
        // whatever image there is.
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        const QImage image(Path(name));
        EXPECT_FALSE(image.isNull()) << name.toStdString();
        return ruler::MaskOf(image, kDpi);
    }
    // The PDF counterpart of Draw. No resolution is given to sealrender here: pdftoppm turns the
    // page into pixels at 1200 dpi, so the mask has the same scale as one from Draw and the same
    // measures apply.
    ruler::Mask DrawPdf(QStringList args) {
        args << "-o" << Path("seal.pdf");
        const Outcome r = Start(args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        QProcess pdftoppm;
        // With -singlefile the output is page.png, without a page number in its name, which is why
        // the last argument is a path without extension and the image is then read from page.png.
        pdftoppm.start("pdftoppm",
                       {"-r", "1200", "-png", "-singlefile", Path("seal.pdf"), Path("page")});
        // Sixty seconds, in milliseconds. The wait also returns false when pdftoppm could not be
        // started, so the tool has to be installed and on the path for the PDF tests.
        EXPECT_TRUE(pdftoppm.waitForFinished(60000));
        return ruler::MaskOf(QImage(Path("page.png")), kDpi);
    }
};

// The frame of a drawn seal: its outer box, the border measured on the centre lines from the
// left and from the top, and the inner edge's half-axes.
struct Frame {
    ruler::Box outer;
    double borderLeft = 0;
    double borderTop = 0;
    double innerA = 0;
    double innerB = 0;
};

// Bounds counts all ink, so nothing may lie outside the border or the outer box grows. Text inside
// does no harm as long as the border is the first ink met from the left and from the top.
Frame MeasureFrame(const ruler::Mask& frameOnly) {
    Frame f;
    f.outer = ruler::Bounds(frameOnly);
    // The centre comes from the ink and not from the image, so the margin round the seal does not
    // enter into the measures.
    const QPointF c = f.outer.Centre();
    f.borderLeft = ruler::FirstRun(frameOnly, c, true);
    f.borderTop = ruler::FirstRun(frameOnly, c, false);
    // Distances from the centre to the border's inner edge. For a seal of 40 x 30 mm with a 1 mm
    // border they are 20 - 1 = 19 and 15 - 1 = 14. ArcGlyphs takes them as the edge from which a
    // character's gap is measured.
    f.innerA = c.x() - ruler::FirstRunEnd(frameOnly, c, true);
    f.innerB = c.y() - ruler::FirstRunEnd(frameOnly, c, false);
    return f;
}

double Widest(const std::vector<double>& widths) {
    // max_element of an empty range gives the end, which must not be dereferenced. The 0 fails a
    // check for an exact width but would pass an upper limit, so such a check needs a count of
    // characters before it.
    return widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
}

// One row of the table below; the lengths are in millimetres and the size is that of the outer
// edge of the border, without the paper margin.
struct FormCase {
    const char* form;
    const char* mainText;
    double width;
    double height;
    double border;
};

// Each form's outer size and border, as its rule or custom gives them.
const FormCase kForms[] = {
    {"发票专用章", "明湖星辰数码科技有限公司", 40, 30, 1.0},
    {"公章", "明湖星辰数码科技有限公司", 42, 42, 1.2},
    {"公章40", "明湖星辰数码科技有限公司", 40, 40, 1.0},
    {"公章38", "明湖星辰数码科技有限公司", 38, 38, 1.0},
    {"合同专用章", "明湖星辰数码科技有限公司", 38, 38, 1.0},
    {"合同专用章方22", "明湖星辰", 22, 22, 0.8},
    {"合同专用章方25", "明湖星辰", 25, 25, 1.0},
    {"财务专用章", "明湖星辰数码科技有限公司", 38, 38, 1.0},
    {"财务专用章方22", "明湖星辰", 22, 22, 0.8},
    {"财务专用章方25", "明湖星辰", 25, 25, 1.0},
    {"法定代表人名章方20", "张三之印", 20, 20, 0.8},
    {"法定代表人名章方25", "张三之印", 25, 25, 1.0},
    {"法定代表人名章圆25", "张三之印", 25, 25, 1.0},
};

TEST_F(SealFormsTest, EveryFormMeasuresItsOuterSizeAndBorder) {
    for (const FormCase& c : kForms) {
        SCOPED_TRACE(c.form);
        Case(c.form);
        // The taxpayer number only where the form has a place for it: elsewhere it would lie
        // outside the frame, in the image's margin.
        const bool invoice = std::string_view(c.form) == "发票专用章";
        // The whole seal is measured in one drawing here, text included, since the border is the
        // outermost ink. The invoice form must have its number in any case: without it the form is
        // refused, as WhatCannotBeDrawnIsRefusedByName expects.
        const Frame f =
            MeasureFrame(Draw(QStringList{"--form", c.form, "--main-text", c.mainText} +
                              (invoice ? QStringList{"--sub-text2", kTaxNumber} : QStringList{})));
        Measured(Label("outer width"), f.outer.Width(), c.width, kLength);
        Measured(Label("outer height"), f.outer.Height(), c.height, kLength);
        Measured(Label("border, left"), f.borderLeft, c.border, kLength);
        Measured(Label("border, top"), f.borderTop, c.border, kLength);
    }
}

// Every output of a form holds the whole seal in its own proportions, with a margin of 1 mm
// of paper each side: PNG and BMP to the pixel, SVG as drawn, PDF on a page of whole points.
TEST_F(SealFormsTest, EveryOutputHoldsTheSealInItsProportionsWithAMargin) {
    // The sizes are the seal's own. The checks add 1 mm of paper on each side, so the 40 x 30 form
    // must give an image of 42 x 32 mm.
    const struct {
        QStringList args;
        double width, height;
    } forms[] = {
        {{"--form", "发票专用章", "--main-text", kCompany, "--sub-text2", kTaxNumber}, 40, 30},
        {{"--form", "公章", "--main-text", kCompany}, 42, 42},
        {{"--form", "法定代表人名章方20", "--main-text", "张三之印"}, 20, 20},
    };
    for (const auto& form : forms) {
        for (const char* format : {"png", "bmp", "svg", "pdf"}) {
            // Reads the form's name from the second argument, so each list above must begin with
            // --form and the name.
            Case(form.args[1].toStdString() + ", " + format);
            // No --format is passed: the extension of the file name is what asks for each kind of
            // output.
            const QString file = QStringLiteral("seal.") + QString::fromLatin1(format);
            const Outcome r = Start(form.args + QStringList{"--dpi", "1200", "-o", Path(file)});
            // Fatal, since the later steps need the file. It ends the whole test, so the formats
            // and forms after a failing one are not tried in that run.
            ASSERT_EQ(r.status, 0) << r.err.toStdString();
            QImage image;
            double slack = kLength; // the page's whole points may add to the margins
            if (std::string_view(format) == "svg") {
                QSvgRenderer svg(Path(file));
                ASSERT_TRUE(svg.isValid());
                // At its view box's size: the pixels the file was drawn in, 1200 to the inch.
                image = QImage(svg.viewBox().size(), QImage::Format_ARGB32);
                // A new QImage holds uninitialised memory. Without the fill, leftover values would
                // show wherever the SVG paints nothing and could count as ink.
                image.fill(Qt::white);
                QPainter painter(&image);
                svg.render(&painter);
            } else if (std::string_view(format) == "pdf") {
                QProcess pdftoppm;
                pdftoppm.start("pdftoppm",
                               {"-r", "1200", "-png", "-singlefile", Path(file), Path("page")});
                ASSERT_TRUE(pdftoppm.waitForFinished(60000));
                image = QImage(Path("page.png"));
                // One point, 0.353 mm. A width of 42 mm is 119.06 points; on a page of 120 points
                // it measures 42.33 mm, which this slack still accepts.
                slack = 25.4 / 72;
            } else {
                image = QImage(Path(file));
            }
            ASSERT_FALSE(image.isNull());
            const ruler::Mask ink = ruler::MaskOf(image, kDpi);
            const ruler::Box frame = ruler::Bounds(ink);
            const double wide = ink.width / ink.pixelsPerMm, high = ink.height / ink.pixelsPerMm;
            Measured(Label("image width"), wide, form.width + 2, slack);
            Measured(Label("image height"), high, form.height + 2, slack);
            // Paper added to the page is shared between two sides, so a margin may grow by half
            // the slack. For the PDF that allows 0.176 + 0.05 mm about the 1 mm asked.
            Measured(Label("margin, left"), frame.left, 1, slack / 2 + kLength);
            Measured(Label("margin, top"), frame.top, 1, slack / 2 + kLength);
            // Held to the tight tolerance even for the PDF: the page may be larger than asked, but
            // the seal must still sit in its middle.
            EXPECT_NEAR(wide - frame.right, frame.left, kLength) << "right as left";
            EXPECT_NEAR(high - frame.bottom, frame.top, kLength) << "bottom as top";
        }
    }
}

// The invoice seal to the 2011 notice, each element drawn alone and measured less the frame.
TEST_F(SealFormsTest, TheInvoiceSealMeetsTheNotice) {
    const QStringList form{"--form", "发票专用章"};
    // A space and not an empty text for the two texts the form insists on: it satisfies the form
    // and leaves no ink. The empty sub-text1 takes away the form's own line, which appears when
    // the option is left out, as the 发票专用章 block below relies on.
    const QStringList blank{"--main-text", " ", "--sub-text2", " ", "--sub-text1", ""};
    // Drawn once and taken from every later drawing in this test, so those must keep the same form
    // for the frame to fall on the same pixels.
    const ruler::Mask frameOnly = Draw(form + blank, "frame.png");
    const Frame f = MeasureFrame(frameOnly);
    const QPointF centre = f.outer.Centre();

    {
        SCOPED_TRACE("the name along the top: 仿宋 4.2 mm, 0.5 mm inside the border");
        Case("the name along the top: 仿宋 4.2 mm, 0.5 mm inside the border");
        const ruler::Mask name =
            ruler::Minus(Draw(form + QStringList{"--main-text", kCompany, "--sub-text2", " ",
                                                 "--sub-text1", ""}),
                         frameOnly);
        // The 12 is the number of characters expected and true means the upper arc; a lower arc
        // passes false.
        const auto glyphs = ruler::ArcGlyphs(name, centre, 12, true, f.innerA, f.innerB);
        // Fatal, because front() and back() below need glyphs, and because two characters run
        // together would make the heights and gaps meaningless.
        ASSERT_EQ(glyphs.size(), 12u);
        double tallest = 0;
        double nearest = 1e9;
        for (const auto& g : glyphs) {
            // Characters fill their height differently, so each one may be shorter than 4.2 mm but
            // none taller. The tallest alone must reach the size, and likewise the nearest alone
            // must reach the 0.5 mm gap.
            EXPECT_LE(g.height, 4.2 + kLength);
            tallest = std::max(tallest, g.height);
            nearest = std::min(nearest, g.edgeGap);
        }
        Measured(Label("tallest character"), tallest, 4.2, kLength);
        Measured(Label("gap to the border"), nearest, 0.5, kLength);
        // Twelve characters take 240 degrees, within the notice's 210 to 260.
        Measured(Label("span (degrees)"), glyphs.back().angle - glyphs.front().angle, 240, kAngle);
    }
    {
        SCOPED_TRACE("one character twelve times: each keeps the same gap round the oval");
        Case("one character twelve times: each keeps the same gap round the oval");
        // With one character repeated, differences between glyph shapes drop out, so every
        // character must meet the gap and the height and not just the extreme one.
        const ruler::Mask same =
            ruler::Minus(Draw(form + QStringList{"--main-text", "国国国国国国国国国国国国",
                                                 "--sub-text2", " ", "--sub-text1", ""}),
                         frameOnly);
        const auto glyphs = ruler::ArcGlyphs(same, centre, 12, true, f.innerA, f.innerB);
        ASSERT_EQ(glyphs.size(), 12u);
        for (const auto& g : glyphs) {
            Measured(Label("each character's gap"), g.edgeGap, 0.5, kLength);
            Measured(Label("each character's height"), g.height, 4.2, kLength);
        }
        // The paper between neighbours is the same all the way round, where the oval is flat
        // and where it curves most.
        double least = 1e9, most = 0;
        // Twelve characters have eleven gaps. The last glyph has no neighbour after it, so its
        // gapToNext is left unread.
        for (std::size_t i = 0; i + 1 < glyphs.size(); ++i) {
            least = std::min(least, glyphs[i].gapToNext);
            most = std::max(most, glyphs[i].gapToNext);
        }
        // The tolerance is twice kLength because this is a difference of two measures, each of
        // which may be off by 0.05 mm.
        Measured(Label("largest less smallest gap between neighbours"), most - least, 0, 0.1);
    }
    {
        SCOPED_TRACE("the taxpayer number across the centre: 3.7 x 1.3 mm, 26 mm long");
        Case("the taxpayer number across the centre: 3.7 x 1.3 mm, 26 mm long");
        const ruler::Mask number =
            ruler::Minus(Draw(form + QStringList{"--main-text", " ", "--sub-text2", kTaxNumber,
                                                 "--sub-text1", ""}),
                         frameOnly);
        const ruler::Box box = ruler::Bounds(number);
        const auto characters = ruler::LineCharacters(number);
        ASSERT_EQ(characters.size(), 18u);
        // "1" (the second character) has a flat top and foot.
        Measured(Label("flat-topped digit's height"), characters[1].Height(), 3.7, kLength);
        // Eighteen cells of 1.3 mm take 23.4 mm, so a line of 26 mm leaves about 2.6 mm to spread
        // over the spaces between them.
        Measured(Label("line length"), box.Width(), 26, kLength);
        // What is asked here is itself measured: the middle of the frame's ink, in the same image
        // coordinates as the line.
        Measured(Label("line middle to centre, vertical"), box.Centre().y(), centre.y(), kLength);
        Measured(Label("line middle to centre, across"), box.Centre().x(), centre.x(), kLength);
        // An upper limit, which Widest would also pass with no ink at all; the count of 18 above
        // rules that out.
        EXPECT_LE(Widest(ruler::ColumnWidths(number)), 1.3 + kLength) << "every cell 1.3 mm";
    }
    {
        SCOPED_TRACE("发票专用章: 4.6 x 3 mm, its top 4.2 mm below the centre line");
        Case("发票专用章: 4.6 x 3 mm, its top 4.2 mm below the centre line");
        // sub-text1 is not given, so the form draws its own line of text. The two spaces keep the
        // other texts out of the measure.
        const ruler::Mask line = ruler::Minus(
            Draw(form + QStringList{"--main-text", " ", "--sub-text2", " "}), frameOnly);
        const ruler::Box box = ruler::Bounds(line);
        Measured(Label("character height"), ruler::TallestCharacter(line), 4.6, kLength);
        // y grows downwards, so a positive difference lies below the centre. The line runs from
        // 4.2 to 4.2 + 4.6 = 8.8 mm, clear of the serial, which starts at 10 mm.
        Measured(Label("top below the centre"), box.top - centre.y(), 4.2, kLength);
        Measured(Label("widest character"), Widest(ruler::ColumnWidths(line)), 3.0, kLength);
    }
    {
        SCOPED_TRACE("the serial: 2.2 x 1.7 mm, its top 10 mm below the centre line");
        Case("the serial: 2.2 x 1.7 mm, its top 10 mm below the centre line");
        const ruler::Mask serial =
            ruler::Minus(Draw(form + blank + QStringList{"--bottom-text", "(1)"}), frameOnly);
        const ruler::Box box = ruler::Bounds(serial);
        Measured(Label("character height"), ruler::TallestCharacter(serial), 2.2, kLength);
        Measured(Label("top below the centre"), box.top - centre.y(), 10, kLength);
        Measured(Label("widest character"), Widest(ruler::ColumnWidths(serial)), 1.7, kLength);
    }
}

TEST_F(SealFormsTest, TheInvoiceSealsPdfMeasuresTheSame) {
    Case("发票专用章, PDF");
    const QStringList form{"--form", "发票专用章", "--sub-text1", ""};
    // The frame has to come from a PDF as well. A PDF page may be larger than the PNG by part of a
    // point, up to 16 pixels at this resolution, and a shifted frame would leave border ink behind
    // in Minus.
    const ruler::Mask frameOnly =
        DrawPdf(form + QStringList{"--main-text", " ", "--sub-text2", " "});
    const Frame f = MeasureFrame(frameOnly);
    Measured(Label("outer width"), f.outer.Width(), 40, kLength);
    Measured(Label("outer height"), f.outer.Height(), 30, kLength);
    Measured(Label("border, left"), f.borderLeft, 1.0, kLength);
    Measured(Label("border, top"), f.borderTop, 1.0, kLength);
    const ruler::Mask number = ruler::Minus(
        DrawPdf(form + QStringList{"--main-text", " ", "--sub-text2", kTaxNumber}), frameOnly);
    Measured(Label("line length"), ruler::Bounds(number).Width(), 26, kLength);
    const auto characters = ruler::LineCharacters(number);
    ASSERT_EQ(characters.size(), 18u);
    Measured(Label("flat-topped digit's height"), characters[1].Height(), 3.7, kLength);
}

// The taxpayer number is set in cells, each character 1.3 mm wide by its advance: the digits
// keep their size whatever letters the number holds, a wide letter is narrowed to the cell.
TEST_F(SealFormsTest, TheTaxpayerNumbersDigitsDoNotDependOnItsLetters) {
    const QStringList form{"--form", "发票专用章", "--main-text", " ", "--sub-text1", ""};
    const ruler::Mask frameOnly = Draw(form + QStringList{"--sub-text2", " "}, "frame.png");
    // Gathered over all three numbers and compared after the loop: within one number the zeros
    // could agree and still differ from those of the next.
    std::vector<double> zeros; // every 0's width, in every number
    for (const QString& number :
         {QStringLiteral("913301060000000018"), QStringLiteral("91330106MA2H12345X"),
          QStringLiteral("9133010600000000WW")}) {
        SCOPED_TRACE(number.toStdString());
        Case("taxpayer number " + number.toStdString());
        const ruler::Mask ink =
            ruler::Minus(Draw(form + QStringList{"--sub-text2", number}), frameOnly);
        const auto characters = ruler::LineCharacters(ink);
        ASSERT_EQ(characters.size(), 18u);
        Measured(Label("line length"), ruler::Bounds(ink).Width(), 26, kLength);
        for (std::size_t i = 0; i < characters.size(); ++i) {
            // Pairs the i-th piece of ink with the i-th character of the text. This holds because
            // exactly 18 pieces were asserted and every number in the list has 18 characters.
            const QChar c = number[static_cast<qsizetype>(i)];
            EXPECT_LE(characters[i].Width(), 1.3 + kLength) << i;
            if (c == '0') {
                zeros.push_back(characters[i].Width());
            } else if (c == '1') {
                Measured(Label("a 1's height"), characters[i].Height(), 3.7, kLength);
            }
        }
        // Equal cells: the middles of neighbouring characters equally far apart.
        std::vector<double> pitches;
        // Measured between the middles of the ink, which need not be the exact middles of the
        // cells, so the check below allows 0.06 mm, nearly three pixels.
        for (std::size_t i = 0; i + 1 < characters.size(); ++i) {
            pitches.push_back(characters[i + 1].Centre().x() - characters[i].Centre().x());
        }
        const auto [least, most] = std::minmax_element(pitches.begin(), pitches.end());
        Measured(Label("largest less smallest pitch"), *most - *least, 0, 0.06);
    }
    // A 0 is a 0 whatever else the number holds: most of its 1.3 mm cell.
    const auto [narrowest, widest] = std::minmax_element(zeros.begin(), zeros.end());
    // A pixel is 0.021 mm, so widths one pixel apart pass and widths two pixels apart do not. The
    // iterators are valid because every number in the list holds zeros.
    EXPECT_LT(*widest - *narrowest, 0.03);
    EXPECT_GT(*narrowest, 1.0);
}

TEST_F(SealFormsTest, TheOfficialSealsStarAndName) {
    Case("公章");
    const QStringList form{"--form", "公章"};
    // Here the star is switched off as well, so that the next drawing, which differs from this one
    // in nothing but the star, leaves the star alone after Minus.
    const ruler::Mask frameOnly =
        Draw(form + QStringList{"--main-text", " ", "--no-star"}, "frame.png");
    const Frame f = MeasureFrame(frameOnly);
    const QPointF centre = f.outer.Centre();

    const ruler::Mask star =
        ruler::Minus(Draw(form + QStringList{"--main-text", " "}, "star.png"), frameOnly);
    // The circle through the points is twice the farthest ink from the seal's centre. A bounding
    // box would not give it: an upright five-pointed star in a 14 mm circle is about 13.3 mm wide
    // and 12.7 mm high. With no star drawn the reach stays 0 and the measure fails.
    double reach = 0;
    for (int y = 0; y < star.height; ++y) {
        for (int x = 0; x < star.width; ++x) {
            if (star.At(x, y)) {
                // The middle of the pixel in millimetres, from the image's corner like the centre
                // it is compared with.
                const double dx = (x + 0.5) / star.pixelsPerMm - centre.x();
                const double dy = (y + 0.5) / star.pixelsPerMm - centre.y();
                // To the far side of the pixel: ink covers its whole square.
                reach = std::max(reach, std::hypot(dx, dy) + 0.5 / star.pixelsPerMm);
            }
        }
    }
    Measured(Label("star, circle through its points"), 2 * reach, 14, kLength);

    const ruler::Mask name = ruler::Minus(
        Draw(form + QStringList{"--main-text", kCompany, "--no-star"}, "name.png"), frameOnly);
    // On this round seal both half-axes should be 21 - 1.2 = 19.8 mm.
    const auto glyphs = ruler::ArcGlyphs(name, centre, 12, true, f.innerA, f.innerB);
    ASSERT_EQ(glyphs.size(), 12u);
    double tallest = 0, widest = 0, nearest = 1e9;
    for (const auto& g : glyphs) {
        tallest = std::max(tallest, g.height);
        widest = std::max(widest, g.width);
        nearest = std::min(nearest, g.edgeGap);
    }
    Measured(Label("tallest character"), tallest, 6.5, kLength);
    Measured(Label("widest character"), widest, 4.6, kLength);
    Measured(Label("gap to the border"), nearest, 1.0, kLength);
    Measured(Label("span (degrees)"), glyphs.back().angle - glyphs.front().angle, 240, kAngle);
}

// Designs in millimetres: each asks for lengths a ruler then finds on the ink.
TEST_F(SealFormsTest, MillimetreDesignsDrawWhatTheyAsk) {
    // Both lines are emptied so that the main text or the frame is the only thing to leave ink in
    // the drawings that use this list.
    const QStringList common{"--unit", "mm", "--sub-text1", "", "--sub-text2", ""};
    {
        SCOPED_TRACE("a round seal with an inner ring");
        Case("a round seal with an inner ring");
        // The ring should run from 0.6 to 1.0 mm inside the border. The name below asks for an
        // inset of 1.6 mm and so stays 0.6 mm clear of it.
        const QStringList seal =
            common + QStringList{"--width",      "30",  "--border-width",     "0.8",
                                 "--inner-ring", "0.6", "--inner-ring-width", "0.4",
                                 "--no-star"};
        const ruler::Mask frameOnly = Draw(seal + QStringList{"--main-text", " "}, "frame.png");
        const Frame f = MeasureFrame(frameOnly);
        Measured(Label("outer width"), f.outer.Width(), 30, kLength);
        Measured(Label("border, left"), f.borderLeft, 0.8, kLength);
        // Along the centre row: the border, the gap of paper, the inner ring.
        const double ringStart = ruler::FirstRunEnd(frameOnly, f.outer.Centre(), true);
        // Rounded up so that the walk begins on paper. Starting on the border's last inked pixel
        // would end the first loop at once and give a gap of 0.
        int x = static_cast<int>(std::ceil(ringStart * frameOnly.pixelsPerMm));
        // On the row through the centre the circles are crossed at right angles, so a run of
        // pixels is the true width; on another row it would come out too long.
        const int y = static_cast<int>(f.outer.Centre().y() * frameOnly.pixelsPerMm);
        // The two loops share x: the first walks over the paper up to the ring, the second goes on
        // from there across the ring. At 47.2 pixels to the millimetre, about 28 and 19 pixels are
        // due.
        int gap = 0, ring = 0;
        for (; !frameOnly.At(x, y) && x < frameOnly.width; ++x) {
            ++gap;
        }
        for (; frameOnly.At(x, y) && x < frameOnly.width; ++x) {
            ++ring;
        }
        Measured(Label("inner ring gap"), gap / frameOnly.pixelsPerMm, 0.6, kLength);
        Measured(Label("inner ring width"), ring / frameOnly.pixelsPerMm, 0.4, kLength);

        const ruler::Mask name =
            ruler::Minus(Draw(seal + QStringList{"--main-text", "明湖星辰数码工坊", "--char-height",
                                                 "4.5", "--main-width", "3.2", "--text-inset",
                                                 "1.6", "--main-text-span", "200"},
                              "name.png"),
                         frameOnly);
        // The half-axes are those of the border's inner edge and not of the ring, so the gap
        // checked below is the text inset counted from the border.
        const auto glyphs = ruler::ArcGlyphs(name, f.outer.Centre(), 8, true, f.innerA, f.innerB);
        ASSERT_EQ(glyphs.size(), 8u);
        double tallest = 0, widest = 0, nearest = 1e9;
        for (const auto& g : glyphs) {
            tallest = std::max(tallest, g.height);
            widest = std::max(widest, g.width);
            nearest = std::min(nearest, g.edgeGap);
        }
        Measured(Label("tallest character"), tallest, 4.5, kLength);
        Measured(Label("widest character"), widest, 3.2, kLength);
        Measured(Label("gap to the border"), nearest, 1.6, kLength);
        Measured(Label("span (degrees)"), glyphs.back().angle - glyphs.front().angle, 200, kAngle);
    }
    {
        SCOPED_TRACE("an oval with a spaced line and a lower arc");
        Case("an oval with a spaced line and a lower arc");
        // sub-text2 is left out of the shared list because the drawings below set it differently.
        // The inner half-axes should be 22.5 - 1.5 = 21 and 16 - 1.5 = 14.5 mm.
        const QStringList seal = QStringList{
            "--unit",         "mm",  "--shape",   "ellipse",     "--width", "45", "--height", "32",
            "--border-width", "1.5", "--no-star", "--sub-text1", ""};
        const ruler::Mask frameOnly =
            Draw(seal + QStringList{"--main-text", " ", "--sub-text2", ""}, "frame.png");
        const Frame f = MeasureFrame(frameOnly);
        Measured(Label("outer width"), f.outer.Width(), 45, kLength);
        Measured(Label("outer height"), f.outer.Height(), 32, kLength);
        Measured(Label("border, left"), f.borderLeft, 1.5, kLength);
        Measured(Label("border, top"), f.borderTop, 1.5, kLength);

        const ruler::Mask line = ruler::Minus(
            Draw(seal + QStringList{"--main-text", " ", "--sub-text2", "1234567890",
                                    "--sub-text2-size", "3", "--sub-text2-width", "1.5",
                                    "--sub-text2-length", "20", "--sub-text2-top", "-6"},
                 "line.png"),
            frameOnly);
        const ruler::Box box = ruler::Bounds(line);
        Measured(Label("character height"), ruler::TallestCharacter(line), 3, kLength);
        Measured(Label("line length"), box.Width(), 20, kLength);
        // A negative top lies above the centre: the line of 3 mm runs from 6 to 3 mm above it.
        Measured(Label("top below the centre"), box.top - f.outer.Centre().y(), -6, kLength);
        Measured(Label("widest character"), Widest(ruler::ColumnWidths(line)), 1.5, kLength);

        const ruler::Mask lower = ruler::Minus(
            Draw(seal + QStringList{"--main-text", " ", "--sub-text2", "", "--bottom-text",
                                    "3301060012345", "--bottom-text-size", "2.4",
                                    "--bottom-text-inset", "0.9", "--bottom-text-span", "110"},
                 "lower.png"),
            frameOnly);
        // False asks for the lower arc; the count is that of the digits in the bottom text.
        const auto glyphs =
            ruler::ArcGlyphs(lower, f.outer.Centre(), 13, false, f.innerA, f.innerB);
        ASSERT_EQ(glyphs.size(), 13u);
        double tallest = 0, nearest = 1e9;
        for (const auto& g : glyphs) {
            tallest = std::max(tallest, g.height);
            nearest = std::min(nearest, g.edgeGap);
        }
        Measured(Label("tallest character"), tallest, 2.4, kLength);
        Measured(Label("gap to the border"), nearest, 0.9, kLength);
        // The absolute value is needed because the lower arc is read the other way round from the
        // upper one, so the angle may fall from the first character to the last.
        Measured(Label("span (degrees)"), std::abs(glyphs.back().angle - glyphs.front().angle), 110,
                 kAngle);
    }
    {
        SCOPED_TRACE("a square name seal: characters of the height asked, even margins");
        Case("a square name seal: characters of the height asked, even margins");
        const QStringList seal{"--unit",
                               "mm",
                               "--shape",
                               "rectangle",
                               "--width",
                               "24",
                               "--height",
                               "24",
                               "--border-width",
                               "1.2",
                               "--no-star",
                               "--sub-text1",
                               "",
                               "--sub-text2",
                               "",
                               "--text-inset",
                               "1"};
        const ruler::Mask frameOnly = Draw(seal + QStringList{"--main-text", " "}, "frame.png");
        const Frame f = MeasureFrame(frameOnly);
        Measured(Label("outer width"), f.outer.Width(), 24, kLength);
        Measured(Label("border, top"), f.borderTop, 1.2, kLength);
        const ruler::Mask name = ruler::Minus(
            Draw(seal + QStringList{"--main-text", "张三之印", "--char-height", "8"}, "name.png"),
            frameOnly);
        // The ink of different characters does not fill their squares evenly, so the middle of the
        // ink is held to 0.3 mm of the frame's middle and not to kLength.
        const ruler::Box box = ruler::Bounds(name);
        // Two rows of characters 8 mm high, centred in the border.
        EXPECT_NEAR(box.Centre().x(), f.outer.Centre().x(), 0.3);
        EXPECT_NEAR(box.Centre().y(), f.outer.Centre().y(), 0.3);
        // The room inside the border and the insets is 24 - 2.4 - 2 = 19.6 mm. Two rows of 8 mm
        // take 16 of it.
        EXPECT_LE(box.Height(), 24 - 2 * 1.2 - 2 * 1 + kLength);
        int rows = 0;
        double tallest = 0;
        int start = -1;
        // Goes one row past the image. There the inner loop does not run, ink stays false, and a
        // run of ink that reaches the last row is still closed and counted.
        for (int y = 0; y <= name.height; ++y) {
            bool ink = false;
            for (int x = 0; y < name.height && x < name.width && !ink; ++x) {
                ink = name.At(x, y);
            }
            // A start of -1 means that no row of text is open. A run from y = 100 through 477
            // closes at 478 and measures 378 / 47.2 = 8 mm. A blank inside one character splits
            // the row only where its neighbour is blank too.
            if (ink && start < 0) {
                start = y;
            } else if (!ink && start >= 0) {
                ++rows;
                tallest = std::max(tallest, (y - start) / name.pixelsPerMm);
                start = -1;
            }
        }
        EXPECT_EQ(rows, 2);
        Measured(Label("tallest character"), tallest, 8, kLength);
    }
}

// What a millimetre design leaves out comes from the face, and what it gives holds whatever
// else it gives: a height alone keeps the face's proportions; a corner narrower than half a
// thick border is still round.
TEST_F(SealFormsTest, MillimetreDefaultsFollowTheFaceAndCornersStayRound) {
    const QStringList plain{"--unit",      "mm", "--width",     "30", "--no-star",
                            "--sub-text1", "",   "--sub-text2", "",   "--main-text-span",
                            "60"};
    const ruler::Mask frame = Draw(plain + QStringList{"--main-text", " "}, "frame.png");
    const Frame f = MeasureFrame(frame);
    double ratio[2] = {};
    // The same drawing at 3 and at 6 mm. The string serves both as the argument and, through atof,
    // as the length expected.
    for (int i = 0; i < 2; ++i) {
        const char* height = i == 0 ? "3" : "6";
        Case(std::string("国 ") + height + " mm high, no width");
        const ruler::Mask ink = ruler::Minus(
            Draw(plain + QStringList{"--main-text", "国国", "--char-height", height}, "name.png"),
            frame);
        const auto glyphs = ruler::ArcGlyphs(ink, f.outer.Centre(), 2, true, f.innerA, f.innerB);
        ASSERT_EQ(glyphs.size(), 2u);
        Measured(Label("height"), glyphs[0].height, std::atof(height), kLength);
        ratio[i] = glyphs[0].width / glyphs[0].height;
    }
    // If the width came from a fixed default, doubling the height would halve the ratio. Equal
    // ratios show that the width follows the height.
    EXPECT_NEAR(ratio[0], ratio[1], 0.03) << "the face's proportions at any height";
    EXPECT_GT(ratio[0], 0.85) << "not squashed into another width";

    Case("a corner of 1 mm under a border of 2 mm");
    const ruler::Mask square =
        Draw({"--unit", "mm", "--shape", "rectangle", "--width", "25", "--height", "25",
              "--border-width", "2", "--corner-radius", "1", "--main-text", " ", "--no-star",
              "--sub-text1", "", "--sub-text2", ""},
             "square.png");
    const ruler::Box box = ruler::Bounds(square);
    // Along the diagonal from the box's corner to the ink: r (sqrt 2 - 1) for a round corner.
    double diagonal = 0;
    // Walks one pixel right and one down at a time from the box's corner. The corner asked gives
    // sqrt 2 - 1 = 0.414 mm, so ink is due at about the 14th step: 14 x 1.414 / 47.2 = 0.419. A
    // square corner stops at step 0 and fails, as does a walk that meets no ink.
    for (int d = 0; d < square.width; ++d) {
        const int x = static_cast<int>(box.left * square.pixelsPerMm) + d;
        const int y = static_cast<int>(box.top * square.pixelsPerMm) + d;
        if (square.At(x, y)) {
            diagonal = d * std::sqrt(2.0) / square.pixelsPerMm;
            break;
        }
    }
    Measured(Label("corner's gap along the diagonal"), diagonal, std::sqrt(2.0) - 1, kLength);
    Measured(Label("border"), MeasureFrame(square).borderTop, 2.0, kLength);
}

// A pixel oval spaces its text as a millimetre oval does: the anchors along the ring's normal,
// equal cells, so the characters where the oval curves most are as far apart as elsewhere.
TEST_F(SealFormsTest, PixelOvalsKeepTheirCharactersApartAllTheWayRound) {
    const QStringList oval{"--shape", "ellipse",   "--seal-size", "90", "--seal-height",
                           "45",      "--no-star", "--sub-text1", "",   "--sub-text2",
                           "",        "--scale",   "8",           "-o", Path("oval.png")};
    ASSERT_EQ(Start(oval + QStringList{"--main-text", " "}).status, 0);
    // At 25.4 dpi a pixel counts as one millimetre, so every length in this test is in image
    // pixels, and with --scale 8 a canvas pixel is 8 of them. The mask must be made before the
    // next run overwrites the same file.
    const ruler::Mask frame = ruler::MaskOf(QImage(Path("oval.png")), 25.4);
    // One character eight times: its gaps are the cells' own.
    ASSERT_EQ(Start(oval + QStringList{"--main-text", "国国国国国国国国"}).status, 0);
    const ruler::Mask ink = ruler::Minus(ruler::MaskOf(QImage(Path("oval.png")), 25.4), frame);
    const Frame f = MeasureFrame(frame);
    const auto glyphs = ruler::ArcGlyphs(ink, f.outer.Centre(), 8, true, f.innerA, f.innerB);
    ASSERT_EQ(glyphs.size(), 8u);
    std::vector<double> gaps;
    for (std::size_t i = 0; i + 1 < glyphs.size(); ++i) {
        gaps.push_back(glyphs[i].gapToNext);
    }
    // A design in pixels places its characters on whole pixels of the canvas: each gap is the
    // cells' own give or take a pixel (8 here), the ends no nearer than the middle.
    double mean = 0;
    for (const double g : gaps) {
        mean += g / static_cast<double>(gaps.size());
    }
    for (const double g : gaps) {
        // The allowance is one canvas pixel and half an image pixel. The message names seven gaps
        // outright, which is valid because eight glyphs were asserted.
        EXPECT_NEAR(g, mean, 8.5) << "gaps " << gaps[0] << " " << gaps[1] << " " << gaps[2] << " "
                                  << gaps[3] << " " << gaps[4] << " " << gaps[5] << " " << gaps[6];
    }
    EXPECT_NEAR(gaps.front(), gaps.back(), 1.5) << "symmetric";
    EXPECT_GT(std::min(gaps.front(), gaps.back()), 8) << "the ends a pixel apart at least";
}

// A long name on a flat pixel oval takes the span it is given, past the sides when that is
// more than 180 degrees: equal paper between neighbours, the same distance from the ring all
// the way, and no warning once the span gives the characters room.
TEST_F(SealFormsTest, APixelOvalsSpanIsHonouredPastTheSides) {
    const QStringList oval{"--shape", "ellipse",   "--seal-size", "90", "--seal-height",
                           "62",      "--no-star", "--sub-text1", "",   "--sub-text2",
                           "",        "--scale",   "8",           "-o", Path("oval.png")};
    ASSERT_EQ(Start(oval + QStringList{"--main-text", " "}).status, 0);
    const ruler::Mask frame = ruler::MaskOf(QImage(Path("oval.png")), 25.4);
    const Frame f = MeasureFrame(frame);
    double extentBefore = 0;
    for (const int span : {260, 300}) {
        SCOPED_TRACE(span);
        const Outcome r = Start(oval + QStringList{"--main-text", QString(12, QChar(0x56FD)),
                                                   "--main-text-span", QString::number(span)});
        ASSERT_EQ(r.status, 0);
        // The warning is recognised by these words, so they have to stay in step with the
        // program's message.
        EXPECT_FALSE(r.err.contains("run into each other")) << r.err.toStdString();
        const ruler::Mask ink = ruler::Minus(ruler::MaskOf(QImage(Path("oval.png")), 25.4), frame);
        const auto glyphs = ruler::ArcGlyphs(ink, f.outer.Centre(), 12, true, f.innerA, f.innerB);
        ASSERT_EQ(glyphs.size(), 12u);
        double least = 1e9, most = 0, nearest = 1e9, farthest = 0;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            if (i + 1 < glyphs.size()) {
                least = std::min(least, glyphs[i].gapToNext);
                most = std::max(most, glyphs[i].gapToNext);
            }
            nearest = std::min(nearest, glyphs[i].edgeGap);
            farthest = std::max(farthest, glyphs[i].edgeGap);
        }
        // Whole canvas pixels: 8 image pixels each.
        EXPECT_LE(most - least, 17) << "paper between neighbours alike";
        // Two canvas pixels of 8 plus one image pixel: the nearest and the farthest character may
        // each be off by a whole canvas pixel, in opposite directions.
        EXPECT_LE(farthest - nearest, 17) << "the same distance from the ring";
        const double extent = glyphs.back().angle - glyphs.front().angle;
        // The first pass has to exceed 40 degrees and the second has to go more than 40 beyond the
        // first: after 250, say, more than 290. The value left after the loop is that of the 300
        // degree span.
        EXPECT_GT(extent, extentBefore + 40) << "a wider span reaches further round";
        extentBefore = extent;
    }
    EXPECT_GT(extentBefore, 180) << "past the sides";
}

// One refusal: the arguments that cause it and a piece of the message that must appear in the
// error output. A piece is enough, so the text around it may change.
struct RefusedCase {
    const char* what;
    QStringList args;
    const char* says;
};

TEST_F(SealFormsTest, WhatCannotBeDrawnIsRefusedByName) {
    const RefusedCase cases[] = {
        {"a form's texts missing",
         {"--form", "发票专用章"},
         "发票专用章 needs main-text (纳税人名称) and sub-text2 (纳税人识别号)"},
        {"an unknown form", {"--form", "nonesuch"}, "--form: takes one of 发票专用章 (invoice)"},
        {"a length in pixels",
         {"--unit", "mm", "--seal-size", "80"},
         "--seal-size: is in pixels; a design in millimetres gives its outer width"},
        {"a scale",
         {"--form", "公章", "--main-text", "甲", "--scale", "4"},
         "--scale: a design in millimetres is drawn at its true size"},
        {"a millimetre key without the unit",
         {"--width", "40"},
         "--width: is a length in millimetres: give \"unit\": \"mm\" (--unit mm) or a form"},
        {"a height on a circle",
         {"--unit", "mm", "--height", "30"},
         "a circle is as tall as it is wide"},
        {"a length beyond its range",
         {"--unit", "mm", "--border-width", "12"},
         "--border-width: takes millimetres from 0.05 to 10"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = Start(c.args + QStringList{"-o", Path("x.png")});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        // A refusal must come before anything is written. The cases share this file name and
        // nothing removes it between them, so one that did write it would make the later ones fail
        // here too.
        EXPECT_FALSE(QFile::exists(Path("x.png")));
    }
}

TEST_F(SealFormsTest, ADesignFileInMillimetresSavesAndDrawsTheSame) {
    // Keys come in any order in a file: the unit and the form still decide first.
    WriteJson("invoice.json", QJsonDocument(QJsonObject{{"sub-text2-length", 25},
                                                        {"form", "invoice"},
                                                        {"main-text", kCompany},
                                                        {"sub-text2", kTaxNumber},
                                                        {"output", "a.png"}}));
    // One run does both jobs: it draws a.png, as the design's output key asks, and writes the
    // design back to again.json.
    Outcome r = Start({"--design", Path("invoice.json"), "--save-design", Path("again.json")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject saved = QJsonDocument::fromJson(ReadAll(Path("again.json"))).object();
    // The file gave the form by its English name; it is saved under the Chinese one.
    EXPECT_EQ(saved.value("form").toString(), QStringLiteral("发票专用章"));
    // The file never gave a unit: the form brings it, and the saved design states it outright.
    EXPECT_EQ(saved.value("unit").toString(), QStringLiteral("mm"));
    // The length given in the file wins over the form's own 26 mm and has to survive the saving.
    EXPECT_EQ(saved.value("sub-text2-length").toDouble(), 25);
    EXPECT_FALSE(saved.contains("seal-size")) << "no lengths in pixels in a millimetre design";
    // Drawn under another name so that a.png remains to be compared with.
    r = Start({"--design", Path("again.json"), "-o", Path("b.png")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Compares size and pixels, not file bytes. Two images that both failed to load would be equal
    // as well; the measure below needs real ink and so excludes that.
    EXPECT_EQ(QImage(Path("a.png")), QImage(Path("b.png")));
    Case("a saved design, drawn again");
    // No --dpi is given in this test, so this also pins the resolution a form is drawn at by
    // default. At 600 dpi 40 mm are about 945 pixels; an image drawn at 300 would measure 20 mm
    // here.
    const ruler::Mask ink = ruler::MaskOf(QImage(Path("b.png")), 600);
    Measured(Label("outer width at 600 dpi"), ruler::Bounds(ink).Width(), 40, kLength);
}

} // namespace

#include "tools/SealRenderCli.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sstream>

namespace {

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

RunResult Render(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = cli::RunSealRender(args, out, err);
    return {status, out.str(), err.str()};
}

// getline drops the newline and yields no empty last entry: "a\nb\n" gives two, so counting
// entries counts trace lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(SealRender, TraceListsTheDefaultPassInCallOrder) {
    const RunResult run = Render({"--trace"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    const std::vector<std::string> head = {
        "CreatePen style=5 width=5 color=0x0000FF",
        "Rectangle 0 0 200 200",
        "CreatePen style=0 width=5 color=0x0000FF",
        "CreateBrush style=1 color=0x000000",
        "Ellipse 10 10 190 190",
        "SetTextColor 0x0000FF",
        "SetTextAlign 6",
        "SetBkMode 1",
        "CreateFont height=25 width=9 escapement=-100 weight=700 charset=134 face=\"幼圆\"",
        "TextOut 113 21 \"数\"",
    };
    // Stops on a short listing, since begin() + 10 would run past its end. The tail below has 9
    // entries, so this guard covers it too.
    ASSERT_GE(lines.size(), head.size());
    EXPECT_EQ(
        std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(head.size())),
        head);
    const std::vector<std::string> tail = {
        "CreateFont height=15 width=6 escapement=0 weight=400 charset=0 face=\"幼圆\"",
        "SetTextColor 0x0000FF",
        "SetTextAlign 6",
        "SetBkMode 1",
        "TextOut 100 120 \"购买云帆账务注册公章\"",
        "CreatePen style=5 width=1 color=0x0000FF",
        "SetPolyFillMode 2",
        "CreateBrush style=0 color=0x0000FF",
        "Polygon 100 83 109 113 83 94 116 94 90 113",
    };
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(tail.size()), lines.end()),
              tail);
    // Eight setup lines, a CreateFont and TextOut pair for 8 characters, five lines for another
    // text block and the tail: 8 + 16 + 5 + 9 = 38. A stray call in the unlisted middle shows up
    // here.
    EXPECT_EQ(lines.size(), 8u + 8u * 2 + 5u + tail.size());
}

TEST(SealRender, TraceEscapesQuotesAndShowsEmptyText) {
    const RunResult run = Render(
        {"--trace", "--main-text", "a\"\\", "--sub-text1", "", "--no-star", "--color", "purple"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Two slots: the letter and the quote share one, the backslash stands alone.
    EXPECT_NE(run.out.find("TextOut 86 21 \"a\\\"\"\n"), std::string::npos) << run.out;
    // The text's single backslash is doubled in the trace, and doubled again in this literal.
    EXPECT_NE(run.out.find("TextOut 113 21 \"\\\\\"\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("TextOut 100 140 \"\"\n"), std::string::npos);
    EXPECT_NE(run.out.find("SetTextColor 0x800080"), std::string::npos);
    EXPECT_EQ(run.out.find("Polygon"), std::string::npos);
}

// With 257 ideographs the text is 771 bytes of UTF-8, yet the message must say 257: the limit
// counts characters.
std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

struct Refusal {
    std::vector<std::string> args;
    const char* message;
};

class RefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, BadInputGivesStatusTwoAndAMessage) {
    const RunResult run = Render(GetParam().args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

// Valid options would still fail for lack of an output, so the cases about a bad value carry
// --trace as their output. The last case has a valid size and no output, which leaves that as the
// only complaint.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RefusalTest,
    ::testing::Values(Refusal{{"--seal-size", "95", "--trace"}, "“请填入一个在0和90之间的整数。”"},
                      Refusal{{"--star-size", "81", "--trace"}, "“请填入一个在0和80之间的整数。”"},
                      Refusal{{"--char-spacing", "12a", "--trace"}, "请键入一个整数。"},
                      Refusal{{"--main-text", Repeated("明", 257), "--trace"},
                              "--main-text: at most 256 characters (this text has 257)"},
                      Refusal{{"--bogus"}, "unknown option \"--bogus\""},
                      Refusal{{"--seal-size"}, "--seal-size needs a value"},
                      Refusal{{"--color", "green", "--trace"}, "--color: takes"},
                      Refusal{{"--bits", "16", "--trace"}, "--bits: takes"},
                      Refusal{{"--seal-size", "50"}, "no output"}));

TEST(SealRender, NoValidateDrawsValuesAsGiven) {
    const RunResult run = Render({"--no-validate", "--seal-size", "150", "--text-inset", "0",
                                  "--main-text", "明湖", "--trace"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The seal is centred on 100, 100, so a size of 150 spans 100 - 150 = -50 to 100 + 150 = 250,
    // beyond the 200-pixel square.
    EXPECT_NE(run.out.find("Ellipse -50 -50 250 250"), std::string::npos);
    EXPECT_NE(run.out.find("TextOut 126 -47 \"湖\""), std::string::npos);
}

TEST(SealRender, WritesBmpAndPngByExtension) {
    QTemporaryDir dir;
    const std::string bmp = dir.filePath("seal.bmp").toStdString();
    const std::string png = dir.filePath("seal.png").toStdString();
    ASSERT_EQ(Render({"-o", bmp}).status, 0);
    ASSERT_EQ(Render({"--output", png}).status, 0);
    // 198 rows of 198 * 3 = 594 bytes, padded to 596, after 54 bytes of headers: 54 + 198 * 596 =
    // 118062.
    EXPECT_EQ(QFile(QString::fromStdString(bmp)).size(), 118062);
    // QImage's comparison also compares formats, so both images are brought to one format first.
    const QImage fromBmp =
        QImageReader(QString::fromStdString(bmp)).read().convertToFormat(QImage::Format_RGB32);
    const QImage fromPng =
        QImageReader(QString::fromStdString(png)).read().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(fromBmp, fromPng);
    ASSERT_EQ(Render({"--bits", "1", "-o", bmp}).status, 0);
    // One bit a pixel makes 25 bytes a row, padded to 28; with 54 bytes of headers and a
    // two-colour palette of 8, that is 62 + 198 * 28 = 5606.
    EXPECT_EQ(QFile(QString::fromStdString(bmp)).size(), 5606);
}

TEST(SealRender, AnUnwritablePathNamesThePathAndTheReason) {
    const RunResult run = Render({"-o", "/nonexistent-folder/seal.bmp"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("/nonexistent-folder/seal.bmp"), std::string::npos);
    EXPECT_NE(run.err.find("No such file or directory"), std::string::npos);
}

TEST(SealRender, HelpListsEveryOption) {
    const RunResult run = Render({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* option :
         {"--style", "--main-width", "--main-text", "--seal-size", "--star-size", "--char-spacing",
          "--char-height", "--text-inset", "--no-star", "--color", "--sub-text1-offset",
          "--sub-text2-width", "--no-validate", "--bits", "--trace"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
}

} // namespace

// Each text element's own face and weight, font files, and the notes that say which face draws
// what: through sealrender in its own process, as a user runs it.

#include "tools/tests/SealRenderProcess.h"

#include <QRegularExpression>

namespace {

using namespace sealrender_test;

// The face and weight of every font the trace shows being made for each text, in order.
QStringList Fonts(const QByteArray& trace) {
    QStringList fonts;
    static const QRegularExpression font(
        QStringLiteral("CreateFont .* weight=(\\d+) .* face=\"([^\"]*)\""));
    for (const QString& line : QString::fromUtf8(trace).split('\n')) {
        const QRegularExpressionMatch m = font.match(line);
        if (m.hasMatch()) {
            fonts << m.captured(2) + "/" + m.captured(1);
        }
    }
    fonts.removeDuplicates();
    return fonts;
}

TEST_F(SealRenderProcess, EachTextTakesItsOwnFaceAndWeight) {
    const Outcome classic = Start({"--trace"});
    ASSERT_EQ(classic.status, 0);
    // The main text and the first inscription bold, the second normal, all in the seal's face.
    EXPECT_EQ(Fonts(classic.out), (QStringList{"幼圆/700", "幼圆/400"}));

    const Outcome styled = Start({"--trace", "--main-text-style", "仿宋", "--sub-text2-style",
                                  "Arial", "--sub-text2-weight", "bold", "--sub-text1-weight",
                                  "normal", "--sub-text2", "91350100MA2XYZ1234"});
    ASSERT_EQ(styled.status, 0) << styled.err.toStdString();
    EXPECT_EQ(Fonts(styled.out), (QStringList{"仿宋/700", "幼圆/400", "Arial/700"}));
    // The saved design keeps them, and draws the same.
    const QJsonObject saved =
        SavedDesign({"--main-text-style", "仿宋", "--sub-text2-weight", "300"});
    EXPECT_EQ(saved.value("main-text-style"), "仿宋");
    EXPECT_EQ(saved.value("sub-text2-weight"), 300);
    EXPECT_FALSE(saved.contains("sub-text1-style"));

    const Outcome bad = Start({"--sub-text1-weight", "heavy", "-o", "a.png"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.err.contains("--sub-text1-weight: takes normal, bold or a whole number"));
}

// A face that is not installed, and one without the text's characters, are said, naming the
// face asked for and the face that draws instead; the seal is still drawn.
TEST_F(SealRenderProcess, FacesThatCannotDrawTheTextAreSaid) {
    const Outcome missing = Start({"--main-text-style", "No Such Face 42", "-o", "a.png"});
    EXPECT_EQ(missing.status, 0);
    EXPECT_TRUE(missing.err.contains("main-text-style \"No Such Face 42\": no such face is "
                                     "installed; drawn with \"Noto Sans CJK SC\""))
        << missing.err.toStdString();
    const Outcome latin = Start({"--sub-text2-style", "Arial", "-o", "a.png"});
    EXPECT_EQ(latin.status, 0);
    EXPECT_TRUE(
        latin.err.contains("sub-text2-style \"Arial\" (\"Liberation Sans\") has no 购买云帆"))
        << latin.err.toStdString();
    // Digits in Arial's stand-in: nothing to say.
    const Outcome digits =
        Start({"--sub-text2-style", "Arial", "--sub-text2", "91350100MA2XYZ1234", "-o", "a.png"});
    EXPECT_EQ(digits.status, 0);
    EXPECT_TRUE(digits.err.isEmpty()) << digits.err.toStdString();
    // The faces the seal has always used draw their own texts without a word.
    EXPECT_TRUE(Start({"--style", "宋体", "-o", "a.png"}).err.isEmpty());
}

// A font file gives its family to one element. Named in a design file, it is taken from the
// file's folder and must stay there.
TEST_F(SealRenderProcess, AFontFileGivesAnElementItsFace) {
    const QString font =
        QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf");
    ASSERT_TRUE(QFile::exists(font));
    ASSERT_TRUE(QFile::copy(font, Path("digits.ttf")));
    const Outcome r =
        Start({"--trace", "--sub-text2-font-file", "digits.ttf", "--sub-text2", "2026"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(Fonts(r.out).contains("Liberation Sans/400"))
        << Fonts(r.out).join(' ').toStdString();

    ASSERT_TRUE(QDir(dir.path()).mkdir("designs"));
    WriteJson("designs/d.json", QJsonDocument(QJsonObject{{"sub-text2-font-file", "../digits.ttf"},
                                                          {"output", "a.png"}}));
    const Outcome outside = Start({"--design", Path("designs/d.json")});
    EXPECT_EQ(outside.status, 2);
    EXPECT_TRUE(outside.err.contains("key \"sub-text2-font-file\": \"../digits.ttf\" lies outside"))
        << outside.err.toStdString();
    ASSERT_TRUE(QFile::copy(font, Path("designs/digits.ttf")));
    WriteJson("designs/d.json", QJsonDocument(QJsonObject{{"sub-text2-font-file", "digits.ttf"},
                                                          {"sub-text2", "2026"},
                                                          {"output", "a.png"}}));
    const Outcome inside = Start({"--design", Path("designs/d.json")});
    EXPECT_EQ(inside.status, 0) << inside.err.toStdString();
    EXPECT_TRUE(QFile::exists(Path("designs/a.png")));

    QFile notAFont(Path("not.ttf"));
    ASSERT_TRUE(notAFont.open(QIODevice::WriteOnly));
    notAFont.write("plain text");
    notAFont.close();
    const Outcome unreadable = Start({"--main-text-font-file", "not.ttf", "-o", "a.png"});
    EXPECT_EQ(unreadable.status, 2);
    EXPECT_TRUE(unreadable.err.contains("not a font file")) << unreadable.err.toStdString();
    EXPECT_EQ(Start({"--main-text-font-file", "none.ttf", "-o", "a.png"}).status, 2);
}

} // namespace

// Where a seal's elements collide, sealrender says so by name, and --strict refuses to write.
// The gallery's designs and the forms are clean: they warn of nothing.

#include "tools/tests/SealRenderProcess.h"

#include <QDirIterator>
#include <QJsonArray>

using namespace sealrender_test;

namespace {

// Runs sealrender as a separate process over tables of command lines and compares its exit status,
// its stderr and the files it leaves with what each row expects. Each run goes through Start,
// which hands back an Outcome holding the status and the stderr text. The first test looks for
// given warnings among whatever is said, the second demands the exact set, the third demands
// silence, and the last covers a batch of designs in one file. Output names are reused between
// runs, so a test that checks whether a file exists has to clear away the earlier run's file
// first.
class LayoutWarningsTest : public SealRenderProcess {};

// One colliding design. The warnings are searched for one by one in stderr, so a row may leave out
// others that the design also causes; the exact sets are held by the Exactly table further down.
struct Collision {
    const char* what;
    QStringList args;
    QStringList warnings; // each must be said
};

// Each row is drawn twice with the same arguments, first plainly and then with --strict, so the
// only difference between a written image and a refusal is that one option.
TEST_F(LayoutWarningsTest, CollidingDesignsWarnByNameAndStrictRefusesThem) {
    const Collision cases[] = {
        {"a long name runs into the inscriptions",
         {"--main-text", "明湖星辰数码科技有限公司云帆印务"},
         {"sub-text1 runs into the main text", "sub-text2 runs into the main text"}},
        {"23 characters over 260 degrees pile up",
         {"--main-text", "明湖星辰数码科技有限公司云帆印务工作室测试一二", "--main-text-span",
          "260", "--no-validate"},
         {"the main text's characters run into each other"}},
        {"a lower text of size 100",
         {"--bottom-text", "3301060012345", "--bottom-text-size", "100"},
         {"the lower text runs into the main text",
          "the lower text's characters run into each other"}},
        {"a border of 30 in the exact image",
         {"--border-width", "30"},
         {"the main text runs into the border", "the border is cut off by the image's edge"}},
        // The lines under the star take their own room from the grid; the star does not.
        {"a rectangle with the other settings as they are",
         {"--shape", "rectangle"},
         {"the star runs into the main text"}},
        {"a form's line where the form has no room for it",
         {"--form", "公章", "--main-text", "明湖星辰数码科技有限公司", "--sub-text2",
          "91330106MA2H12345X"},
         {"sub-text2 runs into the border"}},
    };
    for (const Collision& c : cases) {
        // The rows share the same assertions, so a failure can be told apart only by this label.
        SCOPED_TRACE(c.what);
        Outcome r = Start(c.args + QStringList{"-o", Path("seal.png")});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(QFile::exists(Path("seal.png"))) << "a warning still writes";
        // The program's prefix is part of the text looked for, so the same words in a message of
        // another kind do not count as a warning.
        for (const QString& w : c.warnings) {
            EXPECT_TRUE(r.err.contains("sealrender: warning: " + w)) << r.err.toStdString();
        }
        // The strict run writes to the same path. Left in place, this image would make the check
        // that nothing was written fail, and the next row's check that a file exists could pass on
        // an old one.
        QFile::remove(Path("seal.png"));
        r = Start(c.args + QStringList{"--strict", "-o", Path("seal.png")});
        // A single refused design ends with 2; a batch in which one entry is refused ends with 1,
        // as the last test shows.
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains("sealrender: --strict: ")) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(Path("seal.png")));
    }
}

// One design with its complete set of warnings, in any order. An empty list means that stderr must
// hold no line at all.
struct Exactly {
    QStringList args;
    QStringList warnings; // every warning said, and no other
};

// The warnings of a table of designs, clean and colliding, each said once and nothing else:
// checking the elements where their inks meet says what comparing them whole said.
TEST_F(LayoutWarningsTest, ATableOfDesignsWarnsOfExactlyWhatCollides) {
    // Some rows differ by degree and so pin where a collision begins: a star of 60 meets only the
    // two inscriptions, while one of 80 reaches the main text too. The first row, with no
    // arguments, is the default design.
    const Exactly cases[] = {
        {{}, {}},
        {{"--style", "隶书"}, {}},
        {{"--main-text", "明A湖B星C", "--sub-text1", "Water水", "--sub-text2", "ABC xyz 1234"}, {}},
        {{"--main-text", "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸", "--char-spacing", "17"},
         {"sub-text1 runs into the main text", "sub-text2 runs into the main text"}},
        {{"--char-height", "50", "--main-width", "40", "--sub-text1-size", "50",
          "--sub-text1-width", "30"},
         {"sub-text1 is cut off by the image's edge", "sub-text1 lies outside the frame",
          "sub-text1 runs into the border", "the main text's characters run into each other"}},
        {{"--char-height", "0", "--main-width", "0", "--sub-text1-width", "0", "--sub-text2-size",
          "0"},
         {}},
        {{"--color", "purple", "--star-size", "80"},
         {"the star runs into sub-text1", "the star runs into sub-text2",
          "the star runs into the main text"}},
        {{"--char-spacing", "0"}, {"the main text's characters run into each other"}},
        {{"--text-inset", "0", "--char-height", "40", "--seal-size", "70"},
         {"sub-text1 runs into the border", "the main text's characters run into each other"}},
        {{"--shape", "ellipse", "--seal-height", "60", "--bottom-text", "91350100MA2XYZ123"},
         {"sub-text1 lies outside the frame", "sub-text1 runs into the border",
          "the lower text runs into sub-text1", "the lower text runs into sub-text2"}},
        {{"--shape", "rectangle", "--seal-height", "90", "--text-direction", "rows", "--main-text",
          "王五印信"},
         {}},
        {{"--inner-ring", "6", "--border-width", "8", "--bottom-text", "2026"}, {}},
        {{"--wear", "60", "--wear-seed", "7"}, {}},
        // Twenty characters at the dialog's own spacing go round the ring onto their start;
        // fourteen do not.
        {{"--main-text", "中国浙江省杭州市西湖区明湖星辰数码科技发", "--no-star", "--sub-text1", "",
          "--sub-text2", ""},
         {"the main text runs all the way round the ring onto its own beginning"}},
        {{"--main-text", "中国浙江省杭州市西湖区明湖星辰", "--no-star", "--sub-text1", "",
          "--sub-text2", ""},
         {}},
        {{"--main-text-span", "300", "--main-text", "明湖星辰数码工坊锦程"},
         {"sub-text1 runs into the main text", "sub-text2 runs into the main text"}},
        {{"--border-width", "30"},
         {"the border is cut off by the image's edge", "the main text runs into the border"}},
        {{"--shape", "rectangle"}, {"the star runs into the main text"}},
        {{"--seal-size", "90", "--text-inset", "20", "--char-height", "50"},
         {"the main text's characters run into each other"}},
        {{"--star-size", "60"}, {"the star runs into sub-text1", "the star runs into sub-text2"}},
        {{"--sub-text2-offset", "-60", "--sub-text1-offset", "-30"},
         {"sub-text2 runs into the main text", "the star runs into sub-text1"}},
        {{"--cut", "intaglio", "--main-text", "张三之印", "--shape", "rectangle"},
         {"the star runs into the main text"}},
        {{"--diameter-mm", "42", "--main-text", "明湖星辰数码工坊"}, {}},
        {{"--form", "公章", "--main-text", "明湖星辰数码科技有限公司", "--bottom-text",
          "3301060012345"},
         {}},
        {{"--form", "合同专用章", "--main-text", "杭州明湖星辰数码科技有限公司"}, {}},
        {{"--form", "法定代表人名章方25", "--main-text", "王小明", "--sub-text1", "法定代表人"},
         {}},
        // What went unsaid before: a lower text wound up among the name's characters, a line
        // wholly off the image, a title below a rectangle's frame, a name with no room at all,
        // a grid smaller than it asked.
        {{"--main-text-span", "300", "--main-text", "明湖星辰数码科技有限公司", "--bottom-text",
          "3301060012345", "--bottom-text-span", "200"},
         {"sub-text1 runs into the main text", "sub-text2 runs into the main text",
          "the lower text runs into the main text"}},
        {{"--sub-text1-offset", "200"},
         {"sub-text1 is cut off by the image's edge", "sub-text1 lies outside the frame"}},
        {{"--shape", "rectangle", "--seal-height", "50", "--main-text", "张三之印", "--no-star",
          "--sub-text2", ""},
         {"sub-text1 lies outside the frame", "sub-text1 runs into the border"}},
        {{"--shape", "rectangle", "--seal-size", "6", "--seal-height", "6", "--main-text",
          "张三之印", "--no-star", "--sub-text1", "", "--sub-text2", ""},
         {"the main text has no room and is not drawn"}},
        {{"--unit", "mm", "--shape", "rectangle", "--width", "25", "--height", "25",
          "--char-height", "11", "--main-width", "10", "--main-text", "张三之印", "--no-star",
          "--sub-text1", "", "--sub-text2", ""},
         {"the main text is drawn smaller than asked: the frame cannot hold it"}},
        {{"--unit", "mm", "--shape", "rectangle", "--width", "20", "--height", "6",
          "--text-direction", "rows", "--main-text", "王五印信张三李四赵钱孙李周吴郑王",
          "--no-star", "--sub-text1", "", "--sub-text2", ""},
         {"the main text's characters are too small to cut (under 1.5 mm)"}},
    };
    for (const Exactly& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Outcome r = Start(c.args + QStringList{"-o", Path("seal.png")});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        QStringList said;
        // Empty parts are skipped because the newline ending the last message would otherwise add
        // an empty entry and spoil the comparison.
        for (const QString& line : r.err.split('\n', Qt::SkipEmptyParts)) {
            // Keeps what follows the nine characters of "warning: ". In "sealrender: warning: the
            // star runs into sub-text1" the word is found at 12, so the text is taken from 21. A
            // line without it is not dropped: indexOf gives -1, the line is cut at 8, and the
            // leftover stays in the list, so an unexpected message fails the row as well.
            said << line.mid(line.indexOf("warning: ") + 9);
        }
        // Both lists are sorted so that the order of the messages does not matter. Duplicates are
        // kept: a warning said twice makes this list one longer than expected, and the row fails.
        said.sort();
        QStringList expected = c.warnings;
        expected.sort();
        EXPECT_EQ(said, expected) << r.err.toStdString();
    }
}

TEST_F(LayoutWarningsTest, TheGalleryAndTheFormsWarnOfNothing) {
    // Takes the JSON files directly in the examples folder, not those in folders below it. They
    // come in no fixed order, and nothing here depends on one.
    QDirIterator examples(QStringLiteral(SEAL_EXAMPLES), {"*.json"});
    int designs = 0;
    while (examples.hasNext()) {
        const QString design = examples.next();
        SCOPED_TRACE(design.toStdString());
        // As the gallery draws them: twice the canvas, or a millimetre design at 254 dpi.
        const bool millimetres = ReadAll(design).contains("\"form\"");
        // The quoted word "form" anywhere in the file's text marks a millimetre design. At 254 dpi
        // a millimetre is exactly 10 pixels, since an inch is 25.4 mm.
        const Outcome r = Start({"--design", design, "--strict", millimetres ? "--dpi" : "--scale",
                                 millimetres ? "254" : "2", "-o", Path("seal.png")});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        ++designs;
    }
    // Guards against an empty or misplaced folder, where the loop would check nothing and the test
    // would still pass. It is a lower bound, so designs can be added without touching it.
    EXPECT_GE(designs, 6);
    const QStringList round{"--main-text", "明湖星辰数码科技有限公司", "--bottom-text",
                            "3301060012345"};
    const QStringList square{"--main-text", "明湖星辰"};
    const QStringList person{"--main-text", "张三之印"};
    // Each form is paired with the texts it is drawn with, because a form is judged here as a
    // filled seal. A new form needs a row of its own to be covered.
    const std::pair<const char*, QStringList> forms[] = {
        {"发票专用章",
         {"--main-text", "明湖星辰数码科技有限公司", "--sub-text2", "91330106MA2H12345X",
          "--bottom-text", "(1)"}},
        {"公章", round},
        {"公章40", round},
        {"公章38", round},
        {"合同专用章", round},
        {"财务专用章", round},
        {"合同专用章方22", square},
        {"合同专用章方25", square},
        {"财务专用章方22", square},
        {"财务专用章方25", square},
        {"法定代表人名章方20", person},
        {"法定代表人名章方25", person},
        {"法定代表人名章圆25", person},
    };
    for (const auto& [form, texts] : forms) {
        SCOPED_TRACE(form);
        const Outcome r =
            Start(QStringList{"--form", form, "--strict", "-o", Path("seal.png")} + texts);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
    // No design option is given, so this draws the defaults alone, which must stay silent under
    // --strict too.
    const Outcome classic = Start({"--strict", "-o", Path("seal.png")});
    EXPECT_TRUE(classic.err.isEmpty()) << "the seal maker's defaults";
}

// The colliding entry stands between two clean ones, so the test also shows that a refusal in the
// middle does not stop the entries after it.
TEST_F(LayoutWarningsTest, ABatchNamesTheEntriesAndStrictRefusesOnlyThose) {
    QJsonArray batch;
    batch.append(QJsonObject{{"output", "clean.png"}});
    // This is the second element, index 1 in the array, and the messages call it entry 2: they
    // count from one.
    batch.append(QJsonObject{{"output", "wide.png"}, {"border-width", 30}});
    batch.append(QJsonObject{{"output", "also-clean.png"}});
    WriteJson("batch.json", QJsonDocument(batch));
    // No -o is passed, since each entry names its own output.
    Outcome r = Start({"--design", Path("batch.json")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("batch.json: entry 2: warning: the main text runs into the border"))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("entry 1:"));
    for (const char* name : {"clean.png", "wide.png", "also-clean.png"}) {
        // Removing does two jobs: it fails if the file was not written, and it clears the folder
        // for the strict run, whose checks would otherwise see the images of this one.
        EXPECT_TRUE(QFile::remove(Path(name))) << name;
    }
    r = Start({"--design", Path("batch.json"), "--strict"});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("entry 2: --strict: ")) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(Path("clean.png")));
    EXPECT_FALSE(QFile::exists(Path("wide.png")));
    // The entry after the refused one is still drawn.
    EXPECT_TRUE(QFile::exists(Path("also-clean.png")));
}

} // namespace

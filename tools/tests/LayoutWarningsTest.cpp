// Where a seal's elements collide, sealrender says so by name, and --strict refuses to write.
// The gallery's designs and the forms are clean: they warn of nothing.

#include "SealRenderProcess.h"

#include <QDirIterator>
#include <QJsonArray>

using namespace sealrender_test;

namespace {

class LayoutWarningsTest : public SealRenderProcess {};

struct Collision {
    const char* what;
    QStringList args;
    QStringList warnings; // each must be said
};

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
        SCOPED_TRACE(c.what);
        Outcome r = Start(c.args + QStringList{"-o", Path("seal.png")});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(QFile::exists(Path("seal.png"))) << "a warning still writes";
        for (const QString& w : c.warnings) {
            EXPECT_TRUE(r.err.contains("sealrender: warning: " + w)) << r.err.toStdString();
        }
        QFile::remove(Path("seal.png"));
        r = Start(c.args + QStringList{"--strict", "-o", Path("seal.png")});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains("sealrender: --strict: ")) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(Path("seal.png")));
    }
}

TEST_F(LayoutWarningsTest, TheGalleryAndTheFormsWarnOfNothing) {
    QDirIterator examples(QStringLiteral(SEAL_EXAMPLES), {"*.json"});
    int designs = 0;
    while (examples.hasNext()) {
        const QString design = examples.next();
        SCOPED_TRACE(design.toStdString());
        // As the gallery draws them: twice the canvas, or a millimetre design at 254 dpi.
        const bool millimetres = ReadAll(design).contains("\"form\"");
        const Outcome r = Start({"--design", design, "--strict", millimetres ? "--dpi" : "--scale",
                                 millimetres ? "254" : "2", "-o", Path("seal.png")});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        ++designs;
    }
    EXPECT_GE(designs, 6);
    const QStringList round{"--main-text", "明湖星辰数码科技有限公司", "--bottom-text",
                            "3301060012345"};
    const QStringList square{"--main-text", "明湖星辰"};
    const QStringList person{"--main-text", "张三之印"};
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
    const Outcome classic = Start({"--strict", "-o", Path("seal.png")});
    EXPECT_TRUE(classic.err.isEmpty()) << "the seal maker's defaults";
}

TEST_F(LayoutWarningsTest, ABatchNamesTheEntriesAndStrictRefusesOnlyThose) {
    QJsonArray batch;
    batch.append(QJsonObject{{"output", "clean.png"}});
    batch.append(QJsonObject{{"output", "wide.png"}, {"border-width", 30}});
    batch.append(QJsonObject{{"output", "also-clean.png"}});
    WriteJson("batch.json", QJsonDocument(batch));
    Outcome r = Start({"--design", Path("batch.json")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("batch.json: entry 2: warning: the main text runs into the border"))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("entry 1:"));
    for (const char* name : {"clean.png", "wide.png", "also-clean.png"}) {
        EXPECT_TRUE(QFile::remove(Path(name))) << name;
    }
    r = Start({"--design", Path("batch.json"), "--strict"});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("entry 2: --strict: ")) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(Path("clean.png")));
    EXPECT_FALSE(QFile::exists(Path("wide.png")));
    EXPECT_TRUE(QFile::exists(Path("also-clean.png")));
}

} // namespace

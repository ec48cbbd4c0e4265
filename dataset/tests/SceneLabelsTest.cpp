// A dataset's labels say what can be read in the final image: scenes made to show each case,
// a line hidden under another seal's solid face, beyond the page's edge or worn away, and the
// same line uncovered; a name seal's columns each a line of its own.

#include "dataset/DatasetScene.h"
#include "export/SealOutput.h"

#include <QJsonValue>
#include <gtest/gtest.h>

using namespace output;

using namespace dataset;

namespace {

PlacedSeal Seal(const char* form, const char* name, QTransform place,
                std::initializer_list<std::pair<const char*, QJsonValue>> more = {}) {
    PlacedSeal seal;
    seal.job.transparent = true;
    ApplyJson(seal.job, "form", QString::fromUtf8(form));
    ApplyJson(seal.job, "main-text", QString::fromUtf8(name));
    for (const auto& [key, value] : more) {
        ApplyJson(seal.job, key, value);
    }
    seal.job.dpi = 300;
    EXPECT_FALSE(ResolveMillimetres(seal.job));
    std::string error;
    seal.geometry = *GeometryFor(seal.job, &error);
    seal.place = place;
    return seal;
}

const SceneLine* LineSaying(const Scene& scene, const std::string& text) {
    for (const SceneLine& line : scene.lines) {
        if (line.text == text) {
            return &line;
        }
    }
    return nullptr;
}

TEST(SceneLabels, ALineIsReadableOnlyWhereItCanBeSeen) {
    const std::string name = "杭州明湖数码科技有限公司";
    // A 42 mm seal at 300 dpi is about 500 pixels across; the page leaves room about it.
    const PlacedSeal plain = Seal("公章", name.c_str(), QTransform::fromTranslate(50, 150));
    const double side = plain.geometry.side;
    // A white-on-red seal of the same ink pressed over the top of the first: its solid face
    // lies over the whole name.
    const PlacedSeal solid =
        Seal("公章", "宁波星辰贸易有限公司", QTransform::fromTranslate(50, 150 - side * 0.55),
             {{"cut", QStringLiteral("intaglio")}});
    // A relief seal pressed over the lower half: its own thin lines cross the name only here
    // and there.
    const PlacedSeal relief = Seal("财务专用章", "宁波星辰贸易有限公司",
                                   QTransform::fromTranslate(50 + side * 0.45, 150 - side * 0.3));
    struct Case {
        const char* what;
        std::vector<PlacedSeal> seals;
        int width;
        const char* hidden; // nullptr: readable
    } cases[] = {
        {"alone", {plain}, 600, nullptr},
        {"under a solid face", {plain, solid}, 600, "covered"},
        {"with a solid face pressed first", {solid, plain}, 600, "covered"},
        {"crossed by another seal's lines", {plain, relief}, 600, nullptr},
        {"more than half beyond the page", {plain}, 50 + static_cast<int>(side * 0.4), "outside"},
        {"worn away",
         {Seal("公章", name.c_str(), QTransform::fromTranslate(50, 150),
               {{"wear", 100}, {"wear-seed", 3}})},
         600,
         "worn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Scene scene = ComposeScene(c.seals, c.width, 700);
        const SceneLine* line = LineSaying(scene, name);
        ASSERT_NE(line, nullptr);
        if (!c.hidden) {
            EXPECT_EQ(line->transcription, name);
            EXPECT_FALSE(line->strip.isNull());
            EXPECT_GE(line->kept, kKeptToRead);
        } else {
            EXPECT_EQ(line->transcription, "###");
            EXPECT_EQ(line->hidden, c.hidden);
            EXPECT_TRUE(line->strip.isNull());
            EXPECT_LT(line->kept, kKeptToRead);
        }
        for (const SceneLine& l : scene.lines) {
            for (const QPointF& p : l.polygon) {
                EXPECT_TRUE(p.x() >= 0 && p.y() >= 0 && p.x() <= c.width && p.y() <= 700);
            }
        }
    }
}

TEST(SceneLabels, ANameInAGridIsLabelledAColumnALine) {
    const Scene scene = ComposeScene(
        {Seal("法定代表人名章方20", "欧阳明辉", QTransform::fromTranslate(20, 20))}, 300, 300);
    std::vector<std::string> read;
    for (const SceneLine& line : scene.lines) {
        EXPECT_EQ(line.transcription, line.text);
        ASSERT_FALSE(line.strip.isNull()) << line.text;
        // Laid as a line: the characters side by side.
        EXPECT_GT(line.strip.width(), line.strip.height()) << line.text;
        EXPECT_EQ(line.polygon.size(), 4u);
        read.push_back(line.text);
    }
    // Read from the right: the compound surname's column, then the given name's.
    EXPECT_EQ(read, (std::vector<std::string>{"欧阳", "明辉"}));
}

} // namespace

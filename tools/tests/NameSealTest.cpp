// Name seals as an engraver lays them out, measured from the ink of a 25 mm square seal at
// 1200 dpi: which characters share a column, equal gaps between rows and columns, the block in
// the middle, no empty place, and characters that keep the face's proportions or grow taller
// (at most 1.6 times, so that a character built of stacked parts still reads as one), never
// flattened.
//
// The name is one character repeated, "国", whose ink is a closed box: its rows and columns
// of ink have no blank line inside, so blank lines separate the characters.

#include "tools/tests/InkRuler.h"
#include "tools/tests/SealRenderProcess.h"

#include <QImage>
#include <algorithm>
#include <cmath>

using namespace sealrender_test;

namespace {

constexpr double kDpi = 1200;

class NameSealTest : public SealRenderProcess {
  protected:
    ruler::Mask Draw(QStringList args, const QString& name) {
        args << "--dpi" << QString::number(kDpi) << "-o" << Path(name);
        const Outcome r = Start(args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return ruler::MaskOf(QImage(Path(name)), kDpi);
    }
};

// The rows of ink inside a column's band (mm), top to bottom, as boxes.
std::vector<ruler::Box> RowsIn(const ruler::Mask& m, const ruler::Box& column) {
    return ruler::InkRuns(m, false, static_cast<int>(std::lround(column.left * m.pixelsPerMm)),
                          static_cast<int>(std::lround(column.right * m.pixelsPerMm)));
}

struct NameCase {
    int count;
    std::vector<int> columns; // characters per column, right to left, as the custom sets them
};

TEST_F(NameSealTest, CustomaryLayoutsForTwoToNineCharacters) {
    const QStringList form{"--form", "法定代表人名章方25"};
    const ruler::Mask frameOnly = Draw(form + QStringList{"--main-text", " "}, "frame.png");
    const ruler::Box outer = ruler::Bounds(frameOnly);
    const QPointF centre = outer.Centre();
    const double innerLeft = ruler::FirstRunEnd(frameOnly, centre, true);
    const double innerTop = ruler::FirstRunEnd(frameOnly, centre, false);
    const double innerRight = 2 * centre.x() - innerLeft;
    const double innerBottom = 2 * centre.y() - innerTop;

    // The face's own proportions: the character alone along a ring, at its natural width.
    const ruler::Mask ringOnly =
        Draw({"--main-text", "", "--sub-text1", "", "--sub-text2", "", "--no-star"}, "ring.png");
    const ruler::Box face =
        ruler::Bounds(ruler::Minus(Draw({"--main-text", "国", "--main-width", "0", "--char-height",
                                         "50", "--sub-text1", "", "--sub-text2", "", "--no-star"},
                                        "face.png"),
                                   ringOnly));
    ASSERT_FALSE(face.empty);
    const double faceAspect = face.Height() / face.Width();

    const NameCase cases[] = {{2, {1, 1}},    {3, {1, 2}},    {4, {2, 2}},    {5, {2, 3}},
                              {6, {2, 2, 2}}, {7, {2, 2, 3}}, {8, {2, 3, 3}}, {9, {3, 3, 3}}};
    for (const NameCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " characters");
        const ruler::Mask name = ruler::Minus(
            Draw(form + QStringList{"--main-text", QString(c.count, QChar(0x56FD))}, "name.png"),
            frameOnly);
        const ruler::Box block = ruler::Bounds(name);
        // Columns left to right on the paper; the custom lists them right to left.
        std::vector<ruler::Box> columns = ruler::LineCharacters(name);
        std::reverse(columns.begin(), columns.end());
        ASSERT_EQ(columns.size(), c.columns.size());

        std::vector<double> gaps;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::vector<ruler::Box> glyphs = RowsIn(name, columns[i]);
            ASSERT_EQ(static_cast<int>(glyphs.size()), c.columns[i]) << "column " << i;
            double shortest = 1e9;
            for (std::size_t k = 0; k < glyphs.size(); ++k) {
                const double aspect = glyphs[k].Height() / glyphs[k].Width();
                EXPECT_GE(aspect, 0.9 * faceAspect) << "never flattened";
                EXPECT_LE(aspect, 1.65 * faceAspect) << "never stretched into two characters";
                if (k > 0) {
                    gaps.push_back(glyphs[k].top - glyphs[k - 1].bottom);
                }
                shortest = std::min(shortest, glyphs[k].Height());
            }
            // No empty place: what the column leaves blank is less than one of its characters.
            const double blank =
                (glyphs.front().top - block.top) + (block.bottom - glyphs.back().bottom);
            EXPECT_LT(blank, shortest) << "column " << i;
            if (i > 0) {
                gaps.push_back(columns[i - 1].left - columns[i].right);
            }
        }
        if (!gaps.empty()) {
            const auto [smallest, largest] = std::minmax_element(gaps.begin(), gaps.end());
            EXPECT_LE(*largest, 1.1 * *smallest) << "row and column gaps alike";
        }

        // The block in the middle of the border, meeting the text's margin (1 mm on this
        // form) on two opposite sides at least.
        const double left = block.left - innerLeft, right = innerRight - block.right;
        const double top = block.top - innerTop, bottom = innerBottom - block.bottom;
        EXPECT_NEAR(left, right, 0.1);
        EXPECT_NEAR(top, bottom, 0.1);
        EXPECT_NEAR(std::min(left, top), 1.0, 0.1)
            << "margins " << left << " " << right << " " << top << " " << bottom;
    }
}

// Names as people have them: a compound surname stays in one column, and a character built of
// stacked parts is stretched no more than others are.
TEST_F(NameSealTest, CompoundSurnamesStayTogetherAndStackedCharactersStayWhole) {
    const QStringList form{"--form", "法定代表人名章方20"};
    const ruler::Mask frameOnly = Draw(form + QStringList{"--main-text", " "}, "frame.png");
    struct Case {
        const char* name;
        std::vector<int> columns; // right to left
        QStringList more;
    };
    const Case cases[] = {{"欧阳修", {2, 2}, {}}, // cut 欧阳修印, as engravers cut it
                          {"欧阳修", {2, 1}, {"--complete-name", "none"}},
                          {"司马相如印", {2, 3}, {}},
                          {"诸葛孔明", {2, 2}, {}},
                          {"上官婉儿", {2, 2}, {}},
                          {"王小明之印", {3, 2}, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + c.more.join(' ').toStdString());
        const ruler::Mask name = ruler::Minus(
            Draw(form + QStringList{"--main-text", QString::fromUtf8(c.name)} + c.more, "name.png"),
            frameOnly);
        std::vector<ruler::Box> columns = ruler::LineCharacters(name);
        std::reverse(columns.begin(), columns.end());
        ASSERT_EQ(columns.size(), c.columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            EXPECT_EQ(static_cast<int>(RowsIn(name, columns[i]).size()), c.columns[i])
                << "column " << i;
        }
    }
    // 吕 is two boxes one above the other: stretched into a tall place it must still read as
    // one character, so no taller than 1.6 times its own shape.
    const ruler::Mask ringOnly =
        Draw({"--main-text", "", "--sub-text1", "", "--sub-text2", "", "--no-star"}, "ring.png");
    const ruler::Box own = ruler::Bounds(ruler::Minus(
        Draw({"--main-text", "吕", "--style", "宋体", "--main-width", "0", "--char-height", "50",
              "--sub-text1", "", "--sub-text2", "", "--no-star"},
             "own.png"),
        ringOnly));
    for (const char* pair : {"吕昌", "晶量", "李吕"}) {
        SCOPED_TRACE(pair);
        const ruler::Mask name = ruler::Minus(
            Draw(form + QStringList{"--main-text", QString::fromUtf8(pair)}, "pair.png"),
            frameOnly);
        const std::vector<ruler::Box> columns = ruler::LineCharacters(name);
        ASSERT_EQ(columns.size(), 2u);
        for (const ruler::Box& column : columns) {
            EXPECT_LE(column.Height() / column.Width(), 1.65 * own.Height() / own.Width());
        }
    }
}

// The characters of one name seal are cut alike in size, with or without a title and a code:
// a compound surname beside a one-character given name is completed with 印 (and said so on
// stderr), and five characters stand 2 + 3 or 3 + 2.
TEST_F(NameSealTest, TheCharactersOfOneSealAreAlikeInSize) {
    // Names from public lists of officials and artists: compound surnames, Mongolian names
    // (whose characters are each one piece of ink at this size, for the ruler's sake: 儿 and
    // 那 are two pieces apart).
    const char* const names[] = {"欧阳修",     "皇甫谧", "东方朔", "欧阳予倩", "尉迟敬德",
                                 "斯琴格日乐", "诸葛亮", "司马光", "杨堃",     "其其格"};
    const QStringList title{"--sub-text1", "法定代表人", "--bottom-text", "3301060012345"};
    for (const char* form : {"法定代表人名章方20", "法定代表人名章方25", "法定代表人名章圆25"}) {
        const ruler::Mask frameOnly = Draw({"--form", form, "--main-text", " "}, "frame.png");
        for (const bool titled : {false, true}) {
            if (titled && QString::fromUtf8(form).contains(QString::fromUtf8("圆"))) {
                continue; // the round form has no title under the name
            }
            for (const char* n : names) {
                SCOPED_TRACE(std::string(form) + " " + n + (titled ? " titled" : ""));
                QStringList args{"--form", form, "--main-text", QString::fromUtf8(n)};
                if (titled) {
                    args += title;
                }
                args << "--dpi" << QString::number(kDpi) << "-o" << Path("alike.png");
                const Outcome r = Start(args);
                ASSERT_EQ(r.status, 0) << r.err.toStdString();
                const bool completed = QString::fromUtf8(n).size() == 3 &&
                                       QString::fromUtf8("欧阳修皇甫谧东方朔诸葛亮司马光")
                                           .contains(QString::fromUtf8(n));
                EXPECT_EQ(r.err.contains(QString::fromUtf8("is cut as")), completed)
                    << r.err.toStdString();
                ruler::Mask name =
                    ruler::Minus(ruler::MaskOf(QImage(Path("alike.png")), kDpi), frameOnly);
                std::vector<ruler::Box> rows = RowsIn(name, ruler::Bounds(name));
                if (titled) {
                    // The title and the code are the two lowest rows: keep only the name's.
                    ASSERT_GE(rows.size(), 3u);
                    const double titleTop = rows[rows.size() - 2].top;
                    EXPECT_GE(titleTop - rows[rows.size() - 3].bottom, 0.3) << "the title's paper";
                    for (int y = 0; y < name.height; ++y) {
                        if (y >= titleTop * name.pixelsPerMm - 1) {
                            std::fill_n(name.ink.begin() + static_cast<long>(y) * name.width,
                                        name.width, 0);
                        }
                    }
                }
                // Characters are stretched alike, so their areas go as their heights squared;
                // a character's height is its column's ink less the gaps, shared by its rows.
                // A character of parts (修, 格) leaves narrow blanks inside: runs of ink closer
                // than the least gap between characters (0.3 mm) are one, so that two
                // characters nearer than that are counted as one, and the count fails.
                const auto merged = [](const std::vector<ruler::Box>& runs, bool across) {
                    std::vector<ruler::Box> out;
                    for (const ruler::Box& run : runs) {
                        if (!out.empty() && (across ? run.left - out.back().right
                                                    : run.top - out.back().bottom) < 0.3) {
                            (across ? out.back().right : out.back().bottom) =
                                across ? run.right : run.bottom;
                            out.back().top = std::min(out.back().top, run.top);
                            out.back().bottom = std::max(out.back().bottom, run.bottom);
                        } else {
                            out.push_back(run);
                        }
                    }
                    return out;
                };
                const std::vector<ruler::Box> columns = merged(ruler::LineCharacters(name), true);
                ASSERT_FALSE(columns.empty());
                double least = 1e9, most = 0;
                std::size_t characters = 0;
                for (const ruler::Box& column : columns) {
                    const std::vector<ruler::Box> rows = merged(RowsIn(name, column), false);
                    characters += rows.size();
                    double ink = 0;
                    for (const ruler::Box& row : rows) {
                        ink += row.Height();
                    }
                    const double height = ink / static_cast<double>(rows.size());
                    least = std::min(least, height);
                    most = std::max(most, height);
                }
                const bool five = QString::fromUtf8(n).toUcs4().size() == 5;
                EXPECT_EQ(characters,
                          static_cast<std::size_t>(QString::fromUtf8(n).toUcs4().size()) +
                              (completed ? 1 : 0));
                if (five) {
                    EXPECT_EQ(columns.size(), 2u) << "2 + 3 or 3 + 2";
                }
                const double ratio = std::pow(most / least, 2);
                EXPECT_LE(ratio, 1.3);
            }
        }
    }
}

// Lines the seal prints besides the name (a title, a code) take their own room: the grid
// shrinks above them instead of printing over them.
TEST_F(NameSealTest, ALineUnderTheNameTakesItsOwnRoom) {
    const QStringList form{"--form", "法定代表人名章方25", "--main-text", "国国国国"};
    const ruler::Mask frameOnly =
        Draw({"--form", "法定代表人名章方25", "--main-text", " "}, "frame.png");
    const ruler::Box before = ruler::Bounds(ruler::Minus(Draw(form, "grid.png"), frameOnly));
    const QStringList lines[] = {{"--bottom-text", "1234567"}, {"--sub-text1", "法定代表人"}};
    for (const QStringList& line : lines) {
        SCOPED_TRACE(line.join(' ').toStdString());
        const ruler::Mask withLine = ruler::Minus(Draw(form + line, "line.png"), frameOnly);
        const std::vector<ruler::Box> rows = RowsIn(withLine, ruler::Bounds(withLine));
        ASSERT_EQ(rows.size(), 3u); // two rows of the name, then the line
        EXPECT_LT(rows[1].bottom, before.bottom - 1.0);
        EXPECT_GT(rows[2].top - rows[1].bottom, 0.5);   // a clear gap above the line
        EXPECT_NEAR(rows[0].top - before.top, 0, 0.05); // the grid keeps its top margin
    }
}

// A title or a code under the name fits between the border's sides, the text's margin kept
// from each, however long it is (narrowed, then lowered).
TEST_F(NameSealTest, ATitleOrACodeFitsBetweenTheBordersSides) {
    struct Case {
        const char* form;
        QStringList line;
        double margin; // the form's text margin
    };
    const Case cases[] = {
        {"法定代表人名章方20", {"--sub-text1", "法定代表人"}, 0.9},
        {"法定代表人名章方20", {"--sub-text1", "法定代表人兼执行董事兼总经理"}, 0.9},
        {"法定代表人名章方25", {"--bottom-text", "3301060012345"}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.join(' ').toStdString());
        const QStringList form{"--form", c.form, "--main-text", "王小明"};
        const ruler::Mask frameOnly = Draw({"--form", c.form, "--main-text", " "}, "frame.png");
        const ruler::Box outer = ruler::Bounds(frameOnly);
        const double innerLeft = ruler::FirstRunEnd(frameOnly, outer.Centre(), true);
        const double innerRight = 2 * outer.Centre().x() - innerLeft;
        const ruler::Mask withLine = ruler::Minus(Draw(form + c.line, "line.png"), frameOnly);
        const std::vector<ruler::Box> rows = RowsIn(withLine, ruler::Bounds(withLine));
        ASSERT_GE(rows.size(), 2u);
        const ruler::Box& line = rows.back(); // the line is the lowest row of ink
        EXPECT_GE(line.left - innerLeft, c.margin - 0.05);
        EXPECT_GE(innerRight - line.right, c.margin - 0.05);
        EXPECT_NEAR(line.Centre().x(), outer.Centre().x(), 0.1);
    }
}

} // namespace

// Company names as long as real ones (8 to 30 characters, branches included) on every form
// along a ring, measured from the ink at 1200 dpi as a ruler would: at least 0.3 mm of paper
// between neighbouring characters and between the name and every other part of the seal, the
// name symmetric about the axis through the star, no character narrower than half its height.
// A name longer than a form takes is refused in Chinese, saying how many it takes.
// SEAL_MEASURE_REPORT=1 prints the measured table.

#include "tools/tests/InkRuler.h"
#include "tools/tests/SealRenderProcess.h"

#include <QImage>
#include <cmath>
#include <numbers>

using namespace sealrender_test;

namespace {

constexpr double kDpi = 1200;
constexpr double kLeastPaper = 0.3; // mm

const char* const kNames[] = {
    "明湖星辰数码工坊",                                             // 8
    "杭州明湖星辰数码科技有限公司",                                 // 14
    "杭州市西湖区明湖星辰数码科技有限公司",                         // 18
    "浙江杭州市西湖区明湖星辰数码科技股份有限公司",                 // 22
    "浙江省杭州市西湖区明湖星辰数码科技有限公司第一分公司",         // 26
    "中国浙江省杭州市西湖区明湖星辰数码科技发展有限公司第一分公司", // 30
};

struct Form {
    const char* name;
    int most;           // the longest name the form must take
    QStringList others; // its other texts, as a seal of it carries them
    double gap;         // the name's gap to the border
};

const Form kForms[] = {
    {"公章", 30, {"--bottom-text", "3301060012345"}, 1.0},
    {"公章40", 26, {"--bottom-text", "3301060012345"}, 0.9},
    {"公章38", 24, {"--bottom-text", "3301060012345"}, 0.8},
    {"合同专用章", 24, {"--bottom-text", "3301060012345"}, 0.8},
    {"财务专用章", 24, {}, 0.8},
    {"发票专用章", 24, {"--sub-text2", "91330106MA2H12345X", "--bottom-text", "(1)"}, 0.5},
};

class LongNamesTest : public SealRenderProcess {
  protected:
    ruler::Mask Draw(QStringList args, const QString& name) {
        args << "--dpi" << QString::number(kDpi) << "-o" << Path(name);
        const Outcome r = Start(args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << "no warning: " << r.err.toStdString();
        return ruler::MaskOf(QImage(Path(name)), kDpi);
    }
    ruler::Mask Rest(const QStringList& seal, const ruler::Mask& ink, const ruler::Mask& frameOnly);
};

// Shifts a mask's ink down by dy pixels (up for dy < 0).
ruler::Mask Shifted(const ruler::Mask& m, int dy) {
    ruler::Mask out = m;
    std::fill(out.ink.begin(), out.ink.end(), 0);
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (m.At(x, y) && y + dy >= 0 && y + dy < m.height) {
                out.ink[static_cast<std::size_t>(y + dy) * m.width + x] = 1;
            }
        }
    }
    return out;
}

ruler::Mask Union(ruler::Mask a, const ruler::Mask& b) {
    for (std::size_t i = 0; i < a.ink.size(); ++i) {
        a.ink[i] = a.ink[i] || b.ink[i];
    }
    return a;
}

// The blank of each text the form prints: the part drawn without it.
QStringList Blanked(const QStringList& texts) {
    QStringList blank;
    for (qsizetype i = 0; i + 1 < texts.size(); i += 2) {
        blank << texts[i] << " ";
    }
    return blank;
}

// The seal's parts other than its name, where the whole seal (ink, less the frame) has them.
// Each is drawn without the name; a line under the star that rises toward a long name is found
// where its ink lies in the whole seal (its shape the same, only higher).
ruler::Mask LongNamesTest::Rest(const QStringList& seal, const ruler::Mask& ink,
                                const ruler::Mask& frameOnly) {
    const QStringList blankName{"--main-text", " "};
    const ruler::Mask rest = ruler::Minus(Draw(seal + blankName, "rest.png"), frameOnly);
    const ruler::Mask withoutLine = ruler::Minus(
        Draw(seal + blankName + QStringList{"--sub-text1", ""}, "bare.png"), frameOnly);
    ruler::Mask line = rest;
    for (std::size_t i = 0; i < line.ink.size(); ++i) {
        line.ink[i] = line.ink[i] && !withoutLine.ink[i];
    }
    if (ruler::Bounds(line).empty) {
        return rest;
    }
    int best = 0;
    std::size_t bestHits = 0;
    for (int dy = 0; dy >= -static_cast<int>(4 * line.pixelsPerMm); --dy) {
        std::size_t hits = 0;
        for (int y = 0; y < line.height; ++y) {
            for (int x = 0; x < line.width; ++x) {
                hits += line.At(x, y) && ink.At(x, y + dy);
            }
        }
        if (hits > bestHits) {
            bestHits = hits;
            best = dy;
        }
    }
    return Union(withoutLine, Shifted(line, best));
}

TEST_F(LongNamesTest, EveryFormTakesRealNamesWithPaperBetweenEveryPart) {
    const bool report = qEnvironmentVariableIsSet("SEAL_MEASURE_REPORT");
    if (report) {
        std::printf("| form | characters | least paper between characters (mm) | least paper to "
                    "other parts (mm) | middle off the axis (mm) | widest width / height |\n");
    }
    for (const Form& form : kForms) {
        const QStringList base{"--form", form.name};
        // The frame alone, and the seal's other parts alone (with the frame, taken off).
        const ruler::Mask frameOnly =
            Draw(base + QStringList{"--main-text", " ", "--no-star", "--sub-text1", ""} +
                     Blanked(form.others),
                 "frame.png");
        const ruler::Box outer = ruler::Bounds(frameOnly);
        const QPointF centre = outer.Centre();
        const double innerA = centre.x() - ruler::FirstRunEnd(frameOnly, centre, true);
        const double innerB = centre.y() - ruler::FirstRunEnd(frameOnly, centre, false);
        for (const char* name : kNames) {
            const QString text = QString::fromUtf8(name);
            const int n = static_cast<int>(text.size());
            if (n > form.most) {
                continue;
            }
            SCOPED_TRACE(std::string(form.name) + ", " + name);
            // The name alone, then the rest alone: drawn as the whole seal places them.
            const ruler::Mask ink = ruler::Minus(
                Draw(base + form.others + QStringList{"--main-text", text}, "seal.png"), frameOnly);
            const ruler::Mask rest = Rest(base + form.others, ink, frameOnly);
            // The rest taken off with a pixel around it: a risen line lands between whole
            // pixels, and its fringe is no character.
            const ruler::Mask letters = ruler::Minus(ink, rest, 1);
            const auto glyphs = ruler::ArcGlyphs(letters, centre, n, true, innerA, innerB);
            ASSERT_EQ(static_cast<int>(glyphs.size()), n);
            double between = 1e9, tallest = 0, nearestEdge = 1e9;
            for (std::size_t k = 0; k < glyphs.size(); ++k) {
                if (k + 1 < glyphs.size()) {
                    between = std::min(between, glyphs[k].gapToNext);
                }
                tallest = std::max(tallest, glyphs[k].height);
                nearestEdge = std::min(nearestEdge, glyphs[k].edgeGap);
            }
            // The widest character, to the tallest: the characters are narrowed alike, and
            // some are narrow by nature (一, 川).
            double widest = 0;
            for (const auto& g : glyphs) {
                widest = std::max(widest, g.width);
            }
            const double narrowed = widest / tallest;
            const double paper = ruler::LeastPaper(letters, rest);
            // The name's middle: halfway between its first and last characters, as an angle,
            // and how far that is from the axis at the characters' radius.
            const double middle = (glyphs.front().angle + glyphs.back().angle) / 2;
            const double radius = innerB - form.gap - tallest / 2;
            const double offAxis = std::abs(middle) * std::numbers::pi / 180 * radius;
            EXPECT_GE(between, kLeastPaper) << "characters apart";
            EXPECT_GE(paper, kLeastPaper) << "the name apart from the rest";
            EXPECT_LT(offAxis, 0.25) << "symmetric about the axis";
            EXPECT_GE(narrowed, 0.48) << "no narrower than half their height";
            EXPECT_GE(nearestEdge, form.gap - 0.06) << "the gap to the border kept";
            if (report) {
                std::printf("| %s | %d | %.2f | %.2f | %.2f | %.2f |\n", form.name, n, between,
                            paper, offAxis, narrowed);
            }
        }
    }
}

// Registered names with Latin letters, digits and brackets: each character in a cell of its
// own width, the same paper between every pair of neighbours (TCL no longer spaced as three
// Chinese characters, no hole beside a bracket), the name's ink about the axis. (All-Chinese
// names keep their equal cells, and their layouts.)
TEST_F(LongNamesTest, LettersDigitsAndBracketsAreSetByTheirOwnWidths) {
    const char* const names[] = {"TCL科技集团股份有限公司", "3M中国有限公司", "ABB（中国）有限公司",
                                 "致同会计师事务所（特殊普通合伙）",
                                 "中国平安保险（集团）股份有限公司"};
    const bool report = qEnvironmentVariableIsSet("SEAL_MEASURE_REPORT");
    for (const Form& form : kForms) {
        if (QString::fromUtf8(form.name) == QString::fromUtf8("发票专用章")) {
            continue; // measured by angle from the centre: round rings only
        }
        const QStringList base{"--form", form.name};
        const ruler::Mask frameOnly =
            Draw(base + QStringList{"--main-text", " ", "--no-star", "--sub-text1", ""} +
                     Blanked(form.others),
                 "frame.png");
        const QPointF centre = ruler::Bounds(frameOnly).Centre();
        const double innerB = centre.y() - ruler::FirstRunEnd(frameOnly, centre, false);
        for (const char* name : names) {
            const QString text = QString::fromUtf8(name);
            const int n = static_cast<int>(text.size());
            if (n > form.most) {
                continue;
            }
            SCOPED_TRACE(std::string(form.name) + ", " + name);
            const ruler::Mask ink = ruler::Minus(
                Draw(base + form.others + QStringList{"--main-text", text}, "seal.png"), frameOnly);
            const ruler::Mask letters =
                ruler::Minus(ink, Rest(base + form.others, ink, frameOnly), 1);
            // Around the ring by angle: where the name has ink at all, runs of angles; runs a
            // tenth of a millimetre apart or less are one character (股's two halves), so that
            // the count shows no two characters run together. (A bracket's ends curl towards
            // its neighbours: seen from the centre it stands nearer them than its paper.)
            const double radius = innerB - form.gap - 2.0; // about the characters' middles
            const int steps = 7200;
            std::vector<bool> inked(steps, false);
            for (int y = 0; y < letters.height; ++y) {
                for (int x = 0; x < letters.width; ++x) {
                    if (letters.At(x, y)) {
                        const double dx = (x + 0.5) / letters.pixelsPerMm - centre.x();
                        const double dy = (y + 0.5) / letters.pixelsPerMm - centre.y();
                        const double angle = std::atan2(dx, -dy); // from straight up, clockwise
                        inked[static_cast<std::size_t>(
                            std::clamp(static_cast<int>((angle / std::numbers::pi + 1) / 2 * steps),
                                       0, steps - 1))] = true;
                    }
                }
            }
            const double mmPerStep = 2 * std::numbers::pi * radius / steps;
            std::vector<std::pair<double, double>> runs; // in mm along the ring, from the top
            for (int i = 0; i < steps; ++i) {
                if (!inked[static_cast<std::size_t>(i)]) {
                    continue;
                }
                const double at = (i - steps / 2) * mmPerStep;
                if (!runs.empty() && at - runs.back().second < 0.1) {
                    runs.back().second = at + mmPerStep;
                } else {
                    runs.emplace_back(at, at + mmPerStep);
                }
            }
            ASSERT_EQ(static_cast<int>(runs.size()), n) << "every character apart";
            // The paper beside a letter, a digit or a bracket, against the median between two
            // Chinese characters.
            std::vector<double> chinese, other;
            const QList<uint> characters = text.toUcs4();
            for (std::size_t k = 0; k + 1 < runs.size(); ++k) {
                const double gap = runs[k + 1].first - runs[k].second;
                const bool han =
                    QChar::script(characters[static_cast<qsizetype>(k)]) == QChar::Script_Han &&
                    QChar::script(characters[static_cast<qsizetype>(k + 1)]) == QChar::Script_Han;
                (han ? chinese : other).push_back(gap);
            }
            ASSERT_FALSE(chinese.empty());
            std::sort(chinese.begin(), chinese.end());
            const double median = chinese[chinese.size() / 2];
            double furthest = 0;
            for (const double g : other) {
                furthest = std::max(furthest, std::abs(g - median));
            }
            const double offAxis = std::abs(runs.front().first + runs.back().second) / 2;
            EXPECT_LE(furthest, 0.5) << "paper beside letters and brackets as between Chinese";
            EXPECT_LE(offAxis, 0.1) << "the ink about the axis";
            if (report) {
                std::printf("| %s | %s | %.2f | %.2f | %.2f |\n", form.name, name, median, furthest,
                            offAxis);
            }
        }
    }
}

// Past what can be cut legibly: a message that says how many characters the form takes, and
// nothing written. The number said is the number enforced, for this name: that many of its
// characters draw, one more is refused. A square form's grid keeps every character at least
// 2.5 mm high.
TEST_F(LongNamesTest, ANameLongerThanTheFormTakesIsRefusedSayingHowManyItTakes) {
    struct Case {
        const char* form;
        QString name;
        QStringList texts;
    };
    const QStringList code{"--bottom-text", "3301060012345"};
    const Case cases[] = {
        {"公章38", QString::fromUtf8(kNames[5]).repeated(2), code},
        {"公章", QString::fromUtf8(kNames[3]).repeated(3), code},
        {"公章40", QString::fromUtf8(kNames[1]).repeated(3), code},
        {"合同专用章", QString::fromUtf8(kNames[0]).repeated(6), code},
        {"发票专用章",
         QString::fromUtf8(kNames[2]).repeated(3),
         {"--sub-text2", "91350100M000100Y43"}},
        // Square forms: as many as are cut at least 2.5 mm high.
        {"合同专用章方22", QString::fromUtf8(kNames[4]).repeated(3).left(57), {}},
        {"财务专用章方25", QString::fromUtf8(kNames[5]).repeated(2), {}},
    };
    for (const Case& c : cases) {
        const QList<uint> characters = c.name.toUcs4();
        const int n = static_cast<int>(characters.size());
        const Outcome r = Start(QStringList{"--form", c.form, "--main-text", c.name} + c.texts +
                                QStringList{"-o", Path("x.png")});
        EXPECT_EQ(r.status, 2) << c.form;
        const QString says = QString::fromUtf8("--main-text: has %1 characters; %2 takes at most ")
                                 .arg(n)
                                 .arg(QString::fromUtf8(c.form));
        EXPECT_TRUE(r.err.contains(says)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(Path("x.png")));
        const int at = static_cast<int>(r.err.indexOf(says));
        const int most = r.err.mid(at + says.size()).section('\n', 0, 0).toInt();
        ASSERT_GE(most, 24) << c.form;
        const auto first = [&](int count) {
            return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()),
                                     count);
        };
        const Outcome fits = Start(QStringList{"--form", c.form, "--main-text", first(most)} +
                                   c.texts + QStringList{"-o", Path("y.png")});
        EXPECT_EQ(fits.status, 0) << c.form << ": " << fits.err.toStdString();
        const Outcome over = Start(QStringList{"--form", c.form, "--main-text", first(most + 1)} +
                                   c.texts + QStringList{"-o", Path("z.png")});
        EXPECT_EQ(over.status, 2) << c.form << " takes " << most + 1;
        EXPECT_TRUE(over.err.contains(QString::fromUtf8("takes at most %1\n").arg(most)))
            << over.err.toStdString();
    }
}

// The line under the star stands between the star and a long name: no nearer to either.
TEST_F(LongNamesTest, TheLineUnderTheStarStandsBetweenTheStarAndTheName) {
    const QStringList seal{"--form", "合同专用章"};
    const QString name = QString::fromUtf8(kNames[3]); // 22 characters
    const ruler::Mask frameOnly =
        Draw(seal + QStringList{"--main-text", " ", "--no-star", "--sub-text1", ""}, "f.png");
    const ruler::Mask star = ruler::Minus(
        Draw(seal + QStringList{"--main-text", " ", "--sub-text1", ""}, "s.png"), frameOnly);
    const ruler::Mask ink =
        ruler::Minus(Draw(seal + QStringList{"--main-text", name}, "a.png"), frameOnly);
    const ruler::Mask rest = Rest(seal, ink, frameOnly);
    ruler::Mask line = rest; // the line: the rest less the star
    for (std::size_t i = 0; i < line.ink.size(); ++i) {
        line.ink[i] = line.ink[i] && !star.ink[i];
    }
    const ruler::Mask letters = ruler::Minus(ink, rest, 1);
    const double toStar = ruler::LeastPaper(line, star);
    const double toName = ruler::LeastPaper(line, letters);
    EXPECT_GE(toName, kLeastPaper);
    EXPECT_GE(toStar, kLeastPaper);
    EXPECT_NEAR(toStar, toName, 0.15) << "balanced: " << toStar << " and " << toName;
}

} // namespace

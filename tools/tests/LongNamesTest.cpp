// Company names as long as real ones (8 to 30 characters, branches included) on every form
// along a ring, measured from the ink at 1200 dpi as a ruler would: at least 0.3 mm of paper
// between neighbouring characters and between the name and every other part of the seal, the
// name symmetric about the axis through the star, no character narrower than half its height.
// A name longer than a form takes is refused in Chinese, saying how many it takes.
// SEAL_MEASURE_REPORT=1 prints the measured table.

#include "InkRuler.h"
#include "SealRenderProcess.h"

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

// Past what can be cut legibly: a message that says how many characters the form takes, and
// nothing written. The number said is the number enforced, for this name: that many of its
// characters draw, one more is refused. A square form's grid keeps every character at least
// 2.5 mm high.
TEST_F(LongNamesTest, ANameLongerThanTheFormTakesIsRefusedInChinese) {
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
        EXPECT_TRUE(r.err.contains(
            QString::fromUtf8("名称有 %1 个字，%2最多容纳 ").arg(n).arg(QString::fromUtf8(c.form))))
            << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(Path("x.png")));
        const int at = static_cast<int>(r.err.indexOf(QString::fromUtf8("最多容纳 ")));
        const int most = r.err.mid(at + 5).section(' ', 0, 0).toInt();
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
        EXPECT_TRUE(over.err.contains(QString::fromUtf8("最多容纳 %1 个字").arg(most)))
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

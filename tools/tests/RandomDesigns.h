/*
 * Turns a 32-bit seed into one JSON object of seal options. Design makes the generator and picks
 * one of three makers; the maker fills the object key by key and ends with Finish, which adds the
 * options that the three kinds share. The one generator is passed by reference through every
 * helper, so its position is the shared state: a draw added, removed or moved shifts the draws
 * after it, and the same seed then gives another design. No generator state outlives a call of
 * Design.
 */
#pragma once
// Seeded random designs, as a design file or a request body writes them: plain designs in
// pixels with every element and option, forms with real-looking names and codes, millimetre
// designs, in every format, with texts in Chinese, Latin letters, digits, Arabic, Hebrew and
// emoji. The same seed gives the same design on every machine (the choices are taken from the
// generator's raw numbers, not from a library's distributions). Images stay small (at most
// about 800 pixels a side) so that many can be drawn in a test's time.
//
// Values reach past the dialog's ranges now and then: such a design is refused, which is as
// much a path to test as drawing it.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <random>

namespace random_designs {

// Turns raw generator numbers into choices. Chance, Of and Tenths all go through Between, so each
// of them uses up exactly one raw number, even when the answer is certain.
class Choices {
  public:
    explicit Choices(std::uint32_t seed) : m_engine(seed) {}
    // An integer in [low, high].
    int Between(int low, int high) {
        // Low must not exceed high: the span would be 0 or wrap round to a huge number. The
        // subtraction is done in 64 bits so that a wide int range can't overflow. For Between(-60,
        // 60) the span is 121, and a raw 250 gives 250 % 121 = 8, so -52.
        const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low + 1);
        return static_cast<int>(low + static_cast<std::int64_t>(m_engine() % span));
    }
    // 0 is never true and 100 always is, since the number drawn runs from 1 to 100.
    bool Chance(int percent) { return Between(1, 100) <= percent; }
    // The array's length is deduced, so a table can grow without a count to update. An entry
    // listed twice is twice as likely. The result refers into the table itself.
    template <class T, std::size_t N> const T& Of(const T (&items)[N]) {
        return items[Between(0, static_cast<int>(N) - 1)];
    }
    // The bounds are whole units, the steps tenths: Tenths(5, 60) draws from 50 to 600, and 237
    // becomes 23.7.
    double Tenths(int low, int high) { return Between(low * 10, high * 10) / 10.0; }

  private:
    std::mt19937 m_engine;
};

// Joins up to 12 random pieces, repeats allowed, and cuts the result to at most the given number
// of UTF-16 units, of which the emoji takes two. With no pieces the text is empty, yet callers
// still insert its key, which differs from leaving the key out.
inline QString Text(Choices& c, int most) {
    // Besides scripts and widths, the pieces hold a backslash, a quote and markup characters,
    // which must be escaped in JSON or XML.
    static const char* const kPieces[] = {
        "明湖",   "星辰", "数码", "科技",       "有限公司", "杭州", "分公司",
        "浙江省", "贸易", "股份", "合同专用章", "财务",     "之印", "欧阳",
        "司马",   "诸葛", "ABC",  "Ltd.",       "2026",     "No.7", "9133010600000000WW",
        "سلام",   "שלום", "😀",    "Ａ",         "〇",       " ",    "　",
        "（",     "）",   "·",    "\\",         "\"",       "&<>",  "ﬁ",
        "é",      "ё"};
    QString text;
    const int pieces = c.Between(0, 12);
    for (int i = 0; i < pieces; ++i) {
        text += QString::fromUtf8(c.Of(kPieces));
    }
    return text.left(most);
}

inline QString Name(Choices& c) {
    static const char* const kRegions[] = {"杭州", "浙江省杭州市", "中国浙江省杭州市西湖区",
                                           "上海", "深圳市南山区", ""};
    static const char* const kWords[] = {"明湖", "星辰", "云帆", "远航", "华光", "锦程"};
    static const char* const kTrades[] = {"数码科技", "贸易", "建筑工程", "文化传媒", "餐饮管理"};
    static const char* const kForms[] = {"有限公司", "股份有限公司", "有限责任公司", "工作室"};
    static const char* const kBranches[] = {"", "", "第一分公司", "西湖分公司"};
    return QString::fromUtf8(c.Of(kRegions)) + QString::fromUtf8(c.Of(kWords)) +
           QString::fromUtf8(c.Of(kTrades)) + QString::fromUtf8(c.Of(kForms)) +
           QString::fromUtf8(c.Of(kBranches));
}

inline QString Format(Choices& c) {
    // Listed twice, png comes up in two designs of five.
    static const char* const kFormats[] = {"png", "png", "bmp", "svg", "pdf"};
    return QString::fromLatin1(c.Of(kFormats));
}

// Sets a face for the whole design and, independently, a face or weight for single texts. The keys
// for a single text may appear even when the design has no such text.
inline void Faces(Choices& c, QJsonObject& d) {
    static const char* const kFaces[] = {"幼圆", "宋体",  "隶书",         "楷体",      "仿宋",
                                         "黑体", "Arial", "DejaVu Serif", "NoSuchFace"};
    static const char* const kTexts[] = {"main-text", "sub-text1", "sub-text2", "bottom-text"};
    if (c.Chance(30)) {
        d.insert("style", QString::fromUtf8(c.Of(kFaces)));
    }
    for (const char* text : kTexts) {
        if (c.Chance(15)) {
            d.insert(QString::fromLatin1(text) + "-style", QString::fromUtf8(c.Of(kFaces)));
        }
        if (c.Chance(15)) {
            // A weight is a word half the time and a number from 1 to 1000 otherwise. Both
            // branches are wrapped in QJsonValue because the conditional needs one common type.
            d.insert(QString::fromLatin1(text) + "-weight",
                     c.Chance(50) ? QJsonValue(c.Chance(50) ? "bold" : "normal")
                                  : QJsonValue(c.Between(1, 1000)));
        }
    }
}

// The format is drawn first because the bits and transparent options depend on it. The flag adds a
// dpi here; PixelDesign passes false, as it sets dpi itself beside a diameter.
inline void Finish(Choices& c, QJsonObject& d, bool millimetres) {
    const QString format = Format(c);
    d.insert("format", format);
    // The format is tested before the chance, so other formats use up no number here.
    if (format == "bmp" && c.Chance(50)) {
        static const int kBits[] = {1, 4, 8, 24};
        d.insert("bits", c.Of(kBits));
    }
    if ((format == "png" || format == "svg") && c.Chance(25)) {
        d.insert("transparent", true);
    }
    if (c.Chance(30)) {
        d.insert("wear", c.Between(0, 100));
        d.insert("wear-seed", c.Between(0, 1000000));
    }
    if (c.Chance(20)) {
        d.insert("cut", c.Chance(80) ? "intaglio" : "relief");
    }
    if (c.Chance(40)) {
        static const char* const kColors[] = {"red", "blue", "purple", "0", "2", "#1f3f9a"};
        d.insert("color", QString::fromLatin1(c.Of(kColors)));
    }
    if (millimetres) {
        d.insert("dpi", c.Between(72, 400));
    }
    Faces(c, d);
}

// A plain design in the seal maker's pixels.
inline QJsonObject PixelDesign(Choices& c) {
    QJsonObject d;
    // Leaves the key out about two times in three, so an absent key is tested as well as an
    // explicit 0.
    const auto maybe = [&](const char* key, int low, int high) {
        if (c.Chance(35)) {
            d.insert(key, c.Between(low, high));
        }
    };
    if (c.Chance(80)) {
        d.insert("main-text", Text(c, 40));
    }
    for (const char* key : {"sub-text1", "sub-text2", "bottom-text"}) {
        if (c.Chance(40)) {
            d.insert(key, Text(c, 30));
        }
    }
    maybe("seal-size", 0, 95);
    maybe("star-size", 0, 85);
    maybe("char-spacing", 0, 55);
    maybe("char-height", 0, 55);
    maybe("text-inset", 0, 22);
    maybe("main-width", 0, 30);
    maybe("sub-text1-size", 0, 60);
    maybe("sub-text1-width", 0, 30);
    maybe("sub-text1-offset", -60, 60);
    maybe("sub-text2-size", 0, 60);
    maybe("sub-text2-width", 0, 30);
    maybe("sub-text2-offset", -60, 60);
    maybe("bottom-text-size", 1, 100);
    maybe("bottom-text-width", 0, 100);
    maybe("bottom-text-spacing", 0, 60);
    maybe("bottom-text-inset", 0, 60);
    maybe("bottom-text-span", 0, 360);
    maybe("border-width", 1, 30);
    maybe("inner-ring", 0, 80);
    maybe("inner-ring-width", 1, 30);
    maybe("corner-radius", 0, 90);
    maybe("main-text-span", 0, 360);
    if (c.Chance(30)) {
        d.insert("star", c.Chance(50));
    }
    if (c.Chance(35)) {
        const bool ellipse = c.Chance(50);
        d.insert("shape", ellipse ? "ellipse" : "rectangle");
        d.insert("seal-height", c.Between(1, 90));
        // Direction and complete-name go only with a rectangle; an ellipse skips these draws too.
        if (!ellipse && c.Chance(40)) {
            d.insert("text-direction", c.Chance(50) ? "rows" : "columns");
        }
        if (!ellipse && c.Chance(30)) {
            d.insert("complete-name", true);
        }
    }
    // A physical diameter with its dpi and a plain scale exclude each other: about 40% of designs
    // get the first, 30% the second and 30% neither.
    if (c.Chance(40)) {
        d.insert("diameter-mm", c.Tenths(10, 50));
        d.insert("dpi", c.Between(72, 400));
    } else if (c.Chance(50)) {
        d.insert("scale", c.Between(1, 3));
    }
    Finish(c, d, false);
    return d;
}

// A design to one of the forms, its texts where the form wants them.
inline QJsonObject FormDesign(Choices& c) {
    static const char* const kForms[] = {"发票专用章",
                                         "公章",
                                         "公章40",
                                         "公章38",
                                         "合同专用章",
                                         "合同专用章方22",
                                         "合同专用章方25",
                                         "财务专用章",
                                         "财务专用章方22",
                                         "财务专用章方25",
                                         "法定代表人名章方20",
                                         "法定代表人名章方25",
                                         "法定代表人名章圆25"};
    static const char* const kPeople[] = {"张三", "欧阳修", "司马相如", "王小明", "吕昌", "李"};
    QJsonObject d;
    const QString form = QString::fromUtf8(c.Of(kForms));
    d.insert("form", form);
    // Picks a person's name over a company's by the form's first two characters, so a name-seal
    // form added to the table must begin with them too.
    const bool nameSeal = form.startsWith(QString::fromUtf8("法定"));
    d.insert("main-text", nameSeal ? QString::fromUtf8(c.Of(kPeople)) : Name(c));
    // The first form always gets this text, without using up a number for the chance; the others
    // get it one time in five.
    if (form == QString::fromUtf8("发票专用章") || c.Chance(20)) {
        d.insert("sub-text2", c.Chance(80) ? QStringLiteral("91330106MA2H12345X") : Text(c, 20));
    }
    if (c.Chance(30)) {
        // The lower bound keeps the random part at seven digits, so the code always has 13.
        d.insert("bottom-text", QString::number(c.Between(1000000, 9999999)) + "012345");
    }
    if (c.Chance(15)) {
        d.insert("sub-text1", Text(c, 12));
    }
    Finish(c, d, true);
    return d;
}

// A free design in millimetres.
inline QJsonObject MillimetreDesign(Choices& c) {
    QJsonObject d;
    d.insert("unit", "mm");
    d.insert("width", c.Tenths(5, 60));
    if (c.Chance(40)) {
        d.insert("shape", c.Chance(50) ? "ellipse" : "rectangle");
        d.insert("height", c.Tenths(5, 60));
    }
    d.insert("main-text", c.Chance(70) ? Name(c) : Text(c, 40));
    // Same idea as in PixelDesign, but with values in tenths and a 30% chance.
    const auto maybe = [&](const char* key, int low, int high) {
        if (c.Chance(30)) {
            d.insert(key, c.Tenths(low, high));
        }
    };
    maybe("border-width", 0, 5);
    maybe("char-height", 0, 12);
    maybe("main-width", 0, 10);
    maybe("text-inset", 0, 5);
    maybe("main-text-span", 0, 359);
    maybe("star-size", 0, 20);
    // The size and place keys are drawn only when their text is present, unlike in PixelDesign.
    if (c.Chance(40)) {
        d.insert("sub-text1", Text(c, 12));
        maybe("sub-text1-size", 0, 10);
        maybe("sub-text1-top", -20, 20);
        maybe("sub-text1-length", 1, 40);
    }
    if (c.Chance(40)) {
        d.insert("bottom-text", Text(c, 20));
        maybe("bottom-text-size", 0, 8);
        maybe("bottom-text-span", 0, 359);
    }
    Finish(c, d, true);
    return d;
}

// Of the ten kinds, 0 to 4 give a pixel design, 5 to 7 a form and 8 and 9 a millimetre design:
// 50%, 30% and 20%.
inline QJsonObject Design(std::uint32_t seed) {
    Choices c(seed);
    const int kind = c.Between(0, 9);
    return kind < 5 ? PixelDesign(c) : kind < 8 ? FormDesign(c) : MillimetreDesign(c);
}

} // namespace random_designs

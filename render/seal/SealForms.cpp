#include "render/seal/SealForms.h"

#include <algorithm>
#include <cmath>

namespace seal {

namespace {

TextStyle Style(const char* face, int weight) {
    return TextStyle{CString::FromUtf8(face), weight};
}

// The round seal with the star, to the 1999 State Council rule (round, at most 45 mm, the
// star in the middle, the name from left to right around it, 宋体) in the sizes seal makers
// customarily cut: outer diameter, border, the star's circle through its points, and the
// name's characters (height x width, their gap to the border).
MillimetreDesign RoundWithStar(double diameter, double border, double star, double height,
                               double width, double gap) {
    MillimetreDesign d;
    d.width = diameter;
    d.border = border;
    d.starDiameter = star;
    d.main = {height, width, gap, 0};
    // A line under the star (合同专用章, …): below the star's lower points.
    d.subText1 = {std::min(4.6, height * 0.75),
                  std::min(4.0, width * 0.85),
                  std::nullopt,
                  0,
                  star * 0.5 + 1.0,
                  std::nullopt};
    d.subText2 = {2.6, std::nullopt, std::nullopt, 0, std::nullopt, -(star * 0.5 + 2.5)};
    d.bottom = {2.2, std::nullopt, 0.8, 0}; // 7 degrees a character (ResolveMillimetres)
    return d;
}

// A square seal whose text stands in a grid inside the border.
MillimetreDesign Square(double side, double border, double gap) {
    MillimetreDesign d;
    d.width = side;
    d.height = side;
    d.border = border;
    d.main = {std::nullopt, std::nullopt, gap, 0};
    d.grid = true;
    d.starDiameter = 0;
    return d;
}

// A round name seal: the name in a grid inside the ring.
MillimetreDesign RoundName(double diameter, double border, double gap) {
    MillimetreDesign d = Square(diameter, border, gap);
    d.height.reset();
    return d;
}

MillimetreDesign Invoice() {
    // The tax administration's 2011 notice on the invoice seal: an ellipse 40 x 30 mm, border
    // 1 mm; the name along the top in 仿宋, 4.2 mm high, 0.5 mm inside the border, over 210 to
    // 260 degrees; the 18-character taxpayer number across the centre in an Arial face, each
    // character 3.7 x 1.3 mm, 26 mm long; 发票专用章 in 仿宋, 4.6 x 3 mm, its top 4.2 mm below
    // the centre line; an optional serial in Arial, 2.2 x 1.7 mm, its top 10 mm below it.
    MillimetreDesign d;
    d.width = 40;
    d.height = 30;
    d.border = 1;
    d.starDiameter = 0;
    d.main = {4.2, std::nullopt, 0.5, 0};
    d.subText2 = {3.7, 1.3, 26.0, 0, std::nullopt, 0.0};
    d.subText1 = {4.6, 3.0, std::nullopt, 0, 4.2, std::nullopt};
    d.bottom = {2.2, 1.7, 1.0, 0};
    d.bottomTop = 10.0;
    // The lines' places are the notice's, and so is the name's span, long name or short.
    d.subText1.placed = true;
    d.subText2.placed = true;
    d.subText2.cells = true;
    d.nameSpan = {20, 210, 260, 260};
    return d;
}

const char* const kSong = "宋体";
const char* const kFangSong = "仿宋";
const char* const kArial = "Arial";

using Texts = std::vector<std::pair<const char*, const char*>>;

// The texts a round seal with the star takes: the name, and a code along the bottom.
const Texts kCompanyName{{"main-text", "单位名称"}};
const Texts kSealCode{{"bottom-text", "印章编码"}};
const Texts kPersonName{{"main-text", "姓名，如 张三之印"}};

SealForm Round(const char* name, const char* alias, const char* description,
               MillimetreDesign design, const char* fixedLine, Texts optional) {
    return {name,
            alias,
            description,
            SealShape::Circle,
            std::move(design),
            true,
            kSong,
            Style(kSong, 700),
            Style(kSong, 700),
            Style(kSong, 400),
            Style(kArial, 400),
            fixedLine,
            false,
            kCompanyName,
            std::move(optional)};
}

// A person's square seal may carry a title under the name and a code under that, each in its
// own room at the bottom.
const Texts kTitleAndCode{{"sub-text1", "职务，如 法定代表人"}, {"bottom-text", "印章编码"}};

// A square (or round) seal with its text in a grid: a company's name followed by the line the
// form prints, or a person's name.
SealForm Grid(const char* name, const char* alias, const char* description, SealShape shape,
              MillimetreDesign design, const char* fixedLine) {
    const bool company = *fixedLine != '\0';
    const bool titled = !company && shape == SealShape::Rectangle;
    return {name,
            alias,
            description,
            shape,
            std::move(design),
            false,
            kSong,
            Style(kSong, 700),
            TextStyle{},
            TextStyle{},
            TextStyle{},
            fixedLine,
            company,
            company ? kCompanyName : kPersonName,
            titled ? kTitleAndCode : Texts{}};
}

std::vector<SealForm> MakeTable() {
    std::vector<SealForm> forms;
    forms.push_back({"发票专用章",
                     "invoice",
                     "发票专用章：椭圆 40 × 30 mm（2011 年税务总局公告）",
                     SealShape::Ellipse,
                     Invoice(),
                     false,
                     kFangSong,
                     Style(kFangSong, 400),
                     Style(kFangSong, 400),
                     Style(kArial, 400),
                     Style(kArial, 400),
                     "发票专用章",
                     false,
                     {{"main-text", "纳税人名称"}, {"sub-text2", "纳税人识别号"}},
                     {{"bottom-text", "印章编号，如 (1)"}}});
    Texts official = kSealCode;
    official.insert(official.begin(), {"sub-text1", "星下横排文字"});
    forms.push_back(Round("公章", "official", "公章：圆形 Ø42 mm，边宽 1.2 mm，五角星 Ø14 mm",
                          RoundWithStar(42, 1.2, 14, 6.5, 4.6, 1.0), "", official));
    forms.push_back(Round("公章40", "official-40", "公章：圆形 Ø40 mm，边宽 1 mm，五角星 Ø13 mm",
                          RoundWithStar(40, 1.0, 13, 6.2, 4.4, 0.9), "", official));
    forms.push_back(Round("公章38", "official-38", "公章：圆形 Ø38 mm，边宽 1 mm，五角星 Ø12 mm",
                          RoundWithStar(38, 1.0, 12, 5.8, 4.2, 0.8), "", official));
    forms.push_back(Round("合同专用章", "contract",
                          "合同专用章：圆形 Ø38 mm，边宽 1 mm，五角星 Ø12 mm",
                          RoundWithStar(38, 1.0, 12, 5.8, 4.2, 0.8), "合同专用章", kSealCode));
    forms.push_back(Grid("合同专用章方22", "contract-square-22", "合同专用章：方形 22 mm",
                         SealShape::Rectangle, Square(22, 0.8, 0.8), "合同专用章"));
    forms.push_back(Grid("合同专用章方25", "contract-square-25", "合同专用章：方形 25 mm",
                         SealShape::Rectangle, Square(25, 1.0, 0.9), "合同专用章"));
    forms.push_back(Round("财务专用章", "finance",
                          "财务专用章：圆形 Ø38 mm，边宽 1 mm，五角星 Ø12 mm",
                          RoundWithStar(38, 1.0, 12, 5.8, 4.2, 0.8), "财务专用章", kSealCode));
    forms.push_back(Grid("财务专用章方22", "finance-square-22", "财务专用章：方形 22 mm",
                         SealShape::Rectangle, Square(22, 0.8, 0.8), "财务专用章"));
    forms.push_back(Grid("财务专用章方25", "finance-square-25", "财务专用章：方形 25 mm",
                         SealShape::Rectangle, Square(25, 1.0, 0.9), "财务专用章"));
    forms.push_back(Grid("法定代表人名章方20", "name-square-20", "法定代表人名章：方形 20 mm",
                         SealShape::Rectangle, Square(20, 0.8, 0.9), ""));
    forms.push_back(Grid("法定代表人名章方25", "name-square-25", "法定代表人名章：方形 25 mm",
                         SealShape::Rectangle, Square(25, 1.0, 1.0), ""));
    forms.push_back(Grid("法定代表人名章圆25", "name-round-25", "法定代表人名章：圆形 Ø25 mm",
                         SealShape::Circle, RoundName(25, 1.0, 0.6), ""));
    return forms;
}

const std::vector<SealForm>& Table() {
    static const std::vector<SealForm> forms = MakeTable();
    return forms;
}

} // namespace

std::span<const SealForm> SealForms() {
    return Table();
}

const SealForm* FindSealForm(std::string_view name) {
    for (const SealForm& form : Table()) {
        if (name == form.name || name == form.alias) {
            return &form;
        }
    }
    return nullptr;
}

void StartFromForm(const SealForm& form, SealSettings& s, SealExtras& x) {
    s = SealSettings{};
    x = SealExtras{};
    s.m_strStyle = CString::FromUtf8(form.face);
    s.m_strMainText = CString();
    s.m_strSubText1 = CString::FromUtf8(form.fixedSubText1);
    s.m_strSubText2 = CString();
    s.m_bShowStar = form.star ? 1 : 0;
    s.m_nColor = 0;
    x.shape = form.shape;
    x.mainTextStyle = form.main;
    x.subText1Style = form.subText1;
    x.subText2Style = form.subText2;
    x.bottomTextStyle = form.bottom;
}

} // namespace seal

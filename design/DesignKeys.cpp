#include "design/DesignKeys.h"

#include <algorithm>
#include <cctype>

using namespace seal;

namespace design {

bool DesignKey::TakesValue() const {
    return !IsFlag() && kind != KeyKind::CompleteName;
}

bool DesignKey::IsFlag() const {
    return kind == KeyKind::Star || kind == KeyKind::Transparent || kind == KeyKind::ExtraFlag;
}

bool DesignKey::FormDecides() const {
    return ((unit == KeyUnit::CanvasPixels || unit == KeyUnit::Degrees) &&
            group != KeyGroup::Output) ||
           kind == KeyKind::Shape || kind == KeyKind::Direction;
}

namespace {

constexpr KeyChoice kColours[] = {{"red", "红色"}, {"blue", "蓝色"}, {"purple", "紫色"}};
constexpr KeyChoice kShapes[] = {{"circle", "圆形"}, {"ellipse", "椭圆"}, {"rectangle", "矩形"}};
constexpr KeyChoice kDirections[] = {{"columns", "竖排，从右到左"}, {"rows", "横排"}};
constexpr KeyChoice kCuts[] = {{"relief", "阳文（红字）"}, {"intaglio", "阴文（白字）"}};
constexpr KeyChoice kCompletions[] = {
    {"customary", "补全"}, {"none", "不补全"}, {"auto", "仅复姓单名"}};
constexpr KeyChoice kWeights[] = {{"normal", "常规"}, {"bold", "粗体"}};
constexpr KeyChoice kUnits[] = {{"mm", "毫米"}, {"px", "画布像素"}};
constexpr KeyChoice kFormats[] = {{"bmp", "BMP"}, {"png", "PNG"}, {"svg", "SVG"}, {"pdf", "PDF"}};
constexpr KeyChoice kBits[] = {{"1", "1 位"}, {"4", "4 位"}, {"8", "8 位"}, {"24", "24 位"}};

// A millimetre design's field: its setter and getter.
#define SEAL_MM(field)                                                                             \
    .setMm = [](MillimetreDesign& d, double v) { d.field = v; },                                   \
    .getMm = [](const MillimetreDesign& d) -> std::optional<double> { return d.field; }

// An element's face, weight and font file: three keys for each of the four texts.
#define SEAL_TEXT_STYLE(TEXT, MEMBER, LABEL, EN, ZH)                                               \
    DesignKey{.name = TEXT "-style",                                                               \
              .kind = KeyKind::StyleFace,                                                          \
              .group = KeyGroup::Faces,                                                            \
              .argument = "FACE",                                                                  \
              .labelZh = LABEL "字体",                                                             \
              .helpEn = EN "'s own face",                                                          \
              .helpZh = ZH "自己的字体",                                                           \
              .newer = true,                                                                       \
              .style = &SealExtras::MEMBER},                                                       \
        DesignKey{.name = TEXT "-weight",                                                          \
                  .kind = KeyKind::StyleWeight,                                                    \
                  .group = KeyGroup::Faces,                                                        \
                  .argument = "W",                                                                 \
                  .labelZh = LABEL "粗细",                                                         \
                  .helpEn = EN "'s weight: normal, bold or 1 to 1000",                             \
                  .helpZh = ZH "的粗细：常规、粗体或 1 到 1000",                                   \
                  .choices = kWeights,                                                             \
                  .newer = true,                                                                   \
                  .style = &SealExtras::MEMBER},                                                   \
        DesignKey {                                                                                \
        .name = TEXT "-font-file", .kind = KeyKind::FontFile, .group = KeyGroup::Faces,            \
        .argument = "FILE", .labelZh = LABEL "字体文件",                                           \
        .helpEn = "a TTF, OTF or TTC whose family " EN " takes",                                   \
        .helpZh = ZH "采用的 TTF、OTF 或 TTC 字体文件", .newer = true,                             \
        .style = &SealExtras::MEMBER                                                               \
    }

const DesignKey kKeys[] = {
    {.name = "main-text",
     .kind = KeyKind::Text,
     .group = KeyGroup::Seal,
     .argument = "TEXT",
     .labelZh = "印章正文",
     .helpEn = "text along the top of the ring (a form fits it)",
     .helpZh = "沿印章上弧排列的文字（式样自动排布）",
     .defaultValue = "明湖星辰数码工坊",
     .text = &SealSettings::m_strMainText},
    {.name = "complete-name",
     .kind = KeyKind::CompleteName,
     .group = KeyGroup::Seal,
     .argument = "[HOW]",
     .labelZh = "补全印文（二字加“之印”，三字加“印”）",
     .helpEn = "a name seal's customary ending: alone or customary, 张三 cut as 张三之印, 王小明 "
               "as 王小明印; none, every name as typed; auto, only a compound surname with a "
               "one-character given name: 欧阳修 as 欧阳修印",
     .helpZh = "名章按习惯补全印文：二字加“之印”，三字加“印”",
     .defaultValue = "auto",
     .choices = kCompletions,
     .newer = true},
    {.name = "style",
     .kind = KeyKind::Text,
     .group = KeyGroup::Seal,
     .argument = "FACE",
     .labelZh = "印章字体",
     .helpEn = "face of all seal text (also 宋体, 隶书, 楷体, 仿宋, 黑体, Arial or any installed "
               "face; 隶书, 楷体 and 仿宋 are drawn with a 楷 face here)",
     .helpZh = "印章所有文字的字体",
     .defaultValue = "幼圆",
     .text = &SealSettings::m_strStyle},
    {.name = "main-width",
     .kind = KeyKind::Int,
     .group = KeyGroup::Seal,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "字符宽度",
     .helpEn = "main-text character width",
     .helpZh = "正文字符的宽度",
     .defaultValue = "9",
     .millimetres = MillimetreRange{0.2, 40},
     .helpMm = "the main text's widest character",
     SEAL_MM(main.width),
     .number = &SealSettings::m_strMainWidth},
    {.name = "seal-size",
     .kind = KeyKind::Int,
     .group = KeyGroup::Seal,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "印章大小",
     .helpEn = "ring radius",
     .helpZh = "圆环半径",
     .defaultValue = "90",
     .range = rules::kSealSize,
     .number = &SealSettings::m_nSealSize},
    {.name = "star-size",
     .kind = KeyKind::Int,
     .group = KeyGroup::Seal,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "中心图",
     .helpEn = "star radius",
     .helpZh = "五星半径",
     .defaultValue = "17",
     .range = rules::kStarSize,
     .millimetres = MillimetreRange{0, 60},
     .helpMm = "the circle through the star's points",
     SEAL_MM(starDiameter),
     .number = &SealSettings::m_nStarSize},
    {.name = "char-spacing",
     .kind = KeyKind::Int,
     .group = KeyGroup::Seal,
     .unit = KeyUnit::Degrees,
     .labelZh = "字间距",
     .helpEn = "degrees between main-text characters",
     .helpZh = "正文字符之间的角度",
     .defaultValue = "20",
     .range = rules::kCharSpacing,
     .number = &SealSettings::m_nCharSpacing},
    {.name = "char-height",
     .kind = KeyKind::Int,
     .group = KeyGroup::Seal,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "字高",
     .helpEn = "main-text character height",
     .helpZh = "正文字符的高度",
     .defaultValue = "25",
     .range = rules::kCharHeight,
     .millimetres = MillimetreRange{0.5, 40},
     .helpMm = "the main text's tallest character",
     SEAL_MM(main.height),
     .number = &SealSettings::m_nCharHeight},
    {.name = "text-inset",
     .kind = KeyKind::Int,
     .group = KeyGroup::Seal,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "环绕",
     .helpEn = "ring to main text",
     .helpZh = "圆环到正文的距离",
     .defaultValue = "10",
     .range = rules::kTextInset,
     .millimetres = MillimetreRange{0, 20},
     .helpMm = "the main text's gap from the border's inner edge",
     SEAL_MM(main.gap),
     .number = &SealSettings::m_nTextInset},
    {.name = "star",
     .kind = KeyKind::Star,
     .group = KeyGroup::Seal,
     .argument = "",
     .labelZh = "显示五星",
     .helpEn = "draw the star (--no-star: leave it out)",
     .helpZh = "画出中心的五星",
     .defaultValue = "true"},
    {.name = "color",
     .kind = KeyKind::Color,
     .group = KeyGroup::Seal,
     .argument = "COLOUR",
     .labelZh = "印章颜色",
     .helpEn = "red, blue, purple, 0, 1, 2 or #RRGGBB",
     .helpZh = "红色、蓝色、紫色或 #RRGGBB",
     .defaultValue = "red",
     .choices = kColours},
    {.name = "sub-text1",
     .kind = KeyKind::Text,
     .group = KeyGroup::Inscriptions,
     .argument = "TEXT",
     .labelZh = "附文1",
     .helpEn = "first inscription",
     .helpZh = "第一行附文",
     .defaultValue = "水费专用章",
     .text = &SealSettings::m_strSubText1},
    {.name = "sub-text1-size",
     .kind = KeyKind::Int,
     .group = KeyGroup::Inscriptions,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "附文1 尺寸",
     .helpEn = "its character height",
     .helpZh = "附文1 的字高",
     .defaultValue = "24",
     .millimetres = MillimetreRange{0.5, 40},
     .helpMm = "the first inscription's characters' height",
     SEAL_MM(subText1.height),
     .number = &SealSettings::m_nSubText1Size},
    {.name = "sub-text1-width",
     .kind = KeyKind::Int,
     .group = KeyGroup::Inscriptions,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "附文1 宽度",
     .helpEn = "its character width",
     .helpZh = "附文1 的字宽",
     .defaultValue = "8",
     .millimetres = MillimetreRange{0.2, 40},
     .helpMm = "the first inscription's characters' width",
     SEAL_MM(subText1.width),
     .number = &SealSettings::m_nSubText1Width},
    {.name = "sub-text1-offset",
     .kind = KeyKind::Int,
     .group = KeyGroup::Inscriptions,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "附文1 上下移",
     .helpEn = "its top at y = 120 + N",
     .helpZh = "附文1 的顶边在 y = 120 + N",
     .defaultValue = "20",
     .number = &SealSettings::m_nSubText1Offset},
    {.name = "sub-text2",
     .kind = KeyKind::Text,
     .group = KeyGroup::Inscriptions,
     .argument = "TEXT",
     .labelZh = "附文2",
     .helpEn = "second inscription",
     .helpZh = "第二行附文",
     .defaultValue = "购买云帆账务注册公章",
     .text = &SealSettings::m_strSubText2},
    {.name = "sub-text2-size",
     .kind = KeyKind::Int,
     .group = KeyGroup::Inscriptions,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "附文2 尺寸",
     .helpEn = "its character height",
     .helpZh = "附文2 的字高",
     .defaultValue = "15",
     .millimetres = MillimetreRange{0.5, 40},
     .helpMm = "the second inscription's characters' height",
     SEAL_MM(subText2.height),
     .number = &SealSettings::m_nSubText2Size},
    {.name = "sub-text2-width",
     .kind = KeyKind::Int,
     .group = KeyGroup::Inscriptions,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "附文2 宽度",
     .helpEn = "its character width",
     .helpZh = "附文2 的字宽",
     .defaultValue = "6",
     .millimetres = MillimetreRange{0.2, 40},
     .helpMm = "the second inscription's characters' width",
     SEAL_MM(subText2.width),
     .number = &SealSettings::m_nSubText2Width},
    {.name = "sub-text2-offset",
     .kind = KeyKind::Int,
     .group = KeyGroup::Inscriptions,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "附文2 上下移",
     .helpEn = "its top at y = 120 + N",
     .helpZh = "附文2 的顶边在 y = 120 + N",
     .defaultValue = "0",
     .number = &SealSettings::m_nSubText2Offset},
    {.name = "bottom-text",
     .kind = KeyKind::ExtraText,
     .group = KeyGroup::Elements,
     .argument = "TEXT",
     .labelZh = "下弧文字",
     .helpEn = "a line along the bottom of the ring, read left to right with its tops toward "
               "the centre (a code)",
     .helpZh = "沿下弧排列、从左到右读的一行字（如编码）",
     .newer = true,
     .extraText = &SealExtras::bottomText},
    {.name = "bottom-text-size",
     .kind = KeyKind::ExtraInt,
     .group = KeyGroup::Elements,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "下弧字高",
     .helpEn = "its character height",
     .helpZh = "下弧文字的字高",
     .defaultValue = "14",
     .range = rules::Range{1, 100},
     .newer = true,
     .millimetres = MillimetreRange{0.5, 40},
     .helpMm = "the lower text's characters' height",
     SEAL_MM(bottom.height),
     .extra = &SealExtras::bottomTextSize},
    {.name = "bottom-text-width",
     .kind = KeyKind::ExtraInt,
     .group = KeyGroup::Elements,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "下弧字宽",
     .helpEn = "its character width (0: natural)",
     .helpZh = "下弧文字的字宽（0：字体本来的宽度）",
     .defaultValue = "0",
     .range = rules::Range{0, 100},
     .newer = true,
     .millimetres = MillimetreRange{0.2, 40},
     .helpMm = "the lower text's characters' width",
     SEAL_MM(bottom.width),
     .extra = &SealExtras::bottomTextWidth},
    {.name = "bottom-text-spacing",
     .kind = KeyKind::ExtraInt,
     .group = KeyGroup::Elements,
     .unit = KeyUnit::Degrees,
     .labelZh = "下弧字间距（度）",
     .helpEn = "degrees between its characters",
     .helpZh = "下弧字符之间的角度",
     .defaultValue = "7",
     .range = rules::Range{0, 60},
     .newer = true,
     .extra = &SealExtras::bottomTextSpacing},
    {.name = "bottom-text-inset",
     .kind = KeyKind::ExtraInt,
     .group = KeyGroup::Elements,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "下弧内缩",
     .helpEn = "ring to its outer edge",
     .helpZh = "圆环到下弧文字外缘的距离",
     .defaultValue = "6",
     .range = rules::Range{0, 60},
     .newer = true,
     .millimetres = MillimetreRange{0, 20},
     .helpMm = "the lower text's gap from the border's inner edge",
     SEAL_MM(bottom.gap),
     .extra = &SealExtras::bottomTextInset},
    {.name = "bottom-text-span",
     .kind = KeyKind::ExtraInt,
     .group = KeyGroup::Elements,
     .unit = KeyUnit::Degrees,
     .labelZh = "下弧跨度（度）",
     .helpEn = "degrees the whole line covers (0: its spacing decides)",
     .helpZh = "整行下弧文字所占的角度（0：由字间距决定）",
     .defaultValue = "0",
     .range = rules::Range{0, 360},
     .newer = true,
     .millimetres = MillimetreRange{0, 359},
     .helpMm = "degrees between the lower text's first and last characters' middles",
     SEAL_MM(bottom.span),
     .extra = &SealExtras::bottomTextSpan},
    {.name = "border-width",
     .kind = KeyKind::ExtraInt,
     .group = KeyGroup::Elements,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "边框宽度",
     .helpEn = "the ring's pen",
     .helpZh = "圆环的线宽",
     .defaultValue = "5",
     .range = rules::Range{1, 30},
     .newer = true,
     .millimetres = MillimetreRange{0.05, 10},
     .helpMm = "the border",
     SEAL_MM(border),
     .extra = &SealExtras::borderWidth},
    {.name = "inner-ring",
     .kind = KeyKind::ExtraInt,
     .group = KeyGroup::Elements,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "内圈间距",
     .helpEn = "a thin second ring N inside the first (0: none)",
     .helpZh = "内圈与外圈的间距（0：无内圈）",
     .defaultValue = "0",
     .range = rules::Range{0, 80},
     .newer = true,
     .millimetres = MillimetreRange{0, 20},
     .helpMm = "the inner ring's gap from the border's inner edge",
     SEAL_MM(innerRingGap),
     .extra = &SealExtras::innerRing},
    {.name = "inner-ring-width",
     .kind = KeyKind::ExtraInt,
     .group = KeyGroup::Elements,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "内圈宽度",
     .helpEn = "its pen",
     .helpZh = "内圈的线宽",
     .defaultValue = "1",
     .range = rules::Range{1, 30},
     .newer = true,
     .millimetres = MillimetreRange{0.05, 10},
     .helpMm = "the inner ring's width",
     SEAL_MM(innerRingWidth),
     .extra = &SealExtras::innerRingWidth},
    {.name = "shape",
     .kind = KeyKind::Shape,
     .group = KeyGroup::Elements,
     .argument = "SHAPE",
     .labelZh = "形状",
     .helpEn = "the seal's outline",
     .helpZh = "印章的外形",
     .defaultValue = "circle",
     .choices = kShapes,
     .newer = true},
    {.name = "seal-height",
     .kind = KeyKind::SealHeight,
     .group = KeyGroup::Elements,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "纵向半轴",
     .helpEn = "an ellipse's or rectangle's vertical half-axis (--seal-size is the horizontal "
               "one)",
     .helpZh = "椭圆或矩形的纵向半轴（印章大小是横向半轴）",
     .range = rules::Range{1, 90},
     .shapes = "ellipse rectangle",
     .refusedOnOtherShapes = true,
     .newer = true},
    {.name = "corner-radius",
     .kind = KeyKind::ExtraInt,
     .group = KeyGroup::Elements,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "圆角半径",
     .helpEn = "a rectangle's rounded corners",
     .helpZh = "矩形的圆角半径",
     .defaultValue = "0",
     .range = rules::Range{0, 90},
     .shapes = "rectangle",
     .newer = true,
     .millimetres = MillimetreRange{0, 50},
     .helpMm = "a rectangle's rounded corners",
     SEAL_MM(cornerRadius),
     .extra = &SealExtras::cornerRadius},
    {.name = "text-direction",
     .kind = KeyKind::Direction,
     .group = KeyGroup::Elements,
     .argument = "DIR",
     .labelZh = "文字方向",
     .helpEn = "how a rectangle's text runs (columns: right to left, as on name seals)",
     .helpZh = "矩形印章的文字竖排（从右到左，如名章）或横排",
     .defaultValue = "columns",
     .choices = kDirections,
     .shapes = "rectangle",
     .newer = true},
    {.name = "main-text-span",
     .kind = KeyKind::ExtraInt,
     .group = KeyGroup::Elements,
     .unit = KeyUnit::Degrees,
     .labelZh = "正文跨度（度）",
     .helpEn = "degrees the main text covers (0: its spacing decides)",
     .helpZh = "正文所占的角度（0：由字间距决定）",
     .defaultValue = "0",
     .range = rules::Range{0, 360},
     .newer = true,
     .millimetres = MillimetreRange{0, 359},
     .helpMm = "degrees between its first and last characters' middles (left out: fitted to "
               "the name and the room left)",
     SEAL_MM(main.span),
     .extra = &SealExtras::mainTextSpan},
    {.name = "cut",
     .kind = KeyKind::Cut,
     .group = KeyGroup::Elements,
     .argument = "CUT",
     .labelZh = "刻法",
     .helpEn = "how the seal is cut (relief: red on white; intaglio: white on red, the text and "
               "star cut out of a filled face)",
     .helpZh = "阳文（白底红字）或阴文（红底白字）",
     .defaultValue = "relief",
     .choices = kCuts,
     .newer = true},
    {.name = "wear",
     .kind = KeyKind::ExtraInt,
     .group = KeyGroup::Elements,
     .labelZh = "磨损",
     .helpEn = "a worn stamp's impression: one side lighter, mottled ink on the paper's grain, "
               "darker at the strokes' edges, soft starved patches, a worn rim",
     .helpZh = "旧印章的印迹：一侧偏淡、纸纹斑驳、笔画边缘偏深、缺墨、边框磨损",
     .defaultValue = "0",
     .range = rules::Range{0, 100},
     .newer = true,
     .extra = &SealExtras::wear},
    {.name = "wear-seed",
     .kind = KeyKind::ExtraInt,
     .group = KeyGroup::Elements,
     .labelZh = "磨损种子",
     .helpEn = "the same seed gives the same wear",
     .helpZh = "相同的种子得到相同的磨损",
     .defaultValue = "0",
     .range = rules::Range{0, 2147483647},
     .newer = true,
     .extra = &SealExtras::wearSeed},
    {.name = "security-lines",
     .kind = KeyKind::ExtraInt,
     .group = KeyGroup::Security,
     .labelZh = "防伪纹路",
     .helpEn = "fine security lines across the face: smooth random waves from edge to edge, "
               "inside the border",
     .helpZh = "横贯印面的细防伪纹路：从边到边的平滑随机波纹，不出边框",
     .defaultValue = "0",
     .range = rules::Range{0, 50},
     .newer = true,
     .extra = &SealExtras::securityLines},
    {.name = "security-line-width",
     .kind = KeyKind::ExtraInt,
     .group = KeyGroup::Security,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "纹路线宽",
     .helpEn = "the security lines' pen",
     .helpZh = "防伪纹路的线宽",
     .defaultValue = "1",
     .range = rules::Range{1, 10},
     .newer = true,
     .millimetres = MillimetreRange{0.02, 1},
     .helpMm = "the security lines' width on the ink (default 0.1)",
     SEAL_MM(securityLineWidth),
     .extra = &SealExtras::securityLineWidth},
    {.name = "security-seed",
     .kind = KeyKind::ExtraInt,
     .group = KeyGroup::Security,
     .labelZh = "纹路种子",
     .helpEn = "the same seed gives the same security lines at every size and in every format",
     .helpZh = "相同的种子在任何尺寸、任何格式下得到相同的纹路",
     .defaultValue = "0",
     .range = rules::Range{0, 2147483647},
     .newer = true,
     .extra = &SealExtras::securitySeed},
    {.name = "security-lines-over-text",
     .kind = KeyKind::ExtraFlag,
     .group = KeyGroup::Security,
     .argument = "",
     .labelZh = "纹路压字",
     .helpEn = "the security lines run across the text (left out: each stops its own width "
               "short of any text)",
     .helpZh = "纹路从文字上穿过（不选：在文字前留出一个线宽的空隙）",
     .defaultValue = "false",
     .newer = true,
     .flag = &SealExtras::securityLinesOverText},
    {.name = "micro-text",
     .kind = KeyKind::ExtraText,
     .group = KeyGroup::Security,
     .argument = "TEXT",
     .labelZh = "微缩文字",
     .helpEn = "a text repeated round a ring, too small to read by eye, each character upright "
               "to the centre and the ring closed evenly (a circle or an ellipse)",
     .helpZh = "绕成一圈、肉眼难以辨认的重复文字，每个字朝向圆心，首尾均匀衔接（圆形或椭圆）",
     .shapes = "circle ellipse",
     .refusedOnOtherShapes = true,
     .newer = true,
     .extraText = &SealExtras::microText},
    {.name = "micro-text-height",
     .kind = KeyKind::ExtraInt,
     .group = KeyGroup::Security,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "微缩字高",
     .helpEn = "the micro-text's tallest character, on the ink",
     .helpZh = "微缩文字最高字符的墨迹高度",
     .defaultValue = "2",
     .range = rules::Range{1, 20},
     .newer = true,
     .millimetres = MillimetreRange{0.1, 2},
     .helpMm = "the micro-text's tallest character, on the ink (default 0.3)",
     SEAL_MM(microTextHeight),
     .extra = &SealExtras::microTextHeight},
    {.name = "micro-text-radius",
     .kind = KeyKind::ExtraInt,
     .group = KeyGroup::Security,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "微缩文字半径",
     .helpEn = "from the centre to the middle of the micro-text's ink, along the horizontal "
               "half-axis (0: its own height inside the border)",
     .helpZh = "圆心到微缩文字墨迹中线的距离，沿横向半轴（0：在边框内侧留出一个字高）",
     .defaultValue = "0",
     .range = rules::Range{0, 90},
     .newer = true,
     .millimetres = MillimetreRange{0, 50},
     .helpMm = "from the centre to the middle of the micro-text's ink (left out: its own height "
               "inside the border)",
     SEAL_MM(microTextRadius),
     .extra = &SealExtras::microTextRadius},
    {.name = "centre-image",
     .kind = KeyKind::Picture,
     .group = KeyGroup::Security,
     .argument = "FILE",
     .labelZh = "中心图片",
     .helpEn = "an SVG (drawn as vectors) or PNG in place of the star, in the seal's ink",
     .helpZh = "代替五星的 SVG（按矢量绘制）或 PNG 图片，用印章的颜色",
     .newer = true},
    {.name = "centre-image-size",
     .kind = KeyKind::ExtraInt,
     .group = KeyGroup::Security,
     .unit = KeyUnit::CanvasPixels,
     .labelZh = "中心图片大小",
     .helpEn = "the centre image's larger side (0: the star's diameter)",
     .helpZh = "中心图片较长的一边（0：与五星的直径相同）",
     .defaultValue = "0",
     .range = rules::Range{0, 180},
     .newer = true,
     .millimetres = MillimetreRange{0.5, 60},
     .helpMm = "the centre image's larger side (left out: the star's diameter)",
     SEAL_MM(centreImageSize),
     .extra = &SealExtras::centreImageSize},
    {.name = "centre-image-keep-colours",
     .kind = KeyKind::ExtraFlag,
     .group = KeyGroup::Security,
     .argument = "",
     .labelZh = "保留图片颜色",
     .helpEn = "the centre image in its own colours, not the seal's ink",
     .helpZh = "中心图片保留自己的颜色，不用印章的颜色",
     .defaultValue = "false",
     .newer = true,
     .flag = &SealExtras::centreImageKeepColours},
    SEAL_TEXT_STYLE("main-text", mainTextStyle, "正文", "the main text", "正文"),
    SEAL_TEXT_STYLE("sub-text1", subText1Style, "附文1", "the first inscription", "附文1"),
    SEAL_TEXT_STYLE("sub-text2", subText2Style, "附文2", "the second inscription", "附文2"),
    SEAL_TEXT_STYLE("bottom-text", bottomTextStyle, "下弧文字", "the lower arc", "下弧文字"),
    {.name = "unit",
     .kind = KeyKind::Unit,
     .group = KeyGroup::Millimetres,
     .argument = "UNIT",
     .labelZh = "单位",
     .helpEn = "what the lengths measure (mm: millimetres, as measured on the ink, which a form "
               "implies; px: pixels of the canvas)",
     .helpZh = "毫米：所有长度按印迹实测的毫米计（式样即为毫米）；像素：画布像素",
     .defaultValue = "px",
     .choices = kUnits},
    {.name = "form",
     .kind = KeyKind::Form,
     .group = KeyGroup::Millimetres,
     .argument = "NAME",
     .labelZh = "式样",
     .helpEn = "a published seal form, by its name or alias",
     .helpZh = "按规定式样刻制的印章，按名称或别名"},
    {.name = "width",
     .kind = KeyKind::Millimetres,
     .group = KeyGroup::Millimetres,
     .unit = KeyUnit::Millimetres,
     .argument = "W",
     .labelZh = "宽度（毫米）",
     .helpEn = "the frame's outer width",
     .helpZh = "边框外缘的宽度",
     .millimetres = MillimetreRange{5, 100},
     .helpMm = "the frame's outer width",
     SEAL_MM(width)},
    {.name = "height",
     .kind = KeyKind::Millimetres,
     .group = KeyGroup::Millimetres,
     .unit = KeyUnit::Millimetres,
     .argument = "H",
     .labelZh = "高度（毫米）",
     .helpEn = "the frame's outer height",
     .helpZh = "边框外缘的高度",
     .millimetres = MillimetreRange{5, 100},
     .helpMm = "the frame's outer height",
     SEAL_MM(height)},
#define SEAL_LINE_PLACE(line, member, whatEn, whatZh)                                              \
    DesignKey{.name = line "-top",                                                                 \
              .kind = KeyKind::Millimetres,                                                        \
              .group = KeyGroup::Millimetres,                                                      \
              .unit = KeyUnit::Millimetres,                                                        \
              .argument = "Y",                                                                     \
              .labelZh = whatZh " 顶边（毫米）",                                                   \
              .helpEn = whatEn "'s ink top below the centre",                                      \
              .helpZh = whatZh "印迹顶边在中心以下的距离",                                         \
              .millimetres = MillimetreRange{-50, 50},                                             \
              .helpMm = whatEn "'s ink top below the centre",                                      \
              SEAL_MM(member.top)},                                                                \
        DesignKey{.name = line "-middle",                                                          \
                  .kind = KeyKind::Millimetres,                                                    \
                  .group = KeyGroup::Millimetres,                                                  \
                  .unit = KeyUnit::Millimetres,                                                    \
                  .argument = "Y",                                                                 \
                  .labelZh = whatZh " 中线（毫米）",                                               \
                  .helpEn = whatEn "'s ink middle below the centre",                               \
                  .helpZh = whatZh "印迹中线在中心以下的距离",                                     \
                  .millimetres = MillimetreRange{-50, 50},                                         \
                  .helpMm = whatEn "'s ink middle below the centre",                               \
                  SEAL_MM(member.middle)},                                                         \
        DesignKey{.name = line "-length",                                                          \
                  .kind = KeyKind::Millimetres,                                                    \
                  .group = KeyGroup::Millimetres,                                                  \
                  .unit = KeyUnit::Millimetres,                                                    \
                  .argument = "L",                                                                 \
                  .labelZh = whatZh " 长度（毫米）",                                               \
                  .helpEn = whatEn "'s whole length",                                              \
                  .helpZh = whatZh "整行的长度",                                                   \
                  .millimetres = MillimetreRange{0.5, 100},                                        \
                  .helpMm = whatEn "'s whole length",                                              \
                  SEAL_MM(member.length)},                                                         \
        DesignKey {                                                                                \
        .name = line "-spacing", .kind = KeyKind::Millimetres, .group = KeyGroup::Millimetres,     \
        .unit = KeyUnit::Millimetres, .argument = "S", .labelZh = whatZh " 字距（毫米）",          \
        .helpEn = "room between " whatEn "'s characters", .helpZh = whatZh "字符之间的空隙",       \
        .millimetres = MillimetreRange{-10, 20}, .helpMm = "room between " whatEn "'s characters", \
        SEAL_MM(member.spacing)                                                                    \
    }
    SEAL_LINE_PLACE("sub-text1", subText1, "the first inscription", "附文1"),
    SEAL_LINE_PLACE("sub-text2", subText2, "the second inscription", "附文2"),
#undef SEAL_LINE_PLACE
    {.name = "bottom-text-top",
     .kind = KeyKind::Millimetres,
     .group = KeyGroup::Millimetres,
     .unit = KeyUnit::Millimetres,
     .argument = "Y",
     .labelZh = "下弧文字顶边（毫米）",
     .helpEn = "the lower text as a line across, not along the arc: its ink top below the centre",
     .helpZh = "下弧文字改为横排一行：印迹顶边在中心以下的距离",
     .millimetres = MillimetreRange{-50, 50},
     .helpMm = "the lower text as a line across, not along the arc: its ink top below the centre",
     SEAL_MM(bottomTop)},
    {.name = "output",
     .kind = KeyKind::Output,
     .group = KeyGroup::Output,
     .argument = "FILE",
     .labelZh = "输出文件",
     .helpEn = "where to write the image; - for standard output",
     .helpZh = "图像写到哪个文件；- 为标准输出"},
    {.name = "format",
     .kind = KeyKind::Format,
     .group = KeyGroup::Output,
     .argument = "FORMAT",
     .labelZh = "格式",
     .helpEn = "the file's format, whatever the name ends in (left out: by the name's "
               "extension; png for standard output)",
     .helpZh = "文件格式（不填：按文件扩展名；标准输出为 PNG）",
     .choices = kFormats},
    {.name = "scale",
     .kind = KeyKind::Scale,
     .group = KeyGroup::Output,
     .labelZh = "倍数",
     .helpEn = "every length N times larger, antialiased",
     .helpZh = "所有长度放大 N 倍，抗锯齿",
     .defaultValue = "1",
     .range = rules::Range{1, 16},
     .decides = "the size",
     .decidesZh = "尺寸"},
    {.name = "diameter-mm",
     .kind = KeyKind::Diameter,
     .group = KeyGroup::Output,
     .unit = KeyUnit::Millimetres,
     .argument = "D",
     .labelZh = "直径（毫米）",
     .helpEn = "scale so the frame's outer edge (the border's ink) measures D mm across at --dpi, "
               "whatever the border and shape; the image is centred on the seal and holds it "
               "whole (instead of --scale; a BMP or PNG at most 8000 pixels wide)",
     .helpZh = "按 dpi 缩放，使边框外缘宽 D 毫米",
     .decides = "the size",
     .decidesZh = "尺寸"},
    {.name = "height-mm",
     .kind = KeyKind::Height,
     .group = KeyGroup::Output,
     .unit = KeyUnit::Millimetres,
     .argument = "H",
     .labelZh = "高度（毫米）",
     .helpEn = "the same by the frame's outer height (an ellipse's or rectangle's), instead of "
               "--diameter-mm",
     .helpZh = "按 dpi 缩放，使边框外缘高 H 毫米",
     .decides = "the size",
     .decidesZh = "尺寸"},
    {.name = "dpi",
     .kind = KeyKind::Dpi,
     .group = KeyGroup::Output,
     .argument = "R",
     .labelZh = "分辨率（dpi）",
     .helpEn = "resolution recorded in the file (600 with --diameter-mm, --height-mm or a design "
               "in millimetres)",
     .helpZh = "文件记录的分辨率（按毫米出图时为 600）",
     .range = rules::Range{1, 4800}},
    {.name = "transparent",
     .kind = KeyKind::Transparent,
     .group = KeyGroup::Output,
     .argument = "",
     .labelZh = "透明背景",
     .helpEn = "nothing but the seal is painted; a PDF page is always transparent around the seal",
     .helpZh = "只画印章，背景透明",
     .defaultValue = "false",
     .formats = "png svg"},
    {.name = "bits",
     .kind = KeyKind::Bits,
     .group = KeyGroup::Output,
     .argument = "1|4|8|24",
     .labelZh = "色深",
     .helpEn = "bit depth; left out, the display's (24 here)",
     .helpZh = "色深（不填：显示器的色深，此处为 24）",
     .choices = kBits,
     .formats = "bmp"},
};

#undef SEAL_TEXT_STYLE
#undef SEAL_MM

} // namespace

std::span<const DesignKey> DesignKeys() {
    return kKeys;
}

const DesignKey* FindDesignKey(std::string_view name) {
    const auto it = std::find_if(std::begin(kKeys), std::end(kKeys),
                                 [&](const DesignKey& key) { return key.name == name; });
    return it == std::end(kKeys) ? nullptr : &*it;
}

std::string_view GroupLabelZh(KeyGroup group) {
    switch (group) {
    case KeyGroup::Seal:
        return "印章";
    case KeyGroup::Inscriptions:
        return "附文";
    case KeyGroup::Elements:
        return "更多样式";
    case KeyGroup::Faces:
        return "各行字体";
    case KeyGroup::Security:
        return "防伪";
    case KeyGroup::Millimetres:
        return "毫米尺寸";
    case KeyGroup::Output:
        return "输出";
    }
    return {};
}

std::string_view GroupName(KeyGroup group) {
    switch (group) {
    case KeyGroup::Seal:
        return "seal";
    case KeyGroup::Inscriptions:
        return "inscriptions";
    case KeyGroup::Elements:
        return "elements";
    case KeyGroup::Faces:
        return "faces";
    case KeyGroup::Security:
        return "security";
    case KeyGroup::Millimetres:
        return "millimetres";
    case KeyGroup::Output:
        return "output";
    }
    return {};
}

std::vector<std::string> ListWords(std::string_view list) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t end = std::min(list.find(' ', at), list.size());
        if (end > at) {
            words.emplace_back(list.substr(at, end - at));
        }
        at = end + 1;
    }
    return words;
}

std::string Alternatives(const std::vector<std::string>& words, std::string_view conjunction,
                         bool upper) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        out += i == 0 ? "" : i + 1 == words.size() ? std::string(conjunction) : ", ";
        std::string word = words[i];
        if (upper) {
            std::transform(word.begin(), word.end(), word.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        }
        out += word;
    }
    return out;
}

std::vector<std::string> ChoiceValues(const DesignKey& key) {
    std::vector<std::string> values;
    for (const KeyChoice& choice : key.choices) {
        values.emplace_back(choice.value);
    }
    return values;
}

std::string_view UnitName(KeyUnit unit) {
    switch (unit) {
    case KeyUnit::None:
        return "";
    case KeyUnit::CanvasPixels:
        return "canvas-px";
    case KeyUnit::Degrees:
        return "degrees";
    case KeyUnit::Millimetres:
        return "mm";
    }
    return {};
}

} // namespace design

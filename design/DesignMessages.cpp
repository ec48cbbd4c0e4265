#include "DesignMessages.h"

#include <QRegularExpression>

namespace {

// Each key by the label the dialog, 更多样式… and the export dialog give it; the keys they do not
// show by what they hold.
const std::pair<const char*, const char*> kLabels[] = {
    {"style", "印章字体"},
    {"main-text", "印章正文"},
    {"main-width", "字符宽度"},
    {"seal-size", "印章大小"},
    {"star-size", "中心图"},
    {"char-spacing", "字间距"},
    {"char-height", "字高"},
    {"text-inset", "环绕"},
    {"color", "印章颜色"},
    {"sub-text1", "附文1"},
    {"sub-text2", "附文2"},
    {"star", "显示五星"},
    {"sub-text1-size", "附文1 尺寸"},
    {"sub-text1-width", "附文1 宽度"},
    {"sub-text1-offset", "附文1 上下移"},
    {"sub-text2-size", "附文2 尺寸"},
    {"sub-text2-width", "附文2 宽度"},
    {"sub-text2-offset", "附文2 上下移"},
    {"bottom-text", "下弧文字"},
    {"bottom-text-size", "下弧字高"},
    {"bottom-text-width", "下弧字宽"},
    {"bottom-text-spacing", "下弧字间距（度）"},
    {"bottom-text-inset", "下弧内缩"},
    {"bottom-text-span", "下弧跨度（度）"},
    {"border-width", "边框宽度"},
    {"inner-ring", "内圈间距"},
    {"inner-ring-width", "内圈宽度"},
    {"shape", "形状"},
    {"seal-height", "纵向半轴"},
    {"corner-radius", "圆角半径"},
    {"text-direction", "文字方向"},
    {"complete-name", "补全印文"},
    {"cut", "刻法"},
    {"main-text-span", "正文跨度（度）"},
    {"wear", "磨损"},
    {"wear-seed", "磨损种子"},
    {"main-text-style", "正文字体"},
    {"main-text-weight", "正文粗细"},
    {"main-text-font-file", "正文字体文件"},
    {"sub-text1-style", "附文1 字体"},
    {"sub-text1-weight", "附文1 粗细"},
    {"sub-text1-font-file", "附文1 字体文件"},
    {"sub-text2-style", "附文2 字体"},
    {"sub-text2-weight", "附文2 粗细"},
    {"sub-text2-font-file", "附文2 字体文件"},
    {"bottom-text-style", "下弧文字字体"},
    {"bottom-text-weight", "下弧文字粗细"},
    {"bottom-text-font-file", "下弧文字字体文件"},
    {"unit", "单位"},
    {"form", "式样"},
    {"width", "宽度（毫米）"},
    {"height", "高度（毫米）"},
    {"sub-text1-top", "附文1 顶边（毫米）"},
    {"sub-text1-middle", "附文1 中线（毫米）"},
    {"sub-text1-length", "附文1 长度（毫米）"},
    {"sub-text1-spacing", "附文1 字距（毫米）"},
    {"sub-text2-top", "附文2 顶边（毫米）"},
    {"sub-text2-middle", "附文2 中线（毫米）"},
    {"sub-text2-length", "附文2 长度（毫米）"},
    {"sub-text2-spacing", "附文2 字距（毫米）"},
    {"bottom-text-top", "下弧文字顶边（毫米）"},
    {"output", "输出文件"},
    {"format", "格式"},
    {"scale", "倍数"},
    {"diameter-mm", "直径（毫米）"},
    {"height-mm", "高度（毫米）"},
    {"dpi", "分辨率（dpi）"},
    {"transparent", "透明背景"},
    {"bits", "色深"},
};

// A key's label; a key no design has, as it was written.
QString LabelOf(const QString& key) {
    const QString label = KeyLabel(key.toStdString());
    return label.isEmpty() ? QStringLiteral("“%1”").arg(key) : label;
}

struct Pattern {
    const char* english; // a regular expression over the whole reason
    const char* chinese; // \\1, \\2 … stand for its captures
};

const Pattern kPatterns[] = {
    {R"re(^(\d+):(\d+): not valid JSON: .*$)re", "不是有效的 JSON（第 \\1 行第 \\2 列）"},
    {R"re(^holds (?:a string|a number|null|true or false|a value), not a design.*$)re",
     "内容不是一个设计（应为 JSON 对象）"},
    {R"re(^not a regular file$)re", "不是普通文件"},
    {R"re(^larger than (\d+) MB$)re", "文件大于 \\1 MB"},
    {R"re(^No such file or directory$)re", "文件不存在"},
    {R"re(^Permission denied$)re", "没有读取权限"},
    {R"re(^Is a directory$)re", "这是一个文件夹"},
    {R"re(^(\d+) designs, more than (\d+) in one file$)re", "一个文件里有 \\1 个设计，超过 \\2 个"},
    {R"re(^entry (\d+): not an object$)re", "第 \\1 项不是对象"},
    {R"re(^expected an integer$)re", "应为整数"},
    {R"re(^expected a string$)re", "应为文字"},
    {R"re(^expected true or false$)re", "应为 true 或 false"},
    {R"re(^expected a file name$)re", "应为文件名"},
    {R"re(^not a usable file name$)re", "不是可用的文件名"},
    {R"re(^unknown key$)re", "不认识的键"},
    {R"re(^takes a whole number from (-?\d+) to (-?\d+)$)re", "应为 \\1 到 \\2 之间的整数"},
    {R"re(^takes circle, ellipse or rectangle$)re",
     "应为 circle（圆形）、ellipse（椭圆）或 rectangle（矩形）"},
    {R"re(^takes columns or rows$)re", "应为 columns（竖排）或 rows（横排）"},
    {R"re(^takes red, blue, purple, 0, 1, 2 or #RRGGBB$)re",
     "应为 red、blue、purple、0、1、2 或 #RRGGBB"},
    {R"re(^takes normal, bold or a whole number from 1 to 1000$)re",
     "应为 normal、bold 或 1 到 1000 之间的整数"},
    {R"re(^takes millimetres above 0 and up to 1000$)re", "应为大于 0、不超过 1000 的毫米数"},
    {R"re(^at most (\d+) characters \(this text has (\d+)\)$)re",
     "最多 \\1 个字符（这段有 \\2 个）"},
    {R"re(^a file name of at most (\d+) bytes$)re", "文件名最多 \\1 个字节"},
    {R"re(^the name has a NUL character in it$)re", "名字里有空字符"},
    {R"re(^"(.*)" lies outside the design file's folder$)re", "“\\1”不在设计文件所在的文件夹里"},
    {R"re(^"(.*)": no such font file$)re", "字体文件“\\1”不存在"},
    {R"re(^"(.*)": not a font file that can be read.*$)re", "“\\1”不是可以读取的字体文件"},
    {R"re(^is in pixels; a design in millimetres gives its outer width \(and height\)$)re",
     "以像素计；以毫米为单位的设计给出外框的宽度（毫米）和高度（毫米）"},
    {R"re(^is in pixels; a design in millimetres places a line by sub-text([12])-top or -middle$)re",
     "以像素计；以毫米为单位的设计用附文\\1 顶边或中线（毫米）定一行的位置"},
    {R"re(^is for designs in pixels; a design in millimetres gives main-text-span$)re",
     "只用于以像素为单位的设计；以毫米为单位的设计给出正文跨度（度）"},
    {R"re(^is for designs in pixels; a design in millimetres gives bottom-text-span$)re",
     "只用于以像素为单位的设计；以毫米为单位的设计给出下弧跨度（度）"},
    {R"re(^a design in millimetres is drawn at its true size.*$)re",
     "以毫米为单位的设计按实际尺寸（宽度和高度）绘制，分辨率由 dpi 决定"},
    {R"re(^takes millimetres from (\S+) to (\S+)$)re", "应为 \\1 到 \\2 之间的毫米数"},
    {R"re(^takes degrees from (\S+) to (\S+)$)re", "应为 \\1 到 \\2 之间的度数"},
    {R"re(^the unit comes before every other setting.*$)re", "单位要写在其他设置之前"},
    {R"re(^the form comes before every other setting.*$)re", "式样要写在其他设置之前"},
    {R"re(^is a length in millimetres: .*$)re",
     "是以毫米计的长度，只用于以毫米为单位的设计（“unit”: “mm”）或式样"},
    {R"re(^takes relief \(red on white\) or intaglio \(white on red\)$)re",
     "应为“relief”（阳文）或“intaglio”（阴文）"},
    {R"re(^takes mm or px$)re", "应为 mm（毫米）或 px（像素）"},
    {R"re(^a form is drawn in millimetres$)re", "式样以毫米为单位绘制"},
    {R"re(^takes one of (.*)$)re", "应为其中之一：\\1"},
    {R"re(^takes bmp, png, svg or pdf$)re", "应为 bmp、png、svg 或 pdf"},
    {R"re(^takes 1, 4, 8 or 24$)re", "应为 1、4、8 或 24"},
    {R"re(^cannot be set$)re", "不能在设计文件里设置"},
    {R"re(^this design costs too much to draw: drawing it took longer than (\d+) s, the time a seal may take on this server$)re",
     "这个设计绘制超过 \\1 秒，超出了本服务器每枚印章的绘制时限"},
    {R"re(^this design would take about (\d+) s to draw, more than the (\d+) s a seal may take on this server$)re",
     "这个设计预计要绘制约 \\1 秒，超出了本服务器每枚印章 \\2 秒的绘制时限"},
    {R"re(^too many seals are being drawn; try again in a moment$)re",
     "正在绘制的印章太多，请稍后再试"},
};

QString Translate(const QString& reason) {
    for (const Pattern& p : kPatterns) {
        const QRegularExpression re(QString::fromUtf8(p.english));
        const QRegularExpressionMatch m = re.match(reason);
        if (m.hasMatch()) {
            QString text = QString::fromUtf8(p.chinese);
            for (int i = m.lastCapturedIndex(); i >= 1; --i) {
                text.replace(QStringLiteral("\\%1").arg(i), m.captured(i));
            }
            return text;
        }
    }
    return reason;
}

} // namespace

QString ReasonInChinese(const std::string& reason) {
    const QString english = QString::fromStdString(reason);
    const QString chinese = Translate(english);
    return chinese == english ? QString() : chinese;
}

QString KeyLabel(const std::string& key) {
    for (const auto& [name, label] : kLabels) {
        if (key == name) {
            return QString::fromUtf8(label);
        }
    }
    return {};
}

QString DesignReasonInChinese(const std::string& reason, const std::string& path) {
    QString text = QString::fromStdString(reason);
    // The file's name leads the reasons about the file as a whole: the message names it already.
    const QString name = QString::fromStdString(path);
    if (text.startsWith(name + ":")) {
        text = text.mid(name.size() + 1);
        if (text.startsWith(' ')) {
            text = text.mid(1);
        }
    }
    // "key \"seal-size\": reason" (from a file) or "seal-size: reason" (the dialog's checks).
    static const QRegularExpression keyed(
        QStringLiteral("^(?:key \"([^\"]+)\"|([a-z0-9-]+)): (.*)$"));
    const QRegularExpressionMatch m = keyed.match(text);
    if (m.hasMatch() && !m.captured(3).isEmpty()) {
        const QString key = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        return QStringLiteral("%1：%2").arg(LabelOf(key), Translate(m.captured(3)));
    }
    return Translate(text);
}

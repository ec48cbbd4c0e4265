/*
 * Turns an English reason about a design into a Chinese message. DesignReasonInChinese cuts off
 * the file's path, then splits a leading setting key from the rest. The key goes through LabelOf
 * and the rest through Translate; a text without a key goes to Translate whole. Both look in fixed
 * tables, and what they do not find is still shown, untranslated.
 */
#include "DesignMessages.h"

#include <QRegularExpression>

namespace {

// The dialog's labels of the settings, for the reasons that name a key.
QString LabelOf(const QString& key) {
    static const std::pair<const char*, const char*> kLabels[] = {
        {"style", "印章字体"},     {"main-text", "印章正文"}, {"main-width", "字符宽度"},
        {"seal-size", "印章大小"}, {"star-size", "中心图"},   {"char-spacing", "字间距"},
        {"char-height", "字高"},   {"text-inset", "环绕"},    {"color", "印章颜色"},
        {"sub-text1", "附文1"},    {"sub-text2", "附文2"},    {"star", "显示五星"}};
    for (const auto& [name, label] : kLabels) {
        if (key == QLatin1String(name)) {
            return QString::fromUtf8(label);
        }
    }
    // A key without a label is shown as it stands, in quotes: shape becomes “shape”.
    return QStringLiteral("“%1”").arg(key);
}

struct Pattern {
    const char* english; // a regular expression over the whole reason
    const char* chinese; // \\1, \\2 … stand for its captures
};

// Each pattern is tied to the exact English wording: when a reason is reworded, its entry here
// must follow, or the message stays in English. The first match wins.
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
};

QString Translate(const QString& reason) {
    for (const Pattern& p : kPatterns) {
        const QRegularExpression re(QString::fromUtf8(p.english));
        const QRegularExpressionMatch m = re.match(reason);
        if (m.hasMatch()) {
            QString text = QString::fromUtf8(p.chinese);
            // From the highest capture down, so that \1 could not eat the start of a \10. A
            // pattern without captures has a last index of 0 and its Chinese text is used
            // unchanged.
            for (int i = m.lastCapturedIndex(); i >= 1; --i) {
                text.replace(QStringLiteral("\\%1").arg(i), m.captured(i));
            }
            return text;
        }
    }
    return reason;
}

} // namespace

QString DesignReasonInChinese(const std::string& reason, const std::string& path) {
    QString text = QString::fromStdString(reason);
    // The file's name leads the reasons about the file as a whole: the message names it already.
    const QString name = QString::fromStdString(path);
    // Done before the key is looked for, since a path such as "design" would itself pass for a
    // key. The space is optional: "a.json:3:7: not valid JSON: ..." leaves "3:7: not valid JSON:
    // ...", while "a.json: not a regular file" leaves a space to drop.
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
    // "seal-size: expected an integer" becomes "印章大小：应为整数". "3:7: not valid JSON: ..." is not
    // split, because a key must be followed by a colon and a space.
    if (m.hasMatch() && !m.captured(3).isEmpty()) {
        const QString key = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        // One arg call fills both places at once, so a %2 inside a quoted key is not taken for a
        // place to fill.
        return QStringLiteral("%1：%2").arg(LabelOf(key), Translate(m.captured(3)));
    }
    return Translate(text);
}

/*
 * Builds refusals and puts them into words. Because makes the bare reason, the range makers set
 * least and most on top of it, and About adds the key last, so the code that finds a fault need
 * not know which key it is working for.
 */
#include "design/Refusal.h"

#include "design/DesignKeys.h"

namespace design {

Refusal Because(std::string english, std::string chinese) {
    // The values follow the order of Refusal's fields, so a field added or moved there must be
    // matched here.
    return Refusal{{}, std::move(english), std::move(chinese), std::nullopt, std::nullopt, {}};
}

Refusal WholeNumberFromTo(long long min, long long max) {
    Refusal refusal =
        Because("takes a whole number from " + std::to_string(min) + " to " + std::to_string(max),
                "应为 " + std::to_string(min) + " 到 " + std::to_string(max) + " 之间的整数");
    refusal.least = static_cast<double>(min);
    refusal.most = static_cast<double>(max);
    return refusal;
}

Refusal MillimetresFromTo(double min, double max, bool degrees) {
    Refusal refusal = Because("takes " + std::string(degrees ? "degrees" : "millimetres") +
                                  " from " + ShortNumber(min) + " to " + ShortNumber(max),
                              "应为 " + ShortNumber(min) + " 到 " + ShortNumber(max) + " 之间的" +
                                  (degrees ? "度数" : "毫米数"));
    refusal.least = min;
    refusal.most = max;
    return refusal;
}

Refusal About(std::string key, Refusal refusal) {
    // Replaces a key that was already set, so the outermost caller has the last word.
    refusal.key = std::move(key);
    return refusal;
}

QString LabelOf(std::string_view key) {
    if (const DesignKey* k = FindDesignKey(key)) {
        return QString::fromUtf8(k->labelZh.data(), static_cast<qsizetype>(k->labelZh.size()));
    }
    return QStringLiteral("“%1”").arg(
        QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
}

QString InChinese(const Refusal& refusal) {
    const QString reason = QString::fromStdString(refusal.chinese);
    // Both places are filled in one call, so a "%1" or "%2" inside the label is left as it is.
    return refusal.key.empty() ? reason
                               : QStringLiteral("%1：%2").arg(LabelOf(refusal.key), reason);
}

std::string ShortNumber(double v) {
    // Two decimals are written first, so there is always a point where the cutting of zeros stops:
    // 40 goes "40.00", "40.", "40", and 0.004 ends as "0".
    QString text = QString::number(v, 'f', 2);
    while (text.endsWith('0')) {
        text.chop(1);
    }
    if (text.endsWith('.')) {
        text.chop(1);
    }
    return text.toStdString();
}

std::ostream& operator<<(std::ostream& out, const Refusal& refusal) {
    return out << (refusal.key.empty() ? "" : refusal.key + ": ") << refusal.english;
}

} // namespace design

/*
 * Checks a taxpayer number by its length and, at 18 characters, by a weighted sum modulo 31.
 * TaxpayerNumberDoubt trims the input, settles the other lengths first, and then compares the last
 * character with the one CreditCodeCheckCharacter works out.
 */
#include "render/seal/TaxpayerNumber.h"

namespace seal {

namespace {

constexpr char16_t kAlphabet[] = u"0123456789ABCDEFGHJKLMNPQRTUWXY";
constexpr int kBase = 31;
// Powers of 3 modulo 31, in order of position: after 27 comes 81, which leaves 19.
constexpr int kWeights[17] = {1, 3, 9, 27, 19, 26, 16, 17, 20, 29, 25, 13, 8, 24, 10, 30, 28};

int ValueOf(QChar c) {
    for (int i = 0; i < kBase; ++i) {
        if (c.unicode() == kAlphabet[i]) {
            return i;
        }
    }
    return -1;
}

bool AllDigits(const QString& s) {
    for (const QChar c : s) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

} // namespace

QChar CreditCodeCheckCharacter(QStringView first17) {
    if (first17.size() != 17) {
        return {};
    }
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        const int value = ValueOf(first17[i]);
        if (value < 0) {
            return {};
        }
        sum += value * kWeights[i];
    }
    // The outer modulo serves a sum that 31 divides: 31 - 0 would pick the string's terminating
    // zero, and becomes index 0. A remainder of 5 gives index 26, 'T'.
    return QChar(kAlphabet[(kBase - sum % kBase) % kBase]);
}

QString TaxpayerNumberDoubt(const QString& number) {
    const QString n = number.trimmed();
    if (n.isEmpty() || ((n.size() == 15 || n.size() == 20) && AllDigits(n))) {
        return {};
    }
    if (n.size() != 18) {
        return QStringLiteral("纳税人识别号有 %1 个字符：统一社会信用代码是 18 个字符"
                              "（旧的识别号是 15 或 20 位数字）")
            .arg(n.size());
    }
    const QChar check = CreditCodeCheckCharacter(QStringView(n).left(17));
    if (check.isNull() || ValueOf(n[17]) < 0) {
        return QStringLiteral("纳税人识别号只由数字和大写字母组成（不用 I、O、S、V、Z）");
    }
    if (check != n[17]) {
        return QStringLiteral("纳税人识别号的校验位是 %1，应为 %2：请核对号码")
            .arg(n[17])
            .arg(check);
    }
    return {};
}

} // namespace seal

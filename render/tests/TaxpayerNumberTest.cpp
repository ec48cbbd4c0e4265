// Taxpayer numbers: published unified social credit codes pass their check, a changed
// character is caught, older numbers are let be, anything else is doubted.

#include "render/seal/TaxpayerNumber.h"

#include <gtest/gtest.h>

using namespace seal;

TEST(TaxpayerNumber, TheCheckCharacterOfPublishedCodes) {
    for (const char* code : {"91350100M000100Y43", "91110000600037341L"}) {
        const QString c = QString::fromLatin1(code);
        EXPECT_EQ(CreditCodeCheckCharacter(QStringView(c).left(17)), c[17]) << code;
        EXPECT_TRUE(TaxpayerNumberDoubt(c).isEmpty()) << code;
    }
    EXPECT_TRUE(CreditCodeCheckCharacter(u"9135010OM000100Y4").isNull()); // O is not used
    EXPECT_TRUE(CreditCodeCheckCharacter(u"913501").isNull());
}

TEST(TaxpayerNumber, DoubtsWhatIsNotACodeOrAnOlderNumber) {
    const struct {
        const char* number;
        const char* doubt; // a part of the warning; empty: none
    } cases[] = {
        {"", ""},
        {"330106123456789", ""},      // 15 digits
        {"33010612345678901234", ""}, // 20 digits
        {"91350100M000100Y44", "校验位是 4，应为 3"},
        {"91350100M000100Y4", "有 17 个字符"},
        {"91350100m000100Y43", "只由数字和大写字母组成"},
        {"91350100O000100Y43", "只由数字和大写字母组成"},
        {"购买云帆账务注册公章", "有 10 个字符"},
        {"33010612345678A", "有 15 个字符"},
    };
    for (const auto& c : cases) {
        const QString doubt = TaxpayerNumberDoubt(QString::fromUtf8(c.number));
        if (*c.doubt) {
            EXPECT_TRUE(doubt.contains(QString::fromUtf8(c.doubt)))
                << c.number << ": " << doubt.toStdString();
        } else {
            EXPECT_TRUE(doubt.isEmpty()) << c.number << ": " << doubt.toStdString();
        }
    }
}

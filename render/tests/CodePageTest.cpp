#include "render/surface/CString.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, RoundTripsEveryKindOfCharacter) {
    // ASCII, GB2312, a rarer GBK character, and a character only GB18030's four-byte form holds.
    const QString text = QString::fromUtf8("Az明湖星辰 镕 😀𠀀");
    const CString bytes = CString::FromQString(text);
    EXPECT_EQ(bytes.ToQString(), text);
    // The round trip alone would also pass with another encoding used both ways; this fixes the
    // actual bytes.
    EXPECT_EQ(CString::FromUtf8("明湖").Bytes(), std::string("\xC3\xF7\xBA\xFE"));
}

struct LengthCase {
    std::string bytes;
    std::size_t pos;
    std::size_t length;
};

class CharLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(CharLengthTest, FindsCharacterBoundaries) {
    EXPECT_EQ(codepage::CharLength(GetParam().bytes, GetParam().pos), GetParam().length);
}

// A character cut short yields the bytes that remain, and a position at the end yields 0, so a
// loop stepping by this length must test for the end itself.
INSTANTIATE_TEST_SUITE_P(Cases, CharLengthTest,
                         ::testing::Values(LengthCase{"A", 0, 1}, LengthCase{"\xC3\xF7", 0, 2},
                                           LengthCase{"\x95\x32\x82\x36", 0, 4}, // U+1F600
                                           LengthCase{"\xC3", 0, 1},             // cut short
                                           LengthCase{"\x95\x32", 0, 2}, // four-byte cut short
                                           LengthCase{"AB", 2, 0}));

TEST(CodePage, TruncatesOnlyAtCharacterBoundaries) {
    const std::string text = CString::FromUtf8("AB明湖😀").Bytes(); // 1+1+2+2+4 bytes
    // A limit of 3 falls inside the first two-byte character, so the cut moves back to 2.
    EXPECT_EQ(codepage::TruncateAtCharBoundary(text, 3), "AB");
    EXPECT_EQ(codepage::TruncateAtCharBoundary(text, 4).size(), 4u);
    EXPECT_EQ(codepage::TruncateAtCharBoundary(text, 9).size(), 6u);
    EXPECT_EQ(codepage::TruncateAtCharBoundary(text, 10).size(), 10u);
}

TEST(CodePage, MalformedBytesDecodeWithoutLoss) {
    // Whatever arrives, decoding goes on to the end.
    const CString bad(std::string("\xFF\x80"
                                  "A\x81",
                                  4));
    const QString decoded = bad.ToQString();
    EXPECT_TRUE(decoded.contains(QLatin1Char('A')));
}

} // namespace

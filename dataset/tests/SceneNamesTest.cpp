// The names a dataset's seals carry reach the characters real names use: GB 2312's whole
// first level can be drawn, 2,000 seals spell thousands of characters, names run from two
// characters to the longest a form takes, and a recogniser's character set is kept.

#include "dataset/SceneDesigns.h"

#include <QJsonValue>
#include <gtest/gtest.h>
#include <set>

using namespace design;

using namespace dataset;

namespace {

std::u32string Texts(const RenderJob& job) {
    return (job.settings.m_strMainText.ToQString() + job.settings.m_strSubText1.ToQString() +
            job.settings.m_strSubText2.ToQString() + job.extras.bottomText.ToQString())
        .toStdU32String();
}

TEST(SceneNames, TwoThousandSealsSpellTheCharactersOfRealNames) {
    std::set<char32_t> seen;
    std::set<int> lengths;
    for (std::uint64_t index = 0; index < 2000; ++index) {
        SceneRandom random(7, index);
        const RenderJob job = RandomSeal(random, true);
        for (const char32_t c : Texts(job)) {
            seen.insert(c);
        }
        lengths.insert(static_cast<int>(job.settings.m_strMainText.ToQString().size()));
    }
    EXPECT_GE(seen.size(), 2500u);
    EXPECT_LE(*lengths.begin(), 3);
    EXPECT_GE(*lengths.rbegin(), 30);
}

TEST(SceneNames, EveryCommonCharacterCanBeDrawn) {
    ASSERT_EQ(CommonCharacters().size(), 3755u);
    std::set<char32_t> seen;
    SceneRandom random(1, 0);
    for (int i = 0; i < 60000; ++i) {
        for (const char32_t c : PersonName(random).toStdU32String()) {
            seen.insert(c);
        }
        for (const char32_t c : CompanyName(random).toStdU32String()) {
            seen.insert(c);
        }
    }
    std::size_t missing = 0;
    for (const char32_t c : CommonCharacters()) {
        missing += !seen.count(c);
    }
    EXPECT_EQ(missing, 0u);
}

// A recogniser's dictionary that lacks a fifth of the common characters.
CharacterSet MostCommonCharacters() {
    std::u32string most;
    for (std::size_t i = 0; i < CommonCharacters().size(); ++i) {
        if (i % 5 != 0) {
            most += CommonCharacters()[i];
        }
    }
    return CharacterSet(most);
}

TEST(SceneNames, NamesKeepToACharacterSet) {
    const CharacterSet set = MostCommonCharacters();
    SceneRandom random(3, 0);
    for (int i = 0; i < 2000; ++i) {
        const QString company = CompanyName(random, 40, &set);
        ASSERT_TRUE(set.HasAll(company)) << company.toStdString();
        EXPECT_LE(company.size(), 40);
        EXPECT_GE(company.size(), 2);
        const QString person = PersonName(random, &set);
        ASSERT_TRUE(set.HasAll(person)) << person.toStdString();
    }
}

} // namespace

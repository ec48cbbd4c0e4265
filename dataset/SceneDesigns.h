#pragma once
// Random seals for labelled training data, drawn from a seed: the same seed and index give the
// same seal on every machine (the numbers come from SceneRandom, never from the standard
// library's distributions, whose results differ between libraries).
//
// - Names (SceneNames.cpp): companies as they are registered, a place of any province, city or
//   county (the national list of divisions, res/dataset/regions.txt), a trade name, a trade and
//   a legal form, sometimes a branch, （有限合伙）, Latin letters or digits; 2 to 40
//   characters; people over the common surnames and compound surnames, their given names from
//   the common characters (every character of GB 2312's first level can be drawn); unified
//   social credit codes with their check character (GB 32100); 13-digit seal codes.
// - Seals: every published form (its name as long as the form takes), free circles and ovals
//   with inscriptions and a star (in pixels, or in millimetres for long names), name seals;
//   the installed faces, wear, white-on-red. The ink is the scene's to choose.

#include "design/RenderJob.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dataset {

class SceneRandom {
  public:
    // One stream for each (seed, index): an image's seal does not depend on which images
    // another machine draws.
    SceneRandom(std::uint64_t seed, std::uint64_t index);
    // splitmix64: small, fast and the same everywhere.
    std::uint64_t Next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double Uniform(double lo, double hi); // [lo, hi)
    int Int(int lo, int hi);              // [lo, hi]
    bool Chance(double p);
    // Four numbers in [-amplitude, amplitude] from one draw, for pixel noise: a multiplication
    // where Int takes a division, and a quarter of the draws. amplitude from 0 to 255.
    std::array<int, 4> Grain(int amplitude) {
        const std::uint64_t bits = Next();
        const auto span = static_cast<std::uint64_t>(2 * amplitude + 1);
        std::array<int, 4> grain;
        for (int k = 0; k < 4; ++k) {
            const std::uint64_t sixteen = (bits >> (16 * k)) & 0xffff;
            grain[static_cast<std::size_t>(k)] =
                static_cast<int>((sixteen * span) >> 16) - amplitude;
        }
        return grain;
    }
    template <class T, std::size_t N> const T& Pick(const T (&items)[N]) {
        return items[static_cast<std::size_t>(Int(0, static_cast<int>(N) - 1))];
    }
    template <class T> const T& Pick(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(Int(0, static_cast<int>(items.size()) - 1))];
    }

  private:
    std::uint64_t m_state;
};

// The characters a recogniser knows: labels outside them are of no use to it.
class CharacterSet {
  public:
    // A dictionary file as PaddleOCR's (ppocr_keys_v1.txt): one character a line, UTF-8; empty
    // lines are skipped, a line of one space is the space. The reason when it cannot be read or
    // holds a line of more than one character.
    static std::optional<CharacterSet> Load(const std::string& path, std::string* error);
    explicit CharacterSet(const std::u32string& characters);
    bool Has(char32_t c) const;
    bool HasAll(const QString& text) const;
    std::size_t Size() const { return m_sorted.size(); }
    // A digest of the characters, to tell one set from another.
    std::uint64_t Digest() const;

  private:
    std::u32string m_sorted;
};

// Names drawn until one has only the characters of charset (when given), at most `most`
// characters long. A charset that cannot spell any name gives one outside it after many tries
// (its labels are then "###").
QString CompanyName(SceneRandom& random, int most = 40, const CharacterSet* charset = nullptr);
QString PersonName(SceneRandom& random, const CharacterSet* charset = nullptr);
QString CreditCode(SceneRandom& random);
// The 3,755 characters of GB 2312's first level, in its order.
const std::u32string& CommonCharacters();

// A seal with every choice drawn from random; varied false gives a plain seal without wear
// (its kind and texts still vary). The job is ready to resolve (ResolveMillimetres) and has no
// size yet.
design::RenderJob RandomSeal(SceneRandom& random, bool varied,
                             const CharacterSet* charset = nullptr);

} // namespace dataset

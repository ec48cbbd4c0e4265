#pragma once
// Random seals for labelled training data, drawn from a seed: the same seed and index give the
// same seal on every machine (the numbers come from SceneRandom, never from the standard
// library's distributions, whose results differ between libraries).
//
// - Names: companies of 4 to 30 characters composed from regions, words, trades and legal
//   forms (sometimes a branch), people with single and compound surnames; unified social
//   credit codes with their check character (GB 32100); 13-digit seal codes.
// - Seals: every published form, free circles and ovals with inscriptions and a star, name
//   seals; real inks, the installed faces, wear, white-on-red.

#include "RenderJob.h"

#include <QString>
#include <cstdint>

class SceneRandom {
  public:
    // One stream for each (seed, index): an image's seal does not depend on which images
    // another machine draws.
    SceneRandom(std::uint64_t seed, std::uint64_t index);
    std::uint64_t Next();
    double Uniform(double lo, double hi); // [lo, hi)
    int Int(int lo, int hi);              // [lo, hi]
    bool Chance(double p);
    template <class T, std::size_t N> const T& Pick(const T (&items)[N]) {
        return items[static_cast<std::size_t>(Int(0, static_cast<int>(N) - 1))];
    }

  private:
    std::uint64_t m_state;
};

QString CompanyName(SceneRandom& random, int most = 30);
QString PersonName(SceneRandom& random);
QString CreditCode(SceneRandom& random);

// A seal with every choice drawn from random; varied false gives a plain red seal without wear
// (its kind and texts still vary). The job is ready to resolve (ResolveMillimetres) and has no
// size yet.
RenderJob RandomSeal(SceneRandom& random, bool varied);

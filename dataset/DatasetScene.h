#pragma once
// One labelled image of seal OCR training data: random seals (SceneDesigns.h) on a page, with
// where each of their text lines lies and whether it can be read. The same seed, index and
// options give the same image and the same labels on every machine, whichever other images are
// drawn and on how many threads.
//
// - augment false: one seal upright, red or as its form says, unworn, centred on white, 80 % of
//   the image wide: for checking labels.
// - augment true: one seal, sometimes two or three; any ink (mostly reds, as real seals are),
//   wear and cut; turned by up to `rotation` degrees either way, scaled, moved (now and then
//   partly off the page), half the time seen in a mild perspective; faded or unevenly inked now
//   and then, its ink bled into the paper; on warm paper with grain, over printed lines and
//   signatures and sometimes under them; sometimes photographed (uneven light, a shadow, a
//   colour cast, sensor noise, slight defocus) or slightly blurred.
// - A line is labelled readable only when it can be read in the final image: every character
//   keeps at least kKeptToRead of its ink (drawn alone) unhidden by the page's edge, by wear or
//   fading (ink left under 55 % strength), by another seal's ink (half strength or more) or by
//   print or handwriting laid over or under it, has no print or handwriting over a fifth of its
//   box nor another seal's ink over a third of it; and its characters are at least
//   kSmallestLine pixels high. Any other line is "###", as detection labels mark the unreadable,
//   and gets no strip. With a character set, a line with a character outside it is "###" too.

#include "dataset/SceneDesigns.h"
#include "dataset/TextLines.h"

#include <QImage>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dataset {

constexpr double kKeptToRead = 0.6;
constexpr double kSmallestLine = 8;

struct SceneLine {
    std::string transcription;             // UTF-8, or "###"
    std::vector<QPointF> polygon;          // image pixels, within the image
    std::vector<TextCharacter> characters; // boxes in image pixels (their ink stays the seal's)
    QImage strip;                          // the line rectified (TextLines.h); none for "###"
    std::string text;                      // what the line says, readable or not
    std::string key;                       // its design key: "main-text", "sub-text1", …
    // Why a line is "###": "outside", "worn" (wear or fading), "covered" (another seal),
    // "marked" (print or handwriting), "small", "charset"; empty when readable.
    std::string hidden;
    double kept = 1; // the least share of its ink any character keeps
};

struct Scene {
    QImage image;                               // 32-bit RGB
    std::vector<std::vector<QPointF>> outlines; // each seal's outer edge, image pixels, clipped
    std::vector<SceneLine> lines;
    int jpegQuality = 95;
    std::string reason; // why no scene could be made (empty when it was)
    // What the scene is made of, for the dataset's statistics.
    struct Seal {
        std::string kind; // the form, or "circle", "oval", "name"
        std::string ink;  // "#rrggbb"
        double angle = 0;
    };
    std::vector<Seal> seals;
    std::vector<std::string> looks; // "photo", "edge", "faded", "half-inked", "over", …
};

struct SceneOptions {
    // The image's size; 0 for one drawn at random, 256 to 1,024 pixels a side, not always
    // square.
    int width = 320, height = 320;
    bool augment = true;
    double rotation = 30; // seals turned by up to this many degrees either way (augment)
    // Labels kept within these characters (a recogniser's dictionary); null for any.
    const CharacterSet* charset = nullptr;
};

Scene MakeScene(std::uint64_t seed, std::uint64_t index, const SceneOptions& options);
// A square scene of side size with the default rotation.
Scene MakeScene(std::uint64_t seed, std::uint64_t index, int size, bool augment);

// The seal of a scene: a random seal (RandomSeal) resolved, transparent, its image `share` of
// size wide; nullopt when it cannot be drawn (a name a form cannot hold). A rectangle that will
// stand `turned` times as wide as itself (|cos| + |sin| of its turn; 0: any) is drawn smaller
// where it would otherwise not fit, within nine tenths of size.
struct SceneSeal {
    design::RenderJob job;
    output::OutputGeometry geometry;
};
std::optional<SceneSeal> RandomSceneSeal(SceneRandom& random, int size, bool augment, double share,
                                         const CharacterSet* charset = nullptr, double turned = 0);

// A scene of the seals given, each laid by its transform (from its image onto the page) on
// white paper in the order given, their ink multiplied as MakeScene lays it; labelled by the
// same rule. For checking the labels on scenes made to show a case.
struct PlacedSeal {
    design::RenderJob job; // resolved, transparent
    output::OutputGeometry geometry;
    QTransform place;
};
Scene ComposeScene(const std::vector<PlacedSeal>& seals, int width, int height);

} // namespace dataset

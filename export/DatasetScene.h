#pragma once
// One labelled image of seal OCR training data: a random seal (SceneDesigns.h) drawn on a page,
// with where each of its text lines lies. The same seed and index give the same image and the
// same labels on every machine, whichever other images are drawn and on how many threads.
//
// - augment false: the seal upright, red or as its form says, unworn, centred on white, 80 % of
//   the image wide: for checking labels.
// - augment true: any ink, wear and cut; the seal turned (up to 30 degrees either way), scaled
//   (55 to 85 % of the image), moved and half the time seen in a mild perspective; now and then
//   a second, smaller seal pressed over part of the first (its lines labelled too); a page of
//   warm paper with grain, sometimes printed lines of text beneath the ink, sometimes a slight
//   blur; the ink laid on as ink is (multiplied).
// - A line worn past reading (wear 85 and more) is labelled "###", as detection labels mark the
//   unreadable.

#include "SceneDesigns.h"
#include "TextLines.h"

#include <QImage>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SceneLine {
    std::string transcription;             // UTF-8, or "###"
    std::vector<QPointF> polygon;          // image pixels
    std::vector<TextCharacter> characters; // image pixels
    QImage strip; // the line rectified (TextLines.h); none for a name laid in columns
};

struct Scene {
    QImage image;                               // size x size, 32-bit RGB
    std::vector<std::vector<QPointF>> outlines; // each seal's outer edge, image pixels
    std::vector<SceneLine> lines;
    int jpegQuality = 95;
    std::string reason; // why no scene could be made (empty when it was)
};

Scene MakeScene(std::uint64_t seed, std::uint64_t index, int size, bool augment);

// The seal of a scene: a random seal (RandomSeal) resolved, transparent, its image `share` of
// size wide; nullopt when it cannot be drawn (a name a form cannot hold).
struct SceneSeal {
    RenderJob job;
    OutputGeometry geometry;
};
std::optional<SceneSeal> RandomSceneSeal(SceneRandom& random, int size, bool augment, double share);

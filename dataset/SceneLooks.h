#pragma once
// What a dataset's scene is made of besides its seals (DatasetScene.h): the page, what is
// printed and written on it, how the ink lies, how the whole is photographed or scanned. Each
// draws with the numbers of the scene's own SceneRandom, so a scene is the same everywhere.

#include "dataset/SceneDesigns.h"

#include <QImage>

namespace dataset {

// Warm paper with its grain: a tone, then a little noise on every pixel. Returns the tone.
QRgb LayPaper(QImage& page, SceneRandom& random);
// A few printed lines of a contract's text, as where a seal is pressed on a signed page.
void PrintLines(QImage& page, SceneRandom& random);
// A signature where a seal will fall: the signer's name in a brush face, leaning and uneven, or
// a cursive scrawl, in a pen's blue or black, often underlined with a flourish. centre: where.
void Sign(QImage& page, SceneRandom& random, QPointF centre, double side);
// A 3 x 3 box blur of every channel. At the image's edge the box holds only the pixels inside
// the image, or, without edges, the edge is left as it was.
void Blur(QImage& image, bool edges);
// Ink soaked a little into the paper: a thinner halo of the stamp's own ink about every stroke
// (ink: premultiplied ARGB).
void Bleed(QImage& ink, SceneRandom& random);
// Ink that did not all reach the paper: its strength times `strength` everywhere (faded), or
// falling from full on one side to `strength` on the other (pressed unevenly).
void Fade(QImage& ink, double strength);
void FadeAcross(QImage& ink, double strength, double angleDegrees);
// The page as a phone photographs it: light falling off towards one side and the corners, a
// soft shadow, a colour cast, sensor noise, and sometimes slight defocus.
void Photograph(QImage& page, SceneRandom& random);

} // namespace dataset

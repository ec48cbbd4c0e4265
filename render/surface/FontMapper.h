#pragma once
// Maps a LOGFONT to a Qt font with the measures that TextOut needs.
//
// - Face: lfFaceName (at most 31 bytes of GB18030, zero-terminated) names a family; the faces
//   of the font list reach installed families through the aliases of res/FontAliases (Qt's
//   font substitutions); other names resolve through fontconfig. A character the face lacks
//   falls back to a CJK face. An empty name takes the CJK face.
// - Height: lfHeight > 0 is the cell height: em = unitsPerEm * lfHeight / (winAscent +
//   winDescent) from the OS/2 table (hhea ascender - descender where those are zero), one
//   smaller if the cell would then exceed lfHeight. lfHeight < 0 is the em itself; 0 counts
//   as 16. The em is at least 1 pixel.
// - Width: lfWidth != 0 scales glyphs horizontally by |lfWidth| / average width. In a face
//   with CJK ideographs the average width is half the advance of "一"; otherwise OS/2
//   xAvgCharWidth. 0 keeps the natural width. The stretched em is held to kMaxStretchedEm
//   pixels, so that every coordinate of a scaled, stretched glyph stays within the fixed-point
//   range of the rasteriser; anything that wide runs far off every image anyway.
// - Escapement: lfEscapement / 10 degrees counter-clockwise.
// - Weight: above 550 takes the bold face, or a synthesised bold.
// - lfCharSet does not change how text decodes.

#include "render/surface/Gdi.h"

#include <QFont>

inline constexpr double kMaxStretchedEm = 4096;

struct ResolvedFont {
    QFont font;                   // pixel size = em
    int em = 16;                  // pixels
    double ascent = 0;            // pixels from the top of the cell to the baseline
    int cellHeight = 16;          // ascent + descent, pixels
    double horizontalScale = 1;   // em * horizontalScale <= kMaxStretchedEm
    double escapementDegrees = 0; // counter-clockwise
};

// Needs a QGuiApplication. Measures of a family are looked up once and kept.
ResolvedFont ResolveFont(const LOGFONT& lf);

// The same, remembered per thread for the last few hundred descriptions: a pass makes a font
// for every character, mostly the fonts of the pass before.
ResolvedFont ResolveFontOnce(const LOGFONT& lf);

// The average character width the font draws with, in pixels: lfWidth when it is set, else the
// face's own at this size. An lfWidth of this times f draws the glyphs f times as wide.
double AverageCharWidth(const LOGFONT& lf);

// Registers the face aliases with Qt; ResolveFont does it on first use.
void InstallFontAliases();

// The installed family that draws a face name: the face itself, else the family its alias
// names; empty when neither is installed (the CJK fallback then draws its text). A face from a
// file gives its family; a family loaded from a file counts as installed only under that face.
QString InstalledFamilyFor(const QString& face);

// The family that draws characters a face lacks.
QString FallbackFamily();

// Faces from font files. A family loaded from a file (QFontDatabase::addApplicationFont) is
// drawn only under the face name FileFace gives for it, never under its family's own name:
// otherwise a design that names the family, with no file, would draw one way before some other
// design brought the file and another way after it, and every image would depend on what was
// drawn before it in the same process. A family that is installed on the system draws under its
// own name as before.
// - FileFace(family): registers the family (call it right after loading its file) and returns
//   its face name, "@file:" and a number, the same for the same family: at most 31 bytes.
// - FamilyOfFileFace(face): the family behind such a name; empty for any other face.
QString FileFace(const QString& family);
QString FamilyOfFileFace(const QString& face);
// Takes note of the system's families: call before the first font file is loaded.
void KnowSystemFontsBeforeFiles();
// Moves on whenever a font file's family is registered: anything worked out from fonts before
// may resolve differently after.
unsigned FontFilesGeneration();

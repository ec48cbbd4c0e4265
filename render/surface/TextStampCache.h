#pragma once
// Text drawn by the pixel rules, remembered as the pixels it leaves on white paper.
//
// A seal draws the same few characters, in the same fonts at the same angles, pass after pass;
// only where they go changes, and then by whole pixels. What Qt paints for a piece of text
// depends on its font, its bytes, the alignment and the colour, on the fraction of a pixel
// it starts at (always the same for a whole-pixel anchor) and on the pixels under each glyph.
// On white paper the last is the same everywhere, so the painted pixels can be kept and
// copied: a stamp. It is used only where every pixel the glyphs cover is still white;
// anywhere else (a glyph over the ring, over another glyph) the text is drawn by Qt as before.
// An output therefore never depends on whether the cache was cold, warm or full.
//
// Each thread has its own cache (the command-line renderer draws on every core), bounded by
// TextStampCacheCapacity() bytes of pixels: a stamp that would pass the bound empties the
// cache first, so a thread holds at most the bound plus one stamp.

#include "render/surface/Gdi.h"
#include "render/surface/Raster.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TextStamp {
    // Where the text goes relative to its anchor, in the font's own frame (unturned,
    // unstretched): kept so that text drawn by Qt after all need not be measured again.
    double dx = 0;       // left end of the text
    double baseline = 0; // below the anchor
    double cellWidth = 0;
    double cellHeight = 0;

    bool usable = false; // false: the text is always drawn by Qt (too large to keep)
    int left = 0;        // of the pixels, from the text's anchor
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // as painted on white, row by row
    std::vector<std::uint8_t> covered; // 1 where a glyph reaches the pixel

    // Copies the stamp to the anchor (x, y) when it is usable, lies wholly inside the target
    // and every pixel it covers there is white; returns false, touching nothing, otherwise.
    bool ApplyIfOnWhite(const PixelTarget& target, int x, int y) const;
    std::size_t Bytes() const { return pixels.size() * 5 + sizeof(TextStamp); }
};

// The identity of a piece of text for the cache: everything that decides its pixels.
std::string TextStampKey(const LOGFONT& font, const char* bytes, int count, UINT align,
                         COLORREF color);

// The calling thread's stamp for key: nullptr when there is none yet.
const TextStamp* FindTextStamp(const std::string& key);
// Keeps stamp under key and returns it; with a capacity of 0 keeps nothing and returns
// nullptr.
const TextStamp* StoreTextStamp(const std::string& key, std::unique_ptr<TextStamp> stamp);

// For tests and for a program that wants its memory back: empties the calling thread's cache.
void ClearTextStampCache();
std::size_t TextStampCacheCapacity();
// Applies to every thread from its next stamp on; 0 turns stamping off.
void SetTextStampCacheCapacity(std::size_t bytes);

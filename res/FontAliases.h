#pragma once
// Face names the seal offers, mapped to faces that Debian ships (fonts-noto-cjk,
// fonts-arphic-ukai). The renderer registers them as font substitutions, so a LOGFONT that
// names "宋体" draws with Noto Serif CJK SC.

#include <span>

namespace res {

struct FontAlias {
    const char* face;   // UTF-8, as the font list shows it
    const char* family; // the installed family that stands in for it
};

std::span<const FontAlias> FontAliases();

// The face that draws any character the chosen face lacks.
const char* CjkFallbackFamily();

} // namespace res

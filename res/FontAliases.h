#pragma once
// Face names the seal offers, and those seal forms name, mapped to faces that Debian ships
// (fonts-noto-cjk, fonts-arphic-ukai, fonts-liberation2): 宋体 and 幼圆 to Noto Serif and Sans
// CJK SC, 黑体 to Noto Sans CJK SC, 隶书, 楷体 and 仿宋 to AR PL UKai CN (a 楷 face: no free
// 隶书 or simplified 仿宋 is packaged), Arial to Liberation Sans. The renderer registers them as
// font substitutions, so a LOGFONT that names "宋体" draws with Noto Serif CJK SC.

#include <span>

namespace res {

struct FontAlias {
    const char* face;   // UTF-8, as the font list shows it
    const char* family; // the installed family that stands in for it
    // Whether the stand-in is a face of the same kind (宋 for 宋, 黑 for 黑) rather than the
    // nearest of another kind, which is worth telling the user (a 楷 face for 隶书 or 仿宋).
    bool sameKind = true;
};

std::span<const FontAlias> FontAliases();

// The face that draws any character the chosen face lacks.
const char* CjkFallbackFamily();

} // namespace res

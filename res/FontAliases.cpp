#include "res/FontAliases.h"

namespace res {
namespace {
constexpr FontAlias kAliases[] = {
    {"宋体", "Noto Serif CJK SC"},
    // No free rounded face covers simplified Chinese; the sans face is the closest, and 幼圆 is
    // a rounded sans: close enough not to be told at every default seal.
    {"幼圆", "Noto Sans CJK SC"},
    // No free clerical face exists; Kai is the closest brush style. It is a 楷 face, not 隶.
    {"隶书", "AR PL UKai CN", false},
    // No free simplified 仿宋 is packaged: the Kai face is the nearest in its even, slanted
    // strokes. A licensed 仿宋 file can be named for any element instead.
    {"仿宋", "AR PL UKai CN", false},
    {"楷体", "AR PL UKai CN"},
    {"黑体", "Noto Sans CJK SC"},
    // Metric-compatible with Arial: the same advance for every digit and letter.
    {"Arial", "Liberation Sans"},
};
} // namespace

std::span<const FontAlias> FontAliases() {
    return kAliases;
}

const char* CjkFallbackFamily() {
    return "Noto Sans CJK SC";
}

} // namespace res

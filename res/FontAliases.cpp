#include "FontAliases.h"

namespace res {
namespace {
constexpr FontAlias kAliases[] = {
    {"宋体", "Noto Serif CJK SC"},
    // No free rounded face covers simplified Chinese; the sans face is the closest.
    {"幼圆", "Noto Sans CJK SC"},
    // No free clerical face exists; Kai is the closest brush style.
    {"隶书", "AR PL UKai CN"},
};
} // namespace

std::span<const FontAlias> FontAliases() {
    return kAliases;
}

const char* CjkFallbackFamily() {
    return "Noto Sans CJK SC";
}

} // namespace res

/*
 * Writes the key table as one Markdown table, a row for each key in the table's order.
 * KeysMarkdown streams the rows and asks Takes and AppliesTo for the two cells that have to be
 * worked out. Cells are written without escaping, so a "|" in a label, default or choice would
 * split its row.
 */
#include "design/KeysMarkdown.h"

#include "design/DesignKeys.h"
#include "design/Refusal.h"
#include "render/seal/SealForms.h"

#include <sstream>

using namespace seal;

namespace design {

namespace {

// The first branch that fits describes the plain reading, a range winning over the kind, and the
// millimetre range is then added to it. A canvas-pixel key with ranges 0 to 90 and 5 to 60 gives
// "0–90 canvas px; in mm designs 5–60 mm".
std::string Takes(const DesignKey& key) {
    std::string takes;
    if (key.range) {
        const std::string unit = key.unit == KeyUnit::CanvasPixels ? " canvas px"
                                 : key.unit == KeyUnit::Degrees    ? "°"
                                                                   : "";
        takes = std::to_string(key.range->min) + "–" + std::to_string(key.range->max) + unit;
    } else if (key.kind == KeyKind::Int) {
        takes = key.unit == KeyUnit::CanvasPixels ? "whole canvas px" : "a whole number";
    } else if (key.kind == KeyKind::Form) {
        takes = "a form's name or alias";
    } else if (key.IsFlag()) {
        takes = "true, false";
    } else if (!key.choices.empty()) {
        for (const KeyChoice& choice : key.choices) {
            takes += (takes.empty() ? "" : ", ") + std::string(choice.value);
        }
        // These three kinds accept more than their listed words; the additions must match what
        // ApplyColour, ApplyWeight and ApplyCompleteName take.
        if (key.kind == KeyKind::Color) {
            takes += ", 0, 1, 2, #RRGGBB";
        } else if (key.kind == KeyKind::StyleWeight) {
            takes += ", 1–1000";
        } else if (key.kind == KeyKind::CompleteName) {
            takes += ", true, false";
        }
    } else if (key.kind == KeyKind::FontFile || key.kind == KeyKind::Output ||
               key.kind == KeyKind::Picture) {
        takes = "a file";
    } else if (key.kind == KeyKind::Diameter || key.kind == KeyKind::Height) {
        takes = "mm above 0, up to 1000";
    } else if (key.kind != KeyKind::Millimetres) {
        takes = "text";
    }
    if (key.millimetres) {
        const bool degrees = key.unit == KeyUnit::Degrees;
        const std::string mm = ShortNumber(key.millimetres->min) + "–" +
                               ShortNumber(key.millimetres->max) + (degrees ? "°" : " mm");
        takes += takes.empty() ? mm : "; in mm designs " + mm;
    }
    return takes;
}

std::string AppliesTo(const DesignKey& key) {
    std::string where;
    // Each space in the table's list becomes a comma and a space: "png svg" reads "png, svg".
    const auto words = [](std::string_view list) {
        std::string out;
        for (char c : list) {
            out += c == ' ' ? std::string(", ") : std::string(1, c);
        }
        return out;
    };
    if (!key.formats.empty()) {
        where = words(key.formats);
    }
    if (!key.shapes.empty()) {
        where += (where.empty() ? "" : "; ") + words(key.shapes);
    }
    if (key.group == KeyGroup::Millimetres && key.setMm) {
        where += (where.empty() ? "" : "; ") + std::string("mm designs");
    }
    return where;
}

} // namespace

std::string KeysMarkdown() {
    std::ostringstream out;
    out << "| key | takes | default | 标签 | applies to |\n|---|---|---|---|---|\n";
    for (const DesignKey& key : DesignKeys()) {
        // A key without a default shows a dash, so an empty cell is not mistaken for an empty
        // value.
        out << "| `" << key.name << "` | " << Takes(key) << " | "
            << (key.defaultValue.empty() ? std::string("—") : std::string(key.defaultValue))
            << " | " << key.labelZh << " | " << AppliesTo(key) << " |\n";
    }
    return out.str();
}

} // namespace design

#pragma once
// Every key a design may hold, each declared once: its name, what it takes, its range or
// choices, what it measures, its default, its Chinese label, a line of help in English and in
// Chinese, the outputs or shapes it applies to, and where its value is kept. The design reader
// (RenderJob.h), the command line's parser and --help, the bash completion, the service's
// OpenAPI document and its page's form, and the desktop's 更多样式… all read this table.
//
// Adding a key is one entry here and the code that draws it: a key that no entry declares is
// refused everywhere as unknown.

#include "render/seal/MillimetreDesign.h"
#include "render/seal/SealExtras.h"
#include "render/seal/SealSettings.h"
#include "render/seal/SettingsRules.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace design {

// How a key's value is read and where it goes (RenderJob.cpp applies each kind).
enum class KeyKind {
    Int,          // a whole number of the dialog's settings; ranged ones are checked as the
                  // dialog checks them, with its prompt
    Text,         // a text of the dialog's settings
    Star,         // the star: true or false (the flag alone on the command line)
    CompleteName, // a name seal's customary ending added, when the name has none
    Color,
    Output,
    Format,
    Scale,
    Diameter,
    Height,
    Dpi,
    Transparent,
    Bits,
    ExtraInt,  // a number of SealExtras, always held to its range
    ExtraText, // the lower arc's text
    Shape,
    Direction,
    SealHeight,
    StyleFace,   // an element's own face
    StyleWeight, // an element's own weight
    FontFile,    // a font file whose family becomes an element's face
    Unit,
    Form,
    Cut,
    Millimetres, // a length only a millimetre design has
    ExtraFlag,   // a true-or-false of SealExtras (the flag alone on the command line)
    Picture,     // a picture file in place of the star (SVG or PNG)
};

// Where --help, the page and the desktop show a key.
enum class KeyGroup {
    Seal,         // the dialog's own settings of the seal and its ring text
    Inscriptions, // the dialog's two lines across the centre
    Elements,     // the newer elements (更多样式)
    Faces,        // each text's own face and weight
    Security,     // anti-counterfeit details: security lines, micro-text, a centre picture
    Millimetres,  // a design in millimetres, to a form
    Output,       // where and how the seal is written
};

// What a number measures in a design in pixels.
enum class KeyUnit {
    None,         // not a length: a count, a seed, a choice, a text
    CanvasPixels, // pixels of the 200-pixel canvas, scaled with the seal
    Degrees,
    Millimetres,
};

// A choice a key takes, with the words the page and the desktop show for it.
struct KeyChoice {
    std::string_view value;
    std::string_view labelZh;
};

// A millimetre design's range for the key (degrees for a span).
struct MillimetreRange {
    double min;
    double max;
};

struct DesignKey {
    std::string_view name;
    KeyKind kind;
    KeyGroup group;
    KeyUnit unit = KeyUnit::None;
    std::string_view argument = "N";    // what --help shows after the option
    std::string_view labelZh = {};      // the field's label on the page and in the desktop
    std::string_view helpEn = {};       // one line for --help, without range or default
    std::string_view helpZh = {};       // the same in Chinese, for the page's tips
    std::string_view defaultValue = {}; // as the command line writes it; empty: none
    std::optional<seal::rules::Range> range =
        std::nullopt;                        // the whole numbers a pixel design takes
    std::span<const KeyChoice> choices = {}; // the words it takes, when it takes words
    std::string_view formats = {};     // the outputs it applies to ("bmp"); given with another, it
                                       // is refused (KeyRules.h); empty: all
    std::string_view shapes = {};      // the shapes it applies to ("ellipse rectangle"); empty: all
    bool refusedOnOtherShapes = false; // given with another shape, refused (else it is unused)
    // What the key decides of the output, when another key may decide it too ("the size"): two
    // keys given that decide the same thing are refused together.
    std::string_view decides = {};
    std::string_view decidesZh = {};
    bool newer = false; // beyond the classic dialog: a design holds it only when it is not the
                        // default, so a classic design stays a classic design file
    // A millimetre design's meaning: its range, what --help says of it, and where it is kept.
    std::optional<MillimetreRange> millimetres = std::nullopt;
    std::string_view helpMm = {};
    void (*setMm)(seal::MillimetreDesign&, double) = nullptr;
    std::optional<double> (*getMm)(const seal::MillimetreDesign&) = nullptr;
    // Where a pixel design keeps it.
    int seal::SealSettings::*number = nullptr;
    CString seal::SealSettings::*text = nullptr;
    int seal::SealExtras::*extra = nullptr;
    seal::TextStyle seal::SealExtras::*style = nullptr;
    CString seal::SealExtras::*extraText = nullptr;
    bool seal::SealExtras::*flag = nullptr;

    bool TakesValue() const; // on the command line: all but the flags
    bool IsFlag() const;     // true or false, the flag alone on the command line
    // Whether a form decides it, so a design to a form has no use for it: a length of the
    // canvas (pixels or degrees), the shape, and the direction of a rectangle's text.
    bool FormDecides() const;
};

// Every key, in the order --help lists them.
std::span<const DesignKey> DesignKeys();
// The key of that name; nullptr when there is none.
const DesignKey* FindDesignKey(std::string_view name);

// The group's heading in Chinese (the page's legends): "印章", "附文", "更多样式", …
std::string_view GroupLabelZh(KeyGroup group);
// The group's name as the page and the API give it: "seal", "inscriptions", …
std::string_view GroupName(KeyGroup group);
std::string_view UnitName(KeyUnit unit); // "", "canvas-px", "degrees", "mm"

// The words of one of the table's lists ("png svg", "ellipse rectangle").
std::vector<std::string> ListWords(std::string_view list);
// "a, b or c", with the conjunction given (" or ", " 或 "); upper-cased when asked ("PNG or SVG").
std::string Alternatives(const std::vector<std::string>& words, std::string_view conjunction,
                         bool upper = false);
// The values a key's choices take, in order.
std::vector<std::string> ChoiceValues(const DesignKey& key);

} // namespace design

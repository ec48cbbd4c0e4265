/*
 * Builds the help as one string, in the order a user reads it. UsageText streams hand-written
 * blocks and, between them, entries made from the design keys. For these, Keys and MillimetreKeys
 * walk the key table, Option or the loop itself forms the left side, PixelText or the millimetre
 * range the right, and HelpEntry passes both to Wrap, which measures them with Columns. No state
 * is kept between calls.
 */
#include "tools/UsageText.h"

#include "design/DesignKeys.h"
#include "design/Refusal.h"
#include "render/seal/SealForms.h"

#include <QString>
#include <sstream>

using namespace seal;

namespace cli {

namespace {

// Counted from 0, so the text has 54 of the 80 columns. The hand-written blocks of UsageText are
// laid out to the same column and have to move with it.
constexpr int kTextColumn = 26;
constexpr int kWidth = 80;

int Columns(const QString& text) {
    int columns = 0;
    for (const QChar c : text) {
        // From U+2E80, where the CJK blocks begin, a code unit counts as two columns: "公章40 38-40"
        // is 10 characters but 12 columns.
        columns += c.unicode() >= 0x2E80 ? 2 : 1;
    }
    return columns;
}

// Words wrapped to the width, every line after the first indented to the text's column.
std::string Wrap(const std::string& first, const std::string& text) {
    QString out = QString::fromStdString(first);
    int column = Columns(out);
    // At least two blanks stand between option and text. An option of 24 columns gets exactly two;
    // one of 25 or more keeps its line to itself, and the count starts again at 0 so that the text
    // below is indented by the full 26.
    if (column >= kTextColumn - 1) {
        out += "\n";
        column = 0;
    }
    out += QString(kTextColumn - column, ' ');
    column = kTextColumn;
    bool lineStart = true;
    // Runs of blanks collapse here, so the spacing inside a text is not kept. Only the blank
    // separates words: a newline in the text would be carried along inside a word and put the
    // column count out.
    for (const QString& word : QString::fromStdString(text).split(' ', Qt::SkipEmptyParts)) {
        const int width = Columns(word);
        // The 1 is the blank before the word. From column 70 a word of 9 still fits, ending at 80,
        // while one of 10 moves down. The first word of a line is placed without this test: one
        // wider than 54 columns runs over the edge uncut, and no empty line is made for it.
        if (!lineStart && column + 1 + width > kWidth) {
            out += "\n" + QString(kTextColumn, ' ');
            column = kTextColumn;
            lineStart = true;
        }
        if (!lineStart) {
            out += ' ';
            ++column;
        }
        out += word;
        column += width;
        lineStart = false;
    }
    return out.toStdString() + "\n";
}

// Brings its own leading blank and is empty for a key without formats, so PixelText can append it
// unconditionally.
std::string FormatsNote(std::string_view formats) {
    return formats.empty()
               ? std::string()
               : " (" + design::Alternatives(design::ListWords(formats), " or ", true) + " only)";
}

// A key's text in a design in pixels: its help, its choices or range, its default.
std::string PixelText(const design::DesignKey& key) {
    using design::KeyKind;
    std::string text(key.helpEn);
    // The help text of these four kinds is taken to name the accepted words itself, so their
    // choices are not appended even when the key has some.
    const bool listsItsWords = key.kind == KeyKind::Color || key.kind == KeyKind::StyleWeight ||
                               key.kind == KeyKind::CompleteName || key.kind == KeyKind::Bits;
    if (!key.choices.empty() && !listsItsWords) {
        text += ": " + design::Alternatives(design::ChoiceValues(key), " or ");
    }
    if (key.range) {
        text += ", " + std::to_string(key.range->min) + " to " + std::to_string(key.range->max);
    }
    text += FormatsNote(key.formats);
    // A flag's default is left out even if the table gives one. The default is held as text, so
    // "0" is not empty and is shown.
    if (!key.defaultValue.empty() && !key.IsFlag()) {
        text += " (default " + std::string(key.defaultValue) + ")";
    }
    return text;
}

// Star and Output are matched by kind before the general form, because each has a second spelling
// that the key's name alone does not give. Any other key becomes its name, followed by its
// argument unless that is empty.
std::string Option(const design::DesignKey& key) {
    if (key.kind == design::KeyKind::Star) {
        return "  --star, --no-star";
    }
    if (key.kind == design::KeyKind::Output) {
        return "  -o, --output " + std::string(key.argument);
    }
    return "  --" + std::string(key.name) +
           (key.argument.empty() ? "" : " " + std::string(key.argument));
}

// The outer loop runs over the table, so entries come out in table order, whatever the order of
// the groups passed in.
std::string Keys(std::initializer_list<design::KeyGroup> groups) {
    std::string out;
    for (const design::DesignKey& key : design::DesignKeys()) {
        for (const design::KeyGroup group : groups) {
            // A key with setMm that belongs to another group is still listed here with its pixel
            // range, and MillimetreKeys lists it again with the other one.
            if (key.group == group && !(group == design::KeyGroup::Millimetres && key.setMm)) {
                out += HelpEntry(Option(key), PixelText(key));
            }
        }
    }
    return out;
}

// The lengths of a design in millimetres, each in its own range.
std::string MillimetreKeys() {
    std::string out;
    for (const design::DesignKey& key : design::DesignKeys()) {
        // setMm decides which keys appear. A key that has it must also have a millimetres range,
        // which is read below without a check.
        if (!key.setMm) {
            continue;
        }
        const bool degrees = key.unit == design::KeyUnit::Degrees;
        // The general placeholder N turns into A for an angle or L for a length, so that the
        // reader sees the unit differ from the pixel entry. Any other placeholder is kept as the
        // table has it.
        const std::string argument =
            key.argument == "N" ? (degrees ? "A" : "L") : std::string(key.argument);
        out += HelpEntry(
            "  --" + std::string(key.name) + " " + argument,
            std::string(key.helpMm) + ", " + design::ShortNumber(key.millimetres->min) + " to " +
                design::ShortNumber(key.millimetres->max) + (degrees ? " degrees" : " mm"));
    }
    return out;
}

// A form added to SealForms shows up in the --form entry by itself, but the character counts
// quoted there are plain text and need changing by hand.
std::string FormNames() {
    std::string out;
    for (const SealForm& form : SealForms()) {
        out += std::string(out.empty() ? "" : ", ") + form.name + " (" + form.alias + ")";
    }
    return out;
}

} // namespace

// The option brings its own two leading blanks, and the result ends in a newline, so entries can
// be joined as they are.
std::string HelpEntry(const std::string& option, const std::string& text) {
    return Wrap(option, text);
}

// The raw strings bypass Wrap: their line breaks, the indent to column 26 and the 80-column limit
// are kept by hand, and the newline after an opening R"( makes the blank line between sections.
// "--save-design FILE.json" reaches column 25 and so has a single blank before its text, where
// HelpEntry would have started a new line. Limits and defaults quoted in this prose do not follow
// the code they describe, and a new row in ToolOptions does not appear here by itself. The key
// table must contain "form" and "unit", as both lookups are dereferenced directly.
std::string UsageText() {
    using design::KeyGroup;
    std::ostringstream out;
    out << R"(Usage: sealrender [OPTION]... -o FILE
  or:  sealrender [OPTION]... [--] FILE
  or:  sealrender --design DESIGNS.json [OPTION]...
Draws a seal with the same routines as the seal maker and writes it as BMP,
PNG, SVG or PDF, chosen by the file name's extension or by --format.

Seal settings (those not given keep the seal maker's defaults):
)" << Keys({KeyGroup::Seal, KeyGroup::Inscriptions})
        << HelpEntry("  --no-validate", "draw values as given, without the dialog's checks")
        << HelpEntry("  --strict", "a layout warning (ink of one element on another, or beyond "
                                   "the image's edge) is an error: nothing written")
        << HelpEntry("  --time-limit SECONDS",
                     "the time one seal may take to fit, check and draw, 0 for none (default "
                     "60); a seal that takes longer is not written, and is named")
        << R"(
More seal elements (left out, the seal is drawn as the seal maker draws it):
)" << Keys({KeyGroup::Elements})
        << R"(
A face and a weight for each text (left out: --style, the main text and the
first inscription bold, the second inscription and the lower arc normal). A
font file named in a design file is taken from its folder. A face that is not
installed, or lacks characters of its text, is named on standard error with
the face drawn instead.
)" << Keys({KeyGroup::Faces})
        << R"(
Anti-counterfeit details (left out, none is drawn). A centre image named in a
design file is taken from its folder. An SVG that declares entities, holds a
script, names anything outside itself, has more than 5000 elements or is too
intricate to draw in one colour is refused, and so is a PNG larger than 8192
pixels a side or 16 million in all, before it is decoded:
)" << Keys({KeyGroup::Security})
        << R"(
Seals in millimetres, to a form (drawn at their true size, 600 dpi unless
--dpi says otherwise; --scale, --diameter-mm and --height-mm do not apply):
)"
        << HelpEntry(
               "  --form NAME",
               std::string(design::FindDesignKey("form")->helpEn) + ": " + FormNames() +
                   "; the texts keep their keys: --main-text the name, --sub-text2 the line "
                   "across the centre, --sub-text1 the line below it; a long name takes more "
                   "of the ring, then narrows, then lowers: one longer than a form can cut is "
                   "refused, saying how many of its characters the form takes (公章 40-42, "
                   "公章40 38-40, the 38 mm forms 36-37, the invoice seal 33-36; the square "
                   "forms as many as stand 2.5 mm high: 37 on 22 mm, 51 on 25 mm)")
        << HelpEntry("  --unit UNIT", PixelText(*design::FindDesignKey("unit")))
        << "A design in millimetres reads these keys in millimetres (degrees for a span):\n"
        << MillimetreKeys() << R"(
Output:
)" << Keys({KeyGroup::Output})
        << HelpEntry("  --trace", "print every drawing operation of a pixel-exact pass to "
                                  "standard output")
        << R"(
Design files:
  --design FILE.json      settings from a JSON object whose keys are the
                          option names without dashes ("main-text",
                          "seal-size", "star", "color", "output", ...);
                          options given here override it. An array of such
                          objects, each with an "output", is rendered on
                          every core. Outputs named in a file are taken from
                          its folder and must stay inside it.
  --output-dir DIR        outputs named in a design file go to DIR and must
                          stay inside it
  --save-design FILE.json write the settings in effect as a design file

Training data for seal OCR (no other seal option goes with it):
  --dataset COUNT         COUNT labelled images of random seals into
                          --output-dir DIR: images/NNNNNNN.jpg, det.txt
                          (PaddleOCR detection labels: each text line's
                          polygon, curved along the ring; ### where it
                          cannot be read), rec/ and rec.txt (each readable
                          line laid straight, with its text), chars.jsonl,
                          coco.jsonl and coco.json, dict.txt; the labels
                          grow as images complete
  --seed N                the same seed makes the same files (default 0)
  --shard I/K             only the images whose index is I modulo K, labels
                          in det.shard-I-of-K.txt, rec.shard-I-of-K.txt, ...
  --resume                go on with an interrupted run in --output-dir
                          (the same options), keeping what is complete;
                          begins the run where there is none
  --augment MODE          default (inks, wear, turns, paper, print,
                          signatures, photographs, several seals) or none
                          (upright red seals on white)
  --image-size PX         every image PX square, 256 to 4096 (default: each
                          256 to 1024 a side, not always square)
  --image-format FORMAT   jpg (default) or png
  --rotation DEGREES      seals turned by up to DEGREES either way, 0 to 180
                          (default 30)
  --charset FILE          labels only in these characters (one a line, as
                          PaddleOCR's ppocr_keys_v1.txt); others are ###
  --dataset-merge DIR     join the shards' labels in DIR into det.txt,
                          rec.txt, chars.jsonl, coco.jsonl, coco.json and
                          dict.txt, as one run writes them

  -h, --help              this text
  -V, --version           the version

Text arguments are UTF-8, each at most 256 characters. Numbers are written
out whole: digits with an optional sign, nothing around them (a length in
millimetres may have a fraction). Exit status: 0 all written; 1 something
not written; 2 bad options or values (nothing written).
)";
    return out.str();
}

} // namespace cli

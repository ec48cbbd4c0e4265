/*
 * Renders rows of the key table as JSON in two shapes: a flat list of objects that a form can be
 * built from, and an OpenAPI property for one key. KeysDocument goes by words: KindName folds a
 * key's kind into one, and FieldOf chooses the control from that word. KeySchema switches on the
 * kind itself, because ranges and enums differ between kinds that share a word. Both take their
 * default from DefaultOf, so the two documents agree on it. Nothing is kept between calls.
 */
#include "design/KeysJson.h"

#include "design/RenderJob.h"
#include "render/seal/SealForms.h"

#include <QString>

using namespace seal;

namespace design {

namespace {

// A view need not end in a NUL, so its length goes along with its pointer.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QJsonArray Words(std::string_view words) {
    QJsonArray out;
    for (const std::string& word : ListWords(words)) {
        out.append(QString::fromStdString(word));
    }
    return out;
}

// Several kinds share one word, and WholeNumber and FieldOf compare these very words, so a word
// changed here has to change there too. The switch has no default branch, which lets a compiler
// warn about a kind that was added and not named; the empty string after it matches no control in
// FieldOf.
const char* KindName(const DesignKey& key) {
    switch (key.kind) {
    case KeyKind::Int:
    case KeyKind::ExtraInt:
    case KeyKind::SealHeight:
    case KeyKind::Scale:
    case KeyKind::Dpi:
        return "whole-number";
    case KeyKind::Diameter:
    case KeyKind::Height:
    case KeyKind::Millimetres:
        return "number";
    case KeyKind::Text:
    case KeyKind::ExtraText:
        // The kind alone does not tell a typeface from free text here; the row's argument does.
        // StyleFace, further down, is a face by its kind.
        return key.argument == "FACE" ? "face" : "text";
    case KeyKind::Output:
    case KeyKind::FontFile:
        return "file";
    case KeyKind::Picture:
        return "picture";
    case KeyKind::Star:
    case KeyKind::Transparent:
    case KeyKind::ExtraFlag:
        return "flag";
    case KeyKind::CompleteName:
        return "name-ending";
    case KeyKind::Color:
        return "colour";
    case KeyKind::StyleFace:
        return "face";
    case KeyKind::StyleWeight:
        return "weight";
    case KeyKind::Form:
        return "form";
    case KeyKind::Format:
    case KeyKind::Bits:
    case KeyKind::Shape:
    case KeyKind::Direction:
    case KeyKind::Unit:
    case KeyKind::Cut:
        return "choice";
    }
    return "";
}

bool WholeNumber(const DesignKey& key) {
    // The view makes this compare characters; two plain char pointers would compare addresses.
    return std::string_view(KindName(key)) == "whole-number";
}

// The page's control for the key, where the page shows it.
const char* FieldOf(const DesignKey& key) {
    // Tested before the kind: a whole-number key of these two groups gets no field, though its
    // kind alone would give it "number".
    if (key.group == KeyGroup::Millimetres || key.group == KeyGroup::Output) {
        return nullptr; // the page's own form chooser and download controls
    }
    const std::string_view kind = KindName(key);
    if (kind == "whole-number") {
        return "number";
    }
    if (kind == "picture") {
        return "text"; // a file of the server's picture folder, by its name
    }
    if (kind == "text" || kind == "face") {
        return kind == "text" ? "text" : "face";
    }
    if (kind == "flag" || kind == "name-ending") {
        return "check"; // the name's ending: checked, the customary one
    }
    if (kind == "colour") {
        return "colour";
    }
    if (kind == "choice" || kind == "weight") {
        return "select";
    }
    // "number", "file" and "form" keys end here, and KeysDocument then leaves their "field" out.
    return nullptr;
}

} // namespace

// The table holds a default as text and the key's kind gives it its JSON type: a flag's "true"
// becomes true and its other texts false, a whole-number key's "12" becomes 12. Null stands for no
// default, and both callers test for it and then write no "default".
QJsonValue DefaultOf(const DesignKey& key) {
    if (key.defaultValue.empty()) {
        return QJsonValue(QJsonValue::Null);
    }
    if (key.IsFlag()) {
        return key.defaultValue == "true";
    }
    if (WholeNumber(key)) {
        // toInt gives 0 for text it cannot read, so such a default has to be plain digits within
        // an int.
        return Text(key.defaultValue).toInt();
    }
    return Text(key.defaultValue);
}

// The first ten members are in every object; the later ones are added only when the key has them,
// so a reader tests for presence and not for null.
QJsonArray KeysDocument() {
    QJsonArray keys;
    for (const DesignKey& key : DesignKeys()) {
        QJsonObject o{{"key", Text(key.name)},
                      {"group", Text(GroupName(key.group))},
                      {"legend", Text(GroupLabelZh(key.group))},
                      {"kind", KindName(key)},
                      {"label", Text(key.labelZh)},
                      {"help", Text(key.helpEn)},
                      {"help-zh", Text(key.helpZh)},
                      {"unit", Text(UnitName(key.unit))},
                      {"newer", key.newer},
                      {"form-decides", key.FormDecides()}};
        if (const char* field = FieldOf(key)) {
            o.insert("field", field);
        }
        if (key.range) {
            o.insert("min", key.range->min);
            o.insert("max", key.range->max);
        }
        if (key.millimetres) {
            o.insert("mm-min", key.millimetres->min);
            o.insert("mm-max", key.millimetres->max);
        }
        // The same limit that TooLong enforces in RenderJob.cpp, so a control that keeps to it
        // sends no text that is refused for its length.
        if (key.kind == KeyKind::Text || key.kind == KeyKind::ExtraText ||
            key.kind == KeyKind::StyleFace) {
            o.insert("max-length", static_cast<int>(kMaxTextCharacters));
        }
        if (const QJsonValue d = DefaultOf(key); !d.isNull()) {
            o.insert("default", d);
        }
        QJsonArray choices;
        for (const KeyChoice& choice : key.choices) {
            choices.append(
                QJsonObject{{"value", Text(choice.value)}, {"label", Text(choice.labelZh)}});
        }
        // A form key's choices come from the list of forms and not from its row. The name serves
        // as value and label; the alias is listed only by KeySchema.
        if (key.kind == KeyKind::Form) {
            for (const SealForm& form : SealForms()) {
                choices.append(QJsonObject{{"value", QString::fromUtf8(form.name)},
                                           {"label", QString::fromUtf8(form.name)}});
            }
        }
        if (!choices.isEmpty()) {
            o.insert("choices", choices);
        }
        if (!key.formats.empty()) {
            o.insert("formats", Words(key.formats));
        }
        if (!key.shapes.empty()) {
            o.insert("shapes", Words(key.shapes));
        }
        keys.append(o);
    }
    return keys;
}

// The switch writes the type and its limits, and the lines after it add what every kind has. The
// words gathered first are used by the kinds that list their choices as strings.
QJsonObject KeySchema(const DesignKey& key) {
    QJsonObject o;
    const QJsonValue fallback = DefaultOf(key);
    QJsonArray words;
    for (const KeyChoice& choice : key.choices) {
        words.append(Text(choice.value));
    }
    switch (key.kind) {
    case KeyKind::Int:
    case KeyKind::ExtraInt:
    case KeyKind::SealHeight:
    case KeyKind::Scale:
    case KeyKind::Dpi:
        // One minimum and maximum cannot hold for two units, so both ranges go under extension
        // names. A schema checker ignores those, which leaves the range check to the code that
        // applies the value.
        if (key.millimetres) {
            // A whole number of canvas pixels, or millimetres with a fraction.
            o.insert("type", "number");
            if (key.range) {
                o.insert("x-canvas-px",
                         QJsonObject{{"minimum", key.range->min}, {"maximum", key.range->max}});
            }
            o.insert("x-mm", QJsonObject{{"minimum", key.millimetres->min},
                                         {"maximum", key.millimetres->max}});
        } else {
            o.insert("type", "integer");
            if (key.range) {
                o.insert("minimum", key.range->min);
                o.insert("maximum", key.range->max);
            }
        }
        break;
    // The millimetre range is read without a test, so every row of this kind must have one.
    case KeyKind::Millimetres:
        o.insert("type", "number");
        o.insert("minimum", key.millimetres->min);
        o.insert("maximum", key.millimetres->max);
        break;
    case KeyKind::Diameter:
    case KeyKind::Height:
        o.insert("type", "number");
        o.insert("minimum", 0);
        // In OpenAPI 3.0 this is a boolean that changes the meaning of minimum: 0 itself is
        // refused and 0.1 passes, as in ApplySize.
        o.insert("exclusiveMinimum", true);
        o.insert("maximum", 1000);
        break;
    case KeyKind::Star:
    case KeyKind::Transparent:
    case KeyKind::ExtraFlag:
        o.insert("type", "boolean");
        break;
    // Words and booleans stand in one enum, so no "type" is written: a single type would shut out
    // one of the two.
    case KeyKind::CompleteName: {
        QJsonArray values = words;
        values.append(true);
        values.append(false);
        o.insert("enum", values);
        break;
    }
    case KeyKind::Color:
        o.insert("anyOf",
                 QJsonArray{QJsonObject{{"type", "string"}, {"enum", words}},
                            QJsonObject{{"type", "string"}, {"pattern", "^#[0-9A-Fa-f]{6}$"}},
                            QJsonObject{{"type", "integer"}, {"minimum", 0}, {"maximum", 2}}});
        break;
    case KeyKind::StyleWeight:
        o.insert("anyOf",
                 QJsonArray{QJsonObject{{"type", "string"}, {"enum", words}},
                            QJsonObject{{"type", "integer"}, {"minimum", 1}, {"maximum", 1000}}});
        break;
    // The table has the depths as text; the enum needs numbers, since the string "8" would never
    // equal the integer 8.
    case KeyKind::Bits: {
        QJsonArray numbers;
        for (const KeyChoice& choice : key.choices) {
            numbers.append(Text(choice.value).toInt());
        }
        o.insert("type", "integer");
        o.insert("enum", numbers);
        break;
    }
    case KeyKind::Form: {
        QJsonArray names;
        for (const SealForm& form : SealForms()) {
            names.append(QString::fromUtf8(form.name));
            names.append(QString::fromUtf8(form.alias));
        }
        o.insert("type", "string");
        o.insert("enum", names);
        break;
    }
    case KeyKind::Format:
    case KeyKind::Shape:
    case KeyKind::Direction:
    case KeyKind::Unit:
    case KeyKind::Cut:
        o.insert("type", "string");
        o.insert("enum", words);
        break;
    case KeyKind::Text:
    case KeyKind::ExtraText:
    case KeyKind::StyleFace:
        o.insert("type", "string");
        o.insert("maxLength", static_cast<int>(kMaxTextCharacters));
        break;
    // No maxLength here: file names are limited in bytes when they are applied, and maxLength
    // counts characters.
    case KeyKind::Output:
    case KeyKind::FontFile:
    case KeyKind::Picture:
        o.insert("type", "string");
        break;
    }
    if (!fallback.isNull()) {
        o.insert("default", fallback);
    }
    QString description = Text(key.helpEn);
    // A property's schema cannot depend on the value of another property, so a key's limit to some
    // formats is told in the description.
    if (!key.formats.empty()) {
        description += QString::fromStdString(
            " (" + Alternatives(ListWords(key.formats), " or ", true) + " only)");
    }
    o.insert("description", description);
    o.insert("x-label-zh", Text(key.labelZh));
    o.insert("x-help-zh", Text(key.helpZh));
    if (key.unit != KeyUnit::None) {
        o.insert("x-unit", Text(UnitName(key.unit)));
    }
    return o;
}

} // namespace design

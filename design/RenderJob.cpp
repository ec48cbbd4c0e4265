#include "RenderJob.h"

#include "FontMapper.h"

#include "CString.h"
#include "DesignKeys.h"
#include "SealGeometry.h"
#include "SealRenderer.h"
#include "SettingsRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kColorValues = "takes red, blue, purple, 0, 1, 2 or #RRGGBB";

using design::DesignKey;
using design::KeyKind;
using Kind = design::KeyKind;
using Key = design::DesignKey;

const Key* Find(const std::string& name) {
    return design::FindDesignKey(name);
}

QString NameOf(const Key& key) {
    return QString::fromLatin1(key.name.data(), static_cast<qsizetype>(key.name.size()));
}

// A key a millimetre design reads in millimetres (or degrees): its own range and place.
const Key* FindMillimetreKey(const std::string& name) {
    const Key* key = design::FindDesignKey(name);
    return key && key->setMm ? key : nullptr;
}

// What a key in pixels of the canvas says in a millimetre design.
std::optional<std::string> PixelsOnly(const std::string& name) {
    if (name == "seal-size" || name == "seal-height") {
        return "is in pixels; a design in millimetres gives its outer width (and height)";
    }
    if (name == "sub-text1-offset" || name == "sub-text2-offset") {
        return "is in pixels; a design in millimetres places a line by " +
               name.substr(0, name.size() - 7) + "-top or -middle";
    }
    if (name == "char-spacing") {
        return "is for designs in pixels; a design in millimetres gives main-text-span";
    }
    if (name == "bottom-text-spacing") {
        return "is for designs in pixels; a design in millimetres gives bottom-text-span";
    }
    if (name == "scale" || name == "diameter-mm" || name == "height-mm") {
        return "a design in millimetres is drawn at its true size (its width and height); "
               "--dpi sets the resolution";
    }
    return std::nullopt;
}

// Keys that may come before a unit or a form: they say where and how to write, not what.
bool IsOutputKey(const std::string& name) {
    return name == "output" || name == "format" || name == "dpi" || name == "transparent" ||
           name == "bits" || name == "unit" || name == "form";
}

// Whole numbers beyond every range a key takes are held here, so the range check names them.
constexpr long long kBeyondAnyRange = 1000000000000000000LL;

std::string WholeNumberRange(long long min, long long max) {
    return "takes a whole number from " + std::to_string(min) + " to " + std::to_string(max);
}

// A value either way it can arrive, read by the same rules either way: an option's text is a
// number only when the whole of it is one (no blanks, no line end, nothing cut off), and a
// design file's number only when it is a JSON number.
struct Value {
    const std::string* text = nullptr;
    const QJsonValue* json = nullptr;

    // An optional sign and decimal digits; a JSON number without a fraction.
    std::optional<long long> WholeNumber() const {
        if (text) {
            std::size_t i = (!text->empty() && ((*text)[0] == '+' || (*text)[0] == '-')) ? 1 : 0;
            const bool negative = i == 1 && (*text)[0] == '-';
            if (i == text->size()) {
                return std::nullopt;
            }
            long long value = 0;
            for (; i < text->size(); ++i) {
                const char c = (*text)[i];
                if (c < '0' || c > '9') {
                    return std::nullopt;
                }
                value = std::min(value * 10 + (c - '0'), kBeyondAnyRange);
            }
            return negative ? -value : value;
        }
        if (!json->isDouble()) {
            return std::nullopt;
        }
        const double d = json->toDouble();
        if (!std::isfinite(d) || d != std::trunc(d)) {
            return std::nullopt;
        }
        return static_cast<long long>(std::clamp<double>(d, -kBeyondAnyRange, kBeyondAnyRange));
    }
    std::optional<double> Number() const {
        if (text) {
            // Decimal only: strtod would also take "0x2A", "inf" and "nan".
            static const QRegularExpression decimal(QRegularExpression::anchoredPattern(
                QStringLiteral("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?")));
            if (!decimal.match(QString::fromStdString(*text)).hasMatch()) {
                return std::nullopt;
            }
            const double d = std::strtod(text->c_str(), nullptr);
            return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
        }
        return json->isDouble() ? std::optional<double>(json->toDouble()) : std::nullopt;
    }
    std::optional<std::string> String() const {
        if (text) {
            return *text;
        }
        return json->isString() ? std::optional<std::string>(json->toString().toStdString())
                                : std::nullopt;
    }
};

// Text longer than any seal holds: the drawing's time and memory grow with it.
std::optional<std::string> TooLong(const std::string& utf8) {
    std::size_t characters = 0;
    for (const char c : utf8) {
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80; // not a continuation byte
    }
    if (characters > kMaxTextCharacters) {
        return "at most " + std::to_string(kMaxTextCharacters) + " characters (this text has " +
               std::to_string(characters) + ")";
    }
    return std::nullopt;
}

std::string Millimetres(double v) {
    QString text = QString::number(v, 'f', 2);
    while (text.endsWith('0')) {
        text.chop(1);
    }
    if (text.endsWith('.')) {
        text.chop(1);
    }
    return text.toStdString();
}

std::optional<std::string> ApplyMillimetres(RenderJob& job, const Key& key, const Value& v) {
    const auto d = v.Number();
    const bool degrees = key.name.ends_with("-span");
    const design::MillimetreRange range = *key.millimetres;
    if (!d || *d < range.min || *d > range.max) {
        return "takes " + std::string(degrees ? "degrees" : "millimetres") + " from " +
               Millimetres(range.min) + " to " + Millimetres(range.max);
    }
    MillimetreDesign& design = *job.millimetres;
    const std::string name(key.name);
    if (name == "char-height" && !job.origin.count("main-width") && design.main.width &&
        design.main.height) {
        // A width the design did not give follows the height: a form's characters keep the
        // form's proportions (any other design's, the face's own).
        design.main.width = *design.main.width * *d / *design.main.height;
    }
    key.setMm(design, *d);
    if (name.starts_with("sub-text1-top") || name.starts_with("sub-text1-middle")) {
        design.subText1.placed = true;
    } else if (name.starts_with("sub-text2-top") || name.starts_with("sub-text2-middle")) {
        design.subText2.placed = true;
    }
    if (name == "sub-text1-top" || name == "sub-text2-top") {
        (name == "sub-text1-top" ? design.subText1 : design.subText2).middle.reset();
    } else if (name == "sub-text1-middle" || name == "sub-text2-middle") {
        (name == "sub-text1-middle" ? design.subText1 : design.subText2).top.reset();
    }
    return std::nullopt;
}

// A unit or a form decides what every other value means, so it comes first.
std::optional<std::string> CheckComesFirst(const RenderJob& job, const char* what) {
    for (const auto& [name, origin] : job.origin) {
        if (!IsOutputKey(name)) {
            return std::string("the ") + what + " comes before every other setting, and " + origin +
                   " is set already: give it in the same place as the settings";
        }
    }
    return std::nullopt;
}

std::optional<std::string> Apply(RenderJob& job, const Key& key, const Value& v) {
    SealSettings& s = job.settings;
    if (job.millimetres) {
        if (const Key* mm = FindMillimetreKey(std::string(key.name))) {
            return ApplyMillimetres(job, *mm, v);
        }
        if (auto why = PixelsOnly(std::string(key.name))) {
            return why;
        }
    }
    switch (key.kind) {
    case Kind::Millimetres:
        return std::string("is a length in millimetres: give \"unit\": \"mm\" (--unit mm) or a "
                           "form");
    case Kind::Cut: {
        const auto t = v.String();
        if (!t || (*t != "relief" && *t != "intaglio")) {
            return "takes relief (red on white) or intaglio (white on red)";
        }
        job.extras.cut = *t == "intaglio" ? SealCut::Intaglio : SealCut::Relief;
        return std::nullopt;
    }
    case Kind::Unit: {
        const auto t = v.String();
        if (!t || (*t != "mm" && *t != "px")) {
            return "takes mm or px";
        }
        if (*t == "px" && job.form) {
            return "a form is drawn in millimetres";
        }
        if ((*t == "mm") != job.millimetres.has_value()) {
            if (auto late = CheckComesFirst(job, "unit")) {
                return late;
            }
        }
        if (*t == "px") {
            job.millimetres.reset();
        } else if (!job.millimetres) {
            job.millimetres = MillimetreDesign{};
        }
        return std::nullopt;
    }
    case Kind::Form: {
        const auto t = v.String();
        const SealForm* form = t ? FindSealForm(*t) : nullptr;
        if (!form) {
            std::string names;
            for (const SealForm& f : SealForms()) {
                names += std::string(names.empty() ? "" : ", ") + f.name + " (" + f.alias + ")";
            }
            return "takes one of " + names;
        }
        if (job.form != form) {
            if (auto late = CheckComesFirst(job, "form")) {
                return late;
            }
        }
        StartFromForm(*form, job.settings, job.extras);
        job.millimetres = form->design;
        job.form = form;
        return std::nullopt;
    }
    case Kind::Int: {
        const auto n = v.WholeNumber();
        if (!n) {
            return v.text ? std::string(rules::kPromptInteger) : "expected an integer";
        }
        if (*n < INT32_MIN || *n > INT32_MAX) {
            return WholeNumberRange(INT32_MIN, INT32_MAX);
        }
        s.*key.number = static_cast<int>(*n);
        return std::nullopt;
    }
    case Kind::Text:
    case Kind::Output: {
        const auto t = v.String();
        if (!t) {
            return "expected a string";
        }
        if (key.kind == Kind::Output) {
            if (t->find('\0') != std::string::npos) {
                return "the name has a NUL character in it";
            }
            if (t->size() > kMaxOutputNameBytes) {
                return "a file name of at most " + std::to_string(kMaxOutputNameBytes) + " bytes";
            }
            job.output = *t;
        } else {
            if (auto tooLong = TooLong(*t)) {
                return tooLong;
            }
            s.*key.text = CString::FromUtf8(*t);
        }
        return std::nullopt;
    }
    case Kind::CompleteName: {
        // true (the flag alone) completes every name as is customary, false keeps every name
        // as typed; the words say the same, and "auto" asks for the default (a compound
        // surname and a one-character given name get 印).
        static const std::pair<const char*, NameCompletion> kWords[] = {
            {"customary", NameCompletion::Customary},
            {"none", NameCompletion::None},
            {"auto", NameCompletion::CompoundSurname}};
        const std::optional<std::string> word =
            v.json ? (v.json->isString() ? std::optional(v.json->toString().toStdString())
                                         : std::nullopt)
                   : std::optional(*v.text);
        if (v.json && v.json->isBool()) {
            job.extras.completeName =
                v.json->toBool() ? NameCompletion::Customary : NameCompletion::None;
            return std::nullopt;
        }
        if (word && word->empty() && v.text) {
            job.extras.completeName = NameCompletion::Customary;
            return std::nullopt;
        }
        for (const auto& [name, how] : kWords) {
            if (word && *word == name) {
                job.extras.completeName = how;
                return std::nullopt;
            }
        }
        return "takes customary, none or auto (or true or false)";
    }
    case Kind::Star:
    case Kind::Transparent: {
        if (v.json && !v.json->isBool()) {
            return "expected true or false";
        }
        const bool on = v.json ? v.json->toBool() : true;
        if (key.kind == Kind::Star) {
            s.m_bShowStar = on ? 1 : 0;
        } else {
            job.transparent = on;
        }
        return std::nullopt;
    }
    case Kind::ExtraInt:
    case Kind::SealHeight: {
        const auto n = v.WholeNumber();
        if (!n || *n < key.range->min || *n > key.range->max) {
            return WholeNumberRange(key.range->min, key.range->max);
        }
        if (key.kind == Kind::SealHeight) {
            job.extras.sealHeight = static_cast<int>(*n);
        } else {
            job.extras.*key.extra = static_cast<int>(*n);
        }
        return std::nullopt;
    }
    case Kind::ExtraText: {
        const auto t = v.String();
        if (!t) {
            return "expected a string";
        }
        if (auto tooLong = TooLong(*t)) {
            return tooLong;
        }
        job.extras.bottomText = CString::FromUtf8(*t);
        return std::nullopt;
    }
    case Kind::StyleFace: {
        const auto t = v.String();
        if (!t) {
            return "expected a string";
        }
        if (auto tooLong = TooLong(*t)) {
            return tooLong;
        }
        (job.extras.*key.style).face = CString::FromUtf8(*t);
        return std::nullopt;
    }
    case Kind::StyleWeight: {
        const auto t = v.String();
        if (t && (*t == "normal" || *t == "bold")) {
            (job.extras.*key.style).weight = *t == "bold" ? 700 : 400;
            return std::nullopt;
        }
        const auto n = v.WholeNumber();
        if (!n || *n < 1 || *n > 1000) {
            return "takes normal, bold or a whole number from 1 to 1000";
        }
        (job.extras.*key.style).weight = static_cast<int>(*n);
        return std::nullopt;
    }
    case Kind::FontFile: {
        const auto t = v.String();
        if (!t || t->empty()) {
            return "expected a file name";
        }
        if (t->find('\0') != std::string::npos || t->size() > kMaxOutputNameBytes) {
            return "not a usable file name";
        }
        job.fontFiles[std::string(key.name)] = *t;
        return std::nullopt;
    }
    case Kind::Shape:
    case Kind::Direction: {
        const auto t = v.String();
        const bool shape = key.kind == Kind::Shape;
        if (shape && t && (*t == "circle" || *t == "ellipse" || *t == "rectangle")) {
            job.extras.shape = *t == "circle"    ? SealShape::Circle
                               : *t == "ellipse" ? SealShape::Ellipse
                                                 : SealShape::Rectangle;
            return std::nullopt;
        }
        if (!shape && t && (*t == "columns" || *t == "rows")) {
            job.extras.textDirection = *t == "rows" ? TextDirection::Rows : TextDirection::Columns;
            return std::nullopt;
        }
        return shape ? "takes circle, ellipse or rectangle" : "takes columns or rows";
    }
    case Kind::Color: {
        // A name, or any colour number: the renderer draws anything but 0 and 1 purple, and
        // the dialog's checks (Validate) keep numbers to 0, 1 and 2.
        static const char* const names[] = {"red", "blue", "purple"};
        static const QRegularExpression hex(
            QRegularExpression::anchoredPattern(QStringLiteral("#[0-9A-Fa-f]{6}")));
        if (const auto t = v.String(); t && hex.match(QString::fromStdString(*t)).hasMatch()) {
            const unsigned rgb = std::stoul(t->substr(1), nullptr, 16);
            job.extras.color = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
            return std::nullopt;
        }
        if (!v.text && v.json->isString()) {
            const std::string t = v.json->toString().toStdString();
            for (int i = 0; i < 3; ++i) {
                if (t == names[i]) {
                    s.m_nColor = i;
                    job.extras.color.reset();
                    return std::nullopt;
                }
            }
        } else if (v.text) {
            for (int i = 0; i < 3; ++i) {
                if (*v.text == names[i]) {
                    s.m_nColor = i;
                    job.extras.color.reset();
                    return std::nullopt;
                }
            }
        }
        if (const auto n = v.WholeNumber(); n && *n >= INT32_MIN && *n <= INT32_MAX) {
            s.m_nColor = static_cast<int>(*n);
            job.extras.color.reset();
            return std::nullopt;
        }
        return std::string(kColorValues);
    }
    case Kind::Format: {
        const auto t = v.String();
        for (const char* format : {"bmp", "png", "svg", "pdf"}) {
            if (t && *t == format) {
                job.format = *t;
                return std::nullopt;
            }
        }
        return "takes bmp, png, svg or pdf";
    }
    case Kind::Scale: {
        const auto n = v.WholeNumber();
        if (!n || *n < 1 || *n > 16) {
            return WholeNumberRange(1, 16);
        }
        job.scale = static_cast<int>(*n);
        return std::nullopt;
    }
    case Kind::Diameter:
    case Kind::Height: {
        const auto d = v.Number();
        if (!d || !(*d > 0) || *d > 1000) {
            return "takes millimetres above 0 and up to 1000";
        }
        (key.kind == Kind::Height ? job.heightMm : job.diameterMm) = *d;
        return std::nullopt;
    }
    case Kind::Dpi: {
        const auto n = v.WholeNumber();
        if (!n || *n < 1 || *n > 4800) {
            return WholeNumberRange(1, 4800);
        }
        job.dpi = static_cast<int>(*n);
        return std::nullopt;
    }
    case Kind::Bits: {
        const auto n = v.WholeNumber();
        if (!n || (*n != 1 && *n != 4 && *n != 8 && *n != 24)) {
            return "takes 1, 4, 8 or 24";
        }
        job.bits = static_cast<int>(*n);
        return std::nullopt;
    }
    }
    return "cannot be set";
}

} // namespace

std::vector<std::string> KnownKeys() {
    std::vector<std::string> keys;
    for (const Key& key : design::DesignKeys()) {
        keys.emplace_back(std::string(key.name));
    }
    return keys;
}

bool IsKnownKey(const std::string& key) {
    return Find(key) != nullptr;
}

bool TakesValue(const std::string& key) {
    const Key* k = Find(key);
    return k && k->TakesValue();
}

std::optional<std::string> ApplyOption(RenderJob& job, const std::string& key,
                                       const std::string& text) {
    const Key* k = Find(key);
    if (!k) {
        return "unknown option";
    }
    return Apply(job, *k, Value{&text, nullptr});
}

std::optional<std::string> ApplyJson(RenderJob& job, const std::string& key,
                                     const QJsonValue& value) {
    const Key* k = Find(key);
    if (!k) {
        return "unknown key";
    }
    return Apply(job, *k, Value{nullptr, &value});
}

bool IsUnitKey(const std::string& key) {
    return key == "unit" || key == "form";
}

QStringList KeysInApplyOrder(const QJsonObject& entry) {
    QStringList keys;
    for (const char* first : {"form", "unit"}) {
        if (entry.contains(first)) {
            keys << first;
        }
    }
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (!IsUnitKey(it.key().toStdString())) {
            keys << it.key();
        }
    }
    return keys;
}

std::string TooLongMessage(const TextTooLong& tooLong, const SealForm* form) {
    // What the text is on this seal: the form's own word for it, or the dialog's label.
    std::string what = tooLong.key == std::string_view("main-text")   ? "名称"
                       : tooLong.key == std::string_view("sub-text1") ? "附文1"
                       : tooLong.key == std::string_view("sub-text2") ? "附文2"
                                                                      : "下弧文字";
    if (form && tooLong.key != std::string_view("main-text")) {
        for (const auto& list : {form->needs, form->optional}) {
            for (const auto& [key, label] : list) {
                if (tooLong.key == std::string_view(key)) {
                    what = std::string(label).substr(0, std::string(label).find("，"));
                }
            }
        }
    }
    return what + "有 " + std::to_string(tooLong.characters) + " 个字，" +
           (form ? std::string(form->name) : std::string("这个印章")) + "最多容纳 " +
           std::to_string(tooLong.most) + " 个字";
}

namespace {

// The height of a grid's lowest character, in millimetres, with this main text.
double LowestGridCharacterMm(const SealSettings& s, const SealExtras& x, const std::string& text) {
    CSealRenderer renderer;
    static_cast<SealSettings&>(renderer) = s;
    renderer.m_strMainText = CString(text);
    renderer.m_extras = x;
    return renderer.LowestGridPlace() / kUnitsPerMillimetre;
}

// A form's grid cut so small that its characters cannot be cut or read. The form takes the
// name's first characters (the form's own line kept after them) as long as every count up to
// theirs stands at least kLegibleGridMm high: a grid's lowest character does not shrink
// steadily with the count (seven even columns are taller than six and one longer), and one
// limit, the first count that fails less one, is both the number said and the number enforced.
std::optional<TextTooLong> TooManyToCut(const SealSettings& s, const SealExtras& x,
                                        const std::string& fixedLine) {
    constexpr double kLegibleGridMm = 2.5;
    const std::string& all = s.m_strMainText.Bytes();
    const std::string name = all.substr(0, all.size() - fixedLine.size());
    const std::vector<std::string> characters = SplitCharacters(name);
    std::string text;
    for (std::size_t count = 0; count < characters.size(); ++count) {
        text += characters[count];
        const double lowest = LowestGridCharacterMm(s, x, text + fixedLine);
        if (lowest > 0 && lowest < kLegibleGridMm) {
            return TextTooLong{"main-text", static_cast<int>(characters.size()),
                               std::max(static_cast<int>(count), 1)};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> ResolveMillimetres(RenderJob& job) {
    if (!job.millimetres) {
        return std::nullopt;
    }
    const auto where = [&](const char* key) {
        const auto it = job.origin.find(key);
        return it == job.origin.end() ? std::string(key) : it->second;
    };
    MillimetreDesign d = *job.millimetres;
    SealSettings& s = job.settings;
    SealExtras& x = job.extras;
    std::string fixedLine; // the line a grid form reads after the name (合同专用章, …)
    if (job.form) {
        std::string missing;
        for (const auto& [key, what] : job.form->needs) {
            const std::string k = key;
            const bool empty = k == "main-text"   ? s.m_strMainText.IsEmpty()
                               : k == "sub-text1" ? s.m_strSubText1.IsEmpty()
                               : k == "sub-text2" ? s.m_strSubText2.IsEmpty()
                                                  : x.bottomText.IsEmpty();
            if (empty) {
                missing += (missing.empty() ? "" : " and ") + k + " (" + what + ")";
            }
        }
        if (!missing.empty()) {
            return where("form") + ": " + job.form->name + " needs " + missing;
        }
        if (job.form->joinSubText1) {
            fixedLine = s.m_strSubText1.Bytes();
            s.m_strMainText = CString(s.m_strMainText.Bytes() + fixedLine);
            s.m_strSubText1 = CString();
        }
    }
    if (x.shape == SealShape::Circle && d.height && *d.height != d.width) {
        return where("height") + ": a circle is as tall as it is wide; give shape ellipse or "
                                 "rectangle for another height";
    }
    if (!(d.bottom.span > 0)) {
        // A code along the lower arc: so many degrees a character, as seal makers space it.
        const int n = static_cast<int>(SplitCharacters(x.bottomText.Bytes()).size());
        d.bottom.span = std::clamp(7.0 * std::max(n - 1, 0), 0.0, 160.0);
    }
    std::optional<TextTooLong> tooLong = ApplyMillimetres(d, s, x);
    job.diameterMm = d.width;
    job.heightMm.reset();
    if (!tooLong && job.form && x.mainTextGrid) {
        tooLong = TooManyToCut(s, x, fixedLine);
    }
    if (tooLong) {
        return where(tooLong->key) + ": " + TooLongMessage(*tooLong, job.form);
    }
    return std::nullopt;
}

std::optional<std::string> Validate(const RenderJob& job) {
    const auto where = [&](const char* key) {
        const auto it = job.origin.find(key);
        return it == job.origin.end() ? std::string(key) : it->second;
    };
    if (!job.extras.color && (job.settings.m_nColor < 0 || job.settings.m_nColor > 2)) {
        return where("color") + ": " + kColorValues;
    }
    for (const Key& key : design::DesignKeys()) {
        // A millimetre design's lengths were checked in millimetres.
        if (key.kind == Kind::Int && key.range && !job.millimetres) {
            const int v = job.settings.*key.number;
            if (v < key.range->min || v > key.range->max) {
                return where(std::string(key.name).c_str()) + ": " +
                       rules::RangePrompt(key.range->min, key.range->max);
            }
        }
    }
    return std::nullopt;
}

QJsonObject DesignOf(const SealSettings& s, const SealExtras& x) {
    QJsonObject o;
    const SealExtras defaults;
    // The newer keys only where they differ: a classic design stays a classic design file.
    for (const Key& key : design::DesignKeys()) {
        if (key.kind == Kind::ExtraInt && x.*key.extra != defaults.*key.extra) {
            o.insert(NameOf(key), x.*key.extra);
        }
    }
    if (!x.bottomText.IsEmpty()) {
        o.insert("bottom-text", x.bottomText.ToQString());
    }
    if (x.shape != SealShape::Circle) {
        o.insert("shape", x.shape == SealShape::Ellipse ? "ellipse" : "rectangle");
    }
    if (x.sealHeight && x.shape != SealShape::Circle) {
        o.insert("seal-height", *x.sealHeight);
    }
    if (x.textDirection != TextDirection::Columns) {
        o.insert("text-direction", "rows");
    }
    if (x.cut == SealCut::Intaglio) {
        o.insert("cut", "intaglio");
    }
    if (x.completeName != NameCompletion::CompoundSurname) {
        o.insert("complete-name", x.completeName == NameCompletion::Customary);
    }
    for (const Key& key : design::DesignKeys()) {
        if (key.kind == Kind::StyleFace && !(x.*key.style).face.IsEmpty()) {
            // A face from a font file is written as its family: the file is the design's own
            // key, and the name it draws under lives only as long as the process.
            const QString face = (x.*key.style).face.ToQString();
            const QString family = FamilyOfFileFace(face);
            o.insert(NameOf(key), family.isEmpty() ? face : family);
        } else if (key.kind == Kind::StyleWeight && (x.*key.style).weight) {
            o.insert(NameOf(key), *(x.*key.style).weight);
        }
    }
    for (const Key& key : design::DesignKeys()) {
        switch (key.kind) {
        case Kind::Int:
            o.insert(NameOf(key), s.*key.number);
            break;
        case Kind::Text:
            o.insert(NameOf(key), (s.*key.text).ToQString());
            break;
        case Kind::Star:
            o.insert(NameOf(key), s.m_bShowStar != 0);
            break;
        case Kind::Color:
            if (x.color) {
                o.insert(NameOf(key), QString::asprintf("#%02x%02x%02x", GetRValue(*x.color),
                                                        GetGValue(*x.color), GetBValue(*x.color)));
            } else if (s.m_nColor >= 0 && s.m_nColor <= 2) {
                static const char* const names[] = {"red", "blue", "purple"};
                o.insert(NameOf(key), names[s.m_nColor]);
            } else {
                o.insert(NameOf(key), s.m_nColor); // kept as given, drawn purple
            }
            break;
        default:
            break; // output options are not part of a design
        }
    }
    return o;
}

QJsonObject DesignOfJob(const RenderJob& job) {
    if (!job.millimetres) {
        return DesignOf(job.settings, job.extras);
    }
    QJsonObject o = DesignOf(job.settings, job.extras);
    // The pixel lengths are the resolved ones (or the pixel defaults): a millimetre design
    // holds its own.
    for (const Key& key : design::DesignKeys()) {
        if (key.kind == Kind::Int || key.kind == Kind::ExtraInt || key.kind == Kind::SealHeight) {
            o.remove(NameOf(key));
        }
    }
    o.insert("unit", "mm");
    if (job.form) {
        o.insert("form", job.form->name);
    }
    const MillimetreDesign& d = *job.millimetres;
    for (const Key& key : design::DesignKeys()) {
        if (!key.getMm) {
            continue;
        }
        // A line's place is the design's only when the design gave it: else the form or the
        // layout decides it again when the file is opened.
        const std::string_view name = key.name;
        if ((name == "sub-text1-top" || name == "sub-text1-middle") && !d.subText1.placed) {
            continue;
        }
        if ((name == "sub-text2-top" || name == "sub-text2-middle") && !d.subText2.placed) {
            continue;
        }
        if (const auto v = key.getMm(d)) {
            o.insert(NameOf(key), std::round(*v * 1000) / 1000);
        }
    }
    if (job.extras.wear != 0) {
        o.insert("wear", job.extras.wear);
        o.insert("wear-seed", job.extras.wearSeed);
    }
    return o;
}

namespace {

// Whether the first thing in the text, after blanks, opens an object or an array.
bool StartsLikeADesign(const QByteArray& bytes) {
    for (const char c : bytes) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            return c == '{' || c == '[';
        }
    }
    return false;
}

std::string KindOf(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "true or false";
    case QJsonValue::Double:
        return "a number";
    case QJsonValue::String:
        return "a string";
    default:
        return "a value";
    }
}

} // namespace

std::optional<DesignFile> LoadDesignFile(const std::string& path, std::string* error) {
    // Only a regular file of a sane size: /dev/zero, a FIFO or a terminal would be read until
    // memory runs out, or forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = path + ": not a regular file";
        return std::nullopt;
    }
    if (st.st_size > kMaxDesignFileBytes) {
        ::close(fd);
        *error = path + ": larger than " + std::to_string(kMaxDesignFileBytes >> 20) + " MB";
        return std::nullopt;
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *error = path + ": " + std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, n);
        if (bytes.size() > kMaxDesignFileBytes) { // it grew while being read
            ::close(fd);
            *error = path + ": larger than " + std::to_string(kMaxDesignFileBytes >> 20) + " MB";
            return std::nullopt;
        }
    }
    ::close(fd);
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError && !StartsLikeADesign(bytes)) {
        // A number, a string, true, false or null on its own is JSON, just not a design.
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + bytes + "]", &parse);
        if (parse.error == QJsonParseError::NoError) {
            *error = path + ": holds " + KindOf(wrapped.array().first()) +
                     ", not a design (a JSON object, or an array of objects)";
            return std::nullopt;
        }
        QJsonDocument::fromJson(bytes, &parse); // the place of the first fault, as it is
    }
    if (parse.error != QJsonParseError::NoError) {
        int line = 1, column = 1;
        for (int i = 0; i < parse.offset && i < bytes.size(); ++i) {
            if (bytes[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        *error = path + ":" + std::to_string(line) + ":" + std::to_string(column) +
                 ": not valid JSON: " + parse.errorString().toStdString();
        return std::nullopt;
    }
    DesignFile design;
    if (doc.isObject()) {
        design.entries.push_back(doc.object());
        return design;
    }
    design.isArray = true;
    const QJsonArray array = doc.array();
    if (array.size() > kMaxDesignsInFile) {
        *error = path + ": " + std::to_string(array.size()) + " designs, more than " +
                 std::to_string(kMaxDesignsInFile) + " in one file";
        return std::nullopt;
    }
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array[i].isObject()) {
            *error = path + ": entry " + std::to_string(i + 1) + ": not an object";
            return std::nullopt;
        }
        design.entries.push_back(array[i].toObject());
    }
    return design;
}

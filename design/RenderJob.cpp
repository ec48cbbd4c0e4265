/*
 * Fills a RenderJob from options and design entries, checks it, writes it back as a design, and
 * reads design files from disk. ApplyOption and ApplyJson wrap their input in a Value and meet in
 * Apply, which chooses a setter by the key's kind and by whether the job is in millimetres. A
 * setter changes the job only when it takes the value; otherwise it returns a Refusal. The
 * functions here read job.origin but never fill it, so the caller records where each key came
 * from. Units and forms go in first; ResolveMillimetres and Validate run once the keys are in.
 */
#include "design/RenderJob.h"

#include "render/surface/FontMapper.h"

#include "design/DesignKeys.h"
#include "design/Refusal.h"
#include "render/seal/SealGeometry.h"
#include "render/seal/SealRenderer.h"
#include "render/seal/SettingsRules.h"
#include "render/surface/CString.h"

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

using namespace seal;

namespace design {

namespace {

using design::DesignKey;
using design::KeyKind;
using Kind = design::KeyKind;
using Key = design::DesignKey;
using design::Because;
using design::LabelOf;
using design::MillimetresFromTo;
using design::Refusal;
using design::WholeNumberFromTo;

// Shared by ApplyColour and Validate, so a bad colour reads the same whether it is caught on entry
// or at the end.
Refusal ColourRefusal() {
    return Because("takes red, blue, purple, 0, 1, 2 or #RRGGBB",
                   "应为 red、blue、purple、0、1、2 或 #RRGGBB");
}

const Key* Find(const std::string& name) {
    return design::FindDesignKey(name);
}

QString NameOf(const Key& key) {
    return QString::fromLatin1(key.name.data(), static_cast<qsizetype>(key.name.size()));
}

// A key a millimetre design reads in millimetres (or degrees): its own range and place.
const Key* FindMillimetreKey(const std::string& name) {
    const Key* key = design::FindDesignKey(name);
    // A key that exists but has no setMm gives null just like an unknown name, and Apply then goes
    // on to its other readings.
    return key && key->setMm ? key : nullptr;
}

// What a key in pixels of the canvas says in a millimetre design.
std::optional<Refusal> PixelsOnly(const std::string& name) {
    // No refusal means that the key reads the same in both sorts of design, and Apply hands it to
    // its ordinary setter.
    if (name == "seal-size" || name == "seal-height") {
        return Because("is in pixels; a design in millimetres gives its outer width (and height)",
                       "以像素计；以毫米为单位的设计给出外框的宽度（毫米）和高度（毫米）");
    }
    if (name == "sub-text1-offset" || name == "sub-text2-offset") {
        // The 7 characters of "-offset" are cut off: "sub-text1-offset" leaves "sub-text1", from
        // which the advice names "sub-text1-top or -middle".
        const std::string line = name.substr(0, name.size() - 7);
        return Because("is in pixels; a design in millimetres places a line by " + line +
                           "-top or -middle",
                       "以像素计；以毫米为单位的设计用" + LabelOf(line).toStdString() +
                           " 顶边或中线（毫米）定一行的位置");
    }
    if (name == "char-spacing") {
        return Because("is for designs in pixels; a design in millimetres gives main-text-span",
                       "只用于以像素为单位的设计；以毫米为单位的设计给出正文跨度（度）");
    }
    if (name == "bottom-text-spacing") {
        return Because("is for designs in pixels; a design in millimetres gives bottom-text-span",
                       "只用于以像素为单位的设计；以毫米为单位的设计给出下弧跨度（度）");
    }
    if (name == "scale" || name == "diameter-mm" || name == "height-mm") {
        return Because("a design in millimetres is drawn at its true size (its width and height); "
                       "--dpi sets the resolution",
                       "以毫米为单位的设计按实际尺寸（宽度和高度）绘制，分辨率由 dpi 决定");
    }
    return std::nullopt;
}

// Keys that may come before a unit or a form: they say where and how to write, not what.
bool IsOutputKey(const std::string& name) {
    // "unit" and "form" are in the list so that neither blocks the other in CheckComesFirst: a
    // form may follow a unit that is already recorded.
    return name == "output" || name == "format" || name == "dpi" || name == "transparent" ||
           name == "bits" || name == "unit" || name == "form";
}

// Whole numbers beyond every range a key takes are held here, so the range check names them.
constexpr long long kBeyondAnyRange = 1000000000000000000LL;

// A value either way it can arrive, read by the same rules either way: an option's text is a
// number only when the whole of it is one (no blanks, no line end, nothing cut off), and a
// design file's number only when it is a JSON number.
struct Value {
    // Exactly one of the two pointers is set: the methods test text first and otherwise use json
    // without a test. Neither is owned, so a Value must not outlive the call it was made for.
    const std::string* text = nullptr;
    const QJsonValue* json = nullptr;

    // An optional sign and decimal digits; a JSON number without a fraction.
    std::optional<long long> WholeNumber() const {
        if (text) {
            // The index starts after a sign when there is one, so the test for the end catches
            // both empty text and a sign standing alone.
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
        // A JSON 3.0 counts as the whole number 3, while 2.5 is refused.
        if (!std::isfinite(d) || d != std::trunc(d)) {
            return std::nullopt;
        }
        // Held to the limits before the cast, because casting a double that does not fit in a long
        // long is undefined; 1e300 becomes the upper limit and fails the range check that follows.
        return static_cast<long long>(std::clamp<double>(d, -kBeyondAnyRange, kBeyondAnyRange));
    }
    std::optional<double> Number() const {
        if (text) {
            // Decimal only: strtod would also take "0x2A", "inf" and "nan".
            static const QRegularExpression decimal(QRegularExpression::anchoredPattern(
                QStringLiteral("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?")));
            // The whole text has to match: "12.", ".5" and "1e3" pass, while "5 mm" and an empty
            // text do not.
            if (!decimal.match(QString::fromStdString(*text)).hasMatch()) {
                return std::nullopt;
            }
            const double d = std::strtod(text->c_str(), nullptr);
            // The pattern admits "1e999", which strtod turns into infinity; it is refused here and
            // never reaches a range check.
            return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
        }
        return json->isDouble() ? std::optional<double>(json->toDouble()) : std::nullopt;
    }
    std::optional<std::string> String() const {
        // An option's text always counts as a string, but a JSON number does not. Setters that
        // take a word or a number, such as ApplyWeight, try the string first and then go on to
        // WholeNumber.
        if (text) {
            return *text;
        }
        return json->isString() ? std::optional<std::string>(json->toString().toStdString())
                                : std::nullopt;
    }
};

// Text longer than any seal holds: the drawing's time and memory grow with it.
std::optional<Refusal> TooLong(const std::string& utf8) {
    std::size_t characters = 0;
    for (const char c : utf8) {
        // Each comparison adds 0 or 1, so only the first byte of a UTF-8 sequence counts: "印章" is
        // six bytes and two characters.
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80; // not a continuation byte
    }
    if (characters > kMaxTextCharacters) {
        Refusal refusal =
            Because("at most " + std::to_string(kMaxTextCharacters) +
                        " characters (this text has " + std::to_string(characters) + ")",
                    "最多 " + std::to_string(kMaxTextCharacters) + " 个字符（这段有 " +
                        std::to_string(characters) + " 个）");
        refusal.most = static_cast<double>(kMaxTextCharacters);
        return refusal;
    }
    return std::nullopt;
}

std::optional<Refusal> ApplyMillimetres(RenderJob& job, const Key& key, const Value& v) {
    const auto d = v.Number();
    const bool degrees = key.name.ends_with("-span");
    const design::MillimetreRange range = *key.millimetres;
    // The range is inclusive at both ends, and a value that is no number gets the same refusal as
    // one outside it.
    if (!d || *d < range.min || *d > range.max) {
        return MillimetresFromTo(range.min, range.max, degrees);
    }
    MillimetreDesign& design = *job.millimetres;
    const std::string name(key.name);
    // Runs before setMm, while main.height is still the old one: with a width of 3 and a height of
    // 4, a new height of 6 makes the width 3 * 6 / 4 = 4.5. A width the design gave itself, known
    // by its entry in job.origin, is left alone.
    if (name == "char-height" && !job.origin.count("main-width") && design.main.width &&
        design.main.height) {
        // A width the design did not give follows the height: a form's characters keep the
        // form's proportions (any other design's, the face's own).
        design.main.width = *design.main.width * *d / *design.main.height;
    }
    key.setMm(design, *d);
    // Marks the line as placed by the design and not by a form or the layout; DesignOfJob writes a
    // line's place only when this is set.
    if (name.starts_with("sub-text1-top") || name.starts_with("sub-text1-middle")) {
        design.subText1.placed = true;
    } else if (name.starts_with("sub-text2-top") || name.starts_with("sub-text2-middle")) {
        design.subText2.placed = true;
    }
    // The top and the middle are two ways to place the same line, so setting one clears the other
    // and the one applied last decides.
    if (name == "sub-text1-top" || name == "sub-text2-top") {
        (name == "sub-text1-top" ? design.subText1 : design.subText2).middle.reset();
    } else if (name == "sub-text1-middle" || name == "sub-text2-middle") {
        (name == "sub-text1-middle" ? design.subText1 : design.subText2).top.reset();
    }
    return std::nullopt;
}

// A unit or a form decides what every other value means, so it comes first.
std::optional<Refusal> CheckComesFirst(const RenderJob& job, const char* what) {
    const bool unit = std::string_view(what) == "unit";
    // Goes by job.origin alone: a setting that the caller did not record there is not noticed.
    // Output keys are passed over, since no unit changes their meaning.
    for (const auto& [name, origin] : job.origin) {
        if (!IsOutputKey(name)) {
            return Because(std::string("the ") + what + " comes before every other setting, and " +
                               origin +
                               " is set already: give it in the same place as the settings",
                           std::string(unit ? "单位" : "式样") + "要写在其他设置之前（" +
                               LabelOf(name).toStdString() + "已经设置）");
        }
    }
    return std::nullopt;
}

// Reached when the job is not in millimetres: in a millimetre design Apply has already sent a key
// with setMm to ApplyMillimetres. It therefore refuses whatever the value is.
std::optional<Refusal> ApplyMillimetreOnly(RenderJob&, const Key&, const Value&) {
    return Because("is a length in millimetres: give \"unit\": \"mm\" (--unit mm) or a form",
                   "是以毫米计的长度，只用于以毫米为单位的设计（“unit”: “mm”）或式样");
}

std::optional<Refusal> ApplyCut(RenderJob& job, const Key&, const Value& v) {
    const auto t = v.String();
    if (!t || (*t != "relief" && *t != "intaglio")) {
        return Because("takes relief (red on white) or intaglio (white on red)",
                       "应为“relief”（阳文）或“intaglio”（阴文）");
    }
    job.extras.cut = *t == "intaglio" ? SealCut::Intaglio : SealCut::Relief;
    return std::nullopt;
}

std::optional<Refusal> ApplyUnit(RenderJob& job, const Key&, const Value& v) {
    const auto t = v.String();
    if (!t || (*t != "mm" && *t != "px")) {
        return Because("takes mm or px", "应为 mm（毫米）或 px（像素）");
    }
    // A form brings its millimetre design with it, so "mm" beside a form changes nothing and "px"
    // contradicts it.
    if (*t == "px" && job.form) {
        return Because("a form is drawn in millimetres", "式样以毫米为单位绘制");
    }
    // The order matters only when the unit would really change; repeating the unit in force is
    // accepted after other settings too.
    if ((*t == "mm") != job.millimetres.has_value()) {
        if (auto late = CheckComesFirst(job, "unit")) {
            return late;
        }
    }
    if (*t == "px") {
        job.millimetres.reset();
    } else if (!job.millimetres) {
        // Made only when there is none yet, so a repeated "mm" does not wipe lengths that are
        // already set.
        job.millimetres = MillimetreDesign{};
    }
    return std::nullopt;
}

std::optional<Refusal> ApplyForm(RenderJob& job, const Key&, const Value& v) {
    const auto t = v.String();
    // A value that is not a string skips the search and gets the same refusal as an unknown name,
    // with every form and its alias listed.
    const SealForm* form = t ? FindSealForm(*t) : nullptr;
    if (!form) {
        std::string names;
        for (const SealForm& f : SealForms()) {
            names += std::string(names.empty() ? "" : ", ") + f.name + " (" + f.alias + ")";
        }
        return Because("takes one of " + names, "应为其中之一：" + names);
    }
    // Forms are compared by address, so FindSealForm has to give the same object for a form each
    // time, and that object must live as long as the job that points to it.
    if (job.form != form) {
        if (auto late = CheckComesFirst(job, "form")) {
            return late;
        }
    }
    // The form's own settings and lengths replace what the job had. This is why a form has to come
    // before the values that are meant to change it.
    StartFromForm(*form, job.settings, job.extras);
    job.millimetres = form->design;
    job.form = form;
    return std::nullopt;
}

// Checks only that the value fits an int. The key's own range is left to Validate, so a number
// outside it is stored here and refused later.
std::optional<Refusal> ApplyDialogNumber(RenderJob& job, const Key& key, const Value& v) {
    SealSettings& s = job.settings;
    const auto n = v.WholeNumber();
    if (!n) {
        // Only option text gets the dialog's prompt along with the reason; a design file's value
        // gets the plain one.
        if (v.text) {
            Refusal refusal = Because("takes a whole number", rules::kPromptInteger);
            refusal.prompt = "“" + std::string(rules::kPromptInteger) + "”";
            return refusal;
        }
        return Because("expected an integer", "应为整数");
    }
    // Tested while the number is still a long long, because the cast below would otherwise turn it
    // into some other int.
    if (*n < INT32_MIN || *n > INT32_MAX) {
        return WholeNumberFromTo(INT32_MIN, INT32_MAX);
    }
    s.*key.number = static_cast<int>(*n);
    return std::nullopt;
}

// Serves both the texts of the seal and the output name, which have different limits: a seal text
// is counted in characters, a file name in bytes.
std::optional<Refusal> ApplyText(RenderJob& job, const Key& key, const Value& v) {
    SealSettings& s = job.settings;
    const auto t = v.String();
    if (!t) {
        return Because("expected a string", "应为文字");
    }
    if (key.kind == Kind::Output) {
        // The system's file calls end a name at its first NUL, so the rest of it would be lost
        // without notice.
        if (t->find('\0') != std::string::npos) {
            return Because("the name has a NUL character in it", "名字里有空字符");
        }
        if (t->size() > kMaxOutputNameBytes) {
            return Because("a file name of at most " + std::to_string(kMaxOutputNameBytes) +
                               " bytes",
                           "文件名最多 " + std::to_string(kMaxOutputNameBytes) + " 个字节");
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

// Takes a word from either source, a boolean from a design file, and an option given without a
// word, which arrives as empty text.
std::optional<Refusal> ApplyCompleteName(RenderJob& job, const Key&, const Value& v) {
    // true (the flag alone) completes every name as is customary, false keeps every name
    // as typed; the words say the same, and "auto" asks for the default (a compound
    // surname and a one-character given name get 印).
    static const std::pair<const char*, NameCompletion> kWords[] = {
        {"customary", NameCompletion::Customary},
        {"none", NameCompletion::None},
        {"auto", NameCompletion::CompoundSurname}};
    // Empty for a JSON value that is not a string, so a number matches none of the words and ends
    // at the refusal.
    const std::optional<std::string> word =
        v.json
            ? (v.json->isString() ? std::optional(v.json->toString().toStdString()) : std::nullopt)
            : std::optional(*v.text);
    if (v.json && v.json->isBool()) {
        job.extras.completeName =
            v.json->toBool() ? NameCompletion::Customary : NameCompletion::None;
        return std::nullopt;
    }
    // Only an option's empty text means the flag alone; an empty string in a design file is
    // refused below.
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
    return Because("takes customary, none or auto (or true or false)",
                   "应为 customary（补全）、none（不补全）、auto（仅复姓单名），或 true、false");
}

std::optional<Refusal> ApplyFlag(RenderJob& job, const Key& key, const Value& v) {
    SealSettings& s = job.settings;
    if (v.json && !v.json->isBool()) {
        return Because("expected true or false", "应为 true 或 false");
    }
    // An option's text is not looked at: being there means on. Only a design file can switch a
    // flag off, with false.
    const bool on = v.json ? v.json->toBool() : true;
    if (key.kind == Kind::Star) {
        s.m_bShowStar = on ? 1 : 0;
    } else if (key.kind == Kind::ExtraFlag) {
        job.extras.*key.flag = on;
    } else {
        // Of the kinds that ApplierOf sends here, Transparent is the one left for this branch.
        job.transparent = on;
    }
    return std::nullopt;
}

std::optional<Refusal> ApplyExtraNumber(RenderJob& job, const Key& key, const Value& v) {
    const auto n = v.WholeNumber();
    // Unlike ApplyDialogNumber this checks the key's own range at once, and reads it without a
    // test, so every key of these two kinds must have one.
    if (!n || *n < key.range->min || *n > key.range->max) {
        return WholeNumberFromTo(key.range->min, key.range->max);
    }
    if (key.kind == Kind::SealHeight) {
        // The seal's height has a field of its own; the other keys of this setter reach theirs
        // through the row's member pointer.
        job.extras.sealHeight = static_cast<int>(*n);
    } else {
        job.extras.*key.extra = static_cast<int>(*n);
    }
    return std::nullopt;
}

// A file a key names: a string, with no NUL, of a file name's length.
std::optional<Refusal> NotAFileName(const std::optional<std::string>& t) {
    if (!t || t->empty()) {
        return Because("expected a file name", "应为文件名");
    }
    // The limit is in bytes, as for the output name in ApplyText; a name with a NUL would be cut
    // short when the file is opened.
    if (t->find('\0') != std::string::npos || t->size() > kMaxOutputNameBytes) {
        return Because("not a usable file name", "不是可用的文件名");
    }
    return std::nullopt;
}

std::optional<Refusal> ApplyExtraText(RenderJob& job, const Key& key, const Value& v) {
    const auto t = v.String();
    if (!t) {
        return Because("expected a string", "应为文字");
    }
    if (auto tooLong = TooLong(*t)) {
        return tooLong;
    }
    job.extras.*key.extraText = CString::FromUtf8(*t);
    return std::nullopt;
}

// The picture's file, read when the job's files are loaded (LoadCentreImage); empty: none.
std::optional<Refusal> ApplyPicture(RenderJob& job, const Key&, const Value& v) {
    const auto t = v.String();
    // An empty name is a valid value here, so it is handled before NotAFileName, which would
    // refuse it. Both the name and a picture already loaded are cleared.
    if (t && t->empty()) { // none: the star again
        job.extras.centreImageFile.clear();
        job.extras.centreImage.reset();
        return std::nullopt;
    }
    if (auto refusal = NotAFileName(t)) {
        return refusal;
    }
    job.extras.centreImageFile = *t;
    // A picture loaded earlier belongs to the former file; keeping it would pair the new name with
    // the old picture.
    job.extras.centreImage.reset();
    return std::nullopt;
}

std::optional<Refusal> ApplyFace(RenderJob& job, const Key& key, const Value& v) {
    const auto t = v.String();
    if (!t) {
        return Because("expected a string", "应为文字");
    }
    if (auto tooLong = TooLong(*t)) {
        return tooLong;
    }
    (job.extras.*key.style).face = CString::FromUtf8(*t);
    return std::nullopt;
}

std::optional<Refusal> ApplyWeight(RenderJob& job, const Key& key, const Value& v) {
    const auto t = v.String();
    // The words are tried first, with the usual font weights 400 and 700. Text such as "600" is
    // neither word and goes on to WholeNumber, which also reads a JSON 600.
    if (t && (*t == "normal" || *t == "bold")) {
        (job.extras.*key.style).weight = *t == "bold" ? 700 : 400;
        return std::nullopt;
    }
    const auto n = v.WholeNumber();
    if (!n || *n < 1 || *n > 1000) {
        return Because("takes normal, bold or a whole number from 1 to 1000",
                       "应为 normal、bold 或 1 到 1000 之间的整数");
    }
    (job.extras.*key.style).weight = static_cast<int>(*n);
    return std::nullopt;
}

std::optional<Refusal> ApplyFontFile(RenderJob& job, const Key& key, const Value& v) {
    const auto t = v.String();
    if (auto refusal = NotAFileName(t)) {
        return refusal;
    }
    // Only the name is kept here, under the key it was given for, so a second file for the same
    // key replaces the first.
    job.fontFiles[std::string(key.name)] = *t;
    return std::nullopt;
}

std::optional<Refusal> ApplyShapeOrDirection(RenderJob& job, const Key& key, const Value& v) {
    const auto t = v.String();
    // The kind selects the set of words, so "rows" given as a shape is refused with the shapes
    // named.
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
    return shape ? Because("takes circle, ellipse or rectangle",
                           "应为 circle（圆形）、ellipse（椭圆）或 rectangle（矩形）")
                 : Because("takes columns or rows", "应为 columns（竖排）或 rows（横排）");
}

std::optional<Refusal> ApplyColour(RenderJob& job, const Key&, const Value& v) {
    SealSettings& s = job.settings;
    // A name, or any colour number: the renderer draws anything but 0 and 1 purple, and
    // the dialog's checks (Validate) keep numbers to 0, 1 and 2.
    static const char* const names[] = {"red", "blue", "purple"};
    static const QRegularExpression hex(
        QRegularExpression::anchoredPattern(QStringLiteral("#[0-9A-Fa-f]{6}")));
    if (const auto t = v.String(); t && hex.match(QString::fromStdString(*t)).hasMatch()) {
        const unsigned rgb = std::stoul(t->substr(1), nullptr, 16);
        // "#12ab34" splits into red 0x12, green 0xab and blue 0x34. While extras.color is set it
        // takes precedence over m_nColor, both in Validate and in DesignOf.
        job.extras.color = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        return std::nullopt;
    }
    if (!v.text && v.json->isString()) {
        const std::string t = v.json->toString().toStdString();
        for (int i = 0; i < 3; ++i) {
            if (t == names[i]) {
                s.m_nColor = i;
                // Without this an earlier #RRGGBB would still take precedence over the name just
                // given.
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
    // Option text "1" is a number here, while the JSON string "1" is not, since WholeNumber takes
    // only a JSON number from a design file.
    if (const auto n = v.WholeNumber(); n && *n >= INT32_MIN && *n <= INT32_MAX) {
        s.m_nColor = static_cast<int>(*n);
        job.extras.color.reset();
        return std::nullopt;
    }
    return ColourRefusal();
}

std::optional<Refusal> ApplyFormat(RenderJob& job, const Key&, const Value& v) {
    const auto t = v.String();
    for (const char* format : {"bmp", "png", "svg", "pdf"}) {
        if (t && *t == format) {
            job.format = *t;
            return std::nullopt;
        }
    }
    return Because("takes bmp, png, svg or pdf", "应为 bmp、png、svg 或 pdf");
}

std::optional<Refusal> ApplyScale(RenderJob& job, const Key&, const Value& v) {
    const auto n = v.WholeNumber();
    if (!n || *n < 1 || *n > 16) {
        return WholeNumberFromTo(1, 16);
    }
    job.scale = static_cast<int>(*n);
    return std::nullopt;
}

std::optional<Refusal> ApplySize(RenderJob& job, const Key& key, const Value& v) {
    const auto d = v.Number();
    // Zero is refused and 0.1 taken. KeySchema and Takes state the same limits in their own words,
    // so the three have to change together.
    if (!d || !(*d > 0) || *d > 1000) {
        Refusal refusal =
            Because("takes millimetres above 0 and up to 1000", "应为大于 0、不超过 1000 的毫米数");
        refusal.least = 0;
        refusal.most = 1000;
        return refusal;
    }
    (key.kind == Kind::Height ? job.heightMm : job.diameterMm) = *d;
    return std::nullopt;
}

std::optional<Refusal> ApplyDpi(RenderJob& job, const Key&, const Value& v) {
    const auto n = v.WholeNumber();
    if (!n || *n < 1 || *n > 4800) {
        return WholeNumberFromTo(1, 4800);
    }
    job.dpi = static_cast<int>(*n);
    return std::nullopt;
}

std::optional<Refusal> ApplyBits(RenderJob& job, const Key&, const Value& v) {
    const auto n = v.WholeNumber();
    if (!n || (*n != 1 && *n != 4 && *n != 8 && *n != 24)) {
        return Because("takes 1, 4, 8 or 24", "应为 1、4、8 或 24");
    }
    job.bits = static_cast<int>(*n);
    return std::nullopt;
}

// How each kind of key takes its value.
using Applier = std::optional<Refusal> (*)(RenderJob&, const Key&, const Value&);

// Kinds that share a setter are told apart inside it by key.kind. There is no default branch, so
// that a compiler can warn of a kind without a setter; at run time such a kind gives null, which
// Apply turns into a refusal.
Applier ApplierOf(Kind kind) {
    switch (kind) {
    case Kind::Millimetres:
        return ApplyMillimetreOnly;
    case Kind::Cut:
        return ApplyCut;
    case Kind::Unit:
        return ApplyUnit;
    case Kind::Form:
        return ApplyForm;
    case Kind::Int:
        return ApplyDialogNumber;
    case Kind::Text:
        return ApplyText;
    case Kind::Output:
        return ApplyText;
    case Kind::CompleteName:
        return ApplyCompleteName;
    case Kind::Star:
        return ApplyFlag;
    case Kind::Transparent:
        return ApplyFlag;
    case Kind::ExtraInt:
        return ApplyExtraNumber;
    case Kind::SealHeight:
        return ApplyExtraNumber;
    case Kind::ExtraText:
        return ApplyExtraText;
    case Kind::ExtraFlag:
        return ApplyFlag;
    case Kind::Picture:
        return ApplyPicture;
    case Kind::StyleFace:
        return ApplyFace;
    case Kind::StyleWeight:
        return ApplyWeight;
    case Kind::FontFile:
        return ApplyFontFile;
    case Kind::Shape:
        return ApplyShapeOrDirection;
    case Kind::Direction:
        return ApplyShapeOrDirection;
    case Kind::Color:
        return ApplyColour;
    case Kind::Format:
        return ApplyFormat;
    case Kind::Scale:
        return ApplyScale;
    case Kind::Diameter:
        return ApplySize;
    case Kind::Height:
        return ApplySize;
    case Kind::Dpi:
        return ApplyDpi;
    case Kind::Bits:
        return ApplyBits;
    }
    return nullptr;
}

std::optional<Refusal> Apply(RenderJob& job, const Key& key, const Value& v) {
    // In a millimetre design the millimetre reading comes first, then the refusal of pixel keys,
    // then the ordinary setter. So "char-height" is a length in millimetres here, "seal-size" is
    // refused, and a text key is set as in any other design.
    if (job.millimetres) {
        if (const Key* mm = FindMillimetreKey(std::string(key.name))) {
            return ApplyMillimetres(job, *mm, v);
        }
        if (auto why = PixelsOnly(std::string(key.name))) {
            return why;
        }
    }
    if (const Applier apply = ApplierOf(key.kind)) {
        return apply(job, key, v);
    }
    return Because("cannot be set", "不能在设计文件里设置");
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

// An unknown key gives false as well, so this does not tell a flag from a mistyped name;
// IsKnownKey does.
bool TakesValue(const std::string& key) {
    const Key* k = Find(key);
    return k && k->TakesValue();
}

std::optional<Refusal> ApplyOption(RenderJob& job, const std::string& key,
                                   const std::string& text) {
    const Key* k = Find(key);
    if (!k) {
        return design::About(key, Because("unknown option", "不认识的选项"));
    }
    // The setters say only the reason, and the key is added here. The text is borrowed for the
    // length of this call.
    if (auto refusal = Apply(job, *k, Value{&text, nullptr})) {
        return design::About(key, std::move(*refusal));
    }
    return std::nullopt;
}

std::optional<Refusal> ApplyJson(RenderJob& job, const std::string& key, const QJsonValue& value) {
    const Key* k = Find(key);
    if (!k) {
        return design::About(key, Because("unknown key", "不认识的键"));
    }
    // Stops at this one key and leaves the job as it was when the value is refused; keys applied
    // before it stay applied.
    if (auto refusal = Apply(job, *k, Value{nullptr, &value})) {
        return design::About(key, std::move(*refusal));
    }
    return std::nullopt;
}

std::string PlaceOf(const RenderJob& job, const std::string& key) {
    const auto it = job.origin.find(key);
    // A key with no recorded place is named as the option that sets it, for example "--seal-size".
    return it == job.origin.end() ? "--" + key : it->second;
}

bool IsUnitKey(const std::string& key) {
    return key == "unit" || key == "form";
}

QStringList KeysInApplyOrder(const QJsonObject& entry) {
    QStringList keys;
    // The form goes before the unit: ApplyForm puts the job in millimetres, after which "unit":
    // "mm" changes nothing and "px" is refused with the form as the reason.
    for (const char* first : {"form", "unit"}) {
        if (entry.contains(first)) {
            keys << first;
        }
    }
    // QJsonObject walks its keys in sorted order, not in the file's order. So "char-height" is
    // applied before "main-width", and of a line's two places "sub-text1-middle" comes before
    // "sub-text1-top", which then decides.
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
    // The name keeps its general word; for the other texts the form's label is looked up among
    // what it needs and what it may have.
    if (form && tooLong.key != std::string_view("main-text")) {
        for (const auto& list : {form->needs, form->optional}) {
            for (const auto& [key, label] : list) {
                if (tooLong.key == std::string_view(key)) {
                    // A label is cut at its first full-width comma, which drops the explanation
                    // after it. Without a comma, find gives npos and substr keeps the whole label.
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
    // Assigns only the settings part of the renderer. The main text has to be set after this, as
    // the assignment brings the text in s with it.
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
    // ResolveMillimetres has joined the fixed line to the end of the main text, so the name is
    // what remains without it. The text must really end in that line, or the size taken off would
    // be wrong.
    const std::string name = all.substr(0, all.size() - fixedLine.size());
    const std::vector<std::string> characters = SplitCharacters(name);
    std::string text;
    // Adds one character of the name at a time and measures the grid with the fixed line behind
    // it. At index 8 the text has nine characters, so if that is the first to fail, 8 is the most
    // that fits.
    for (std::size_t count = 0; count < characters.size(); ++count) {
        text += characters[count];
        const double lowest = LowestGridCharacterMm(s, x, text + fixedLine);
        // A result of zero or less is not taken for a height and does not count as too small.
        if (lowest > 0 && lowest < kLegibleGridMm) {
            // Reports the length of the whole name and the most that fits, both without the fixed
            // line. The most is at least 1, even when the first character already fails.
            return TextTooLong{"main-text", static_cast<int>(characters.size()),
                               std::max(static_cast<int>(count), 1)};
        }
    }
    return std::nullopt;
}

} // namespace

// Turns the lengths of a millimetre design into the settings and extras that are drawn, and leaves
// a pixel design untouched. It changes the job: where a form joins sub-text1 to the main text, a
// second run would find sub-text1 empty.
std::optional<Refusal> ResolveMillimetres(RenderJob& job) {
    if (!job.millimetres) {
        return std::nullopt;
    }
    // A copy, so the span worked out below is used for drawing while job.millimetres keeps what
    // the design gave, which is what DesignOfJob writes.
    MillimetreDesign d = *job.millimetres;
    SealSettings& s = job.settings;
    SealExtras& x = job.extras;
    std::string fixedLine; // the line a grid form reads after the name (合同专用章, …)
    if (job.form) {
        std::string missing, missingZh;
        // All empty texts are gathered before refusing, so one message names everything the form
        // still needs. A key other than the three named here is taken for the bottom text.
        for (const auto& [key, what] : job.form->needs) {
            const std::string k = key;
            const bool empty = k == "main-text"   ? s.m_strMainText.IsEmpty()
                               : k == "sub-text1" ? s.m_strSubText1.IsEmpty()
                               : k == "sub-text2" ? s.m_strSubText2.IsEmpty()
                                                  : x.bottomText.IsEmpty();
            if (empty) {
                missing += (missing.empty() ? "" : " and ") + k + " (" + what + ")";
                missingZh +=
                    (missingZh.empty() ? "" : "和") + LabelOf(k).toStdString() + "（" + what + "）";
            }
        }
        if (!missing.empty()) {
            return design::About("form",
                                 Because(std::string(job.form->name) + " needs " + missing,
                                         std::string(job.form->name) + "需要填写" + missingZh));
        }
        if (job.form->joinSubText1) {
            // Remembered before sub-text1 is emptied, since TooManyToCut has to take the same line
            // off the main text again.
            fixedLine = s.m_strSubText1.Bytes();
            s.m_strMainText = CString(s.m_strMainText.Bytes() + fixedLine);
            s.m_strSubText1 = CString();
        }
    }
    // A height equal to the width passes, so a design may state both for a circle.
    if (x.shape == SealShape::Circle && d.height && *d.height != d.width) {
        return design::About("height",
                             Because("a circle is as tall as it is wide; give shape ellipse or "
                                     "rectangle for another height",
                                     "圆形的高度等于宽度；要另设高度，请把形状改为椭圆或矩形"));
    }
    if (!(d.bottom.span > 0)) {
        // A code along the lower arc: so many degrees a character, as seal makers space it.
        const int n = static_cast<int>(SplitCharacters(x.bottomText.Bytes()).size());
        // There is one gap less than there are characters, at 7 degrees each: 13 characters span
        // 84 degrees, 30 would need 203 and are held to 160, and one or none gives 0.
        d.bottom.span = std::clamp(7.0 * std::max(n - 1, 0), 0.0, 160.0);
    }
    // This is the three-argument function, not the setter of the same name above. It fills in the
    // settings and extras, and its result names a text that does not fit.
    std::optional<TextTooLong> tooLong = ApplyMillimetres(d, s, x);
    // The printed size is the design's width. PixelsOnly refuses "diameter-mm" and "height-mm" in
    // a millimetre design, so this overrides nothing the user gave in it.
    job.diameterMm = d.width;
    job.heightMm.reset();
    // Measures the grid with the settings just filled in, so it has to come after
    // ApplyMillimetres, and only when that found no text too long.
    if (!tooLong && job.form && x.mainTextGrid) {
        tooLong = TooManyToCut(s, x, fixedLine);
    }
    if (tooLong) {
        Refusal refusal = Because("has " + std::to_string(tooLong->characters) + " characters; " +
                                      (job.form ? std::string(job.form->name) : "this seal") +
                                      " takes at most " + std::to_string(tooLong->most),
                                  TooLongMessage(*tooLong, job.form));
        refusal.most = tooLong->most;
        return design::About(tooLong->key, std::move(refusal));
    }
    return std::nullopt;
}

// Returns the first fault only: the colour, then the keys in the table's order. It catches the
// numbers that ApplyDialogNumber and ApplyColour store without checking them against the key's
// range.
std::optional<Refusal> Validate(const RenderJob& job) {
    // With an #RRGGBB colour set the number is not used, so it is not checked.
    if (!job.extras.color && (job.settings.m_nColor < 0 || job.settings.m_nColor > 2)) {
        return design::About("color", ColourRefusal());
    }
    for (const Key& key : design::DesignKeys()) {
        // A millimetre design's lengths were checked in millimetres.
        if (key.kind == Kind::Int && key.range && !job.millimetres) {
            const int v = job.settings.*key.number;
            if (v < key.range->min || v > key.range->max) {
                // The dialog's own key: its prompt, as the dialog says it.
                const std::string prompt = rules::RangePrompt(key.range->min, key.range->max);
                // Made as a range refusal first for its English and its limits; the Chinese is
                // then replaced by the dialog's wording.
                Refusal refusal = WholeNumberFromTo(key.range->min, key.range->max);
                refusal.chinese = prompt;
                refusal.prompt = prompt;
                return design::About(std::string(key.name), std::move(refusal));
            }
        }
    }
    return std::nullopt;
}

// Writes settings as the keys ApplyJson reads. The newer keys are compared with a freshly made
// SealExtras, while the dialog's numbers, texts, star and colour are written even at their
// defaults.
QJsonObject DesignOf(const SealSettings& s, const SealExtras& x) {
    QJsonObject o;
    const SealExtras defaults;
    // The newer keys only where they differ: a classic design stays a classic design file.
    for (const Key& key : design::DesignKeys()) {
        if (key.kind == Kind::ExtraInt && x.*key.extra != defaults.*key.extra) {
            o.insert(NameOf(key), x.*key.extra);
        } else if (key.kind == Kind::ExtraText && !(x.*key.extraText).IsEmpty()) {
            o.insert(NameOf(key), (x.*key.extraText).ToQString());
        } else if (key.kind == Kind::ExtraFlag && x.*key.flag != defaults.*key.flag) {
            o.insert(NameOf(key), x.*key.flag);
        } else if (key.kind == Kind::Picture && !x.centreImageFile.empty()) {
            o.insert(NameOf(key), QString::fromStdString(x.centreImageFile));
        }
    }
    if (x.shape != SealShape::Circle) {
        o.insert("shape", x.shape == SealShape::Ellipse ? "ellipse" : "rectangle");
    }
    // A circle's height is left out even when one is set.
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
        // Written as a boolean: true for Customary and false for None. The third way,
        // CompoundSurname, is the default and is not written.
        o.insert("complete-name", x.completeName == NameCompletion::Customary);
    }
    for (const Key& key : design::DesignKeys()) {
        if (key.kind == Kind::StyleFace && !(x.*key.style).face.IsEmpty()) {
            // A face from a font file is written as its family: the file is the design's own
            // key, and the name it draws under lives only as long as the process.
            const QString face = (x.*key.style).face.ToQString();
            const QString family = FamilyOfFileFace(face);
            // An empty family means that the face did not come from a file, and its name is then
            // written as it is.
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
            // The exact colour goes first, as it takes precedence over the number; it is written
            // in the "#rrggbb" spelling that ApplyColour reads.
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

// Starts from the pixel design and swaps its lengths for the millimetre ones, so texts, colour and
// flags are written by the same code for both sorts of design.
QJsonObject DesignOfJob(const RenderJob& job) {
    if (!job.millimetres) {
        return DesignOf(job.settings, job.extras);
    }
    QJsonObject o = DesignOf(job.settings, job.extras);
    // The pixel lengths are the resolved ones (or the pixel defaults): a millimetre design
    // holds its own.
    for (const Key& key : design::DesignKeys()) {
        // (The security details' counts and seed are no lengths: they stay.)
        const bool length = key.group != design::KeyGroup::Security || key.setMm;
        // Left in, these pixel numbers would be read as millimetres, or refused, when the file is
        // opened again.
        if ((key.kind == Kind::Int || key.kind == Kind::ExtraInt || key.kind == Kind::SealHeight) &&
            length) {
            o.remove(NameOf(key));
        }
    }
    o.insert("unit", "mm");
    if (job.form) {
        o.insert("form", job.form->name);
    }
    const MillimetreDesign& d = *job.millimetres;
    for (const Key& key : design::DesignKeys()) {
        // A key without getMm has no millimetre reading; what DesignOf wrote for it stands.
        if (!key.getMm) {
            continue;
        }
        // A line's place is the design's only when the design gave it: else the form or the
        // layout decides it again when the file is opened.
        const std::string_view name = key.name;
        // Written as though the design had given it, a place would count as the design's own when
        // read back and no longer follow the form.
        if ((name == "sub-text1-top" || name == "sub-text1-middle") && !d.subText1.placed) {
            continue;
        }
        if ((name == "sub-text2-top" || name == "sub-text2-middle") && !d.subText2.placed) {
            continue;
        }
        // Empty when the design holds no value for the key, which then stays out of the file.
        if (const auto v = key.getMm(d)) {
            // Rounded to a thousandth, so that digits left over from arithmetic do not get into
            // the file: 1.23456 becomes 1.235.
            o.insert(NameOf(key), std::round(*v * 1000) / 1000);
        }
    }
    // The seed goes with the wear even when it has its default value; without wear neither is
    // added here.
    if (job.extras.wear != 0) {
        o.insert("wear", job.extras.wear);
        o.insert("wear-seed", job.extras.wearSeed);
    }
    return o;
}

namespace {

// Whether the first thing in the text, after blanks, opens an object or an array.
bool StartsLikeADesign(const QByteArray& bytes) {
    // Skips the four blanks that JSON allows and decides by the first other character; empty or
    // blank text gives false.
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

// Returns the entries, or nothing with *error filled in, so error must point to a Refusal. On
// success *error is left as it was. The entries are only split up here; their keys are checked
// when they are applied.
std::optional<DesignFile> LoadDesignFile(const std::string& path, design::Refusal* error) {
    // The English names the file; the Chinese is said after the file's name by the desktop.
    const auto refuse = [&](const std::string& english, const std::string& chinese) {
        *error = Because(path + english, chinese);
        return std::nullopt;
    };
    // Takes the code as an argument, because a close between the failure and this call can change
    // errno.
    const auto systemError = [&](int code) {
        const std::string chinese = code == ENOENT   ? "文件不存在"
                                    : code == EACCES ? "没有读取权限"
                                    : code == EISDIR
                                        ? "这是一个文件夹"
                                        : "无法读取（" + std::string(std::strerror(code)) + "）";
        return refuse(": " + std::string(std::strerror(code)), chinese);
    };
    const auto tooLarge = [&] {
        // Shifting by 20 divides by 1048576, which turns the limit in bytes into whole megabytes.
        return refuse(": larger than " + std::to_string(kMaxDesignFileBytes >> 20) + " MB",
                      "文件大于 " + std::to_string(kMaxDesignFileBytes >> 20) + " MB");
    };
    // Only a regular file of a sane size: /dev/zero, a FIFO or a terminal would be read until
    // memory runs out, or forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return systemError(errno);
    }
    struct stat st {};
    // Asked of the open descriptor and not of the path, so what is tested is what is read.
    // O_NONBLOCK lets the open return at once for a FIFO that has no writer, so this test is
    // reached.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(": not a regular file", "不是普通文件");
    }
    // Turns away a large file before any of it is read; the loop below counts again, because the
    // size may change.
    if (st.st_size > kMaxDesignFileBytes) {
        ::close(fd);
        return tooLarge();
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came; reading goes on where it was.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Saved first, as close may set errno itself.
            const int code = errno;
            ::close(fd);
            return systemError(code);
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, n);
        // Checked after each piece, so at most one buffer beyond the limit is held.
        if (bytes.size() > kMaxDesignFileBytes) { // it grew while being read
            ::close(fd);
            return tooLarge();
        }
    }
    ::close(fd);
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    // Parsing can fail although the text is valid JSON, when it is a lone value. In brackets it
    // becomes an array's element: 42 is read as [42], and the message can say that the file holds
    // a number.
    if (parse.error != QJsonParseError::NoError && !StartsLikeADesign(bytes)) {
        // A number, a string, true, false or null on its own is JSON, just not a design.
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + bytes + "]", &parse);
        if (parse.error == QJsonParseError::NoError) {
            return refuse(": holds " + KindOf(wrapped.array().first()) +
                              ", not a design (a JSON object, or an array of objects)",
                          "内容不是一个设计（应为 JSON 对象）");
        }
        // The bracketed attempt overwrote parse, and its offsets count the added bracket; parsing
        // the plain bytes again restores the right place.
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
        return refuse(":" + std::to_string(line) + ":" + std::to_string(column) +
                          ": not valid JSON: " + parse.errorString().toStdString(),
                      "不是有效的 JSON（第 " + std::to_string(line) + " 行第 " +
                          std::to_string(column) + " 列）");
    }
    DesignFile design;
    // A lone object and an array of one both give a single entry; isArray keeps the difference for
    // the caller.
    if (doc.isObject()) {
        design.entries.push_back(doc.object());
        return design;
    }
    design.isArray = true;
    const QJsonArray array = doc.array();
    // Compared before any entry is copied. An empty array passes and gives a design file with no
    // entries.
    if (array.size() > kMaxDesignsInFile) {
        return refuse(": " + std::to_string(array.size()) + " designs, more than " +
                          std::to_string(kMaxDesignsInFile) + " in one file",
                      "一个文件里有 " + std::to_string(array.size()) + " 个设计，超过 " +
                          std::to_string(kMaxDesignsInFile) + " 个");
    }
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array[i].isObject()) {
            // Messages count entries from 1, while the loop counts from 0. One entry that is no
            // object refuses the whole file.
            return refuse(": entry " + std::to_string(i + 1) + ": not an object",
                          "第 " + std::to_string(i + 1) + " 项不是对象");
        }
        design.entries.push_back(array[i].toObject());
    }
    return design;
}

} // namespace design

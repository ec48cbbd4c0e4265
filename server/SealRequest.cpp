/*
 * Turns the body of a POST or the query of a GET into a SealRequest, or into the RequestError that
 * tells the client why not. Both parsers check the raw text first, then apply the keys one by one
 * to the render job (the server's own keys set flags instead), and end with CheckAtOnce and the
 * canonical text. PrepareSeal is the second stage and relies on the job and format a parser has
 * set: it loads files, resolves the output and holds a raster to the size limit. Each step stops
 * at its first problem. Nothing that changes is shared between calls, so all state travels in the
 * request.
 */
#include "server/SealRequest.h"

#include "server/HttpExchange.h"

#include "design/KeyRules.h"
#include "export/PictureFiles.h"
#include "export/TextFaces.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <set>
#include <vector>

using namespace design;

using namespace output;

namespace server {

namespace {

// Keys of the server's own: how the answer is made, not what is drawn.
enum class ServerKey { Check, Strict, Download };
const std::pair<const char*, ServerKey> kServerKeys[] = {
    {"check", ServerKey::Check}, {"strict", ServerKey::Strict}, {"download", ServerKey::Download}};

bool IsFontFileKey(const std::string& key) {
    const design::DesignKey* k = design::FindDesignKey(key);
    return k && k->kind == design::KeyKind::FontFile;
}

// A key is echoed in an error as it was sent, up to this many bytes (then "…"): an unknown
// key of 60 KB is not sent back whole.
constexpr std::size_t kEchoedKeyBytes = 64;

std::string Echoed(std::string key) {
    if (key.size() <= kEchoedKeyBytes) {
        return key;
    }
    std::size_t cut = kEchoedKeyBytes;
    // key[cut] is the first byte dropped; while it is a continuation byte (10xxxxxx) the cut would
    // split a character. In a key of three-byte characters byte 64 is the second byte of the 22nd,
    // so the cut moves back to 63 and 21 whole characters stay.
    while (cut > 0 && (static_cast<unsigned char>(key[cut]) & 0xC0) == 0x80) {
        --cut; // not inside a character
    }
    key.resize(cut);
    return key + "…";
}

// The key comes last here but third in RequestError, so the arguments change places. Building
// errors through this function is what keeps a long key from being echoed whole.
RequestError Bad(std::string message, std::string chinese, std::string key = {}, int status = 400) {
    return RequestError{status, std::move(message), Echoed(std::move(key)), std::move(chinese)};
}

RequestError Bad(const design::Refusal& refusal, int status = 400) {
    return Bad(refusal.english, refusal.chinese, refusal.key, status);
}

// What a JSON text holds that its parser lets through: a key given twice in one object (the
// parser keeps the last), and strings with a NUL or half of a surrogate pair ("\ud800"),
// which no text of a seal can hold. The text is known to be valid JSON.
std::optional<RequestError> AmbiguousJson(const QByteArray& json) {
    // One object or array still open. Keys are kept per object, so the same name in two nested
    // objects is no duplicate. expectKey is true after "{" and after a comma in an object, and is
    // cleared once the key is read, so a text value is not taken for a key.
    struct Level {
        bool object = false;
        bool expectKey = false;
        std::set<QString> keys;
    };
    // Nesting is followed on this vector, not by recursion, so a deeply nested body does not use
    // up the thread's stack.
    std::vector<Level> stack;
    for (qsizetype i = 0; i < json.size();) {
        const char c = json[i];
        if (c == '{' || c == '[') {
            stack.push_back({c == '{', c == '{', {}});
            ++i;
        } else if (c == '}' || c == ']') {
            if (!stack.empty()) {
                stack.pop_back();
            }
            ++i;
        } else if (c == ',') {
            // A comma in an array leaves expectKey false: its strings are values.
            if (!stack.empty() && stack.back().object) {
                stack.back().expectKey = true;
            }
            ++i;
        } else if (c == '"') {
            qsizetype end = i + 1;
            bool escaped = false;
            // A backslash takes the next byte with it, so \" does not end the string. Going byte
            // by byte is enough, because no byte of a multi-byte UTF-8 character equals a quote or
            // a backslash.
            while (end < json.size() && json[end] != '"') {
                escaped |= json[end] == '\\';
                end += json[end] == '\\' ? 2 : 1;
            }
            const QByteArray token = json.mid(i, end - i + 1);
            QString text = QString::fromUtf8(token.mid(1, token.size() - 2));
            if (escaped) {
                text = QJsonDocument::fromJson("[" + token + "]").array().first().toString();
            }
            for (qsizetype k = 0; k < text.size(); ++k) {
                const QChar ch = text[k];
                const bool paired =
                    ch.isHighSurrogate() && k + 1 < text.size() && text[k + 1].isLowSurrogate();
                if (ch.isNull() || (ch.isSurrogate() && !paired)) {
                    return ch.isNull()
                               ? Bad("the body holds a NUL character in a text",
                                     "请求内容的文字里有空字符")
                               : Bad("the body holds half of a surrogate pair (\\u" +
                                         QString::number(ch.unicode(), 16).toStdString() +
                                         ") in a text",
                                     "请求内容的文字里有不成对的代理项（\\u" +
                                         QString::number(ch.unicode(), 16).toStdString() + "）");
                }
                // Steps over the low half of a pair, which would otherwise be met alone on the
                // next turn and refused.
                k += paired ? 1 : 0;
            }
            if (!stack.empty() && stack.back().object && stack.back().expectKey) {
                if (!stack.back().keys.insert(text).second) {
                    return Bad("given more than once", "重复给出", text.toStdString());
                }
                stack.back().expectKey = false;
            }
            i = end + 1;
        } else {
            // Colons, spaces, numbers and the words true, false and null say nothing about keys or
            // texts.
            ++i;
        }
    }
    return std::nullopt;
}

// A key no request may give, or nullopt.
std::optional<RequestError> Refused(const std::string& key, const ServiceOptions& options) {
    // Judged by the key's name alone, before its value is read. "output" is refused whatever the
    // options; font files and pictures only where no folder is set, so the client learns which
    // option is lacking.
    if (key == "output") {
        return Bad("the server writes no files: the image is the response",
                   "服务器不写文件：图像就是回应", key);
    }
    if (IsFontFileKey(key) && options.fontFolder.empty()) {
        return Bad("this server takes no font files (its operator names a folder with --fonts)",
                   "本服务器不接受字体文件（须由管理员用 --fonts 指定文件夹）", key);
    }
    if (key == "centre-image" && options.pictureFolder.empty()) {
        return Bad("this server takes no pictures (its operator names a folder with --pictures)",
                   "本服务器不接受图片（须由管理员用 --pictures 指定文件夹）", key);
    }
    return std::nullopt;
}

void SetServerKey(SealRequest& request, ServerKey which, bool on) {
    switch (which) {
    case ServerKey::Check:
        request.check = on;
        break;
    case ServerKey::Strict:
        request.strict = on;
        break;
    case ServerKey::Download:
        request.download = on;
        break;
    }
}

const ServerKey* FindServerKey(const std::string& key) {
    // Bound by reference on purpose: the pointer returned leads into the static table and stays
    // valid, where one into a copy would dangle.
    for (const auto& [name, which] : kServerKeys) {
        if (key == name) {
            return &which;
        }
    }
    return nullptr;
}

// A flag's value as a query writes it: "", "1", "true", "yes" or "0", "false", "no".
std::optional<bool> QueryFlag(const std::string& text) {
    if (text.empty() || text == "1" || text == "true" || text == "yes") {
        return true;
    }
    if (text == "0" || text == "false" || text == "no") {
        return false;
    }
    // Anything else, such as "on" or "TRUE", is neither, and the caller refuses it instead of
    // taking it for false.
    return std::nullopt;
}

// What a request's keys are checked against as soon as they are read, at no cost: the
// format and the options that must fit it.
std::optional<RequestError> CheckAtOnce(SealRequest& request) {
    RenderJob& job = request.job;
    // The default goes into the job itself, because FormatFor reads the format from there.
    if (!job.format) {
        job.format = "png";
    }
    design::Refusal refusal;
    const std::optional<OutputFormat> format = FormatFor(job, &refusal);
    if (!format) {
        // Set whatever FormatFor reported, so the client is pointed at "format".
        refusal.key = "format";
        return Bad(refusal);
    }
    request.format = *format;
    // Needs the format just resolved: the rules are checked against its file name extension.
    if (auto broken = design::CheckKeyRules(job, ExtensionOf(request.format))) {
        return Bad(*broken);
    }
    return std::nullopt;
}

} // namespace

// Changes the job in place, so DrawSeal works on its own copy of the request. The order matters:
// the fonts are loaded before the millimetres are resolved, since that measures the faces, and the
// output is resolved from a job that has passed Validate. On an early return request.output may be
// unset, so callers use it only after nullopt.
std::optional<RequestError> PrepareSeal(SealRequest& request, const ServiceOptions& options) {
    RenderJob& job = request.job;
    if (!job.fontFiles.empty()) {
        if (auto problem =
                LoadFontFiles(job, {options.fontFolder, "the server's font folder (--fonts)",
                                    "服务器的字体文件夹（--fonts）"})) {
            return Bad(*problem);
        }
    }
    // Called for every design, unlike the font files above, which are loaded only when the job
    // names some.
    if (auto problem =
            LoadCentreImage(job, {options.pictureFolder, "the server's picture folder (--pictures)",
                                  "服务器的图片文件夹（--pictures）"})) {
        return Bad(*problem);
    }
    if (auto problem = ResolveMillimetres(job)) {
        return Bad(*problem);
    }
    if (auto problem = Validate(job)) {
        return Bad(*problem);
    }
    // Resolved once, here, into what it will be: drawn and encoded from this, and checked in
    // its view. No pixel limit is held yet, so that a raster too wide for this server is told
    // apart from a design that cannot be drawn.
    design::Refusal refusal;
    request.output = ResolveOutput(job, &refusal, std::nullopt);
    // The key to blame when the size is at fault, the first that applies: a job with both
    // diameterMm and heightMm set is reported under "diameter-mm". It serves both a refusal that
    // names no key and the 413 below.
    const char* sizeKey = job.millimetres  ? "dpi"
                          : job.diameterMm ? "diameter-mm"
                          : job.heightMm   ? "height-mm"
                                           : "scale";
    if (!request.output) {
        if (refusal.key.empty()) {
            refusal.key = sizeKey;
        }
        return Bad(refusal);
    }
    const OutputGeometry* geometry = &request.output->geometry;
    const bool raster = request.format == OutputFormat::Bmp || request.format == OutputFormat::Png;
    // Only rasters are held to the limit, by their longer side: with a limit of 4000, an image of
    // 3000 x 4200 is refused and one of 4000 x 4000 is drawn. The answer is 413, not 400, because
    // the design itself could be resolved.
    if (raster && std::max(geometry->side, geometry->Height()) > options.maxImageSide) {
        const std::string wide = std::to_string(std::max(geometry->side, geometry->Height()));
        const std::string most = std::to_string(options.maxImageSide);
        return Bad("the image would be " + wide + " pixels wide; this server draws at most " +
                       most + " (lower the dpi or the size)",
                   "图像将宽 " + wide + " 像素；本服务器最多绘制 " + most +
                       " 像素（请降低分辨率或尺寸）",
                   sizeKey, 413);
    }
    return std::nullopt;
}

namespace {

// Sorting makes the order of sending irrelevant: star=false and main-text=A give "main-text=A",
// then "star=false", each ended by a newline. The vector is taken by value so that it can be
// sorted here.
std::string Canonical(std::vector<std::pair<std::string, std::string>> pairs) {
    std::sort(pairs.begin(), pairs.end());
    std::string out;
    for (const auto& [key, value] : pairs) {
        out += key;
        out += '=';
        out += value;
        out += '\n';
    }
    return out;
}

std::string TextOfJson(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString().toStdString();
    case QJsonValue::Bool:
        return value.toBool() ? "true" : "false";
    case QJsonValue::Double:
        // 17 significant digits tell any two doubles apart, while 80 and 8e1, being the same
        // number, both give "80".
        return QString::number(value.toDouble(), 'g', 17).toStdString();
    default:
        // Null, arrays and objects are written inside an array, since a QJsonDocument is made from
        // an array or an object: null becomes "[null]".
        return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
    }
}

} // namespace

// Decodes each character and checks the result. The lead byte gives the length, the first bits of
// the code and the smallest code that length may hold. For E4 B8 AD the code goes from 4 to 0x138
// to 0x4E2D, which is at least 0x800 and so accepted. Empty input is valid.
bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
        const unsigned char lead = byte(i);
        int length = 0;
        char32_t min = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, min = 0x80, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, min = 0x800, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, code = lead & 0x07;
        } else {
            return false;
        }
        // Comes before the continuation bytes are read, so a character cut off at the end is
        // refused without reading past it.
        if (i + length > bytes.size()) {
            return false;
        }
        for (int k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (byte(i + k) & 0x3F);
        }
        // The bit patterns alone let these through: C0 AF decodes to 0x2F, below the 0x80 two
        // bytes must reach; ED A0 80 gives the surrogate 0xD800; a lead byte of F5 gives a code
        // past 0x10FFFF.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

ParsedRequest ParseJsonDesign(const QByteArray& body, const ServiceOptions& options) {
    // First, because the later steps and the texts echoed in errors take the body to be UTF-8.
    if (!IsValidUtf8(std::string_view(body.constData(), static_cast<std::size_t>(body.size())))) {
        return Bad("the body is not UTF-8 text", "请求内容不是 UTF-8 文字");
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return Bad("the body is not JSON: " + parseError.errorString().toStdString() + " at byte " +
                       std::to_string(parseError.offset),
                   "请求内容不是有效的 JSON（第 " + std::to_string(parseError.offset) + " 字节）");
    }
    if (!document.isObject()) {
        return Bad("the body is not a design: give one JSON object of design keys",
                   "请求内容不是设计：应为一个由设计键组成的 JSON 对象");
    }
    // Scans the raw body, since the parsed document has already dropped all but the last of a
    // repeated key. It must follow the parse: the scan relies on the text being valid JSON.
    if (auto ambiguous = AmbiguousJson(body)) {
        return *ambiguous;
    }
    const QJsonObject entry = document.object();
    SealRequest request;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const QString& name : KeysInApplyOrder(entry)) {
        const std::string key = name.toStdString();
        const QJsonValue value = entry.value(name);
        // Looked up before the design's keys and never passed to ApplyJson, so the job does not
        // see them. Only JSON's true and false will do here; 1 or "true", which a query may write,
        // is refused.
        if (const ServerKey* which = FindServerKey(key)) {
            if (!value.isBool()) {
                return Bad("takes true or false", "应为 true 或 false", key);
            }
            SetServerKey(request, *which, value.toBool());
            continue;
        }
        if (auto refused = Refused(key, options)) {
            return *refused;
        }
        if (auto reason = ApplyJson(request.job, key, value)) {
            return Bad(*reason);
        }
        request.job.origin[key] = key;
        // Recorded only once ApplyJson has accepted the value.
        pairs.emplace_back(key, TextOfJson(value));
    }
    if (auto problem = CheckAtOnce(request)) {
        return *problem;
    }
    request.canonical = Canonical(std::move(pairs));
    return request;
}

ParsedRequest ParseQueryDesign(const std::multimap<std::string, std::string>& params,
                               const ServiceOptions& options, std::string_view target) {
    SealRequest request;
    // What a JSON body may not hold, a query may not either: a broken escape, a NUL.
    if (std::string key; QueryHasBadEscape(target, &key)) {
        // Looked for in the target as sent, because params has already been decoded.
        return Bad("the query holds a % not followed by two hexadecimal digits",
                   "查询里有 % 后面不是两位十六进制数字", key);
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    // The multimap is sorted, so upper_bound jumps from one distinct key to the next. Past this
    // loop each key has exactly one value, which the loops below rely on.
    for (auto it = params.begin(); it != params.end(); it = params.upper_bound(it->first)) {
        if (params.count(it->first) > 1) {
            return Bad("given more than once", "重复给出", it->first);
        }
    }
    for (const auto& [key, value] : params) {
        // The key is named only when it is itself readable; if the key is what is broken, the
        // error carries none.
        if (!IsValidUtf8(key) || !IsValidUtf8(value)) {
            return Bad("the query is not UTF-8 text", "查询不是 UTF-8 文字",
                       IsValidUtf8(key) ? key : std::string());
        }
        if (key.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
            return Bad("the query holds a NUL character in a text", "查询的文字里有空字符",
                       key.find('\0') == std::string::npos ? key : std::string());
        }
    }
    // A unit or a form first: it decides what the other values mean.
    for (const bool unitKeys : {true, false}) {
        // Two passes over the same parameters: IsUnitKey puts each key in exactly one of them, so
        // none is applied twice or left out.
        for (const auto& [key, value] : params) {
            if (IsUnitKey(key) != unitKeys) {
                continue;
            }
            if (const ServerKey* which = FindServerKey(key)) {
                const std::optional<bool> on = QueryFlag(value);
                if (!on) {
                    return Bad("takes 1 or 0 (true or false)", "应为 1 或 0（true 或 false）", key);
                }
                SetServerKey(request, *which, *on);
                continue;
            }
            if (auto refused = Refused(key, options)) {
                return *refused;
            }
            std::optional<design::Refusal> reason;
            std::string normal = value;
            // A flag goes through ApplyJson as a bool, so that 0 can turn it off, and is recorded
            // in one spelling: 1, yes and true all become "true" in the canonical text. An unknown
            // key goes on to ApplyOption, whose reason is the one answered.
            if (IsKnownKey(key) && !TakesValue(key)) {
                const std::optional<bool> on = QueryFlag(value);
                if (!on) {
                    return Bad("takes 1 or 0 (true or false)", "应为 1 或 0（true 或 false）", key);
                }
                reason = ApplyJson(request.job, key, QJsonValue(*on));
                normal = *on ? "true" : "false";
            } else {
                reason = ApplyOption(request.job, key, value);
            }
            if (reason) {
                return Bad(*reason);
            }
            request.job.origin[key] = key;
            pairs.emplace_back(key, normal);
        }
    }
    if (auto problem = CheckAtOnce(request)) {
        return *problem;
    }
    request.canonical = Canonical(std::move(pairs));
    return request;
}

const char* MediaTypeOf(OutputFormat format) {
    switch (format) {
    case OutputFormat::Bmp:
        return "image/bmp";
    case OutputFormat::Png:
        return "image/png";
    case OutputFormat::Svg:
        return "image/svg+xml";
    case OutputFormat::Pdf:
        return "application/pdf";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new format is not handled.
    return "application/octet-stream";
}

} // namespace server

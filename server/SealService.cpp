#include "server/SealService.h"
#include "render/surface/UsableCores.h"

#include "design/KeysJson.h"
#include "export/JobLayout.h"
#include "export/NameNotes.h"
#include "render/seal/SealForms.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string_view>
#include <thread>

using namespace seal;

using namespace design;

using namespace output;

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kJson = "application/json";

std::string JsonText(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// The routes the histogram and the log name; any other path counts as "other", so a scan of
// made-up paths cannot grow the metrics without bound, and a request refused before its
// request line could be read as "unread".
std::string RouteOf(const std::string& path) {
    if (path.empty()) {
        return "unread";
    }
    static const char* const kRoutes[] = {"/",
                                          "/page.js",
                                          "/page.css",
                                          "/api/v1/seal",
                                          "/api/v1/forms",
                                          "/api/v1/defaults",
                                          "/api/v1/keys",
                                          "/healthz",
                                          "/metrics",
                                          "/api/v1/openapi.json"};
    for (const char* route : kRoutes) {
        if (path == route) {
            return route;
        }
    }
    return "other";
}

// A file built into the program (server/page/…), read once.
const std::string& Resource(const char* name) {
    static std::mutex mutex;
    static std::map<std::string, std::string> cache;
    const std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(name);
    if (it == cache.end()) {
        QFile file(QString::fromUtf8(name));
        file.open(QIODevice::ReadOnly);
        it = cache.emplace(name, file.readAll().toStdString()).first;
    }
    return it->second;
}

std::string KeyOfPart(SealPart part) {
    switch (part) {
    case SealPart::Border:
        return "border-width";
    case SealPart::InnerRing:
        return "inner-ring";
    case SealPart::MainText:
        return "main-text";
    case SealPart::SubText1:
        return "sub-text1";
    case SealPart::SubText2:
        return "sub-text2";
    case SealPart::BottomText:
        return "bottom-text";
    case SealPart::Star:
        return "star-size";
    case SealPart::CentreImage:
        return "centre-image-size";
    case SealPart::ImageEdge:
    case SealPart::Frame:
    case SealPart::NoRoom:
    case SealPart::SizeAsked:
    case SealPart::TooSmall:
    case SealPart::RunsRound:
        return "";
    }
    return "";
}

QJsonArray TextPairs(const std::vector<std::pair<const char*, const char*>>& pairs) {
    QJsonArray out;
    for (const auto& [key, what] : pairs) {
        out.append(QJsonObject{{"key", key}, {"holds", QString::fromUtf8(what)}});
    }
    return out;
}

// page/openapi.json with the schema of every design key the service takes.
QJsonObject OpenApiDocument() {
    QJsonObject document =
        QJsonDocument::fromJson(QByteArray::fromStdString(Resource(":/page/openapi.json")))
            .object();
    QJsonObject components = document["components"].toObject();
    QJsonObject schemas = components["schemas"].toObject();
    QJsonObject schema = schemas["Design"].toObject();
    QJsonObject properties = schema["properties"].toObject();
    for (const design::DesignKey& key : design::DesignKeys()) {
        if (key.kind != design::KeyKind::Output) { // the image is the response
            properties.insert(QString::fromLatin1(key.name.data(), key.name.size()),
                              design::KeySchema(key));
        }
    }
    schema["properties"] = properties;
    schemas["Design"] = schema;
    components["schemas"] = schemas;
    document["components"] = components;
    return document;
}

QJsonObject FormsDocument() {
    QJsonArray forms;
    for (const SealForm& form : SealForms()) {
        const char* shape = form.shape == SealShape::Circle    ? "circle"
                            : form.shape == SealShape::Ellipse ? "ellipse"
                                                               : "rectangle";
        forms.append(QJsonObject{
            {"name", QString::fromUtf8(form.name)},
            {"alias", form.alias},
            {"description", QString::fromUtf8(form.description)},
            {"shape", shape},
            {"width-mm", form.design.width},
            {"height-mm", form.design.height.value_or(form.design.width)},
            {"star", form.star},
            {"face", QString::fromUtf8(form.face)},
            {"prints", QString::fromUtf8(form.fixedSubText1)},
            {"needs", TextPairs(form.needs)},
            {"optional", TextPairs(form.optional)},
        });
    }
    return QJsonObject{{"forms", forms}};
}

} // namespace

namespace {

// Whether an If-None-Match field matches a representation's entity tag, as a GET compares them:
// "*", or a list of tags, weak ones ("W/\"…\"") matching by their opaque part.
bool NoneMatch(const std::string& field, const std::string& etag) {
    std::size_t at = 0;
    while (at < field.size()) {
        while (at < field.size() && (field[at] == ' ' || field[at] == '\t' || field[at] == ',')) {
            ++at;
        }
        if (at >= field.size()) {
            break;
        }
        if (field[at] == '*') {
            return true;
        }
        if (field.compare(at, 2, "W/") == 0) {
            at += 2;
        }
        if (at >= field.size() || field[at] != '"') {
            return false; // not a list of tags
        }
        const std::size_t end = field.find('"', at + 1);
        if (end == std::string::npos) {
            return false;
        }
        if (field.compare(at, end - at + 1, etag) == 0) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

// The fonts a seal may be drawn with and the pictures it may show, as files: their names, sizes
// and times. An upgraded or added font or picture changes it, and with it every entity tag.
std::string FontsFingerprint(const std::string& fontFolder, const std::string& pictureFolder) {
    namespace fs = std::filesystem;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<std::string> roots = {"/usr/share/fonts", "/usr/local/share/fonts"};
    if (const char* home = std::getenv("HOME")) {
        roots.push_back(std::string(home) + "/.fonts");
        roots.push_back(std::string(home) + "/.local/share/fonts");
    }
    for (const std::string& folder : {fontFolder, pictureFolder}) {
        if (!folder.empty()) {
            roots.push_back(folder);
        }
    }
    std::vector<std::string> lines;
    for (const std::string& root : roots) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end;
             it.increment(ec)) {
            std::error_code stat;
            if (it->is_regular_file(stat)) {
                const auto size = it->file_size(stat);
                const auto time = it->last_write_time(stat).time_since_epoch().count();
                lines.push_back(it->path().string() + " " + std::to_string(size) + " " +
                                std::to_string(time));
            }
        }
    }
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines) {
        hash.addData(QByteArray::fromStdString(line + "\n"));
    }
    return hash.result().toHex().toStdString();
}

// ASCII letters in lower case: how header values that ignore case are compared.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The most header fields a request may have (a browser sends about twenty), and the longest
// one (a browser's longest, its cookies, stays well under).
constexpr std::size_t kMaxHeaderFields = 100;
constexpr std::size_t kMaxHeaderFieldBytes = 8 * 1024;
// The longest request target: a design in a query is some hundreds of bytes.
constexpr std::size_t kMaxTargetBytes = 8 * 1024;

// A request whose length could be read two ways, or that no HTTP/1.1 client sends: two
// Content-Lengths, one that is not digits alone, a transfer coding other than chunked, a length
// beside chunked, HTTP/1.1 without Host or with two; CONNECT and the target *; and too many
// header fields (431).
std::optional<RequestError> AmbiguousFraming(const HttpRequest& request) {
    if (request.headers.size() > kMaxHeaderFields) {
        return RequestError{
            431, "the request has more than " + std::to_string(kMaxHeaderFields) + " header fields",
            "", "请求的头部字段超过 " + std::to_string(kMaxHeaderFields) + " 个"};
    }
    for (const auto& [name, value] : request.headers) {
        if (name.size() + value.size() > kMaxHeaderFieldBytes) {
            return RequestError{431, "a header field of the request is too long", "",
                                "请求的某个头部字段太长"};
        }
    }
    const std::size_t count = request.HeaderCount("Content-Length");
    if (count > 1) {
        return RequestError{400, "the request gives its length more than once", "",
                            "请求多次给出长度"};
    }
    if (count == 1) {
        const std::string length = request.Header("Content-Length");
        if (length.empty() || length.find_first_not_of("0123456789") != std::string::npos) {
            return RequestError{400, "the request's length is not a number", "",
                                "请求的长度不是数字"};
        }
    }
    if (request.HasHeader("Transfer-Encoding")) {
        const std::string coding = Lower(request.Header("Transfer-Encoding"));
        if (request.HeaderCount("Transfer-Encoding") > 1 || coding != "chunked") {
            return RequestError{400, "the request's transfer coding is not chunked alone", "",
                                "请求的传输编码不只是 chunked"};
        }
        if (count > 0) {
            return RequestError{400, "the request gives both a length and a transfer coding", "",
                                "请求同时给出长度和传输编码"};
        }
    }
    if (request.version == "HTTP/1.1" && !request.HasHeader("Host")) {
        return RequestError{400, "an HTTP/1.1 request names its Host", "",
                            "HTTP/1.1 请求须给出 Host"};
    }
    if (request.HeaderCount("Host") > 1) {
        return RequestError{400, "the request names its Host more than once", "",
                            "请求多次给出 Host"};
    }
    // No tunnels and no questions about the server as a whole: nothing here answers them.
    if (request.method == "CONNECT") {
        return RequestError{400, "CONNECT is not served here", "", "这里不提供 CONNECT"};
    }
    if (request.target == "*") {
        return RequestError{400, "the target * is not served here", "", "这里不提供目标 *"};
    }
    return std::nullopt;
}

// What each path takes; any other method is answered 405 with these.
const char* AllowedMethods(const std::string& path) {
    if (path == "/api/v1/seal") {
        return "GET, HEAD, POST, OPTIONS";
    }
    for (const char* known : {"/", "/page.js", "/page.css", "/api/v1/openapi.json", "/api/v1/forms",
                              "/api/v1/defaults", "/api/v1/keys", "/healthz", "/metrics"}) {
        if (path == known) {
            return "GET, HEAD, OPTIONS";
        }
    }
    return nullptr;
}

// A media type as it is compared: its type and subtype, without parameters, in lower case.
std::string MediaType(const std::string& field) {
    std::string media = field.substr(0, field.find(';'));
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    media.erase(media.begin(), std::find_if_not(media.begin(), media.end(), space));
    media.erase(std::find_if_not(media.rbegin(), media.rend(), space).base(), media.end());
    return Lower(media);
}

} // namespace

std::variant<DrawnSeal, RequestError> DrawSeal(SealRequest request, const ServiceOptions& options) {
    const RenderDeadline deadline(std::chrono::milliseconds(options.renderTimeLimitMs));
    const auto tooCostly = [&] {
        const design::Refusal took = TookTooLong();
        return RequestError{
            400, "this design costs too much to draw: " + took.english + " on this server", "",
            "这个设计绘制代价太高：" + took.chinese + "（本服务器）"};
    };
    if (auto problem = PrepareSeal(request, options)) {
        return *problem;
    }
    DrawnSeal drawn;
    if (request.check || request.strict) {
        drawn.warnings = CheckLayout(request.job, *request.output);
        if (RenderDeadline::Passed()) {
            return tooCostly();
        }
        if (request.strict && !drawn.warnings.empty()) {
            return RequestError{400, "strict: " + Describe(drawn.warnings.front()),
                                KeyOfPart(drawn.warnings.front().part),
                                "严格检查：" +
                                    DescribeInChinese(drawn.warnings.front()).toStdString()};
        }
    }
    if (auto problem = RenderToBytes(request.job, *request.output, &drawn.bytes)) {
        return RenderDeadline::Passed()
                   ? tooCostly()
                   : RequestError{400, problem->english, problem->key, problem->chinese};
    }
    return drawn;
}

} // namespace server

// The page's files live in a static library: their resource is registered by hand (outside
// any namespace, as Qt's resource functions are).
static void RegisterPage() {
    Q_INIT_RESOURCE(page);
}

namespace server {

namespace {

// What drawing a seal is expected to cost, in pixels: the image's (a vector output's canvas at
// its scale), three times that where wear or a cut face is drawn (each shape is cut by others),
// and its characters, each costing as much as that many pixels. Measured on one core, a
// character takes about 0.1 ms to draw in an image and 0.15 ms in an SVG or PDF; where wear or
// a cut face cuts it by every other shape, 1 ms in an antialiased image and 3-5 ms in an SVG or
// PDF (four 256-character lines, worn and cut in intaglio, take 5 s as a PDF a few hundred
// pixels across). Larger characters cost more again, which this does not foresee. A design in
// millimetres is known before it is resolved, from its own width and height; fitting its texts
// costs as much as drawing about 100,000 pixels a character (a 30-character 公章's name is
// fitted in some 50 ms, a small image drawn in half a millisecond). A micro-text ring counts
// its glyphs, and security lines cut around the text count the text twice.
double ExpectedCost(const RenderJob& job) {
    std::string ignored;
    double pixels = 0;
    if (job.millimetres) {
        const double perMm = job.dpi.value_or(600) / 25.4;
        const MillimetreDesign& d = *job.millimetres;
        pixels = (d.width + 2) * perMm * (d.height.value_or(d.width) + 2) * perMm;
    } else if (const auto g = GeometryFor(job, &ignored)) {
        pixels = static_cast<double>(g->side) * g->Height();
    }
    double characters = 0;
    for (const CString* text : {&job.settings.m_strMainText, &job.settings.m_strSubText1,
                                &job.settings.m_strSubText2, &job.extras.bottomText}) {
        characters += static_cast<double>(text->ToQString().size());
    }
    // A micro-text ring's glyphs are drawn as characters are, not fitted: as many as its ring
    // holds at its height (a character about as wide as it is high, up to the 4,000 a ring
    // takes).
    double ring = 0;
    if (!job.extras.microText.IsEmpty()) {
        const double across =
            job.millimetres ? job.millimetres->width : 2.0 * job.settings.m_nSealSize;
        const double high =
            job.millimetres ? job.millimetres->microTextHeight : job.extras.microTextHeight;
        ring = std::clamp(std::numbers::pi * across / std::max(high * 1.1, 1e-3), 1.0, 4000.0);
    }
    // Security lines kept clear of the text draw every text once more, into the mask they are
    // cut by.
    const double draws = job.extras.securityLines > 0 && !job.extras.securityLinesOverText ? 2 : 1;
    const bool intricate = job.extras.wear > 0 || job.extras.cut == SealCut::Intaglio;
    const std::optional<OutputFormat> format = FormatFor(job, &ignored);
    const bool vector = format == OutputFormat::Svg || format == OutputFormat::Pdf;
    const double drawn = vector                           ? (intricate ? 1.5e5 : 5e3)
                         : intricate && DrawsAsPaths(job) ? 3e4
                                                          : 3e3;
    const double fitted = job.millimetres ? 1e5 : 0;
    return pixels * (intricate ? 3 : 1) + characters * (drawn * draws + fitted) +
           ring * drawn * draws;
}

// The longest a busy server asks a client to wait before asking again.
constexpr int kLongestRetryAfter = 60;

int RenderThreads(const ServiceOptions& options) {
    return options.renders > 0 ? options.renders : static_cast<int>(UsableCores());
}

} // namespace

SealService::SealService(ServiceOptions options)
    : m_options(std::move(options)),
      m_fontsFingerprint(FontsFingerprint(m_options.fontFolder, m_options.pictureFolder)),
      m_pool(RenderThreads(m_options), m_options.waitingRenders),
      m_pathsPool(RenderThreads(m_options), m_options.waitingRenders) {
    RegisterPage();
}

void SealService::AnswerError(HttpResponse& response, const RequestError& error) {
    response.status = error.status;
    // An error is never kept: a cache holding a 503 or a limit's 400 would answer with it long
    // after the cause is gone.
    response.EraseHeader("ETag");
    response.SetHeader("Cache-Control", "no-store");
    QJsonObject body{{"error", QString::fromStdString(error.message)}};
    body.insert("key",
                error.key.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(error.key)));
    // The same reason for the page, in Chinese.
    body.insert("error-zh", QString::fromStdString(error.messageZh));
    response.SetContent(JsonText(body), kJson);
    if (error.status == 503) {
        response.SetHeader("Retry-After", "1");
    }
}

void SealService::AnswerSeal(const ParsedRequest& parsed, const HttpRequest& request,
                             HttpResponse& response, bool cacheable) {
    if (const auto* error = std::get_if<RequestError>(&parsed)) {
        AnswerError(response, *error);
        return;
    }
    const SealRequest& seal = std::get<SealRequest>(parsed);
    std::string etag;
    if (cacheable) {
        // The same design draws the same image only with the same program and the same fonts.
        const QByteArray digest = QCryptographicHash::hash(
            QByteArray::fromStdString("sealserver " SEAL_VERSION "\n" + m_fontsFingerprint + "\n" +
                                      seal.canonical),
            QCryptographicHash::Sha256);
        etag = "\"" + digest.toHex().left(32).toStdString() + "\"";
        response.SetHeader("ETag", etag);
        response.SetHeader("Cache-Control", "public, max-age=86400");
        if (NoneMatch(request.Header("If-None-Match"), etag)) {
            response.status = 304;
            return;
        }
    } else {
        response.SetHeader("Cache-Control", "no-store");
    }
    std::variant<DrawnSeal, RequestError> drawn;
    RenderPool& pool = DrawsAsPaths(seal.job) ? m_pathsPool : m_pool;
    const double cost = ExpectedCost(seal.job);
    // A design this server would have to stop at its time limit is refused before it is begun:
    // drawing it would only hold a thread for nothing. (What the estimate misses is still
    // stopped at the limit.)
    const double limit = m_options.renderTimeLimitMs / 1000.0;
    if (const double expected = pool.ExpectedSeconds(cost); expected > limit) {
        const std::string about = std::to_string(static_cast<long long>(std::ceil(expected)));
        const std::string most = std::to_string(static_cast<long long>(std::ceil(limit)));
        AnswerError(response,
                    {413,
                     "this design would take about " + about + " s to draw, more than the " + most +
                         " s a seal may take on this server",
                     "",
                     "这个设计预计要绘制约 " + about + " 秒，超出了本服务器每枚印章 " + most +
                         " 秒的绘制时限"});
        return;
    }
    double retryAfter = 0;
    const auto draw = [&] {
        const auto started = Clock::now();
        drawn = DrawSeal(seal, m_options);
        if (std::holds_alternative<RequestError>(drawn) &&
            std::chrono::duration<double>(Clock::now() - started).count() < limit) {
            RenderPool::Unmeasured(); // refused on reading, long before its cost was spent
        }
    };
    if (!pool.Run(draw, std::chrono::milliseconds(m_options.renderWaitMs), cost,
                  request.remoteAddress, &retryAfter)) {
        m_metrics.Rejected();
        AnswerError(response, {503, "too many seals are being drawn; try again in a moment", "",
                               "正在绘制的印章太多，请稍后再试"});
        // When the work ahead should be done: a client asking sooner would only be refused.
        response.SetHeader("Retry-After",
                           std::to_string(std::clamp(static_cast<int>(std::ceil(retryAfter)), 1,
                                                     kLongestRetryAfter)));
        return;
    }
    if (const auto* error = std::get_if<RequestError>(&drawn)) {
        AnswerError(response, *error);
        return;
    }
    DrawnSeal& image = std::get<DrawnSeal>(drawn);
    m_metrics.ImageDrawn(ExtensionOf(seal.format));
    if (seal.check) {
        std::string english;
        QStringList chinese;
        for (const LayoutWarning& warning : image.warnings) {
            english += (english.empty() ? "" : "; ") + Describe(warning);
            chinese << DescribeInChinese(warning);
        }
        response.SetHeader("Seal-Warnings", english);
        response.SetHeader(
            "Seal-Warnings-Zh",
            QUrl::toPercentEncoding(chinese.join(QStringLiteral("；"))).toStdString());
    }
    // A name cut other than as typed is said whether or not the layout was asked about (its
    // characters percent-encoded as UTF-8, the rest as it reads).
    if (const std::optional<NameNote> note = NameNoteOf(seal.job)) {
        response.SetHeader("Seal-Notes", QUrl::toPercentEncoding(
                                             QString::fromStdString(note->english) +
                                                 " (\"complete-name\": false cuts it as typed)",
                                             " \"(),;:")
                                             .toStdString());
        response.SetHeader("Seal-Notes-Zh", QUrl::toPercentEncoding(note->chinese).toStdString());
    }
    const std::string name = std::string("seal.") + ExtensionOf(seal.format);
    response.SetHeader("Content-Disposition", (seal.download ? "attachment" : "inline") +
                                                  std::string("; filename=\"") + name + "\"");
    response.SetHeader("X-Content-Type-Options", "nosniff");
    if (seal.format == OutputFormat::Svg) {
        // An SVG opened from the API shows the seal and runs nothing.
        response.SetHeader("Content-Security-Policy",
                           "default-src 'none'; style-src 'unsafe-inline'");
    }
    response.SetContent(std::string(image.bytes.begin(), image.bytes.end()),
                        MediaTypeOf(seal.format));
}

std::optional<HttpResponse> SealService::Screen(const HttpRequest& request) {
    HttpResponse response;
    const auto refuse = [&](const RequestError& error) {
        AnswerError(response, error);
        return std::optional<HttpResponse>(std::move(response));
    };
    if (request.target.size() > kMaxTargetBytes) {
        return refuse({414, "the address is too long", "", "地址太长"});
    }
    if (auto framing = AmbiguousFraming(request)) {
        // What follows on the connection cannot be told apart from this request's body.
        return refuse(*framing);
    }
    if (const char* allowed = AllowedMethods(request.path)) {
        const std::string_view methods(allowed);
        if (request.method == "OPTIONS") {
            response.status = 204;
            response.SetHeader("Allow", allowed);
            return response;
        }
        if (methods.find(request.method + ",") == std::string_view::npos &&
            !methods.ends_with(" " + request.method)) {
            response.SetHeader("Allow", allowed);
            return refuse({405, "this resource does not take " + request.method, "",
                           "这个资源不接受 " + request.method + " 请求"});
        }
    }
    if (request.method == "POST" && request.path == "/api/v1/seal" &&
        MediaType(request.Header("Content-Type")) != kJson) {
        return refuse(
            {415, "send the design as application/json", "", "请以 application/json 发送设计"});
    }
    return std::nullopt;
}

bool SealService::Draws(const HttpRequest& request) {
    return request.path == "/api/v1/seal";
}

void SealService::Answer(const HttpRequest& request, HttpResponse& response) {
    const std::string& path = request.path;
    const bool get = request.method == "GET" || request.method == "HEAD";
    const auto page = [&](const char* resource, const char* type) {
        response.SetContent(Resource(resource), type);
        response.SetHeader("Cache-Control", "no-cache");
        response.SetHeader("X-Content-Type-Options", "nosniff");
        response.SetHeader("Content-Security-Policy",
                           "default-src 'self'; img-src 'self' blob: data:; "
                           "style-src 'self'; frame-ancestors 'none'");
    };
    if (path == "/api/v1/seal" && request.method == "POST") {
        AnswerSeal(ParseJsonDesign(QByteArray::fromStdString(request.body), m_options), request,
                   response, false);
    } else if (path == "/api/v1/seal" && get) {
        AnswerSeal(ParseQueryDesign(request.params, m_options, request.target), request, response,
                   true);
    } else if (path == "/" && get) {
        page(":/page/index.html", "text/html; charset=utf-8");
    } else if (path == "/page.js" && get) {
        page(":/page/page.js", "text/javascript; charset=utf-8");
    } else if (path == "/page.css" && get) {
        page(":/page/page.css", "text/css; charset=utf-8");
    } else if (path == "/api/v1/openapi.json" && get) {
        static const std::string openapi = JsonText(OpenApiDocument());
        response.SetContent(openapi, kJson);
    } else if (path == "/api/v1/keys" && get) {
        static const std::string keys = JsonText(QJsonObject{{"keys", design::KeysDocument()}});
        response.SetContent(keys, kJson);
    } else if (path == "/api/v1/forms" && get) {
        static const std::string forms = JsonText(FormsDocument());
        response.SetContent(forms, kJson);
    } else if (path == "/api/v1/defaults" && get) {
        static const std::string defaults = JsonText(DesignOf(SealSettings{}, SealExtras{}));
        response.SetContent(defaults, kJson);
    } else if (path == "/healthz" && get) {
        response.SetContent(R"({"status":"ok"})", kJson);
    } else if (path == "/metrics" && get) {
        response.SetContent(m_metrics.Exposition(m_pool.Drawing() + m_pathsPool.Drawing(),
                                                 m_pool.Waiting() + m_pathsPool.Waiting()),
                            "text/plain; version=0.0.4");
    } else {
        AnswerError(response, {404, "no such resource", "", "没有这个资源"});
    }
}

void SealService::Answered(const HttpRequest& request, const HttpResponse& response,
                           double seconds) {
    const std::string route = RouteOf(request.path);
    m_metrics.Request(route, response.status, seconds);
    if (m_options.logRequests) {
        std::fprintf(stderr, "sealserver: %s %s %s %d %zu bytes %.1f ms\n",
                     request.remoteAddress.empty() ? "-" : request.remoteAddress.c_str(),
                     request.method.empty() ? "-" : request.method.c_str(), route.c_str(),
                     response.status, response.body.size(), seconds * 1000);
    }
}

HttpHandlers SealService::Handlers() {
    HttpHandlers h;
    h.screen = [this](const HttpRequest& request) { return Screen(request); };
    h.slow = [](const HttpRequest& request) { return Draws(request); };
    h.answer = [this](const HttpRequest& request, HttpResponse& response) {
        Answer(request, response);
    };
    h.error = [this](int status, const std::string& message, const std::string& chinese) {
        HttpResponse response;
        AnswerError(response, {status, message, "", chinese});
        return response;
    };
    h.answered = [this](const HttpRequest& request, const HttpResponse& response, double seconds) {
        Answered(request, response, seconds);
    };
    return h;
}

HttpLimits SealService::Limits() const {
    HttpLimits l;
    l.connections = m_options.connections;
    l.connectionsPerAddress = m_options.connectionsPerAddress;
    l.headSeconds = m_options.readTimeoutSec;
    l.idleSeconds = std::max(m_options.keepAliveSec, m_options.writeTimeoutSec);
    l.requestsPerConnection = m_options.keepAliveRequests;
    l.maxBodyBytes = m_options.maxBodyBytes;
    // Every drawing waits in the render pools, whose threads are the cores'; a worker more for
    // each waiting place keeps the queue's order.
    l.workers = RenderThreads(m_options) * 2 + std::min(m_options.waitingRenders, 64);
    return l;
}

} // namespace server

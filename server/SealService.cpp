#include "SealService.h"

#include "DesignMessages.h"
#include "LayoutCheck.h"
#include "SealForms.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <httplib.h>
#include <string_view>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// When the request on this thread began (its headers read): for the log and the histogram.
thread_local Clock::time_point t_started;

constexpr const char* kJson = "application/json";

std::string JsonText(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// The routes the histogram and the log name; any other path counts as "other", so a scan of
// made-up paths cannot grow the metrics without bound.
std::string RouteOf(const std::string& path) {
    static const char* const kRoutes[] = {"/",
                                          "/page.js",
                                          "/page.css",
                                          "/api/v1/seal",
                                          "/api/v1/forms",
                                          "/api/v1/defaults",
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
    case SealPart::ImageEdge:
    case SealPart::Frame:
    case SealPart::NoRoom:
    case SealPart::SizeAsked:
    case SealPart::TooSmall:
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

// The fonts a seal may be drawn with, as files: their names, sizes and times. An upgraded or
// added font changes it, and with it every entity tag.
std::string FontsFingerprint(const std::string& fontFolder) {
    namespace fs = std::filesystem;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<std::string> roots = {"/usr/share/fonts", "/usr/local/share/fonts"};
    if (const char* home = std::getenv("HOME")) {
        roots.push_back(std::string(home) + "/.fonts");
        roots.push_back(std::string(home) + "/.local/share/fonts");
    }
    if (!fontFolder.empty()) {
        roots.push_back(fontFolder);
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

// The most header fields a request may have; a browser sends about twenty.
constexpr std::size_t kMaxHeaderFields = 100;

// A request whose length could be read two ways, or that no HTTP/1.1 client sends: two
// Content-Lengths, one that is not digits alone, a transfer coding other than chunked, a length
// beside chunked, HTTP/1.1 without Host; and too many header fields (431).
std::optional<RequestError> AmbiguousFraming(const httplib::Request& request) {
    if (request.headers.size() > kMaxHeaderFields) {
        return RequestError{
            431, "the request has more than " + std::to_string(kMaxHeaderFields) + " header fields",
            ""};
    }
    const auto lengths = request.headers.equal_range("Content-Length");
    const auto count = std::distance(lengths.first, lengths.second);
    if (count > 1) {
        return RequestError{400, "the request gives its length more than once", ""};
    }
    if (count == 1) {
        const std::string& length = lengths.first->second;
        if (length.empty() || length.find_first_not_of("0123456789") != std::string::npos) {
            return RequestError{400, "the request's length is not a number", ""};
        }
    }
    if (request.has_header("Transfer-Encoding")) {
        const std::string coding = Lower(request.get_header_value("Transfer-Encoding"));
        if (request.get_header_value_count("Transfer-Encoding") > 1 || coding != "chunked") {
            return RequestError{400, "the request's transfer coding is not chunked alone", ""};
        }
        if (count > 0) {
            return RequestError{400, "the request gives both a length and a transfer coding", ""};
        }
    }
    if (request.version == "HTTP/1.1" && !request.has_header("Host")) {
        return RequestError{400, "an HTTP/1.1 request names its Host", ""};
    }
    return std::nullopt;
}

// What each path takes; any other method is answered 405 with these.
const char* AllowedMethods(const std::string& path) {
    if (path == "/api/v1/seal") {
        return "GET, HEAD, POST, OPTIONS";
    }
    for (const char* known : {"/", "/page.js", "/page.css", "/api/v1/openapi.json", "/api/v1/forms",
                              "/api/v1/defaults", "/healthz", "/metrics"}) {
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
        return RequestError{
            400, "this design costs too much to draw: " + TookTooLong() + " on this server", ""};
    };
    if (auto problem = PrepareSeal(request, options)) {
        return *problem;
    }
    DrawnSeal drawn;
    if (request.check || request.strict) {
        drawn.warnings = CheckLayout(request.job);
        if (RenderDeadline::Passed()) {
            return tooCostly();
        }
        if (request.strict && !drawn.warnings.empty()) {
            return RequestError{400, "strict: " + Describe(drawn.warnings.front()),
                                KeyOfPart(drawn.warnings.front().part)};
        }
    }
    if (auto problem = RenderToBytes(request.job, &drawn.bytes)) {
        return RenderDeadline::Passed() ? tooCostly() : RequestError{400, *problem, ""};
    }
    return drawn;
}

// The page's files live in a static library: their resource is registered by hand.
static void RegisterPage() {
    Q_INIT_RESOURCE(page);
}

namespace {

// What drawing a seal is expected to cost, in pixels: the image's (a vector output's canvas at
// its scale), three times that where wear or a cut face is drawn (each shape is cut by others).
// Known before a design in millimetres is resolved, from its own width and height; fitting its
// texts costs as much as drawing about 100,000 pixels a character (a 30-character 公章's name
// is fitted in some 50 ms, a small image drawn in half a millisecond).
double ExpectedCost(const RenderJob& job) {
    std::string ignored;
    double pixels = 0;
    if (job.millimetres) {
        const double perMm = job.dpi.value_or(600) / 25.4;
        const MillimetreDesign& d = *job.millimetres;
        pixels = (d.width + 2) * perMm * (d.height.value_or(d.width) + 2) * perMm;
        for (const CString* text : {&job.settings.m_strMainText, &job.settings.m_strSubText1,
                                    &job.settings.m_strSubText2, &job.extras.bottomText}) {
            pixels += 1e5 * static_cast<double>(text->ToQString().size());
        }
    } else if (const auto g = GeometryFor(job, &ignored)) {
        pixels = static_cast<double>(g->side) * g->Height();
    }
    const bool intricate = job.extras.wear > 0 || job.extras.cut == SealCut::Intaglio;
    return pixels * (intricate ? 3 : 1);
}

int RenderThreads(const ServiceOptions& options) {
    return options.renders > 0
               ? options.renders
               : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

SealService::SealService(ServiceOptions options)
    : m_options(std::move(options)), m_fontsFingerprint(FontsFingerprint(m_options.fontFolder)),
      m_pool(RenderThreads(m_options), m_options.waitingRenders),
      m_pathsPool(RenderThreads(m_options), m_options.waitingRenders) {
    RegisterPage();
}

void SealService::AnswerError(httplib::Response& response, const RequestError& error) {
    response.status = error.status;
    // An error is never kept: a cache holding a 503 or a limit's 400 would answer with it long
    // after the cause is gone.
    response.headers.erase("ETag");
    response.headers.erase("Cache-Control");
    response.set_header("Cache-Control", "no-store");
    QJsonObject body{{"error", QString::fromStdString(error.message)}};
    body.insert("key",
                error.key.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(error.key)));
    // The same reason for the page, in Chinese, where it has a Chinese form.
    if (const QString chinese = ReasonInChinese(error.message); !chinese.isEmpty()) {
        body.insert("error-zh", chinese);
    }
    response.set_content(JsonText(body), kJson);
    if (error.status == 503) {
        response.set_header("Retry-After", "1");
    }
}

void SealService::AnswerSeal(const ParsedRequest& parsed, const httplib::Request& request,
                             httplib::Response& response, bool cacheable) {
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
        response.set_header("ETag", etag);
        response.set_header("Cache-Control", "public, max-age=86400");
        if (NoneMatch(request.get_header_value("If-None-Match"), etag)) {
            response.status = 304;
            return;
        }
    } else {
        response.set_header("Cache-Control", "no-store");
    }
    std::variant<DrawnSeal, RequestError> drawn;
    RenderPool& pool = DrawsAsPaths(seal.job) ? m_pathsPool : m_pool;
    if (!pool.Run([&] { drawn = DrawSeal(seal, m_options); },
                  std::chrono::milliseconds(m_options.renderWaitMs), ExpectedCost(seal.job))) {
        m_metrics.Rejected();
        AnswerError(response, {503, "too many seals are being drawn; try again in a moment", ""});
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
        response.set_header("Seal-Warnings", english);
        response.set_header(
            "Seal-Warnings-Zh",
            QUrl::toPercentEncoding(chinese.join(QStringLiteral("；"))).toStdString());
    }
    const std::string name = std::string("seal.") + ExtensionOf(seal.format);
    response.set_header("Content-Disposition", (seal.download ? "attachment" : "inline") +
                                                   std::string("; filename=\"") + name + "\"");
    response.set_header("X-Content-Type-Options", "nosniff");
    if (seal.format == OutputFormat::Svg) {
        // An SVG opened from the API shows the seal and runs nothing.
        response.set_header("Content-Security-Policy",
                            "default-src 'none'; style-src 'unsafe-inline'");
    }
    response.body.assign(image.bytes.begin(), image.bytes.end());
    response.set_header("Content-Type", MediaTypeOf(seal.format));
}

void SealService::AcceptBursts() {
    if (m_listening >= 0) {
        // On a socket that listens already, listen() sets a new backlog; the kernel caps it at
        // net.core.somaxconn.
        ::listen(m_listening, kListenBacklog);
    }
}

void SealService::Route(httplib::Server& server) {
    const ServiceOptions& o = m_options;
    server.new_task_queue = [n = o.connections] { return new httplib::ThreadPool(n); };
    server.set_payload_max_length(o.maxBodyBytes);
    server.set_read_timeout(o.readTimeoutSec, 0);
    server.set_write_timeout(o.writeTimeoutSec, 0);
    server.set_keep_alive_timeout(o.keepAliveSec);
    server.set_keep_alive_max_count(o.keepAliveRequests);
    server.set_tcp_nodelay(true);
    // SO_REUSEADDR alone: a restart binds at once, and a second server on a port in use is
    // refused instead of sharing it (the library's default also sets SO_REUSEPORT).
    server.set_socket_options([this](socket_t socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        m_listening = socket;
    });

    server.set_pre_routing_handler([this](const httplib::Request& request,
                                          httplib::Response& response) {
        t_started = Clock::now();
        // Ranges of a generated image are not served: the whole image is the answer. (The
        // library would build an answer of every range asked for, the image as many times
        // over, in memory.) The request is the library's own, not a constant.
        const_cast<httplib::Request&>(request).ranges.clear();
        if (auto framing = AmbiguousFraming(request)) {
            AnswerError(response, *framing);
            // What follows on the connection cannot be told apart from this request's body.
            response.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (const char* allowed = AllowedMethods(request.path)) {
            const std::string_view methods(allowed);
            if (request.method == "OPTIONS") {
                response.status = 204;
                response.set_header("Allow", allowed);
                return httplib::Server::HandlerResponse::Handled;
            }
            if (methods.find(request.method + ",") == std::string_view::npos &&
                !methods.ends_with(" " + request.method)) {
                AnswerError(response, {405, "this resource does not take " + request.method, ""});
                response.set_header("Allow", allowed);
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        if (request.method == "POST" && request.path == "/api/v1/seal") {
            if (MediaType(request.get_header_value("Content-Type")) != kJson) {
                AnswerError(response, {415, "send the design as application/json", ""});
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    const auto page = [](const char* resource, const char* type) {
        return [resource, type](const httplib::Request&, httplib::Response& response) {
            response.set_content(Resource(resource), type);
            response.set_header("Cache-Control", "no-cache");
            response.set_header("X-Content-Type-Options", "nosniff");
            response.set_header("Content-Security-Policy",
                                "default-src 'self'; img-src 'self' blob: data:; "
                                "style-src 'self'; frame-ancestors 'none'");
        };
    };
    server.Get("/", page(":/page/index.html", "text/html; charset=utf-8"));
    server.Get("/page.js", page(":/page/page.js", "text/javascript; charset=utf-8"));
    server.Get("/page.css", page(":/page/page.css", "text/css; charset=utf-8"));
    server.Get("/api/v1/openapi.json", page(":/page/openapi.json", kJson));

    server.Post("/api/v1/seal",
                [this](const httplib::Request& request, httplib::Response& response) {
                    AnswerSeal(ParseJsonDesign(QByteArray::fromStdString(request.body), m_options),
                               request, response, false);
                });
    server.Get("/api/v1/seal",
               [this](const httplib::Request& request, httplib::Response& response) {
                   AnswerSeal(ParseQueryDesign(request.params, m_options), request, response, true);
               });
    server.Get("/api/v1/forms", [](const httplib::Request&, httplib::Response& response) {
        static const std::string forms = JsonText(FormsDocument());
        response.set_content(forms, kJson);
    });
    server.Get("/api/v1/defaults", [](const httplib::Request&, httplib::Response& response) {
        static const std::string defaults = JsonText(DesignOf(SealSettings{}, SealExtras{}));
        response.set_content(defaults, kJson);
    });
    server.Get("/healthz", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"status":"ok"})", kJson);
    });
    server.Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(m_metrics.Exposition(m_pool.Drawing() + m_pathsPool.Drawing(),
                                                  m_pool.Waiting() + m_pathsPool.Waiting()),
                             "text/plain; version=0.0.4");
    });

    // Errors the library decides (413, 414, 404, a request it cannot read) get a JSON body too.
    server.set_error_handler([this](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) {
            return;
        }
        const int status = response.status;
        const char* message = status == 404   ? "no such resource"
                              : status == 413 ? "the request is too large"
                              : status == 414 ? "the address is too long"
                              : status == 405 ? "this resource does not take that method"
                                              : "the request cannot be read";
        AnswerError(response, {status, message, ""});
    });
    server.set_exception_handler(
        [this](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            AnswerError(response, {500, "the server failed to answer this request", ""});
        });
    server.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        // A request the library refused before routing it (a line it could not read, an address
        // too long) was never started here: it is counted, not timed.
        const bool timed = t_started != Clock::time_point();
        const double seconds =
            timed ? std::chrono::duration<double>(Clock::now() - t_started).count() : -1;
        t_started = Clock::time_point();
        m_metrics.Request(RouteOf(request.path), response.status, seconds);
        if (m_options.logRequests) {
            const std::string time = timed ? std::to_string(seconds * 1000) : std::string("-");
            std::fprintf(stderr, "sealserver: %s %s %s %d %zu bytes %.*s ms\n",
                         request.remote_addr.empty() ? "-" : request.remote_addr.c_str(),
                         request.method.empty() ? "-" : request.method.c_str(),
                         RouteOf(request.path).c_str(), response.status, response.body.size(),
                         static_cast<int>(timed ? time.find('.') + 2 : time.size()), time.c_str());
        }
    });
}

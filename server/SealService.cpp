#include "SealService.h"

#include "LayoutCheck.h"
#include "SealForms.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <httplib.h>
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

int RenderThreads(const ServiceOptions& options) {
    return options.renders > 0
               ? options.renders
               : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

SealService::SealService(ServiceOptions options)
    : m_options(std::move(options)), m_pool(RenderThreads(m_options), m_options.waitingRenders),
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
        const QByteArray digest = QCryptographicHash::hash(
            QByteArray::fromStdString("sealserver 1\n" + m_options.fontFolder + "\n" +
                                      seal.canonical),
            QCryptographicHash::Sha256);
        etag = "\"" + digest.toHex().left(32).toStdString() + "\"";
        response.set_header("ETag", etag);
        response.set_header("Cache-Control", "public, max-age=86400");
        if (request.get_header_value("If-None-Match") == etag) {
            response.status = 304;
            return;
        }
    } else {
        response.set_header("Cache-Control", "no-store");
    }
    std::variant<DrawnSeal, RequestError> drawn;
    RenderPool& pool = DrawsAsPaths(seal) ? m_pathsPool : m_pool;
    if (!pool.Run([&] { drawn = DrawSeal(seal, m_options); },
                  std::chrono::milliseconds(m_options.renderWaitMs))) {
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

    server.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            t_started = Clock::now();
            if (request.method == "POST" && request.path == "/api/v1/seal") {
                const std::string type = request.get_header_value("Content-Type");
                const std::string media = type.substr(0, type.find(';'));
                if (media != kJson) {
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
        const double seconds = std::chrono::duration<double>(Clock::now() - t_started).count();
        m_metrics.Request(RouteOf(request.path), response.status, seconds);
        if (m_options.logRequests) {
            std::fprintf(stderr, "sealserver: %s %s %s %d %zu bytes %.1f ms\n",
                         request.remote_addr.c_str(), request.method.c_str(),
                         RouteOf(request.path).c_str(), response.status, response.body.size(),
                         seconds * 1000);
        }
    });
}

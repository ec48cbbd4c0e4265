#pragma once
// The HTTP service: every route in one place (Answer), each answered by a small handler, with
// the limits of ServiceOptions and the errors decided once: a JSON body {"error": …, "key": …}
// with the status that says why (400 a bad design, 404, 413 too large or too costly to draw in
// time, 415 not JSON, 503 too busy, 500 for a fault of ours, never with its details).
//
// Routes:
//   GET  /                      the page (and its script and style), built into the program
//   POST /api/v1/seal           a design as JSON -> the image
//   GET  /api/v1/seal?KEY=…     the same by query, cacheable (ETag, If-None-Match)
//   GET  /api/v1/forms          the forms and the texts each needs
//   GET  /api/v1/defaults       the design every key left out keeps
//   GET  /api/v1/openapi.json   this API described
//   GET  /healthz, GET /metrics

#include "export/JobLayout.h"
#include "server/HttpServer.h"
#include "server/Metrics.h"
#include "server/RenderPool.h"
#include "server/SealRequest.h"
#include "server/ServiceOptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace server {

// The image of a request, drawn: its bytes, or the error that kept it from being drawn. The
// request is prepared first (PrepareSeal), and the whole is held to options.renderTimeLimitMs.
struct DrawnSeal {
    std::vector<std::uint8_t> bytes;
    std::vector<seal::LayoutWarning> warnings; // asked for with "check" or "strict"
};
std::variant<DrawnSeal, RequestError> DrawSeal(SealRequest request, const ServiceOptions& options);

class SealService {
  public:
    explicit SealService(ServiceOptions options);

    // What the HTTP server calls: the screen of every head, the routes, the errors and the
    // log; and the limits it holds connections to.
    HttpHandlers Handlers();
    HttpLimits Limits() const;

    const ServiceOptions& Options() const { return m_options; }

  private:
    std::optional<HttpResponse> Screen(const HttpRequest& request);
    static bool Draws(const HttpRequest& request);
    void Answer(const HttpRequest& request, HttpResponse& response);
    void Answered(const HttpRequest& request, const HttpResponse& response, double seconds);
    void AnswerSeal(const ParsedRequest& parsed, const HttpRequest& request, HttpResponse& response,
                    bool cacheable);
    void AnswerError(HttpResponse& response, const RequestError& error);

    ServiceOptions m_options;
    std::string m_fontsFingerprint; // the fonts' files, part of every entity tag
    Metrics m_metrics;
    // Images drawn by the pixel rules, and images drawn as paths (scaled, transparent, sized in
    // millimetres, SVG, PDF), each on threads of their own: Qt's FreeType engine keeps state per
    // thread, and outlines taken on a thread that had painted glyphs as pixels came out shifted
    // by fractions of a pixel. Apart, every answer is the image sealrender draws, whatever came
    // before it; and the cheap pixel-exact images never wait behind costly ones.
    RenderPool m_pool;
    RenderPool m_pathsPool;
};

} // namespace server

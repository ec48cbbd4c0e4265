#pragma once
// The HTTP service: every route in one place (Route), each answered by a small handler, with
// the limits of ServiceOptions and the errors decided once: a JSON body {"error": …, "key": …}
// with the status that says why (400 a bad design, 404, 413 too large, 415 not JSON, 503 too
// busy, 500 for a fault of ours, never with its details).
//
// Routes:
//   GET  /                      the page (and its script and style), built into the program
//   POST /api/v1/seal           a design as JSON -> the image
//   GET  /api/v1/seal?KEY=…     the same by query, cacheable (ETag, If-None-Match)
//   GET  /api/v1/forms          the forms and the texts each needs
//   GET  /api/v1/defaults       the design every key left out keeps
//   GET  /api/v1/openapi.json   this API described
//   GET  /healthz, GET /metrics

#include "LayoutCheck.h"
#include "Metrics.h"
#include "RenderPool.h"
#include "SealRequest.h"
#include "ServiceOptions.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// The image of a request, drawn: its bytes, or the error that kept it from being drawn. The
// request is prepared first (PrepareSeal), and the whole is held to options.renderTimeLimitMs.
struct DrawnSeal {
    std::vector<std::uint8_t> bytes;
    std::vector<LayoutWarning> warnings; // asked for with "check" or "strict"
};
std::variant<DrawnSeal, RequestError> DrawSeal(SealRequest request, const ServiceOptions& options);

class SealService {
  public:
    explicit SealService(ServiceOptions options);

    // Sets the server's routes, handlers, limits and timeouts.
    void Route(httplib::Server& server);

    // Lets connections that arrive together wait to be accepted. The library listens with a
    // backlog of 5: 64 clients connecting at once overflow it, and the connections it drops
    // fail or wait a second for a retransmission. Call after the server is bound.
    void AcceptBursts();
    static constexpr int kListenBacklog = 1024;

    const ServiceOptions& Options() const { return m_options; }

  private:
    void AnswerSeal(const ParsedRequest& parsed, const httplib::Request& request,
                    httplib::Response& response, bool cacheable);
    void AnswerError(httplib::Response& response, const RequestError& error);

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
    int m_listening = -1; // the listening socket, once bound
};

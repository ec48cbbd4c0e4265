#pragma once
// A seal asked for over HTTP: a design as JSON (the body of a POST) or as query parameters (a
// GET), read into a render job with the same keys and checks as a design file, and held to
// what a server may do. Keys that reach the server's files ("output") are refused; font files
// are taken only from the operator's folder (ServiceOptions::fontFolder). Nothing a request
// sends is written anywhere.

#include "design/RenderJob.h"
#include "export/SealOutput.h"
#include "server/ServiceOptions.h"

#include <QByteArray>
#include <map>
#include <string>
#include <variant>

namespace server {

// Why a request draws nothing: the HTTP status, the reason in English and in Chinese, and the
// key it concerns (empty when it concerns no key).
struct RequestError {
    int status = 400;
    std::string message;
    std::string key;
    std::string messageZh;
};

struct SealRequest {
    design::RenderJob job;
    output::OutputFormat format = output::OutputFormat::Png;
    bool check = false;    // "check": say the layout's warnings (Seal-Warnings header)
    bool strict = false;   // "strict": a layout warning refuses the design (400)
    bool download = false; // "download": Content-Disposition attachment, not inline
    // The request's keys and values in a canonical order: equal for equal designs however
    // they were written, the ETag's source.
    std::string canonical;
    // What the image will be, once PrepareSeal has resolved it.
    std::optional<output::ResolvedOutput> output;
};

using ParsedRequest = std::variant<SealRequest, RequestError>;

// The body of a POST: one JSON object of UTF-8 text, its keys a design file's.
ParsedRequest ParseJsonDesign(const QByteArray& body, const ServiceOptions& options);
// A GET's query parameters, already percent-decoded: the values as the command line writes
// them ("star=false", "transparent=1", "seal-size=80"); a key given twice is refused. target,
// the request's target as sent, is refused when its query holds a broken %-escape, as a NUL
// in any key or value is.
ParsedRequest ParseQueryDesign(const std::multimap<std::string, std::string>& params,
                               const ServiceOptions& options, std::string_view target = {});

// Parsing checks only what costs nothing (keys, values and their ranges, the lengths of texts,
// the format); what costs time waits for PrepareSeal, which runs where the images are drawn,
// within the service's bounds: the font files a design names, its millimetres resolved (the
// faces measured, a long name fitted to its ring), the dialog's checks and the image's size.
// Resolves the request's output once (SealRequest::output). Returns why the request cannot be
// drawn.
std::optional<RequestError> PrepareSeal(SealRequest& request, const ServiceOptions& options);

// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// The Content-Type of a format ("image/png", …); its file name extension is ExtensionOf's.
const char* MediaTypeOf(output::OutputFormat format);

} // namespace server

#pragma once
// One HTTP request as the service reads it and the answer it gives: plain values, whatever
// carries them over the network. Field names compare without regard to ASCII case; values are
// as they came.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;        // "GET", as sent
    std::string target;        // the request line's target, as sent: "/api/v1/seal?dpi=600"
    std::string path;          // the target's path, percent-decoded
    std::string version;       // "HTTP/1.1"
    std::string remoteAddress; // the client's numeric address, "" when unknown
    HttpFields headers;        // in the order sent, duplicates kept
    std::multimap<std::string, std::string> params; // the query, decoded (%XX, + as space)
    std::string body;

    // The first field of that name's value, or "".
    std::string Header(std::string_view name) const;
    std::size_t HeaderCount(std::string_view name) const;
    bool HasHeader(std::string_view name) const { return HeaderCount(name) > 0; }
};

struct HttpResponse {
    int status = 200;
    HttpFields headers; // never Content-Length: the server sets it from the body
    std::string body;
    bool close = false; // close the connection once this is sent

    void SetHeader(std::string_view name, std::string value); // replaces any of that name
    void EraseHeader(std::string_view name);
    std::string Header(std::string_view name) const;
    void SetContent(std::string content, std::string type);
};

// Splits a request target into its percent-decoded path and its query's parameters ('+' in
// the query is a space; a bad escape is kept as it stands). An absolute-form target
// ("http://host/path?query") gives its path and query.
void SplitTarget(std::string_view target, std::string* path,
                 std::multimap<std::string, std::string>* params);

// Whether the target's query holds a '%' not followed by two hex digits; the decoded name of
// the first parameter that does in *key.
bool QueryHasBadEscape(std::string_view target, std::string* key);

bool SameFieldName(std::string_view a, std::string_view b);
// The first field of that name's value, or "".
std::string FieldValue(const HttpFields& fields, std::string_view name);

} // namespace server

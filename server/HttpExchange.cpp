#include "server/HttpExchange.h"

#include <algorithm>
#include <cctype>

namespace server {

bool SameFieldName(std::string_view a, std::string_view b) {
    // The size test comes first because std::equal takes no end for b. The casts matter too:
    // tolower is undefined for a negative char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// An absent field and an empty one both give ""; HeaderCount tells them apart.
std::string FieldValue(const HttpFields& fields, std::string_view name) {
    for (const auto& [field, value] : fields) {
        if (SameFieldName(field, name)) {
            return value;
        }
    }
    return {};
}

std::string HttpRequest::Header(std::string_view name) const {
    return FieldValue(headers, name);
}

std::size_t HttpRequest::HeaderCount(std::string_view name) const {
    return static_cast<std::size_t>(
        std::count_if(headers.begin(), headers.end(),
                      [&](const auto& field) { return SameFieldName(field.first, name); }));
}

void HttpResponse::SetHeader(std::string_view name, std::string value) {
    // Erasing first leaves one field of that name, now last in order. The name must not view a
    // string held in these headers, as it is read again after the erase.
    EraseHeader(name);
    headers.emplace_back(std::string(name), std::move(value));
}

void HttpResponse::EraseHeader(std::string_view name) {
    std::erase_if(headers, [&](const auto& field) { return SameFieldName(field.first, name); });
}

std::string HttpResponse::Header(std::string_view name) const {
    return FieldValue(headers, name);
}

void HttpResponse::SetContent(std::string content, std::string type) {
    body = std::move(content);
    SetHeader("Content-Type", std::move(type));
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Gives -1 for anything but a hex digit; 'F' is lowered to 'f' and gives 15.
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string Decoded(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must lie inside the text, so a trailing "%4" is copied as it stands. "%41"
        // gives 4 × 16 + 1 = 65, 'A'. The output is not scanned again: "%2541" becomes "%41".
        if (c == '%' && i + 2 < text.size()) {
            const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        // An escaped plus, "%2B", was appended above and so stays a plus even in a query.
        out += plusIsSpace && c == '+' ? ' ' : c;
    }
    return out;
}

} // namespace

bool QueryHasBadEscape(std::string_view target, std::string* key) {
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) {
        return false;
    }
    std::string_view query = target.substr(question + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        for (std::size_t i = 0; i < pair.size(); ++i) {
            // The bounds are the pair's, not the query's, so an escape cannot borrow digits from
            // across an '&': "a=%4&b=1" is bad and gives the key "a". When nothing is bad, *key is
            // left untouched.
            if (pair[i] == '%' &&
                (i + 2 >= pair.size() || HexDigit(pair[i + 1]) < 0 || HexDigit(pair[i + 2]) < 0)) {
                *key = Decoded(pair.substr(0, pair.find('=')), true);
                return true;
            }
        }
        // Must come before remove_prefix: npos + 1 wraps to 0, nothing would be removed and the
        // loop would not end.
        if (amp == std::string_view::npos) {
            break;
        }
        query.remove_prefix(amp + 1);
    }
    return false;
}

void SplitTarget(std::string_view target, std::string* path,
                 std::multimap<std::string, std::string>* params) {
    // The absolute form a proxy sends ("http://host/path?query"): its path and query.
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (target.size() >= scheme.size() &&
            SameFieldName(target.substr(0, scheme.size()), scheme)) {
            const std::string_view rest = target.substr(scheme.size());
            const std::size_t start = rest.find_first_of("/?");
            target = start == std::string_view::npos ? std::string_view("/") : rest.substr(start);
            break;
        }
    }
    const std::size_t question = target.find('?');
    *path = Decoded(target.substr(0, question), false);
    // Cleared before the early return, so a target without a query leaves no parameters from an
    // earlier call.
    params->clear();
    if (question == std::string_view::npos) {
        return;
    }
    std::string_view query = target.substr(question + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (!pair.empty()) {
            // Splits at the first '=' only: "k=a=b" gives k the value "a=b", and a bare "k" gives
            // it "". Decoding after the split keeps an escaped '&' or '=' as data. Repeated names
            // each keep their entry.
            const std::size_t equals = pair.find('=');
            params->emplace(Decoded(pair.substr(0, equals), true),
                            equals == std::string_view::npos
                                ? std::string()
                                : Decoded(pair.substr(equals + 1), true));
        }
        if (amp == std::string_view::npos) {
            break;
        }
        query.remove_prefix(amp + 1);
    }
}

} // namespace server

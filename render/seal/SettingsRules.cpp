/*
 * Reads a typed number in one left-to-right pass and builds prompts by putting numbers into UTF-8
 * templates. Malformed text ends in nullopt, but an oversized number is still accepted, so the
 * narrower setting ranges have to be checked by the caller. Nothing is kept between calls.
 */
#include "render/seal/SettingsRules.h"

#include <algorithm>
#include <limits>

namespace seal {

namespace rules {
namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Substitute(std::string text, std::string_view key, const std::string& value) {
    const std::size_t at = text.find(key);
    if (at != std::string::npos) {
        text.replace(at, key.size(), value);
    }
    return text;
}
} // namespace

std::optional<std::int32_t> ParseInteger(std::string_view text) {
    // Bytes past the 31st are dropped unread, so stray characters there do not fail the parse.
    text = text.substr(0, std::min<std::size_t>(text.size(), 31));
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    // Taken before the sign is skipped, so "-0" and "+0" leave it false and are refused at the
    // end.
    const bool leadingZero = i < text.size() && text[i] == '0';
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t digitsStart = i;
    long long value = 0;
    constexpr long long limit =
        static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Capping after each digit keeps the product far from overflow. The cap is 2147483648, one
        // above the maximum, so that "-2147483648" survives the negation.
        value = std::min(value * 10 + (text[i] - '0'), limit);
        ++i;
    }
    if (i == digitsStart) {
        return std::nullopt;
    }
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    if (negative) {
        value = -value;
    }
    value = std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max());
    if (value == 0 && !leadingZero) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::string RangePrompt(int min, int max) {
    return Substitute(Substitute("“请填入一个在%1和%2之间的整数。”", "%1", std::to_string(min)),
                      "%2", std::to_string(max));
}

std::string MaxCharsPrompt(int maxBytes) {
    return Substitute("“请填入不多于%1个的字符。”", "%1", std::to_string(maxBytes));
}

} // namespace rules

} // namespace seal

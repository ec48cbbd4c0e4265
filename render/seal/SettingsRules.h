#pragma once
// What the seal's settings accept when a user types them: how a number is read from text,
// the ranges that are checked, the main text's byte limit, and the prompts that say what is
// wrong. The dialog's exchange and the command-line renderer both apply these.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace seal {

namespace rules {

// Reads the first 31 bytes of text: blanks and tabs, a decimal integer with an optional sign,
// blanks and tabs, nothing else. A value beyond the 32-bit range is held at its nearest end.
// A result of 0 counts only when the first non-blank character is the digit 0 ("-0" fails).
std::optional<std::int32_t> ParseInteger(std::string_view text);

inline constexpr int kMainTextMaxBytes = 40;

struct Range {
    int min;
    int max;
};
inline constexpr Range kSealSize{0, 90};
inline constexpr Range kStarSize{0, 80};
inline constexpr Range kCharSpacing{0, 50};
inline constexpr Range kCharHeight{0, 50};
inline constexpr Range kTextInset{0, 20};

// The prompts, UTF-8.
inline constexpr const char* kPromptInteger = "请键入一个整数。";
std::string RangePrompt(int min, int max); // “请填入一个在%1和%2之间的整数。”
std::string MaxCharsPrompt(int maxBytes);  // “请填入不多于%1个的字符。”

} // namespace rules

} // namespace seal

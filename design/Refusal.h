#pragma once
// Why a value, a key or a whole design is refused, as data: the key it is about, the reason in
// English and in Chinese, and the range the value had to keep. It is made where the fault is
// found, in both languages at once, and travels as it is to every interface; each names the
// place once and says the reason in its own language:
//   the command line   --seal-size: takes a whole number from 0 to 90
//   a design file      seals.json: entry 2: key "seal-size": takes a whole number from 0 to 90
//   the desktop, page  印章大小：应为 0 到 90 之间的整数
//   the service        {"error": "…", "error-zh": "…", "key": "seal-size"}
// Nothing reads a key or a reason back out of a message's words.

#include <QString>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace design {

struct Refusal {
    std::string key;             // the design key; empty when the refusal is about the whole
    std::string english;         // the reason alone, without the place
    std::string chinese;         // the same in Chinese
    std::optional<double> least; // the range the value had to be in, when there is one
    std::optional<double> most;
    // The dialog's own prompt, for a refusal of the dialog's own check ("“请填入一个在0和50之间的
    // 整数。”"): the command line says it after the reason, the desktop and the page say it
    // as the reason (it is then the Chinese).
    std::string prompt;

    friend bool operator==(const Refusal&, const Refusal&) = default;
};

// A reason in both languages.
Refusal Because(std::string english, std::string chinese);
// "takes a whole number from MIN to MAX" / "应为 MIN 到 MAX 之间的整数"
Refusal WholeNumberFromTo(long long min, long long max);
// "takes millimetres from MIN to MAX" (degrees for a span)
Refusal MillimetresFromTo(double min, double max, bool degrees);
// The same refusal said about a key.
Refusal About(std::string key, Refusal refusal);

// The key's Chinese label ("印章大小"); a name no key has, in quotes as it was written.
QString LabelOf(std::string_view key);
// The refusal as the desktop and the page say it: "印章大小：应为 0 到 90 之间的整数", or the
// reason alone when it is about no key.
QString InChinese(const Refusal& refusal);

// A length without trailing zeros: 0.05, 40, 1.5.
std::string ShortNumber(double v);

// For test failure messages and logs: the English reason.
std::ostream& operator<<(std::ostream& out, const Refusal& refusal);

} // namespace design

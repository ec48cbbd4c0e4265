#pragma once
// sealrender's --help: the design keys' lines written from the key table (design/DesignKeys.h),
// each with its range, unit and default, between the tool's own options and words. Lines are
// at most 80 columns, an ideograph taking two.

#include <string>

namespace cli {

std::string UsageText();

// The option's line as --help writes it, "  --seal-size N" padded to the text's column, then its
// text wrapped to 80 columns. Exposed for the tests that compare --help with the key table.
std::string HelpEntry(const std::string& option, const std::string& text);

} // namespace cli

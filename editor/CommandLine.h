#pragma once
// What the program answers from its command line before any window opens.
//
// --help (-h) prints how the program is started, --version (-V) its name and version; either
// returns the exit status (0) and no window opens. Any other argument is left to Qt (its own
// options, such as -platform) and the program starts as usual: nullopt.

#include <optional>
#include <ostream>

namespace editor {

std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::ostream& out);

} // namespace editor

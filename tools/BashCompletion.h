#pragma once
// The bash completion script of sealrender, written from the design keys and the tool's own
// options: every option, and after an option the words it takes (a key's choices, the forms,
// the installed faces), files of the kind it reads, or nothing for a value of the user's own.
// tools/sealcompletion writes it at build time; the install puts it where bash-completion looks.

#include <string>

namespace cli {

std::string BashCompletion();

} // namespace cli

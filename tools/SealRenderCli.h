#pragma once
// The command-line renderer: parses options into seal settings, checks them as the dialog
// does, draws one pass and writes the image. Kept apart from main() so tests can run it.
//
// Exit status: 0 success; 1 the output could not be written; 2 bad options or values (the
// dialog's prompt texts for values it would refuse), nothing written.
// out receives the trace, the help, and the image for "-o -"; err the messages, and a batch's
// progress line when errIsTerminal.

#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

int RunSealRender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  bool errIsTerminal = false);

} // namespace cli

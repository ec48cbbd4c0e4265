/*
 * Looks through the arguments for a request for help or the version, writes the answer to the
 * given stream and returns an exit status; without such a request it returns nullopt and writes
 * nothing. The first match wins.
 */
#include "editor/CommandLine.h"

#include <string_view>

namespace editor {

namespace {

constexpr std::string_view kHelp =
    "Usage: sealmaker [--help | --version]\n"
    "Opens the seal maker: a round Chinese official seal (公章) with a live preview, its\n"
    "settings beside it, and 保存签章 to write it as a BMP file. The preview's menu (right\n"
    "click, Shift+F10 or the Menu key) copies, exports, prints, opens and saves designs.\n"
    "\n"
    "  -h, --help     this help, then exit\n"
    "  -V, --version  the version, then exit\n"
    "\n"
    "Qt's own options (-platform, -display, ...) are passed on to Qt.\n"
    "sealrender draws the same seals from the command line; sealserver over HTTP.\n";

} // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::ostream& out) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Whatever follows "--" is not an option, so a later "--help" is not answered.
        if (arg == "--") {
            break;
        }
        if (arg == "--help" || arg == "-h") {
            out << kHelp;
            out.flush();
            // The flush comes first so that a failed write, as on a full disk, shows in the stream
            // and gives 1.
            return out ? 0 : 1;
        }
        if (arg == "--version" || arg == "-V") {
            out << "sealmaker " SEAL_VERSION "\n";
            out.flush();
            return out ? 0 : 1;
        }
    }
    return std::nullopt;
}

} // namespace editor

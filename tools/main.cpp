#include "export/AtomicFile.h"
#include "tools/SealRenderCli.h"

#include <QGuiApplication>
#include <algorithm>
#include <iostream>
#include <mutex>
#include <unistd.h>

namespace {

QtMessageHandler g_qtMessages = nullptr;

// Standard error carries the tool's own messages. Without a desktop session Qt says that it
// made up a runtime folder, which is no concern of a renderer that never uses one.
// Text in a script that no installed face can shape (Devanagari, Khmer, …) makes Qt say so
// for every face it tries, dozens of lines for one word: the user hears it once.
void QuietSessionNotice(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
        return;
    }
    if (text.contains(QLatin1String("OpenType support missing for"))) {
        static std::once_flag once;
        std::call_once(once, [] {
            std::cerr << "sealrender: no installed face shapes some characters of the text; "
                         "they are drawn unshaped\n";
        });
        return;
    }
    g_qtMessages(type, context, text);
}

} // namespace

int main(int argc, char** argv) {
    // The arguments are the tool's alone: Qt would take out what looks like its own options
    // ("-platform", "-reverse", "--style", …) and their values. It gets only the name.
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The help and the version need no drawing: they are answered before Qt starts.
    const bool textOnly =
        !args.empty() && std::all_of(args.begin(), args.end(), [](const std::string& a) {
            return a == "--help" || a == "-h" || a == "--version" || a == "-V";
        });
    if (textOnly) {
        return cli::RunSealRender(args, std::cout, std::cerr);
    }
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    // Drawing text needs a GUI application, never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    g_qtMessages = qInstallMessageHandler(QuietSessionNotice);
    QGuiApplication app(qtArgc, qtArgv);
    output::RemoveTemporariesOnSignals();
    return cli::RunSealRender(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}

#include "editor/CommandLine.h"
#include "editor/SealApp.h"
#include "editor/platform/Translations.h"

#include <QApplication>
#include <iostream>

using namespace editor;

int main(int argc, char** argv) {
    // Asked for help or the version: answered without a window, or a display.
    if (const std::optional<int> status = AnswerCommandLine(argc, argv, std::cout)) {
        return *status;
    }
    QApplication app(argc, argv);
    InstallQtTranslations();
    UseChineseInterfaceFace();
    CSealApp theApp;
    theApp.InitInstance();
    return 0;
}

#include "SealApp.h"
#include "Translations.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallQtTranslations();
    UseChineseInterfaceFace();
    CSealApp theApp;
    theApp.InitInstance();
    return 0;
}

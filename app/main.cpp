#include "SealApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CSealApp theApp;
    theApp.InitInstance();
    return 0;
}

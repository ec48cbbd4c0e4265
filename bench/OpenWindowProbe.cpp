// Starts the way the program does, up to the window shown with its first image, then exits.
// The benchmark runs it as a fresh process to time a cold start.
#include "editor/SealDlg.h"

#include <QApplication>

using namespace editor;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CSealDlg dlg;
    dlg.Create();
    QApplication::processEvents();
    return dlg.isVisible() && dlg.m_picture.GetBitmap() ? 0 : 1;
}

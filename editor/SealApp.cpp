#include "editor/SealApp.h"

#include "editor/SealDlg.h"

BOOL CSealApp::InitInstance() {
    CSealDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

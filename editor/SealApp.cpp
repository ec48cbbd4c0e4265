#include "editor/SealApp.h"

#include "editor/SealDlg.h"

namespace editor {

BOOL CSealApp::InitInstance() {
    CSealDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

} // namespace editor

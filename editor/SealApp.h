#pragma once
// The application: runs the seal dialog modally to its end; the program then ends.

#include "editor/platform/Dialog.h"

namespace editor {

class CSealApp : public CWinApp {
  public:
    BOOL InitInstance() override; // always FALSE: there is no message loop of our own
};

} // namespace editor

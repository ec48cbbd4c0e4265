// The save command: asks for a file name, writes the settings back into the controls and
// saves the image the preview shows as a BMP file.

#include "editor/ProgramPrompts.h"
#include "editor/SaveFailure.h"
#include "editor/SealDlg.h"
#include "editor/platform/Services.h"
#include "export/BmpFile.h"

namespace editor {

using namespace output;

void CSealDlg::OnSaveSeal() {
    // The one file type, labelled with its own pattern.
    const FileDialogService::Request request{QStringLiteral("*.bmp"), true};
    const std::optional<QString> chosen = FileDialogs().GetSaveFileName(this, request);
    if (!chosen) {
        return;
    }
    const std::string chosenPath = chosen->toStdString();
    const std::string path = BmpPathFor(chosenPath);
    const QString shownPath = QString::fromStdString(path);
    if (!MayReplace(this, *chosen, shownPath, AfxGetAppName())) {
        return;
    }
    m_strPath = shownPath;
    UpdateData(FALSE);

    FileError error;
    if (!SaveBitmapToFile(m_picture.GetBitmap(), path, &error)) {
        AfxMessageBox(
            this, QStringLiteral("无法保存“%1”：%2").arg(shownPath, SaveFailureReason(error.code)));
    }
}

} // namespace editor

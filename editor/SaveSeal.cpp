// The save command: asks for a file name, writes the settings back into the controls and
// saves the image the preview shows as a BMP file.

#include "BmpFile.h"
#include "SaveFailure.h"
#include "SealDlg.h"
#include "platform/Services.h"

#include <QFileInfo>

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
    // The file dialog asked about the name it returned; a name with ".bmp" added is new to it.
    // A folder under that name is never offered for replacing: the write below refuses it.
    const QFileInfo existing(shownPath);
    if (path != chosenPath && existing.exists() && !existing.isDir()) {
        const QString question = QStringLiteral("“%1”已存在。\n要替换它吗？").arg(shownPath);
        if (AfxMessageBox(this, question, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return;
        }
    }
    m_strPath = shownPath;
    UpdateData(FALSE);

    FileError error;
    if (!SaveBitmapToFile(m_picture.GetBitmap(), path, &error)) {
        AfxMessageBox(
            this, QStringLiteral("无法保存“%1”：%2").arg(shownPath, SaveFailureReason(error.code)));
    }
}

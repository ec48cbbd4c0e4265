/*
 * Asks through AfxMessageBox, with no caption of its own, before a save replaces a file under a
 * name not chosen.
 */
#include "ReplaceQuestion.h"

#include "platform/Services.h"

#include <QFileInfo>

bool MayReplace(QWidget* parent, const QString& chosen, const QString& path) {
    const QFileInfo existing(path);
    if (path == chosen || !existing.exists() || existing.isDir()) {
        return true;
    }
    const QString question = QStringLiteral("“%1”已存在。\n要替换它吗？").arg(path);
    return AfxMessageBox(parent, question, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

#include "editor/ProgramPrompts.h"

#include "editor/platform/Services.h"

#include <QFileInfo>

namespace editor {

QString ProgramTitle() {
    return QStringLiteral("印章制作");
}

int Notice(QWidget* parent, const QString& text, unsigned style) {
    return Prompts().Show(parent, ProgramTitle(), text, style);
}

bool MayReplace(QWidget* parent, const QString& chosen, const QString& path,
                const QString& caption) {
    const QFileInfo existing(path);
    // The paths are compared as text, so another spelling of the chosen file's path still brings
    // the question.
    if (path == chosen || !existing.exists() || existing.isDir()) {
        return true;
    }
    const QString question = QStringLiteral("“%1”已存在。\n要替换它吗？").arg(path);
    return Prompts().Show(parent, caption, question, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

} // namespace editor

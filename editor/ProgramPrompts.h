#pragma once
// The prompts of the preview's menu and of saving.
//
// The question before a save replaces a file the file dialog did not ask about: the dialog
// asks only about the name it returns, and every save adds its extension to a name typed
// without one ("e1" becomes "e1.png"), which may well exist.

#include "editor/platform/Afx.h"

#include <QString>

class QWidget;

namespace editor {

// True when path may be written: it is the name the dialog returned (the dialog has asked),
// it does not exist yet, or the user answers yes to "“path”已存在。\n要替换它吗？". A folder
// under that name is never offered for replacing: the write refuses it on its own.
// caption: the message box's title (the save command's boxes keep the executable's name).
bool MayReplace(QWidget* parent, const QString& chosen, const QString& path,
                const QString& caption);

// The program's Chinese title, 印章制作, on the message boxes of the preview's menu: its
// newer parts speak as the program, where the dialog's own prompts keep the executable's name.
QString ProgramTitle();
int Notice(QWidget* parent, const QString& text, unsigned style = MB_ICONEXCLAMATION);

} // namespace editor

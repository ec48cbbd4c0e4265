#pragma once
// What the dialog asks of the desktop — a message box, a file dialog, the help viewer and a
// colour chooser — each behind one small service. The defaults use Qt; tests install their own
// so they can answer without a modal loop. Set*Service(nullptr) restores the default.
// Debug output (the confirmation line) goes to a stream, standard error by default.

#include "editor/platform/Afx.h"

#include <QColor>
#include <QString>
#include <iosfwd>
#include <optional>

class QWidget;

class PromptService {
  public:
    virtual ~PromptService() = default;
    // Shows text with the given MB_* style, owned by parent; returns IDOK, IDYES or IDNO.
    virtual int Show(QWidget* parent, const QString& caption, const QString& text,
                     unsigned style) = 0;
};

class FileDialogService {
  public:
    virtual ~FileDialogService() = default;
    struct Request {
        QString filter;       // one file type, e.g. "*.bmp (*.bmp)"
        bool overwritePrompt; // ask before replacing the chosen file
        QString start = {};   // the folder to open in, with a name to suggest; empty: Qt's
    };
    // The full path of the chosen file, or nothing when the user cancelled.
    virtual std::optional<QString> GetSaveFileName(QWidget* parent, const Request& request) = 0;
    // The full path of an existing file to open, or nothing when the user cancelled.
    virtual std::optional<QString> GetOpenFileName(QWidget* parent, const Request& request) {
        (void)parent;
        (void)request;
        return std::nullopt;
    }
};

class ColorDialogService {
  public:
    virtual ~ColorDialogService() = default;
    // The colour chosen, or nothing when the user cancelled.
    virtual std::optional<QColor> GetColor(QWidget* parent, const QColor& initial) = 0;
};

class HelpService {
  public:
    virtual ~HelpService() = default;
    // Opens the help file at the context; false when the viewer could not show it.
    virtual bool WinHelp(QWidget* parent, const QString& helpFile, unsigned command,
                         unsigned context) = 0;
};

PromptService& Prompts();
FileDialogService& FileDialogs();
HelpService& Help();
ColorDialogService& ColorDialogs();
void SetPromptService(PromptService* service);
void SetFileDialogService(FileDialogService* service);
void SetHelpService(HelpService* service);
void SetColorDialogService(ColorDialogService* service);

std::ostream& DebugOutput();
void SetDebugOutput(std::ostream* stream);

// The application's name: the executable's base name. Caption of every message box.
QString AfxGetAppName();
// A message box through the prompt service, captioned with the application's name.
int AfxMessageBox(QWidget* parent, const QString& text,
                  unsigned style = MB_OK | MB_ICONEXCLAMATION);

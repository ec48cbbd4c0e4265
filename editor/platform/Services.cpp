/*
 * Answers requests for prompts, file names, colours and help with Qt's modal dialogs and the
 * desktop's file handler. Each accessor dereferences a file-level pointer that starts at a
 * built-in implementation; the matching setter replaces it, or puts the built-in one back on null,
 * so the pointer is never null. AfxMessageBox takes the same route, so an installed prompt service
 * receives those messages too. Installed services and streams are not owned here and must outlive
 * their use.
 */
#include "editor/platform/Services.h"

#include "editor/platform/Afx.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>
#include <iostream>

namespace {

class QtPrompts final : public PromptService {
  public:
    int Show(QWidget* parent, const QString& caption, const QString& text,
             unsigned style) override {
        QMessageBox box(parent);
        box.setWindowTitle(caption);
        // A long path has no space to wrap at: it may break after any "/" instead of stretching
        // the box across the screen and being cut.
        QString shown = text;
        // U+200B is a zero-width space, added to the displayed copy alone; the caller's text is
        // untouched.
        shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
        box.setText(shown);
        // The style may carry icon bits as well, so the MB_YESNO bits are masked out before
        // comparing. A style without them, such as the default MB_OK | MB_ICONEXCLAMATION, gives a
        // warning with a single OK button.
        const bool question = (style & MB_YESNO) == MB_YESNO;
        box.setIcon(question ? QMessageBox::Question : QMessageBox::Warning);
        if (question) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::No);
        } else {
            box.setStandardButtons(QMessageBox::Ok);
        }
        const int result = box.exec();
        if (question) {
            // Dismissing the question with Escape counts as No.
            return result == QMessageBox::Yes ? IDYES : IDNO;
        }
        return IDOK;
    }
};

class QtFileDialogs final : public FileDialogService {
  public:
    std::optional<QString> GetSaveFileName(QWidget* parent, const Request& request) override {
        QFileDialog::Options options;
        // Qt asks before replacing a file unless told not to, so the request's flag works by
        // switching that question off.
        if (!request.overwritePrompt) {
            options |= QFileDialog::DontConfirmOverwrite;
        }
        const QString path = QFileDialog::getSaveFileName(parent, QString(), request.start,
                                                          request.filter, nullptr, options);
        if (path.isEmpty()) {
            return std::nullopt;
        }
        return path;
    }
    std::optional<QString> GetOpenFileName(QWidget* parent, const Request& request) override {
        const QString path =
            QFileDialog::getOpenFileName(parent, QString(), request.start, request.filter);
        if (path.isEmpty()) {
            return std::nullopt;
        }
        return path;
    }
};

class QtColorDialogs final : public ColorDialogService {
  public:
    std::optional<QColor> GetColor(QWidget* parent, const QColor& initial) override {
        const QColor chosen = QColorDialog::getColor(initial, parent);
        // QColorDialog reports a cancel as an invalid colour.
        return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
    }
};

class DesktopHelp final : public HelpService {
  public:
    bool WinHelp(QWidget*, const QString& helpFile, unsigned, unsigned) override {
        // The desktop's handler for the file is the viewer; it gets the file, not a shell.
        const QFileInfo file(helpFile);
        if (!file.isFile() || !file.isReadable()) {
            return false;
        }
        // The path is made absolute because a relative one would give a URL without a full
        // location. True means the desktop took the request; the viewer may still fail afterwards.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
    }
};

QtPrompts g_defaultPrompts;
QtFileDialogs g_defaultFileDialogs;
DesktopHelp g_defaultHelp;
QtColorDialogs g_defaultColors;
ColorDialogService* g_colors = &g_defaultColors;
PromptService* g_prompts = &g_defaultPrompts;
FileDialogService* g_fileDialogs = &g_defaultFileDialogs;
HelpService* g_help = &g_defaultHelp;
std::ostream* g_debug = &std::cerr;

} // namespace

// A reference kept across SetPromptService still names the former service, so fetch it anew for
// each use.
PromptService& Prompts() {
    return *g_prompts;
}
FileDialogService& FileDialogs() {
    return *g_fileDialogs;
}
HelpService& Help() {
    return *g_help;
}
ColorDialogService& ColorDialogs() {
    return *g_colors;
}
void SetColorDialogService(ColorDialogService* s) {
    g_colors = s ? s : &g_defaultColors;
}
void SetPromptService(PromptService* s) {
    g_prompts = s ? s : &g_defaultPrompts;
}
void SetFileDialogService(FileDialogService* s) {
    g_fileDialogs = s ? s : &g_defaultFileDialogs;
}
void SetHelpService(HelpService* s) {
    g_help = s ? s : &g_defaultHelp;
}

std::ostream& DebugOutput() {
    return *g_debug;
}
void SetDebugOutput(std::ostream* stream) {
    g_debug = stream ? stream : &std::cerr;
}

QString AfxGetAppName() {
    // Just the last suffix is cut: tool.v2.exe gives tool.v2.
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

int AfxMessageBox(QWidget* parent, const QString& text, unsigned style) {
    return Prompts().Show(parent, AfxGetAppName(), text, style);
}

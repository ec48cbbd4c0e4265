#pragma once
// Test doubles for the dialog's services, and a fixture that opens the seal dialog with
// them installed. Every prompt, diagnostic line and help request lands in one event log in
// the order it happened.

#include "editor/SealDlg.h"
#include "editor/platform/Services.h"

#include <QAbstractButton>
#include <QRegularExpression>
#include <QStringList>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

// Types text as key presses, one character each (QTest::keyClicks only types Latin-1).
void TypeText(QWidget* widget, const QString& text);

struct EventLog {
    QStringList events; // "prompt: …", "debug: …", "help: …"
};

class RecordingPrompts final : public PromptService {
  public:
    explicit RecordingPrompts(EventLog& log) : m_log(log) {}
    int Show(QWidget*, const QString& caption, const QString& text, unsigned style) override;
    QStringList texts;
    QStringList captions;
    std::deque<int> answers; // for yes/no questions; IDYES when empty

  private:
    EventLog& m_log;
};

// Shows each prompt as a real modal message box and answers it the way a user would, once
// its modal loop runs: a mouse click on its button, or Enter with the mouse left alone.
// Anything a test asks for while the box is open runs first (a mouse release elsewhere).
class ModalPrompts final : public PromptService {
  public:
    enum class Answer { Click, EnterKey };
    int Show(QWidget* parent, const QString& caption, const QString& text, unsigned style) override;
    QStringList texts;
    Answer answer = Answer::Click;
    std::function<void()> whileOpen;
};

class ScriptedFileDialog final : public FileDialogService {
  public:
    std::optional<QString> GetSaveFileName(QWidget*, const Request& request) override {
        ++calls;
        lastRequest = request;
        return answer;
    }
    std::optional<QString> GetOpenFileName(QWidget*, const Request& request) override {
        ++calls;
        lastRequest = request;
        return openAnswer;
    }
    std::optional<QString> answer;
    std::optional<QString> openAnswer;
    Request lastRequest{};
    int calls = 0;
};

class ScriptedColors final : public ColorDialogService {
  public:
    std::optional<QColor> GetColor(QWidget*, const QColor&) override { return answer; }
    std::optional<QColor> answer;
};

class RecordingHelp final : public HelpService {
  public:
    explicit RecordingHelp(EventLog& log) : m_log(log) {}
    bool WinHelp(QWidget*, const QString& helpFile, unsigned command, unsigned context) override;
    QString file;
    unsigned command = 0;
    unsigned context = 0;
    bool result = false;

  private:
    EventLog& m_log;
};

// Debug output lines go to the log as they are written.
class LogStream final : public std::stringbuf {
  public:
    explicit LogStream(EventLog& log) : m_log(log) {}
    int sync() override;

  private:
    EventLog& m_log;
};

class SealDialogTest : public ::testing::Test {
  protected:
    SealDialogTest();
    ~SealDialogTest() override;

    CEdit* Edit(int id) const { return dlg->GetDlgItemAs<CEdit>(id); }
    CSpinButtonCtrl* Spin(int id) const { return dlg->GetDlgItemAs<CSpinButtonCtrl>(id); }
    CComboBox* FontBox() const { return dlg->GetDlgItemAs<CComboBox>(1005); }
    CPictureCtrl* Picture() const { return dlg->m_picture.Control(); }
    QImage Preview() const { return Picture()->GetBitmap()->image; }
    int Redraws() const { return Picture()->InstallCount(); }
    // Puts text in a control the way typing over its whole text would.
    void TypeOver(int id, const QString& text);
    void ClickArrow(int spinId, int direction);
    QStringList DebugLines() const;

    EventLog log;
    RecordingPrompts prompts{log};
    ScriptedFileDialog files;
    RecordingHelp help{log};
    LogStream debugBuffer{log};
    std::ostream debug{&debugBuffer};
    std::unique_ptr<editor::CSealDlg> dlg;
};

#include "editor/tests/TestServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace editor;

// Works on UTF-16 units, so a character outside the basic plane would arrive as two separate key
// events.
void TypeText(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

int RecordingPrompts::Show(QWidget*, const QString& caption, const QString& text, unsigned style) {
    texts << text;
    captions << caption;
    m_log.events << QStringLiteral("prompt: ") + text;
    // Other prompts return IDOK without using up a queued answer, so tests queue answers for
    // questions only.
    if ((style & MB_YESNO) == MB_YESNO) {
        if (answers.empty()) {
            return IDYES;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return IDOK;
}

int ModalPrompts::Show(QWidget* parent, const QString& caption, const QString& text, unsigned) {
    texts << text;
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, parent);
    // exec() blocks, so the answer has to be scheduled beforehand. The zero timer fires inside the
    // box's own event loop, while the captured box is still alive.
    QTimer::singleShot(0, &box, [this, &box] {
        if (whileOpen) {
            whileOpen();
        }
        QAbstractButton* ok = box.button(QMessageBox::Ok);
        if (answer == Answer::Click) {
            // The click goes to the window rather than the button, leaving Qt to find the
            // receiving widget as it would for a real mouse. The button's centre is therefore
            // mapped to box coordinates.
            QTest::mouseClick(box.windowHandle(), Qt::LeftButton, {},
                              ok->mapTo(&box, ok->rect().center()));
        } else {
            QTest::keyClick(&box, Qt::Key_Return);
        }
    });
    box.exec();
    return IDOK;
}

bool RecordingHelp::WinHelp(QWidget*, const QString& helpFile, unsigned cmd, unsigned ctx) {
    file = helpFile;
    command = cmd;
    context = ctx;
    m_log.events << QStringLiteral("help: ") + helpFile;
    return result;
}

// Called when the stream is flushed. Each newline ends one event, so "a\nb\n" is logged as "debug:
// a" and "debug: b".
int LogStream::sync() {
    const std::string text = str();
    std::size_t start = 0;
    std::size_t newline;
    while ((newline = text.find('\n', start)) != std::string::npos) {
        m_log.events << QStringLiteral("debug: ") +
                            QString::fromStdString(text.substr(start, newline - start));
        start = newline + 1;
    }
    str(text.substr(start));
    return 0;
}

// The doubles go in before the dialog is built, so anything it reports while opening is recorded
// too. The window must be active for its controls to take keyboard focus.
SealDialogTest::SealDialogTest() {
    SetPromptService(&prompts);
    SetFileDialogService(&files);
    SetHelpService(&help);
    SetDebugOutput(&debug);
    dlg = std::make_unique<CSealDlg>();
    dlg->Create();
    dlg->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
}

// The dialog goes first, while its services are still installed. The doubles are members that die
// right after this body, so their pointers are withdrawn here.
SealDialogTest::~SealDialogTest() {
    dlg.reset();
    SetPromptService(nullptr);
    SetFileDialogService(nullptr);
    SetHelpService(nullptr);
    SetDebugOutput(nullptr);
}

void SealDialogTest::TypeOver(int id, const QString& text) {
    CEdit* edit = Edit(id);
    edit->setFocus();
    edit->selectAll();
    // Typing an empty string would send no keys and leave the old text, so the selection is
    // deleted with Backspace instead.
    if (text.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Backspace);
    } else {
        TypeText(edit, text);
    }
}

void SealDialogTest::ClickArrow(int spinId, int direction) {
    CSpinButtonCtrl* spin = Spin(spinId);
    // A positive direction clicks near the top edge and anything else near the bottom: a height of
    // 24 gives y = 21.
    const QPoint where(spin->width() / 2, direction > 0 ? 2 : spin->height() - 3);
    QTest::mouseClick(spin, Qt::LeftButton, {}, where);
}

QStringList SealDialogTest::DebugLines() const {
    QStringList lines;
    for (const QString& e : log.events) {
        if (e.startsWith(QStringLiteral("debug: "))) {
            // Drops the seven characters of the "debug: " prefix.
            lines << e.mid(7);
        }
    }
    return lines;
}

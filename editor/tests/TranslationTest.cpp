// Qt's own dialogs speak the interface's language: the file dialog of "保存签章" and the
// buttons of every message box, opened through the program's default services.

#include "editor/platform/Services.h"
#include "editor/platform/Translations.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Opens a save dialog and message boxes through the default services and checks the texts they
// show. Each service call blocks until its dialog closes, so a test arms WhenOpen first and makes
// the call second. The callback runs inside the dialog's event loop, copies texts into the test's
// locals and closes the dialog; the expectations on those texts run after the call has returned.
bool HasHan(const QString& text) {
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

class TranslationTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(InstallQtTranslations()); }
    // Runs check on the modal dialog once it is open, then lets check close it.
    template <class Dialog> void WhenOpen(std::function<void(Dialog*)> check) {
        // The timer fires only once an event loop runs, which is after WhenOpen has returned, so
        // check is captured by value.
        QTimer::singleShot(0, [check] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            check(dialog);
        });
    }
};

TEST_F(TranslationTest, SaveFileDialogIsChineseAndLabelsItsTypeByThePattern) {
    QStringList labels;
    QStringList buttons;
    QStringList types;
    WhenOpen<QFileDialog>([&](QFileDialog* dialog) {
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            // An empty label has no Han character and would fail the check below.
            if (!label->text().isEmpty()) {
                labels << label->text();
            }
        }
        for (const QPushButton* button :
             dialog->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>()) {
            buttons << button->text();
        }
        const auto* typeBox = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        // Without the combo box, types stays empty and the comparison with "*.bmp" fails instead
        // of a null pointer being read.
        for (int i = 0; typeBox && i < typeBox->count(); ++i) {
            types << typeBox->itemText(i);
        }
        dialog->reject();
    });
    const auto chosen = FileDialogs().GetSaveFileName(nullptr, {QStringLiteral("*.bmp"), true});
    EXPECT_FALSE(chosen.has_value());
    ASSERT_FALSE(labels.isEmpty());
    for (const QString& text : labels + buttons) {
        EXPECT_TRUE(HasHan(text)) << text.toStdString();
    }
    EXPECT_EQ(types, QStringList{QStringLiteral("*.bmp")});
}

TEST_F(TranslationTest, MessageBoxButtonsAreChinese) {
    QStringList buttons;
    WhenOpen<QMessageBox>([&](QMessageBox* box) {
        for (QAbstractButton* button : box->buttons()) {
            buttons << button->text();
        }
        // The click both closes the box and gives the answer that Show must return as IDNO.
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(Prompts().Show(nullptr, QStringLiteral("seal"), QStringLiteral("？"),
                             MB_YESNO | MB_ICONQUESTION),
              IDNO);
    // The loop below would pass on an empty list, so the count is checked first.
    ASSERT_EQ(buttons.size(), 2);
    for (const QString& text : buttons) {
        EXPECT_TRUE(HasHan(text)) << text.toStdString();
    }

    QString ok;
    WhenOpen<QMessageBox>([&](QMessageBox* box) {
        ok = box->buttons().front()->text();
        box->accept();
    });
    Prompts().Show(nullptr, QStringLiteral("seal"), QStringLiteral("请键入一个整数。"), MB_OK);
    // Only the beginning is compared, which leaves room for a suffix such as a mnemonic.
    EXPECT_TRUE(ok.startsWith(QStringLiteral("确定"))) << ok.toStdString();
}

} // namespace

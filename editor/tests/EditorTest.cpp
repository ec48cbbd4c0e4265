// The dialog's live editing, driven through the real widgets.

#include "editor/tests/TestServices.h"

#include <QApplication>
#include <QListView>
#include <QTest>

using namespace editor;

using namespace seal;

namespace {

const QString kInteger = QStringLiteral("请键入一个整数。");

TEST_F(SealDialogTest, OneClickUpBesideCharSpacing) {
    const int exchanges = dlg->ExchangeCount();
    const int redraws = Redraws();
    QTest::mousePress(Spin(1011), Qt::LeftButton, {}, QPoint(Spin(1011)->width() / 2, 2));
    // The step notice: the field's handler inside OnVScroll, then one more of each.
    EXPECT_EQ(Edit(1012)->text(), QStringLiteral("21"));
    EXPECT_EQ(dlg->m_nCharSpacing, 21);
    EXPECT_EQ(Spin(1011)->GetPos(), 21);
    EXPECT_EQ(dlg->ExchangeCount() - exchanges, 2);
    EXPECT_EQ(Redraws() - redraws, 2);
    QTest::mouseRelease(Spin(1011), Qt::LeftButton, {}, QPoint(Spin(1011)->width() / 2, 2));
    // The end of scrolling runs the same again with the same position.
    EXPECT_EQ(dlg->ExchangeCount() - exchanges, 4);
    EXPECT_EQ(Redraws() - redraws, 4);
    EXPECT_EQ(dlg->m_nCharSpacing, 21);
    EXPECT_EQ(Spin(1011)->GetBuddy(), Edit(1012));
    EXPECT_TRUE(prompts.texts.isEmpty());

    // The preview is the seal drawn with 21 degrees between the characters.
    CSealRenderer expected;
    expected.m_nCharSpacing = 21;
    CBitmap bitmap;
    CClientDC screen;
    expected.DrawSeal(&bitmap, screen);
    EXPECT_EQ(Preview(), static_cast<HBITMAP>(bitmap)->image);
}

TEST_F(SealDialogTest, DownArrowBesideSecondOffsetStopsAtTheRange) {
    ClickArrow(1026, -1);
    EXPECT_EQ(Edit(1027)->text(), QStringLiteral("-1"));
    EXPECT_EQ(dlg->m_nSubText2Offset, -1);
    Spin(1026)->SetPos(-50);
    const int exchanges = dlg->ExchangeCount();
    ClickArrow(1026, -1);
    EXPECT_EQ(Spin(1026)->GetPos(), -50);
    EXPECT_EQ(Edit(1027)->text(), QStringLiteral("-50"));
    EXPECT_EQ(dlg->m_nSubText2Offset, -50);
    EXPECT_EQ(dlg->ExchangeCount() - exchanges, 2); // only the end of scrolling
    Spin(1026)->SetPos(50);
    ClickArrow(1026, 1);
    EXPECT_EQ(Spin(1026)->GetPos(), 50);
}

// Up and Down in a number field step it from the first moment, exactly as a click on its
// arrow: the same notices, exchanges and redraws, and nothing at the range's ends.
TEST_F(SealDialogTest, ArrowKeysStepAsTheArrowsDoFromTheStart) {
    for (const SpinFieldPair& pair : SpinFieldPairs()) {
        EXPECT_EQ(Spin(pair.spinId)->GetBuddy(), Edit(pair.editId)) << pair.spinId;
    }
    Edit(1012)->setFocus();
    const int exchanges = dlg->ExchangeCount();
    const int redraws = Redraws();
    QTest::keyPress(Edit(1012), Qt::Key_Up);
    EXPECT_EQ(Edit(1012)->text(), QStringLiteral("21"));
    EXPECT_EQ(dlg->m_nCharSpacing, 21);
    EXPECT_EQ(Spin(1011)->GetPos(), 21);
    EXPECT_EQ(dlg->ExchangeCount() - exchanges, 2);
    EXPECT_EQ(Redraws() - redraws, 2);
    QTest::keyRelease(Edit(1012), Qt::Key_Up);
    EXPECT_EQ(dlg->ExchangeCount() - exchanges, 4); // the end of scrolling, as a release
    EXPECT_EQ(Redraws() - redraws, 4);
    QTest::keyClick(Edit(1012), Qt::Key_Down);
    QTest::keyClick(Edit(1012), Qt::Key_Down);
    EXPECT_EQ(Edit(1012)->text(), QStringLiteral("19"));
    EXPECT_EQ(dlg->m_nCharSpacing, 19);
    EXPECT_TRUE(prompts.texts.isEmpty());

    // At the end of its range the key moves nothing, as the arrow does.
    Edit(1027)->setFocus();
    SetWindowText(Edit(1027), QStringLiteral("-50")); // the field's handler sets the arrows
    ASSERT_EQ(Spin(1026)->GetPos(), -50);
    const int atEnd = dlg->ExchangeCount();
    QTest::keyClick(Edit(1027), Qt::Key_Down);
    EXPECT_EQ(Edit(1027)->text(), QStringLiteral("-50"));
    EXPECT_EQ(dlg->m_nSubText2Offset, -50);
    EXPECT_EQ(dlg->ExchangeCount() - atEnd, 2); // only the end of scrolling

    // No up-down control ever writes into a label.
    for (const auto& c : dlg->Controls()) {
        if (auto* label = qobject_cast<QLabel*>(c.widget);
            label && !qobject_cast<CPictureCtrl*>(label)) {
            EXPECT_FALSE(label->text().contains(QRegularExpression("^-?\\d+$")));
        }
    }
}

// A prompt that opens in the middle of a press takes the mouse: the release goes to the
// prompt, and the spin button must not go on stepping by itself afterwards.
// Mouse events go in through the window, as the window system delivers them, so that a modal
// window blocks them as it would a user's.
class ModalPromptTest : public SealDialogTest {
  protected:
    ModalPromptTest() { SetPromptService(&modal); }
    QPoint UpArrow(int spinId) const {
        return Spin(spinId)->mapTo(dlg.get(), QPoint(Spin(spinId)->width() / 2, 2));
    }
    void Press(int spinId) {
        QTest::mousePress(dlg->windowHandle(), Qt::LeftButton, {}, UpArrow(spinId));
    }
    void Release(int spinId) {
        QTest::mouseRelease(dlg->windowHandle(), Qt::LeftButton, {}, UpArrow(spinId));
    }
    ModalPrompts modal;
};

TEST_F(ModalPromptTest, ClickWhileAnotherFieldFailsPromptsTwiceAndStops) {
    TypeOver(1003, ""); // read before the spacing: every later exchange fails there
    ASSERT_EQ(modal.texts, QStringList{kInteger});
    modal.texts.clear();
    const QImage before = Preview();

    // The user lets go of the arrow while the first prompt is up, then clicks its button.
    CSpinButtonCtrl* spin = Spin(1011);
    modal.whileOpen = [&] { Release(1011); };
    Press(1011);
    modal.whileOpen = nullptr;
    QTest::qWait(1000); // a second of events: time for many repeats, were any left running

    EXPECT_EQ(modal.texts, (QStringList{kInteger, kInteger}));
    EXPECT_EQ(spin->HeldArrow(), 0);
    EXPECT_EQ(Edit(1012)->text(), QStringLiteral("21"));
    EXPECT_EQ(dlg->m_nCharSpacing, 20);
    EXPECT_EQ(spin->GetPos(), 20);
    EXPECT_EQ(Preview(), before);
}

TEST_F(ModalPromptTest, HeldPressAnsweredFromTheKeyboardStopsToo) {
    TypeOver(1003, "");
    modal.texts.clear();
    modal.answer = ModalPrompts::Answer::EnterKey;

    CSpinButtonCtrl* spin = Spin(1011);
    Press(1011);
    QTest::qWait(1000);
    EXPECT_EQ(modal.texts, (QStringList{kInteger, kInteger}));
    EXPECT_EQ(spin->HeldArrow(), 0);
    // The button comes up long after; the press it belonged to has already ended.
    Release(1011);
    QTest::qWait(100);
    EXPECT_EQ(modal.texts.size(), 2);
    EXPECT_EQ(dlg->m_nCharSpacing, 20);

    // Once the failing field is mended, the same arrow works as before.
    modal.answer = ModalPrompts::Answer::Click;
    TypeOver(1003, "9");
    EXPECT_EQ(dlg->m_nCharSpacing, 21); // the field still shows the step the prompt refused
    ClickArrow(1011, 1);                // the spin button, set back to 20, steps to 21
    EXPECT_EQ(modal.texts.size(), 2);
    EXPECT_EQ(Edit(1012)->text(), QStringLiteral("21"));
    EXPECT_EQ(Spin(1011)->GetPos(), 21);
}

TEST_F(SealDialogTest, EmptyingANumericFieldPromptsAtOnceAndChangesNothing) {
    const QImage before = Preview();
    TypeOver(1007, "");
    EXPECT_EQ(prompts.texts, QStringList{kInteger});
    EXPECT_EQ(dlg->m_nSealSize, 90);
    EXPECT_EQ(Spin(1004)->GetPos(), 90);
    EXPECT_EQ(Preview(), before);
    EXPECT_EQ(QApplication::focusWidget(), Edit(1007));
}

TEST_F(SealDialogTest, TypingNinetyFiveOverTheSealSize) {
    TypeOver(1007, "9");
    EXPECT_EQ(dlg->m_nSealSize, 9);
    EXPECT_TRUE(prompts.texts.isEmpty());
    TypeText(Edit(1007), "5");
    EXPECT_EQ(prompts.texts, QStringList{QStringLiteral("“请填入一个在0和90之间的整数。”")});
    EXPECT_EQ(dlg->m_nSealSize, 95);
    EXPECT_EQ(Spin(1004)->GetPos(), 95);
    // Drawn with radius 95: the ring runs off the image, its top row at y = 100 - 95 - 2.
    const QImage preview = Preview();
    EXPECT_EQ(preview.pixel(99, 3), 0xFFFF0000u);
    EXPECT_EQ(preview.pixel(99, 8), 0xFFFFFFFFu);
}

TEST_F(SealDialogTest, AFailingEarlyFieldHoldsLaterChangesBack) {
    TypeOver(1003, "");
    ASSERT_EQ(prompts.texts.size(), 1);
    const QImage before = Preview();
    TypeOver(1027, "5");
    // Selecting and typing is one change; each change brings the early field's prompt again.
    EXPECT_EQ(prompts.texts.size(), 2);
    EXPECT_EQ(prompts.texts.last(), kInteger);
    EXPECT_EQ(dlg->m_nSubText2Offset, 0);
    EXPECT_EQ(Spin(1026)->GetPos(), 0);
    EXPECT_EQ(Preview(), before);
    ClickArrow(1026, 1); // twice per notice, two notices
    EXPECT_EQ(prompts.texts.size(), 6);
}

TEST_F(SealDialogTest, ChoosingAFaceFromTheListRedrawsWithoutAnExchange) {
    const int exchanges = dlg->ExchangeCount();
    const int redraws = Redraws();
    CComboBox* box = FontBox();
    box->showPopup();
    auto* view = box->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const QModelIndex item = view->model()->index(0, 0); // 隶书
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    EXPECT_EQ(dlg->m_strStyle.ToQString(), QStringLiteral("隶书"));
    EXPECT_EQ(dlg->ExchangeCount(), exchanges);
    EXPECT_EQ(Redraws(), redraws + 1);
}

TEST_F(SealDialogTest, ATypedFaceWaitsForAnotherControl) {
    const int redraws = Redraws();
    QLineEdit* field = FontBox()->lineEdit();
    field->setFocus();
    field->selectAll();
    TypeText(field, QStringLiteral("宋"));
    EXPECT_EQ(Redraws(), redraws);
    EXPECT_EQ(dlg->m_strStyle.ToQString(), QStringLiteral("幼圆"));
    dlg->GetDlgItemAs<QAbstractButton>(1017)->click();
    EXPECT_EQ(dlg->m_strStyle.ToQString(), QStringLiteral("宋"));
    EXPECT_EQ(dlg->m_bShowStar, 0);
    EXPECT_EQ(Redraws(), redraws + 1);
}

TEST_F(SealDialogTest, TheFontFieldRefusesWhatWouldRunPastItsEdge) {
    QLineEdit* field = FontBox()->lineEdit();
    field->setFocus();
    field->selectAll();
    TypeText(field, QString(40, QLatin1Char('W')));
    const QString kept = field->text();
    EXPECT_GT(kept.size(), 0);
    EXPECT_LT(kept.size(), 40);
    EXPECT_LE(field->fontMetrics().horizontalAdvance(kept), field->contentsRect().width());
}

TEST_F(SealDialogTest, ColourAndStarClicksReadAndRedraw) {
    dlg->GetDlgItemAs<QAbstractButton>(1021)->click();
    EXPECT_EQ(dlg->m_nColor, 1);
    EXPECT_EQ(Preview().pixel(99, 9), 0xFF0000FFu); // the ring, in blue
    const int redraws = Redraws();
    dlg->GetDlgItemAs<QAbstractButton>(1021)->click(); // already on: reads and redraws anyway
    EXPECT_EQ(Redraws(), redraws + 1);
    dlg->GetDlgItemAs<QAbstractButton>(1022)->click();
    EXPECT_EQ(dlg->m_nColor, 2);
    EXPECT_EQ(Preview().pixel(99, 9), 0xFF800080u);
}

TEST_F(SealDialogTest, EnterWithValidFieldsWritesOneLineAndEnds) {
    Edit(1003)->setFocus();
    QTest::keyClick(Edit(1003), Qt::Key_Return);
    EXPECT_EQ(DebugLines(), QStringList{QStringLiteral("m_strStyle = 幼圆, m_strMainWidth = 9")});
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), IDOK);
}

TEST_F(SealDialogTest, EnterWithAFailingFieldPromptsTwiceAroundTheLine) {
    TypeOver(1012, "");
    log.events.clear();
    QTest::keyClick(Edit(1012), Qt::Key_Return);
    EXPECT_EQ(log.events,
              (QStringList{"prompt: " + kInteger,
                           QStringLiteral("debug: m_strStyle = 幼圆, m_strMainWidth = 9"),
                           "prompt: " + kInteger}));
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(SealDialogTest, EnterOnAPushButtonPressesIt) {
    dlg->GetDlgItem(IDCANCEL)->setFocus();
    QTest::keyClick(dlg->GetDlgItem(IDCANCEL), Qt::Key_Return);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), IDCANCEL);
    EXPECT_TRUE(DebugLines().isEmpty());
}

class EndingTest : public SealDialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndingTest, EndsAtOnceWithoutAPromptWhileAFieldFails) {
    TypeOver(1007, "");
    prompts.texts.clear();
    switch (GetParam()) {
    case 0:
        QTest::keyClick(Edit(1007), Qt::Key_Escape);
        break;
    case 1:
        dlg->GetDlgItemAs<QAbstractButton>(IDCANCEL)->click();
        break;
    case 2:
        dlg->close();
        break;
    }
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), IDCANCEL);
    EXPECT_TRUE(prompts.texts.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ways, EndingTest, ::testing::Values(0, 1, 2));

TEST_F(SealDialogTest, TextFieldsRedrawAtEveryKeystroke) {
    const int redraws = Redraws();
    CEdit* edit = Edit(1028);
    edit->setFocus();
    edit->end(false);
    TypeText(edit, QStringLiteral("专"));
    EXPECT_EQ(dlg->m_strSubText1.ToQString(), QStringLiteral("水费专用章专"));
    EXPECT_EQ(Redraws(), redraws + 1);
}

} // namespace

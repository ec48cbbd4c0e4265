// The exchange between the seal settings and the dialog's controls, on real Qt controls.

#include "editor/tests/TestServices.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <QApplication>
#include <QSignalBlocker>
#include <QTest>
#include <random>

using namespace editor;

namespace {

// Expected when a field's text cannot be read as an integer; a number outside its range gets a
// different prompt.
const QString kInteger = QStringLiteral("请键入一个整数。");

// Sets a control's text without sending its change notice, as if typed while nothing ran.
void Put(CEdit* edit, const QString& text) {
    // With signals on, the dialog's handlers could read the field at once, and a test could not
    // tell which exchange stored a value or raised a prompt.
    const QSignalBlocker quiet(edit);
    edit->setText(text);
}

TEST_F(SealDialogTest, ControlsShowTheDefaultsAfterInitialisation) {
    EXPECT_EQ(FontBox()->currentText(), QStringLiteral("幼圆"));
    EXPECT_EQ(FontBox()->GetLBText(FontBox()->GetCurSel()), QStringLiteral("幼圆"));
    const std::pair<int, const char*> fields[] = {
        {1003, "9"},
        {1008, "明湖星辰数码工坊"},
        {1007, "90"},
        {1010, "17"},
        {1012, "20"},
        {1014, "25"},
        {1016, "10"},
        {1028, "水费专用章"},
        {1027, "0"},
        {1034, "20"},
        {1023, "购买云帆账务注册公章"},
        {1025, "6"},
        {1019, "15"},
        {1030, "24"},
        {1032, "8"},
    };
    for (const auto& [id, text] : fields) {
        EXPECT_EQ(Edit(id)->text(), QString::fromUtf8(text)) << id;
    }
    EXPECT_TRUE(dlg->GetDlgItemAs<QAbstractButton>(1017)->isChecked());
    EXPECT_TRUE(dlg->GetDlgItemAs<QAbstractButton>(1020)->isChecked());
    EXPECT_FALSE(dlg->GetDlgItemAs<QAbstractButton>(1021)->isChecked());
    EXPECT_FALSE(dlg->GetDlgItemAs<QAbstractButton>(1022)->isChecked());
    // The list is sorted by pinyin: li, song, you.
    EXPECT_EQ(FontBox()->GetLBText(0), QStringLiteral("隶书"));
    EXPECT_EQ(FontBox()->GetLBText(1), QStringLiteral("宋体"));
    EXPECT_EQ(FontBox()->GetLBText(2), QStringLiteral("幼圆"));
    EXPECT_TRUE(prompts.texts.isEmpty());
}

// One text placed in one number field and what reading must make of it. The value and the prompt
// are independent: a number out of range has both, because it is stored before the range check
// refuses it, while text that is no number has just a prompt.
struct NumberCase {
    const char* name;
    int field;
    QString text;
    std::optional<int> value; // nothing: the setting keeps its old value
    QString prompt;           // empty: none
};
// GoogleTest finds this overload by argument lookup and prints the case's name in a failure
// message instead of the struct's raw bytes.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class NumberReadingTest : public SealDialogTest,
                          public ::testing::WithParamInterface<NumberCase> {};

// SpinFieldPairs leads from the field's id to its setting as a pointer to member, so one body
// serves the different number fields. A case without an expected value compares against the
// setting as it was before the read.
TEST_P(NumberReadingTest, ReadsAsTheExchangeDoes) {
    const NumberCase& c = GetParam();
    const SpinFieldPair* pair = nullptr;
    for (const SpinFieldPair& p : SpinFieldPairs()) {
        if (p.editId == c.field) {
            pair = &p;
        }
    }
    ASSERT_NE(pair, nullptr);
    const int before = (*dlg).*(pair->setting);
    Put(Edit(c.field), c.text);
    const BOOL ok = dlg->UpdateData(TRUE);

    EXPECT_EQ((*dlg).*(pair->setting), c.value.value_or(before));
    EXPECT_EQ(ok, c.prompt.isEmpty() ? TRUE : FALSE);
    if (c.prompt.isEmpty()) {
        EXPECT_TRUE(prompts.texts.isEmpty());
    } else {
        EXPECT_EQ(prompts.texts, QStringList{c.prompt});
        EXPECT_EQ(prompts.captions, QStringList{AfxGetAppName()});
        // A refused field must hold the focus with its whole text selected, so that the next
        // typing replaces it.
        EXPECT_EQ(QApplication::focusWidget(), Edit(c.field));
        EXPECT_EQ(Edit(c.field)->selectedText(), c.text);
    }
}

// The range prompt of field 1007. The curly quotation marks are part of the text and are compared
// too.
const QString kSealRange = QStringLiteral("“请填入一个在0和90之间的整数。”");

// OnlyThirtyOneBytes puts 35 blanks between 1 and 2; the first 31 bytes hold the 1 and blanks, so
// the value is 1. Eleven nines exceed an int and stop at its limits; 1027 has no range and accepts
// that silently, while 1007 stores it and prompts. The lowest int is spelled -2147483647 - 1
// because 2147483648 does not fit an int literal. Case names become part of the test names, so
// they must be unique and hold just letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, NumberReadingTest,
    ::testing::Values(
        NumberCase{"Empty", 1027, "", std::nullopt, kInteger},
        NumberCase{"MinusZero", 1027, "-0", std::nullopt, kInteger},
        NumberCase{"TrailingLetter", 1027, "12a", std::nullopt, kInteger},
        NumberCase{"Hex", 1027, "0x10", std::nullopt, kInteger},
        NumberCase{"TwoNumbers", 1027, "1 2", std::nullopt, kInteger},
        NumberCase{"SignAlone", 1027, "-", std::nullopt, kInteger},
        NumberCase{"BlanksAndTabs", 1027, " \t12\t ", 12, ""},
        NumberCase{"Plus", 1027, "+12", 12, ""}, NumberCase{"DoubleZero", 1027, "00", 0, ""},
        NumberCase{"Negative", 1027, "-7", -7, ""},
        NumberCase{"OnlyThirtyOneBytes", 1027, "1" + QString(35, ' ') + "2", 1, ""},
        NumberCase{"ElevenNines", 1027, "99999999999", 2147483647, ""},
        NumberCase{"MinusElevenNines", 1027, "-99999999999", -2147483647 - 1, ""},
        NumberCase{"WideOffset", 1027, "-1000", -1000, ""},
        NumberCase{"FullWidthDigits", 1027, QStringLiteral("１２"), std::nullopt, kInteger},
        NumberCase{"ElevenNinesOverRange", 1007, "99999999999", 2147483647, kSealRange},
        NumberCase{"MinusElevenNinesUnderRange", 1007, "-99999999999", -2147483647 - 1, kSealRange},
        NumberCase{"RangeFailureStoresTheValue", 1007, "95", 95, kSealRange},
        NumberCase{"StarAcceptsAboveItsSpin", 1010, "70", 70, ""},
        NumberCase{"StarRange", 1010, "81", 81, QStringLiteral("“请填入一个在0和80之间的整数。”")},
        NumberCase{"InsetRange", 1016, "21", 21, QStringLiteral("“请填入一个在0和20之间的整数。”")},
        NumberCase{"WidthHasNoRange", 1003, "1000", 1000, ""}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// The exchange runs in a fixed order and stops at the first failure. Step 7 has stored 50 by then,
// step 10 keeps its 25, and steps 14 and 15 are not reached, so their valid new texts stay unread
// and a single prompt appears.
TEST_F(SealDialogTest, FailureLeavesEarlierReadAndLaterUnread) {
    Put(Edit(1007), "50");   // step 7, before
    Put(Edit(1014), "abc");  // step 10, fails
    Put(Edit(1027), "7");    // step 15, after
    Put(Edit(1028), "新文"); // step 14, after
    EXPECT_EQ(dlg->UpdateData(TRUE), FALSE);
    EXPECT_EQ(dlg->m_nSealSize, 50);
    EXPECT_EQ(dlg->m_nCharHeight, 25);
    EXPECT_EQ(dlg->m_nSubText2Offset, 0);
    EXPECT_EQ(dlg->m_strSubText1.ToQString(), QStringLiteral("水费专用章"));
    EXPECT_EQ(prompts.texts, QStringList{kInteger});
}

// Field 1032 is read last: when its x fails, 33 and 4 are already stored and the failing setting
// alone keeps its old value, 8.
TEST_F(SealDialogTest, FailureInTheLastStepLeavesNothingUnread) {
    Put(Edit(1003), "33");
    Put(Edit(1025), "4");
    Put(Edit(1032), "x");
    EXPECT_EQ(dlg->UpdateData(TRUE), FALSE);
    EXPECT_EQ(dlg->m_strMainWidth, 33);
    EXPECT_EQ(dlg->m_nSubText2Width, 4);
    EXPECT_EQ(dlg->m_nSubText1Width, 8);
}

TEST_F(SealDialogTest, MainTextOverFortyBytesIsPromptedButKept) {
    const QString longText = QString(21, QChar(0x5B57)); // 42 bytes
    // Setting the text from code bypasses the limit on typing, which lets the over-long text reach
    // the exchange's own length check. That check prompts without cutting: all 42 bytes are
    // stored.
    Put(Edit(1008), longText);
    EXPECT_EQ(dlg->UpdateData(TRUE), FALSE);
    EXPECT_EQ(prompts.texts, QStringList{QStringLiteral("“请填入不多于40个的字符。”")});
    EXPECT_EQ(dlg->m_strMainText.GetLength(), 42);
    EXPECT_EQ(dlg->m_nSealSize, 90); // the steps after it were not read
}

TEST_F(SealDialogTest, MainTextTakesTwentyDoubleByteCharactersAndRefusesMore) {
    CEdit* edit = Edit(1008);
    edit->setFocus();
    edit->selectAll();
    // Twenty characters of two bytes fill the 40 bytes exactly, so afterwards even the one-byte A
    // is refused.
    TypeText(edit, QString(20, QChar(0x5B57)));
    EXPECT_EQ(edit->text(), QString(20, QChar(0x5B57)));
    TypeText(edit, QStringLiteral("字"));
    TypeText(edit, QStringLiteral("A"));
    EXPECT_EQ(edit->text(), QString(20, QChar(0x5B57)));
    EXPECT_EQ(dlg->m_strMainText.GetLength(), 40);
    // With one byte left no two-byte character fits: nothing of the insertion arrives.
    edit->selectAll();
    // Backspace empties the selected field; 19 two-byte characters and an A then make 39 bytes.
    QTest::keyClick(edit, Qt::Key_Backspace);
    TypeText(edit, QString(19, QChar(0x5B57)) + "A");
    QGuiApplication::clipboard()->setText(QStringLiteral("字字"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(CString::FromQString(edit->text()).GetLength(), 39);
    EXPECT_TRUE(prompts.texts.isEmpty());
}

// One paste into the main text field. Equal selStart and selEnd mean a bare cursor with nothing
// replaced. Positions count QString units, while the field's limit counts code page bytes.
struct PasteCase {
    const char* before;   // the field's text, UTF-8
    int selStart, selEnd; // what the paste replaces
    const char* pasted;
    const char* after;
};

class PasteTest : public SealDialogTest, public ::testing::WithParamInterface<PasteCase> {};

// Ctrl+V from the clipboard, as a user pastes: what fits arrives, the rest is dropped.
TEST_P(PasteTest, ALimitedFieldTakesWhatFits) {
    const PasteCase& c = GetParam();
    CEdit* edit = Edit(1008);
    Put(edit, QString::fromUtf8(c.before));
    edit->setFocus();
    edit->setSelection(c.selStart, c.selEnd - c.selStart);
    QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.after));
    // Put left the setting at its old value, so this match shows that the paste itself led to an
    // exchange.
    EXPECT_EQ(dlg->m_strMainText.ToQString(), QString::fromUtf8(c.after));
    EXPECT_TRUE(prompts.texts.isEmpty());
}

// The room is 40 bytes less what stays in the field. Eight characters leave 24 bytes, or 12 more
// characters. Replacing four of the eight leaves 32 bytes, filled by AB and 15 characters.
// Eighteen characters leave four bytes, enough for one character beyond the basic plane and not
// for the second.
INSTANTIATE_TEST_SUITE_P(
    Pastes, PasteTest,
    ::testing::Values(
        // 25 characters into the emptied field: the first 20 arrive.
        PasteCase{"明湖", 0, 2, "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸子丑寅卯辰",
                  "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸"},
        // At the end of 8 characters: 12 more fit.
        PasteCase{"明湖星辰数码工坊", 8, 8, "一二三四五六七八九十甲乙丙丁",
                  "明湖星辰数码工坊一二三四五六七八九十甲乙"},
        // In the middle, the text after the cursor stays.
        PasteCase{"明湖星辰数码工坊", 2, 2, "一二三四五六七八九十甲乙丙丁",
                  "明湖一二三四五六七八九十甲乙星辰数码工坊"},
        // Replacing a selection frees its room; mixed widths are counted in bytes.
        PasteCase{"明湖星辰数码工坊", 0, 4, "AB一二三四五六七八九十甲乙丙丁戊己",
                  "AB一二三四五六七八九十甲乙丙丁戊数码工坊"},
        // One byte left and only two-byte characters pasted: nothing arrives.
        PasteCase{"一二三四五六七八九十甲乙丙丁戊己庚辛壬A", 20, 20, "明湖",
                  "一二三四五六七八九十甲乙丙丁戊己庚辛壬A"},
        // A character beyond the basic plane is four bytes and never split.
        PasteCase{"一二三四五六七八九十甲乙丙丁戊己庚辛", 18, 18, "𠀀𠀁",
                  "一二三四五六七八九十甲乙丙丁戊己庚辛𠀀"}));

// Dropping must obey the same limit as pasting: of 25 two-byte characters, 20 reach the emptied
// field. The events are sent straight to the field in the order of a real drag, enter, move and
// drop, so no mouse or window system takes part.
TEST_F(SealDialogTest, TextDroppedOnALimitedFieldTakesWhatFitsToo) {
    CEdit* edit = Edit(1008);
    Put(edit, QString());
    Edit(1007)->setFocus(); // the drop lands on a field without the focus
    QMimeData data;
    data.setText(QString(25, QChar(0x5B57)));
    const QPoint at = edit->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(edit, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(edit, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(edit, &drop);
    EXPECT_EQ(edit->text(), QString(20, QChar(0x5B57)));
}

// The font field is limited by pixel width, not by bytes. The kept text must fit and one more W
// must not, which together require the longest prefix that fits rather than just some shorter
// part.
TEST_F(SealDialogTest, TheFontFieldTakesThePartOfAPasteThatFitsItsWidth) {
    QLineEdit* field = FontBox()->lineEdit();
    field->setFocus();
    field->selectAll();
    const QString pasted = QString(40, QLatin1Char('W'));
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    const QString kept = field->text();
    EXPECT_GT(kept.size(), 0);
    EXPECT_TRUE(pasted.startsWith(kept));
    EXPECT_LE(field->fontMetrics().horizontalAdvance(kept), field->contentsRect().width() - 4);
    EXPECT_GT(field->fontMetrics().horizontalAdvance(kept + "W"),
              field->contentsRect().width() - 4);
}

// Reading stores the typed 幼 as it is. Writing then shows the list entry that starts with it, 幼圆,
// but leaves the setting alone, so what is displayed and what is stored may differ until the next
// read.
TEST_F(SealDialogTest, FaceNameIsReadAsTypedAndWrittenAsTheListShowsIt) {
    const QSignalBlocker quiet(FontBox());
    FontBox()->setEditText(QStringLiteral("幼"));
    ASSERT_TRUE(dlg->UpdateData(TRUE));
    EXPECT_EQ(dlg->m_strStyle.ToQString(), QStringLiteral("幼"));
    ASSERT_TRUE(dlg->UpdateData(FALSE));
    EXPECT_EQ(FontBox()->currentText(), QStringLiteral("幼圆"));
    EXPECT_EQ(dlg->m_strStyle.ToQString(), QStringLiteral("幼"));
    dlg->m_strStyle = CString::FromUtf8("Noto Sans Mono");
    ASSERT_TRUE(dlg->UpdateData(FALSE));
    EXPECT_EQ(FontBox()->currentText(), QStringLiteral("Noto Sans Mono"));
}

TEST_F(SealDialogTest, ColourIsTheIndexOfTheButtonThatIsOn) {
    // The buttons 1020, 1021 and 1022 stand for 0, 1 and 2.
    dlg->GetDlgItemAs<QAbstractButton>(1022)->setChecked(true);
    ASSERT_TRUE(dlg->UpdateData(TRUE));
    EXPECT_EQ(dlg->m_nColor, 2);
    // Reading with no button on gives -1, so an index without a button does not survive a write
    // followed by a read.
    dlg->m_nColor = 5; // no such button: all go off
    ASSERT_TRUE(dlg->UpdateData(FALSE));
    ASSERT_TRUE(dlg->UpdateData(TRUE));
    EXPECT_EQ(dlg->m_nColor, -1);
}

// Writing checks nothing: 150 is above the 90 that reading accepts for field 1007, and 60 bytes
// exceed the main text's 40, yet both appear in full without a prompt. The exchange count rises by
// exactly the one call and the redraw count stays, so filling the controls must not set off their
// change handlers.
TEST_F(SealDialogTest, WritingNeverFailsAndRunsNoHandler) {
    const int redraws = Redraws();
    const int exchanges = dlg->ExchangeCount();
    dlg->m_nSealSize = 150;
    dlg->m_nSubText2Offset = -2147483647 - 1;
    dlg->m_strMainText = CString::FromUtf8(std::string(60, 'x'));
    dlg->m_bShowStar = 0;
    EXPECT_EQ(dlg->UpdateData(FALSE), TRUE);
    EXPECT_EQ(Edit(1007)->text(), QStringLiteral("150"));
    EXPECT_EQ(Edit(1027)->text(), QStringLiteral("-2147483648"));
    EXPECT_EQ(Edit(1008)->text().size(), 60);
    EXPECT_FALSE(dlg->GetDlgItemAs<QAbstractButton>(1017)->isChecked());
    EXPECT_EQ(Redraws(), redraws);
    EXPECT_EQ(dlg->ExchangeCount(), exchanges + 1);
    EXPECT_TRUE(prompts.texts.isEmpty());
}

// Whatever lands in the fields, reading them never crashes or hangs.
TEST_F(SealDialogTest, ArbitraryBytesInEveryFieldAreReadSafely) {
    // The fixed seed yields the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(20261215);
    std::vector<int> fields;
    // The edit fields are collected from the dialog's own control list, so a newly added one is
    // covered without changing this test. The font box is no CEdit and gets its text separately
    // below.
    for (const auto& c : dlg->Controls()) {
        if (qobject_cast<CEdit*>(c.widget)) {
            fields.push_back(c.id);
        }
    }
    for (int round = 0; round < 300; ++round) {
        for (int id : fields) {
            // Lengths run from 0 to 47, which covers empty fields as well as texts beyond the 31
            // bytes read for a number and the 40 allowed for the main text.
            std::string bytes(random() % 48, '\0');
            for (char& b : bytes) {
                b = static_cast<char>(random() % 256);
            }
            // Raw bytes through the code page, malformed sequences included.
            Put(Edit(id), CString(bytes).ToQString());
        }
        {
            const QSignalBlocker quiet(FontBox());
            // 0xD800 plus 0 to 0x3FF is a high surrogate, which is not a valid character without
            // its partner.
            FontBox()->setEditText(QString(
                1, QChar(static_cast<char16_t>(0xD800 + random() % 0x400)))); // lone surrogate
        }
        // The result is ignored because random text is expected to fail often. The redraw then
        // works with whatever mix of old and new settings the stopped exchange left behind.
        dlg->UpdateData(TRUE);
        dlg->RefreshSeal();
    }
    // Reaching this line is the main result; the preview must also have kept its size through all
    // 300 rounds.
    EXPECT_EQ(Preview().size(), QSize(198, 198));
}

} // namespace

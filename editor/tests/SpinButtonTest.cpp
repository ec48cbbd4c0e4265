#include "editor/platform/SpinButton.h"
#include "editor/platform/Afx.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Recorded {
    UINT code;
    int position;
    bool operator==(const Recorded&) const = default;
};

// The control is 24 pixels high, so y = 2 falls on the up arrow and y = 21 on the down arrow.
// Positions start at 0.
class SpinButtonTest : public ::testing::Test {
  protected:
    SpinButtonTest() {
        spin.resize(16, 24);
        spin.SetRange(-2, 2);
        spin.SetNotice([this](UINT code, int pos) { notices.push_back({code, pos}); });
    }
    CSpinButtonCtrl spin;
    std::vector<Recorded> notices;
};

TEST_F(SpinButtonTest, ClickStepsOnceThenEndsScrolling) {
    QTest::mouseClick(&spin, Qt::LeftButton, {}, QPoint(8, 2));
    EXPECT_EQ(notices, (std::vector<Recorded>{{SB_THUMBPOSITION, 1}, {SB_ENDSCROLL, 1}}));
    notices.clear();
    QTest::mouseClick(&spin, Qt::LeftButton, {}, QPoint(8, 21));
    QTest::mouseClick(&spin, Qt::LeftButton, {}, QPoint(8, 21));
    // One step up and two down from 0 give -1.
    EXPECT_EQ(spin.GetPos(), -1);
}

TEST_F(SpinButtonTest, HoldingRepeatsUntilTheEndOfTheRange) {
    QTest::mousePress(&spin, Qt::LeftButton, {}, QPoint(8, 2));
    QTest::qWait(1500); // past the first repeat (500 ms) even on a loaded machine
    QTest::mouseRelease(&spin, Qt::LeftButton, {}, QPoint(8, 2));
    // The press steps to 1 and a repeat to 2, the top of the range. Later repeats send nothing, so
    // a longer wait would not change the list.
    EXPECT_EQ(notices, (std::vector<Recorded>{
                           {SB_THUMBPOSITION, 1}, {SB_THUMBPOSITION, 2}, {SB_ENDSCROLL, 2}}));
}

TEST_F(SpinButtonTest, SettersSendNothingAndKeepSixteenBits) {
    // Both limits are clamped to the signed 16-bit range. The fixture's own range ends at 2, so it
    // must be widened before 95 fits.
    spin.SetRange(-100000, 100000);
    int lo = 0, hi = 0;
    spin.GetRange(lo, hi);
    EXPECT_EQ(lo, -32768);
    EXPECT_EQ(hi, 32767);
    // SetPos returns the position it replaces.
    EXPECT_EQ(spin.SetPos(95), 0);
    EXPECT_EQ(spin.GetPos(), 95);
    EXPECT_TRUE(notices.empty());
}

TEST_F(SpinButtonTest, ArrowKeysInTheBuddyStepIt) {
    QLineEdit buddy;
    EXPECT_EQ(spin.SetBuddy(&buddy), nullptr);
    QTest::keyClick(&buddy, Qt::Key_Up);
    QTest::keyClick(&buddy, Qt::Key_Down);
    QTest::keyClick(&buddy, Qt::Key_Down);
    EXPECT_EQ(spin.GetPos(), -1);
    // Three key presses with two notices each.
    EXPECT_EQ(notices.size(), 6u);
    EXPECT_TRUE(buddy.text().isEmpty()); // it never writes into its buddy
    QLineEdit other;
    // SetBuddy hands back the previous buddy, whose arrow keys then no longer move the control.
    EXPECT_EQ(spin.SetBuddy(&other), &buddy);
    QTest::keyClick(&buddy, Qt::Key_Up);
    EXPECT_EQ(spin.GetPos(), -1);
}

} // namespace

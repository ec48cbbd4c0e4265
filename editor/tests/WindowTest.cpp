// The window as the user sees it: size, places, focus, tab order, help.

#include "TestServices.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

namespace {

TEST_F(SealDialogTest, SizeAndPlacesFollowTheDialogUnits) {
    EXPECT_EQ(dlg->size(), dlg->MapDialogRect(0, 0, 446, 228).size());
    EXPECT_EQ(Picture()->pos(), dlg->MapDialogRect(8, 20, 0, 0).topLeft());
    EXPECT_EQ(Picture()->contentsRect().size(), QSize(198, 198));
    EXPECT_EQ(Edit(1003)->geometry(), dlg->MapDialogRect(356, 25, 26, 14));
    EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize()); // fixed
    EXPECT_FALSE(dlg->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(dlg->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(dlg->windowTitle().startsWith(
        QStringLiteral("明湖星辰数码工坊锦程印务制作软件v2.0----【网址：")));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(dlg->geometry().center().x() - area.center().x()), 1);
    EXPECT_FALSE(dlg->windowIcon().isNull());
    EXPECT_EQ(dlg->windowIcon().availableSizes(), (QList<QSize>{QSize(32, 32), QSize(16, 16)}));
}

TEST_F(SealDialogTest, FocusStartsOnCloseAndTabFollowsTheTemplate) {
    EXPECT_EQ(QApplication::focusWidget(), dlg->GetDlgItem(IDCANCEL));
    const std::vector<int> expected = {1003, 1005, 1008, 1007, 1010,    1012, 1014,
                                       1016, 1017, 1023, 1019, 1025,    1027, 1028,
                                       1030, 1032, 1034, 1035, IDCANCEL};
    std::vector<int> visited;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // The font box's edit field stands for the box.
        while (focus && dlg->GetDlgCtrlID(focus) == 0 && focus->parentWidget() != dlg.get()) {
            focus = focus->parentWidget();
        }
        visited.push_back(dlg->GetDlgCtrlID(focus));
    }
    EXPECT_EQ(visited, expected);
}

TEST_F(SealDialogTest, WrittenFieldsShowTheirBeginning) {
    EXPECT_EQ(Edit(1023)->cursorPosition(), 0);
    EXPECT_EQ(Edit(1008)->cursorPosition(), 0);
}

TEST_F(SealDialogTest, EnterRightAfterOpeningPressesClose) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    EXPECT_EQ(dlg->result(), IDCANCEL);
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(SealDialogTest, HelpKeyAsksForTheDialogsTopic) {
    QTest::keyClick(Edit(1003), Qt::Key_F1);
    EXPECT_EQ(help.file, QCoreApplication::applicationFilePath() + ".HLP");
    EXPECT_EQ(help.command, HELP_CONTEXT);
    EXPECT_EQ(help.context, 0x20000u + 102);
    EXPECT_EQ(prompts.texts, QStringList{QStringLiteral("启动帮助失败。")});

    help.result = true;
    QTest::keyClick(Edit(1003), Qt::Key_F1);
    EXPECT_EQ(prompts.texts.size(), 1);
}

TEST_F(SealDialogTest, HelpKeyWithAModifierDoesNothing) {
    for (Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        QTest::keyClick(Edit(1003), Qt::Key_F1, m);
    }
    EXPECT_TRUE(help.file.isEmpty());
    EXPECT_TRUE(prompts.texts.isEmpty());
}

TEST_F(SealDialogTest, RedrawsHoldTheObjectCountSteady) {
    dlg->RefreshSeal();
    const int bitmaps = GdiLiveObjects(GdiKind::Bitmap);
    const int fonts = GdiLiveObjects(GdiKind::Font);
    for (int i = 0; i < 200; ++i) {
        dlg->RefreshSeal();
    }
    EXPECT_EQ(GdiLiveObjects(GdiKind::Bitmap), bitmaps);
    EXPECT_EQ(GdiLiveObjects(GdiKind::Font), fonts);
    EXPECT_EQ(GdiLiveDCs(), 0);
}

} // namespace

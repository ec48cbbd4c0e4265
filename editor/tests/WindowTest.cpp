// The window as the user sees it: size, places, focus, tab order, help.

#include "editor/tests/TestServices.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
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
    EXPECT_EQ(dlg->windowIcon().availableSizes(),
              (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(64, 64),
                            QSize(128, 128), QSize(256, 256)}));
    // The icon is the seal drawn at build time: red ring and star on transparency.
    const QImage icon = dlg->windowIcon().pixmap(QSize(64, 64)).toImage();
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(icon.pixel(32, 32), 0xFFFF0000u);
}

// At 96 dpi the template's 10-point face is 13 pixels to the em: base units of 7 x 13.
TEST_F(SealDialogTest, BaseUnitsComeFromTheFacesEm) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96);
    EXPECT_EQ(dlg->BaseUnits(), QSize(7, 13));
    EXPECT_EQ(dlg->size(), QSize(781, 371));
}

struct PlaceCase {
    const char* control; // an id, or a label's text
    QRect pixels;
};

class ControlPlaceTest : public SealDialogTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(ControlPlaceTest, StandsWhereTheTemplatePutsIt) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96);
    const QString name = QString::fromUtf8(GetParam().control);
    bool isId = false;
    const int id = name.toInt(&isId);
    QWidget* control = nullptr;
    for (const auto& c : dlg->Controls()) {
        auto* label = qobject_cast<QLabel*>(c.widget);
        if ((isId && c.id == id) || (!isId && label && label->text() == name)) {
            control = c.widget;
            break;
        }
    }
    ASSERT_NE(control, nullptr);
    if (qobject_cast<CPictureCtrl*>(control)) {
        EXPECT_EQ(control->pos(), GetParam().pixels.topLeft());
    } else {
        EXPECT_EQ(control->geometry(), GetParam().pixels);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Controls, ControlPlaceTest,
    ::testing::Values(PlaceCase{"2", QRect(553, 296, 88, 23)},          // "关闭"
                      PlaceCase{"1035", QRect(432, 294, 88, 23)},       // "保存签章"
                      PlaceCase{"1003", QRect(623, 41, 46, 23)},        // 字符宽度
                      PlaceCase{"1008", QRect(331, 171, 191, 23)},      // 印章正文
                      PlaceCase{"1027", QRect(644, 247, 28, 23)},       // 上下移, row 2
                      PlaceCase{"1017", QRect(266, 140, 84, 16)},       // 显示五星
                      PlaceCase{"1006", QRect(14, 33, 0, 0)},           // the preview
                      PlaceCase{"字高", QRect(555, 176, 30, 13)},       // an 8-unit label
                      PlaceCase{"印章颜色", QRect(369, 137, 58, 18)})); // a bordered label

// Each text control is drawn at its own size and again with room to spare; the ink inside
// its frame must be the same, or the text was clipped.
TEST_F(SealDialogTest, NoLabelTextIsClipped) {
    const auto inkInside = [](QWidget* w) {
        const QImage image = w->grab().toImage();
        const QRect inside =
            qobject_cast<QFrame*>(w) ? static_cast<QFrame*>(w)->contentsRect() : w->rect();
        int ink = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                ink += qGray(image.pixel(x, y)) < 160;
            }
        }
        return ink;
    };
    int checked = 0;
    for (const auto& c : dlg->Controls()) {
        const bool textControl =
            (qobject_cast<QLabel*>(c.widget) && !qobject_cast<CPictureCtrl*>(c.widget)) ||
            qobject_cast<QCheckBox*>(c.widget) || qobject_cast<QRadioButton*>(c.widget);
        if (!textControl) {
            continue;
        }
        const QSize size = c.widget->size();
        const int atSize = inkInside(c.widget);
        c.widget->resize(size + QSize(30, 30));
        const int withRoom = inkInside(c.widget);
        c.widget->resize(size);
        EXPECT_GT(atSize, 0) << GetWindowText(c.widget).toStdString();
        EXPECT_EQ(atSize, withRoom) << GetWindowText(c.widget).toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 21); // 17 labels, the check box, the three colours
}

TEST_F(SealDialogTest, FocusStartsOnCloseAndTabFollowsTheTemplate) {
    EXPECT_EQ(QApplication::focusWidget(), dlg->GetDlgItem(IDCANCEL));
    // The template's controls in its order; the preview, which it makes no tab stop, is none.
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
    // And back: from 关闭 to 保存签章.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), dlg->GetDlgItem(1035));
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

// Assistive technology finds a name for every control: a field and a spin button take the
// label beside them, the preview its own name and a description of the seal.
TEST_F(SealDialogTest, EveryControlHasAnAccessibleName) {
    int named = 0;
    for (QWidget* control : dlg->findChildren<QWidget*>()) {
        if (control->parentWidget() != dlg.get() || !control->isVisible()) {
            continue;
        }
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
            << "control " << dlg->GetDlgCtrlID(control) << " "
            << control->metaObject()->className();
        ++named;
    }
    EXPECT_GE(named, 50);
    QAccessibleInterface* size = QAccessible::queryAccessibleInterface(Edit(1007));
    EXPECT_EQ(size->text(QAccessible::Name), QStringLiteral("印章大小"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Spin(1004))->text(QAccessible::Name),
              QStringLiteral("印章大小 微调"));
    QAccessibleInterface* preview = QAccessible::queryAccessibleInterface(Picture());
    EXPECT_EQ(preview->text(QAccessible::Name), QStringLiteral("印章预览"));
    EXPECT_TRUE(preview->text(QAccessible::Description).contains("明湖星辰数码工坊"));
    TypeOver(1008, "云帆印务");
    EXPECT_TRUE(preview->text(QAccessible::Description).contains("云帆印务"));
}

} // namespace

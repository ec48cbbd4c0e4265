// The preview's context menu: clipboard, export, design files and the settings beyond the
// template, driven through the real widgets with the file dialog and prompts answered.

#include "design/Refusal.h"
#include "design/RenderJob.h"
#include "editor/ExportDlg.h"
#include "editor/FormDlg.h"
#include "editor/MoreStylesDlg.h"
#include "editor/platform/Translations.h"
#include "editor/tests/TestServices.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGlyphRun>
#include <QImageReader>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

using namespace editor;

using namespace seal;

namespace {

class PreviewMenuTest : public SealDialogTest {
  protected:
    PreviewMenuTest() { SetColorDialogService(&colors); }
    ~PreviewMenuTest() override { SetColorDialogService(nullptr); }
    QAction* Action(const QString& text) {
        menu = dlg->PreviewMenu().Create();
        for (QAction* a : menu->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    }
    // Runs edit on the modal dialog of that type once it is open.
    template <class Dialog> void WhenOpen(std::function<void(Dialog*)> edit) {
        QTimer::singleShot(0, this->dlg.get(), [edit] {
            auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            edit(d);
        });
    }
    SealSettings Settings() const { return static_cast<const SealSettings&>(*dlg); }
    QString Path(const QString& name) const { return dir.filePath(name); }

    ScriptedColors colors;
    QMenu* menu = nullptr;
    QTemporaryDir dir;
};

TEST_F(PreviewMenuTest, TheMenuSpeaksChineseAndOpensOnARightClick) {
    QStringList texts;
    for (QAction* a : dlg->PreviewMenu().Create()->actions()) {
        if (!a->isSeparator()) {
            texts << a->text();
        }
    }
    EXPECT_EQ(texts, (QStringList{"复制图像", "导出…", "打印…", "打开设计…", "保存设计…",
                                  "更多样式…", "印章式样…"}));

    // Through the window, as the window system delivers a right click and the Menu key.
    QTest::mouseClick(dlg->windowHandle(), Qt::RightButton, {},
                      Picture()->mapTo(dlg.get(), QPoint(100, 100)));
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->actions().front()->text(), QStringLiteral("复制图像"));
    popup->close();
    QTest::qWait(10);
    // The preview takes no focus, and is never tinted as a focused control may be.
    EXPECT_NE(QApplication::focusWidget(), Picture());
    const QImage shown = Picture()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int frame = Picture()->frameWidth();
    EXPECT_EQ(shown.copy(frame, frame, Preview().width(), Preview().height()),
              Preview().convertToFormat(QImage::Format_RGB32));

    // From the keyboard, from any control: the Menu key and Shift+F10.
    for (QWidget* from :
         {dlg->GetDlgItem(IDCANCEL), static_cast<QWidget*>(Edit(1003)), dlg->GetDlgItem(1035)}) {
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
              std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
            from->setFocus();
            QTest::keyClick(dlg->windowHandle(), key, modifiers);
            popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(popup, nullptr) << dlg->GetDlgCtrlID(from);
            EXPECT_EQ(popup->actions().front()->text(), QStringLiteral("复制图像"));
            popup->close();
            QTest::qWait(10);
        }
    }
    EXPECT_TRUE(
        Picture()->accessibleDescription().endsWith(QStringLiteral("菜单：Shift+F10 或菜单键")));
}

// Whichever format a program pastes, it gets the same picture: the seal at four times the
// canvas, transparent around it in PNG, on white in every format without transparency.
TEST_F(PreviewMenuTest, CopyPutsOnePictureOnTheClipboardInEveryFormat) {
    Action("复制图像")->trigger();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    QImage png;
    ASSERT_TRUE(png.loadFromData(data->data("image/png"), "png"));
    EXPECT_EQ(png.size(), QSize(792, 792));
    EXPECT_EQ(qAlpha(png.pixel(0, 0)), 0);      // nothing but the seal
    EXPECT_EQ(qAlpha(png.pixel(400, 40)), 255); // the ring at the top
    const QImage image = qvariant_cast<QImage>(data->imageData());
    ASSERT_EQ(image.size(), png.size());
    // The same pixels, laid on white.
    QImage pngOnWhite(png.size(), QImage::Format_RGB32);
    pngOnWhite.fill(Qt::white);
    QPainter(&pngOnWhite).drawImage(0, 0, png);
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), pngOnWhite);
    // A drag carries the same and a file for file managers.
    std::unique_ptr<QMimeData> drag(dlg->PreviewMenu().CreateMimeData(true));
    ASSERT_EQ(drag->urls().size(), 1);
    EXPECT_EQ(QImageReader(drag->urls().front().toLocalFile()).size(), QSize(792, 792));
}

TEST_F(PreviewMenuTest, ExportWritesTheSizeAndResolutionAsked) {
    files.answer = Path("seal");
    WhenOpen<CExportDlg>([](CExportDlg* d) {
        // Each box is named by what it holds, for a screen reader, whatever it shows.
        EXPECT_EQ(d->format->accessibleName(), QStringLiteral("格式"));
        EXPECT_EQ(d->millimetres->accessibleName(), QStringLiteral("直径（毫米）"));
        EXPECT_EQ(d->dpi->accessibleName(), QStringLiteral("分辨率（dpi）"));
        EXPECT_EQ(d->scale->accessibleName(), QStringLiteral("倍数"));
        d->format->setCurrentText("PNG");
        d->byDiameter->setChecked(true);
        d->millimetres->setValue(42);
        d->dpi->setValue(300);
        d->accept();
    });
    Action("导出…")->trigger();
    const QImage image(Path("seal.png"));
    ASSERT_FALSE(image.isNull());
    // 42 mm at 300 dpi across the ring's outer edge and 1 mm of paper on each side, to the
    // pixel the seal's own placement allows.
    EXPECT_NEAR(image.width(), 44 / 25.4 * 300, 1.5);
    EXPECT_EQ(image.height(), image.width());
    EXPECT_NEAR(image.dotsPerMeterX(), 300 / 0.0254, 1);
    EXPECT_EQ(files.lastRequest.filter, QStringLiteral("PNG 图像 (*.png)"));
    EXPECT_TRUE(prompts.texts.isEmpty());

    WhenOpen<CExportDlg>([](CExportDlg* d) {
        d->format->setCurrentText("SVG");
        d->byScale->setChecked(true);
        d->scale->setValue(2);
        d->accept();
    });
    files.answer = Path("seal.svg");
    Action("导出…")->trigger();
    QFile svg(Path("seal.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("viewBox=\"0 0 396 396\""));
}

// A PDF names the program that made it: this one, not the command-line renderer.
TEST_F(PreviewMenuTest, AnExportedPdfNamesTheProgramAsItsCreator) {
    files.answer = Path("seal");
    WhenOpen<CExportDlg>([](CExportDlg* d) {
        d->format->setCurrentText("PDF");
        d->accept();
    });
    Action("导出…")->trigger();
    QProcess info;
    info.start("pdfinfo", {Path("seal.pdf")});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QRegularExpression(
        QStringLiteral("Creator:\\s+%1\\n").arg(QCoreApplication::applicationName()))))
        << text.toStdString();
    EXPECT_FALSE(text.contains("sealrender"));
}

// While the program runs, the export dialog keeps its choices and every file dialog starts in
// the last folder used, suggesting a name made of the seal's text, its type labelled.
TEST_F(PreviewMenuTest, TheMenuRemembersChoicesAndFoldersAndSuggestsAName) {
    files.answer = Path("first");
    WhenOpen<CExportDlg>([](CExportDlg* d) {
        EXPECT_FALSE(d->transparent->isChecked());
        d->format->setCurrentText("SVG");
        d->byScale->setChecked(true);
        d->scale->setValue(3);
        d->transparent->setChecked(true);
        d->accept();
    });
    Action("导出…")->trigger();
    EXPECT_EQ(files.lastRequest.filter, QStringLiteral("SVG 图像 (*.svg)"));
    EXPECT_EQ(files.lastRequest.start, QStringLiteral("明湖星辰数码工坊.svg"));
    ASSERT_TRUE(QFile::exists(Path("first.svg")));

    files.answer = std::nullopt; // cancelled this time: only the dialogs are looked at
    WhenOpen<CExportDlg>([](CExportDlg* d) {
        EXPECT_EQ(d->format->currentText(), QStringLiteral("SVG"));
        EXPECT_TRUE(d->byScale->isChecked());
        EXPECT_EQ(d->scale->value(), 3);
        EXPECT_TRUE(d->transparent->isChecked());
        d->format->setCurrentText("PDF");
        d->accept();
    });
    Action("导出…")->trigger();
    EXPECT_EQ(files.lastRequest.filter, QStringLiteral("PDF 文档 (*.pdf)"));
    EXPECT_EQ(files.lastRequest.start, QDir(dir.path()).filePath("明湖星辰数码工坊.pdf"));

    TypeOver(1008, "A/B:C");
    Action("保存设计…")->trigger();
    EXPECT_EQ(files.lastRequest.filter, QStringLiteral("设计文件 (*.json)"));
    EXPECT_EQ(files.lastRequest.start, QDir(dir.path()).filePath("ABC.json"));
    Action("打开设计…")->trigger();
    EXPECT_EQ(files.lastRequest.start, dir.path());
}

// A size the writers refuse cannot be confirmed in the export dialog; a PDF, which has no
// pixels, can.
TEST_F(PreviewMenuTest, TheExportDialogRefusesAnImageTooLargeBeforeAFileIsChosen) {
    CExportDlg options(dlg.get(), {}, dlg->CurrentJob());
    options.format->setCurrentText("PNG");
    options.millimetres->setValue(780);
    options.dpi->setValue(600);
    EXPECT_FALSE(options.confirm->isEnabled());
    EXPECT_TRUE(options.sizeNote->text().startsWith(QStringLiteral("图像太大")));
    options.format->setCurrentText("PDF");
    EXPECT_TRUE(options.confirm->isEnabled());
    options.format->setCurrentText("PNG");
    options.millimetres->setValue(42);
    EXPECT_TRUE(options.confirm->isEnabled());
    EXPECT_EQ(options.sizeNote->text(), QStringLiteral("图像 1040 × 1040 像素"));
}

// A slow export is drawn off the interface thread behind a busy dialog; its 取消 abandons the
// export and nothing is written.
TEST_F(PreviewMenuTest, ASlowExportCanBeCancelled) {
    files.answer = Path("big");
    // Worn and cut in intaglio, 7181 pixels square, near the largest a bitmap may be: some
    // seconds to draw and encode, far past the moment the busy dialog shows, on a fast machine
    // too (plain, it took under 0.3 s on one).
    dlg->m_extras.wear = 100;
    dlg->m_extras.cut = SealCut::Intaglio;
    WhenOpen<CExportDlg>([](CExportDlg* d) {
        d->format->setCurrentText("BMP");
        d->byDiameter->setChecked(true);
        d->millimetres->setValue(150);
        d->dpi->setValue(1200);
        d->accept();
    });
    bool sawBusyDialog = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, dlg.get(), [&] {
        for (auto* busy : dlg->findChildren<QProgressDialog*>()) {
            if (busy->isVisible()) {
                sawBusyDialog = true;
                busy->cancel();
            }
        }
    });
    watch.start(10);
    Action("导出…")->trigger();
    watch.stop();
    EXPECT_TRUE(sawBusyDialog);
    EXPECT_FALSE(QFile::exists(Path("big.bmp")));
    EXPECT_TRUE(prompts.texts.isEmpty());
}

TEST_F(PreviewMenuTest, AFailingExportSaysSoOnceAndChangesNothing) {
    const SealSettings before = Settings();
    const QImage preview = Preview();
    const int redraws = Redraws();
    files.answer = Path("missing/seal");
    WhenOpen<CExportDlg>([](CExportDlg* d) { d->accept(); });
    Action("导出…")->trigger();
    ASSERT_EQ(prompts.texts.size(), 1);
    EXPECT_EQ(prompts.texts[0],
              QStringLiteral("无法导出“%1”：文件夹不存在").arg(Path("missing/seal.png")));
    EXPECT_TRUE(Settings() == before);
    EXPECT_EQ(Preview(), preview);
    EXPECT_EQ(Redraws(), redraws);
}

TEST_F(PreviewMenuTest, ASavedDesignReopensAsTheSameSeal) {
    TypeOver(1008, "云帆印务");
    TypeOver(1007, "80");
    dlg->GetDlgItemAs<QAbstractButton>(1021)->click();
    dlg->m_extras.bottomText = CString::FromUtf8("3301060012345");
    dlg->m_extras.innerRing = 5;
    dlg->RefreshSeal();
    files.answer = Path("design");
    Action("保存设计…")->trigger();
    ASSERT_TRUE(QFile::exists(Path("design.json")));
    const SealSettings saved = Settings();
    const SealExtras savedExtras = dlg->m_extras;
    const QImage savedPreview = Preview();

    // A fresh dialog opens it.
    dlg = std::make_unique<CSealDlg>();
    dlg->Create();
    const int exchanges = dlg->ExchangeCount();
    const int redraws = Redraws();
    files.openAnswer = Path("design.json");
    Action("打开设计…")->trigger();
    EXPECT_TRUE(Settings() == saved);
    EXPECT_TRUE(dlg->m_extras == savedExtras);
    EXPECT_EQ(Preview(), savedPreview);
    EXPECT_EQ(Edit(1008)->text(), QStringLiteral("云帆印务"));
    EXPECT_EQ(Spin(1004)->GetPos(), 80);
    EXPECT_EQ(dlg->ExchangeCount(), exchanges + 1); // written once, as the save command does
    EXPECT_EQ(Redraws(), redraws + 1);              // and drawn once
    EXPECT_TRUE(prompts.texts.isEmpty());
}

// A name typed without its extension gets one; a file of that name is replaced only when the
// user says so, as "保存签章" asks, for the export and the design alike.
TEST_F(PreviewMenuTest, ExportAndSaveDesignAskBeforeReplacingTheNameTheyWrite) {
    for (const char* action : {"导出…", "保存设计…"}) {
        const QString written = Path(action == QStringLiteral("导出…") ? "e1.png" : "d1.json");
        {
            QFile old(written);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        files.answer = written.left(written.lastIndexOf('.'));
        for (const int answer : {IDNO, IDYES}) {
            prompts.texts.clear();
            prompts.answers = {answer};
            if (action == QStringLiteral("导出…")) {
                WhenOpen<CExportDlg>([](CExportDlg* d) { d->accept(); });
            }
            Action(action)->trigger();
            ASSERT_EQ(prompts.texts.size(), 1) << action;
            EXPECT_EQ(prompts.texts[0], QStringLiteral("“%1”已存在。\n要替换它吗？").arg(written));
            QFile file(written);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll() == "old", answer == IDNO) << action;
        }
    }
}

// What "保存设计…" writes, "打开设计…" opens: a value the dialog's checks refuse (it stays in
// the field, as the exchange leaves it) is named, and nothing is written.
TEST_F(PreviewMenuTest, ADesignThatCouldNotBeOpenedIsNotSaved) {
    dlg->m_nSealSize = 905;
    files.answer = Path("design");
    Action("保存设计…")->trigger();
    ASSERT_EQ(prompts.texts.size(), 1);
    EXPECT_EQ(prompts.texts[0],
              QStringLiteral("无法保存设计“%1”：印章大小：“请填入一个在0和90之间的整数。”")
                  .arg(Path("design.json")));
    EXPECT_FALSE(QFile::exists(Path("design.json")));
}

TEST_F(PreviewMenuTest, ABadDesignFileSaysSoOnceAndChangesNothing) {
    struct Case {
        const char* name;
        QByteArray content;
        const char* label = nullptr; // the key the message names, by its label
    };
    for (const Case& c :
         {Case{"broken.json", "{\"seal-size\": "}, Case{"range.json", "{\"seal-size\": 95}"},
          Case{"type.json", "{\"wear\": \"much\"}", "磨损"}, Case{"batch.json", "[{}, {}]"},
          Case{"integer.json", "{\"seal-size\": \"big\"}"}, Case{"key.json", "{\"sealsize\": 9}"},
          Case{"shape.json", "{\"shape\": \"star\"}"}, Case{"scalar.json", "5"},
          Case{"text.json", "{\"main-text\": 5}"},
          Case{"font.json", "{\"main-text-font-file\": \"../x.ttf\"}"}, Case{"missing.json", {}},
          Case{"wear.json", "{\"wear\": 5000}", "磨损"},
          Case{"pixels.json", "{\"unit\": \"mm\", \"width\": 42, \"seal-size\": 90}", "印章大小"},
          Case{"offset.json", "{\"unit\": \"mm\", \"sub-text1-offset\": 3}", "附文1 上下移"},
          Case{"mm.json", "{\"unit\": \"mm\", \"width\": 500}", "宽度（毫米）"},
          Case{"length.json", "{\"sub-text1-top\": 3}", "附文1 顶边（毫米）"},
          Case{"cut.json", "{\"cut\": \"deep\"}", "刻法"},
          // The dialog's edit holds 40 bytes: said as bytes, not as characters.
          Case{"long.json", "{\"main-text\": \"浙江明湖星辰数码科技发展有限公司杭州第一分公司\"}",
               "印章正文"}}) {
        if (!c.content.isNull()) {
            QFile f(Path(c.name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        prompts.texts.clear();
        const SealSettings before = Settings();
        const int redraws = Redraws();
        files.openAnswer = Path(c.name);
        Action("打开设计…")->trigger();
        ASSERT_EQ(prompts.texts.size(), 1) << c.name;
        EXPECT_TRUE(
            prompts.texts[0].startsWith(QStringLiteral("无法打开设计“%1”：").arg(Path(c.name))))
            << prompts.texts[0].toStdString();
        // Chinese throughout, the file named once: what remains in Latin letters is a key or a
        // value the user wrote, quoted, or a value a key takes.
        EXPECT_EQ(prompts.texts[0].count(Path(c.name)), 1) << prompts.texts[0].toStdString();
        QString rest = prompts.texts[0];
        rest.remove(Path(c.name)).remove(QRegularExpression(QStringLiteral("“[^”]*”")));
        for (const char* word :
             {"circle", "ellipse", "rectangle", "JSON", "true", "false", "sealrender"}) {
            rest.remove(QLatin1String(word));
        }
        EXPECT_FALSE(rest.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))))
            << prompts.texts[0].toStdString();
        if (c.label) {
            EXPECT_EQ(prompts.texts[0].count(QString::fromUtf8(c.label) + "："), 1)
                << prompts.texts[0].toStdString();
        }
        if (std::string_view(c.name) == "long.json") {
            EXPECT_TRUE(prompts.texts[0].contains(QStringLiteral("最多 40 个字节")))
                << prompts.texts[0].toStdString();
        }
        EXPECT_TRUE(Settings() == before) << c.name;
        EXPECT_EQ(Redraws(), redraws) << c.name;
    }
}

// One rule for the colour, visible in both windows: a chosen colour leaves none of 红色/蓝色/
// 紫色 selected, and choosing one of them (or 用印章颜色) gives the seal that colour again.
// Return in a field of 更多样式… presses no colour button.
TEST_F(PreviewMenuTest, TheColourFollowsOneRuleInBothWindows) {
    const auto radio = [&](int id) { return dlg->GetDlgItemAs<QRadioButton>(id); };
    dlg->GetDlgItemAs<QAbstractButton>(1021)->click(); // 蓝色
    colors.answer = QColor(0x1a, 0x3c, 0x9e);
    WhenOpen<CMoreStylesDlg>([&](CMoreStylesDlg* d) {
        QTest::keyClick(d->wear, Qt::Key_Return); // not the colour chooser
        EXPECT_FALSE(dlg->m_extras.color.has_value());
        EXPECT_TRUE(d->indexColor->isChecked());
        d->chooseColor->click();
        EXPECT_FALSE(d->indexColor->isChecked());
        EXPECT_FALSE(radio(1020)->isChecked() || radio(1021)->isChecked() ||
                     radio(1022)->isChecked());
        d->reject();
    });
    Action("更多样式…")->trigger();
    EXPECT_EQ(Preview().pixel(10, 99), 0xFF1A3C9Eu);
    // 红色 in the main window: red again, and shown so.
    radio(1020)->click();
    EXPECT_FALSE(dlg->m_extras.color.has_value());
    EXPECT_TRUE(radio(1020)->isChecked());
    EXPECT_EQ(Preview().pixel(10, 99), 0xFFFF0000u);
    // 用印章颜色 in 更多样式…: the seal's own colour and its button come back.
    WhenOpen<CMoreStylesDlg>([&](CMoreStylesDlg* d) {
        d->chooseColor->click();
        d->indexColor->click();
        d->reject();
    });
    Action("更多样式…")->trigger();
    EXPECT_TRUE(radio(1020)->isChecked());
    EXPECT_EQ(Preview().pixel(10, 99), 0xFFFF0000u);
}

// The newer parts look like the rest of a Chinese desktop: their message boxes carry the
// program's Chinese title, 更多样式… fits a laptop screen at scale 2, and their Chinese is set
// in the interface face under any locale.
TEST_F(PreviewMenuTest, TheMenusWindowsLookTheirPart) {
    files.answer = Path("missing/seal");
    WhenOpen<CExportDlg>([](CExportDlg* d) { d->accept(); });
    Action("导出…")->trigger();
    ASSERT_EQ(prompts.captions.size(), 1);
    EXPECT_EQ(prompts.captions[0], QStringLiteral("印章制作"));

    CMoreStylesDlg styles(
        dlg->m_extras, 90, [] {}, dlg.get());
    EXPECT_LE(styles.sizeHint().height(), 1000 / 2 - 60); // a 1600 x 1000 screen at scale 2
    // Boxes are read out by their labels, not by the values they show.
    EXPECT_EQ(styles.shape->accessibleName(), QStringLiteral("形状"));
    EXPECT_EQ(styles.textDirection->accessibleName(), QStringLiteral("文字方向"));
    EXPECT_EQ(styles.wear->accessibleName(), QStringLiteral("磨损"));

    UseChineseInterfaceFace();
    QTextLayout layout(QStringLiteral("导出"), dlg->PreviewMenu().Create()->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    EXPECT_EQ(runs.front().rawFont().familyName(), QStringLiteral("Noto Sans CJK SC"));
}

TEST_F(PreviewMenuTest, MoreStylesRedrawAtEveryChange) {
    const QImage classic = Preview();
    colors.answer = QColor(0x1a, 0x3c, 0x9e);
    int redrawsWhileOpen = 0;
    WhenOpen<CMoreStylesDlg>([&](CMoreStylesDlg* d) {
        const int before = Redraws();
        // Only what the shape has: a circle no height, only a rectangle corners and a grid.
        EXPECT_FALSE(d->sealHeight->isEnabled());
        EXPECT_FALSE(d->cornerRadius->isEnabled());
        EXPECT_FALSE(d->textDirection->isEnabled());
        d->shape->setCurrentIndex(2); // 矩形
        EXPECT_TRUE(d->cornerRadius->isEnabled());
        EXPECT_TRUE(d->textDirection->isEnabled());
        d->shape->setCurrentIndex(1); // 椭圆
        EXPECT_TRUE(d->sealHeight->isEnabled());
        EXPECT_FALSE(d->cornerRadius->isEnabled());
        d->sealHeight->setValue(60);
        d->bottomText->setText(QStringLiteral("123"));
        d->chooseColor->click();
        d->wear->setValue(20);
        redrawsWhileOpen = Redraws() - before;
        d->reject();
    });
    Action("更多样式…")->trigger();
    EXPECT_EQ(redrawsWhileOpen, 6); // one for each change
    EXPECT_EQ(dlg->m_extras.shape, SealShape::Ellipse);
    EXPECT_EQ(dlg->m_extras.sealHeight, 60);
    EXPECT_EQ(dlg->m_extras.color, RGB(0x1a, 0x3c, 0x9e));
    EXPECT_NE(Preview(), classic);
    // The ring is now blue and an ellipse: nothing at the top of the old circle.
    EXPECT_EQ(Preview().pixel(99, 10), 0xFFFFFFFFu);
    const QRgb ring = Preview().pixel(99, 38); // blue ink, thinned as worn ink is
    EXPECT_GT(qBlue(ring), qRed(ring) + 60);
    EXPECT_GE(qRed(ring), 0x1A);
}

// Under a form, 更多样式… offers what still changes the seal (the lower text, the colour, the cut,
// the wear) and disables the rest, saying why; the cut and the wear stay with the seal when
// another form is chosen. On a rectangle, the spans are disabled.
// 选择图片… reads and checks the picture at once: a good one takes the star's place in the
// preview and is saved with the design; a hostile one is refused, saying why, and the seal keeps
// what it had. Micro-text and security lines redraw the seal too.
TEST_F(PreviewMenuTest, MoreStylesChoosesACentrePictureAndRefusesAHostileOne) {
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
                      "<rect width=\"10\" height=\"10\"/></svg>");
    write("script.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>x()</script></svg>");
    const QImage classic = Preview();
    WhenOpen<CMoreStylesDlg>([&](CMoreStylesDlg* d) {
        EXPECT_FALSE(d->clearCentreImage->isEnabled());
        files.openAnswer = Path("logo.svg");
        d->chooseCentreImage->click();
        EXPECT_EQ(files.lastRequest.filter, QStringLiteral("图片 (*.svg *.png)"));
        EXPECT_EQ(d->centreImageName->text(), QStringLiteral("logo.svg"));
        EXPECT_TRUE(d->clearCentreImage->isEnabled());
        files.openAnswer = Path("script.svg");
        d->chooseCentreImage->click();
        EXPECT_EQ(d->centreImageName->text(), QStringLiteral("logo.svg")) << "kept as it was";
        d->reject();
    });
    Action("更多样式…")->trigger();
    ASSERT_EQ(prompts.texts.size(), 1);
    EXPECT_TRUE(prompts.texts.front().startsWith(QStringLiteral("无法使用图片：")))
        << prompts.texts.front().toStdString();
    EXPECT_TRUE(prompts.texts.front().contains(QStringLiteral("<script>")));
    ASSERT_NE(dlg->m_extras.centreImage, nullptr);
    const QImage withPicture = Preview();
    EXPECT_NE(withPicture, classic);
    // A filled square where the star's points were: the middle and a corner of its box inked.
    EXPECT_NE(withPicture.pixel(99 - 12, 99 - 12), 0xFFFFFFFFu);

    WhenOpen<CMoreStylesDlg>([&](CMoreStylesDlg* d) {
        TypeText(d->microText, QStringLiteral("明湖"));
        d->securityLines->setValue(12);
        d->reject();
    });
    Action("更多样式…")->trigger();
    EXPECT_EQ(dlg->m_extras.microText.ToQString(), QStringLiteral("明湖"));
    EXPECT_NE(Preview(), withPicture);
    // Saved with the design, and read back from it.
    files.answer = Path("seal.json");
    Action("保存设计…")->trigger();
    QFile saved(Path("seal.json"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QJsonObject design = QJsonDocument::fromJson(saved.readAll()).object();
    EXPECT_EQ(design.value("centre-image").toString(), Path("logo.svg"));
    EXPECT_EQ(design.value("security-lines").toInt(), 12);
    EXPECT_EQ(design.value("micro-text").toString(), QStringLiteral("明湖"));
}

// Under a form, a picture chosen again after its file changed shows as it is now: the seal the
// form resolved is remembered by its design, and the picture read is part of the design.
TEST_F(PreviewMenuTest, APictureChosenAgainAfterItChangedShowsAsItIsNow) {
    const auto write = [&](const QByteArray& bytes) {
        QFile f(Path("emblem.svg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    WhenOpen<editor::CFormDlg>([&](editor::CFormDlg* d) {
        d->form->setCurrentText(QStringLiteral("公章：圆形 Ø42 mm，边宽 1.2 mm，五角星 Ø14 mm"));
        d->mainText->setText(QStringLiteral("明湖星辰数码科技有限公司"));
        d->confirm->click();
    });
    Action("印章式样…")->trigger();
    ASSERT_NE(dlg->Form(), nullptr);
    const auto choose = [&] {
        WhenOpen<editor::CMoreStylesDlg>([&](editor::CMoreStylesDlg* d) {
            files.openAnswer = Path("emblem.svg");
            d->chooseCentreImage->click();
            d->reject();
        });
        Action("更多样式…")->trigger();
    };
    write("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
          "<rect width=\"10\" height=\"10\"/></svg>");
    choose();
    const QImage square = Preview();
    write("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
          "<circle cx=\"5\" cy=\"5\" r=\"2\"/></svg>");
    choose();
    EXPECT_NE(Preview(), square) << "the changed file's picture, not the one read before";
}

TEST_F(PreviewMenuTest, MoreStylesOffersOnlyWhatChangesTheSeal) {
    WhenOpen<CMoreStylesDlg>([&](CMoreStylesDlg* d) {
        d->shape->setCurrentIndex(2); // 矩形
        for (QWidget* span : std::initializer_list<QWidget*>{d->mainTextSpan, d->bottomTextSpan,
                                                             d->bottomTextSpacing}) {
            EXPECT_FALSE(span->isEnabled());
            EXPECT_EQ(span->toolTip(), QStringLiteral("矩形印章的文字不沿弧排列"));
        }
        d->shape->setCurrentIndex(0);
        EXPECT_TRUE(d->mainTextSpan->isEnabled());
        EXPECT_TRUE(d->mainTextSpan->toolTip().isEmpty());
        d->reject();
    });
    Action("更多样式…")->trigger();

    const auto choose = [&](const char* description) {
        WhenOpen<CFormDlg>([&](CFormDlg* d) {
            d->form->setCurrentText(QString::fromUtf8(description));
            d->mainText->setText(QStringLiteral("明湖星辰数码科技有限公司"));
            d->confirm->click();
        });
        Action("印章式样…")->trigger();
    };
    choose("公章：圆形 Ø42 mm，边宽 1.2 mm，五角星 Ø14 mm");
    ASSERT_NE(dlg->Form(), nullptr);
    colors.answer = QColor(0x1a, 0x3c, 0x9e);
    WhenOpen<CMoreStylesDlg>([&](CMoreStylesDlg* d) {
        EXPECT_FALSE(d->borderWidth->isEnabled());
        EXPECT_TRUE(d->borderWidth->toolTip().contains(QStringLiteral("公章")));
        // Every control still offered changes the seal.
        QImage last = Preview();
        const auto changes = [&](const char* what) {
            const QImage now = Preview();
            EXPECT_NE(now, last) << what;
            last = now;
        };
        d->wear->setValue(30); // before the seed, which a seal without wear does not show
        changes("磨损");
        d->bottomText->setText(QStringLiteral("3301060012345"));
        changes("下弧文字");
        d->chooseColor->click();
        changes("颜色");
        d->cut->setCurrentIndex(1);
        changes("刻法");
        d->wearSeed->setValue(7);
        changes("磨损种子");
        // The anti-counterfeit details are the user's additions to a form.
        d->securityLines->setValue(8);
        changes("防伪纹路");
        d->securitySeed->setValue(3);
        changes("纹路种子");
        for (QSpinBox* box : d->findChildren<QSpinBox*>()) {
            if (box->isEnabled()) {
                EXPECT_TRUE(box == d->wear || box == d->wearSeed || box == d->securityLines ||
                            box == d->securitySeed)
                    << box->accessibleName().toStdString();
            } else {
                EXPECT_FALSE(box->toolTip().isEmpty()) << box->accessibleName().toStdString();
            }
        }
        d->reject();
    });
    Action("更多样式…")->trigger();
    EXPECT_EQ(dlg->m_extras.cut, SealCut::Intaglio);
    choose("财务专用章：圆形 Ø38 mm，边宽 1 mm，五角星 Ø12 mm");
    EXPECT_EQ(dlg->m_extras.cut, SealCut::Intaglio);
    EXPECT_EQ(dlg->m_extras.wear, 30);
    EXPECT_EQ(dlg->m_extras.wearSeed, 7);
    EXPECT_EQ(dlg->m_extras.color, RGB(0x1a, 0x3c, 0x9e));
    WhenOpen<CMoreStylesDlg>([&](CMoreStylesDlg* d) {
        EXPECT_EQ(d->cut->currentIndex(), 1);
        d->cut->setCurrentIndex(0); // and back to red characters on white
        d->reject();
    });
    Action("更多样式…")->trigger();
    EXPECT_EQ(dlg->m_extras.cut, SealCut::Relief);
}

// A face that is not installed, or that a face of another kind stands in for, is said in
// Chinese where the user looks: the preview's hint and 更多样式…, with the face drawn instead.
TEST_F(PreviewMenuTest, AFaceDrawnWithAnotherIsSaid) {
    dlg->CheckLayoutNow();
    EXPECT_TRUE(dlg->FaceNotices().isEmpty()) << dlg->FaceNotices().join('\n').toStdString();
    auto* face = dlg->GetDlgItemAs<QComboBox>(1005);
    // A face's name is typed as an input method commits it; the dialog reads it with the
    // next change, here a character typed and taken back in 印章正文.
    auto* name = dlg->GetDlgItemAs<QLineEdit>(1008);
    const auto type = [&](const QString& typedFace) {
        face->lineEdit()->setFocus();
        face->lineEdit()->selectAll();
        QInputMethodEvent typed;
        typed.setCommitString(typedFace);
        QApplication::sendEvent(face->lineEdit(), &typed);
        name->setFocus();
        QTest::keyClick(name, Qt::Key_End);
        QTest::keyClick(name, Qt::Key_A);
        QTest::keyClick(name, Qt::Key_Backspace);
    };
    const struct {
        QString typed;
        QString said;
    } cases[] = {
        {QStringLiteral("仿宋"),
         QStringLiteral("印章字体“仿宋”没有安装，用相近的“AR PL UKai CN”代替")},
        {QStringLiteral("华文行楷"),
         QStringLiteral("印章字体“华文行楷”没有安装，用“Noto Sans CJK SC”代替")},
        {QStringLiteral("Liberation Sans"),
         QStringLiteral("印章字体“Liberation Sans”没有印章正文里的")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type(c.typed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->FaceNotices().isEmpty(); }, 3000));
        EXPECT_TRUE(dlg->FaceNotices().join(' ').contains(c.said))
            << dlg->FaceNotices().join('\n').toStdString();
        EXPECT_TRUE(Picture()->toolTip().startsWith(QStringLiteral("字体提示：")))
            << Picture()->toolTip().toStdString();
        WhenOpen<CMoreStylesDlg>([&](CMoreStylesDlg* d) {
            EXPECT_FALSE(d->faceNote->isHidden());
            EXPECT_TRUE(d->faceNote->text().contains(c.said)) << d->faceNote->text().toStdString();
            d->reject();
        });
        Action("更多样式…")->trigger();
        type(QStringLiteral("宋体"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->FaceNotices().isEmpty(); }, 3000));
    }
}

TEST_F(PreviewMenuTest, ADenseScreenGetsASharpPreviewAndTheSameSave) {
    const QImage sharp = dlg->SharpPreview(2.0);
    EXPECT_EQ(sharp.size(), QSize(396, 396));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    EXPECT_EQ(Picture()->GetBitmap()->image.size(), QSize(198, 198)); // what saving writes
}

} // namespace

namespace {

// The ink's extent in an image, in pixels: (width, height).
QSize InkExtent(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (255 - std::min({qRed(p), qGreen(p), qBlue(p)}) >= 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QSize() : QSize(right - left + 1, bottom - top + 1);
}

} // namespace

// A form from the menu: its texts typed, the preview in its proportions, the export at its true
// size; the dialog's own fields keep working on its texts.
// A form's fields start with what belongs there; each text is kept by what it is while the user
// moves between forms, in one use of the dialog and the next; a taxpayer number is checked.
TEST_F(PreviewMenuTest, FormFieldsKeepTheirTextsAndATaxpayerNumberIsChecked) {
    const QString invoice = QStringLiteral("发票专用章：椭圆 40 × 30 mm（2011 年税务总局公告）");
    const QString official = QStringLiteral("公章：圆形 Ø42 mm，边宽 1.2 mm，五角星 Ø14 mm");
    const QString plainSubText2 = Settings().m_strSubText2.ToQString();
    ASSERT_FALSE(plainSubText2.isEmpty());
    WhenOpen<CFormDlg>([&](CFormDlg* d) {
        d->form->setCurrentText(invoice);
        EXPECT_EQ(d->subText2->text(), QString()) << "not the plain seal's 附文2";
        d->subText2->setFocus();
        QTest::keyClicks(d->subText2, QStringLiteral("91350100M000100Y44"));
        EXPECT_TRUE(d->note->text().contains(QStringLiteral("校验位是 4，应为 3")))
            << d->note->text().toStdString();
        QTest::keyClick(d->subText2, Qt::Key_Backspace);
        QTest::keyClicks(d->subText2, QStringLiteral("3"));
        EXPECT_FALSE(d->note->text().contains(QStringLiteral("注意")));
        d->mainText->setText(QStringLiteral("明湖星辰数码科技有限公司"));
        d->form->setCurrentText(official);
        EXPECT_FALSE(d->subText2->isEnabled());
        EXPECT_EQ(d->mainText->text(), QStringLiteral("明湖星辰数码科技有限公司"));
        d->confirm->click();
    });
    Action("印章式样…")->trigger();
    ASSERT_NE(dlg->Form(), nullptr);
    EXPECT_EQ(Settings().m_strSubText2.ToQString(), QString());

    WhenOpen<CFormDlg>([&](CFormDlg* d) {
        d->form->setCurrentText(invoice);
        EXPECT_EQ(d->subText2->text(), QStringLiteral("91350100M000100Y43"));
        EXPECT_EQ(d->mainText->text(), QStringLiteral("明湖星辰数码科技有限公司"));
        d->form->setCurrentIndex(0); // no form: the plain seal's texts again
        EXPECT_EQ(d->subText2->text(), plainSubText2);
        d->form->setCurrentText(invoice);
        d->confirm->click();
    });
    Action("印章式样…")->trigger();
    EXPECT_EQ(Settings().m_strSubText2.ToQString(), QStringLiteral("91350100M000100Y43"));
}

// A compound surname with a one-character given name is cut with 印 after it, and the
// preview's hint says so; a name cut as typed says nothing.
TEST_F(PreviewMenuTest, TheHintSaysANameIsCompleted) {
    WhenOpen<CFormDlg>([&](CFormDlg* d) {
        d->form->setCurrentText(QStringLiteral("法定代表人名章：方形 20 mm"));
        d->mainText->setText(QStringLiteral("欧阳修"));
        d->confirm->click();
    });
    Action("印章式样…")->trigger();
    ASSERT_NE(dlg->Form(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->NameNote().isEmpty(); }, 3000));
    EXPECT_EQ(dlg->NameNote(), QStringLiteral("印章正文“欧阳修”按刻章惯例刻作“欧阳修印”"));
    EXPECT_TRUE(Picture()->toolTip().contains(QStringLiteral("印文提示：印章正文“欧阳修”")))
        << Picture()->toolTip().toStdString();
    EXPECT_TRUE(Picture()->accessibleDescription().contains(QStringLiteral("印文提示")));

    WhenOpen<CFormDlg>([&](CFormDlg* d) {
        d->mainText->setText(QStringLiteral("王小明"));
        d->confirm->click();
    });
    Action("印章式样…")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->NameNote().isEmpty(); }, 3000));
    EXPECT_FALSE(Picture()->toolTip().contains(QStringLiteral("印文提示")));
}

// The invoice seal's serial and an official seal's code are different texts: switching forms,
// in one use of the dialog or across uses, never writes one over the other.
TEST_F(PreviewMenuTest, ASerialAndASealCodeStayApartAcrossForms) {
    const QString invoice = QStringLiteral("发票专用章：椭圆 40 × 30 mm（2011 年税务总局公告）");
    const QString official = QStringLiteral("公章：圆形 Ø42 mm，边宽 1.2 mm，五角星 Ø14 mm");
    WhenOpen<CFormDlg>([&](CFormDlg* d) {
        d->form->setCurrentText(invoice);
        d->mainText->setText(QStringLiteral("明湖星辰数码科技有限公司"));
        d->subText2->setText(QStringLiteral("91350100M000100Y43"));
        d->bottomText->setText(QStringLiteral("(1)"));
        d->form->setCurrentText(official);
        EXPECT_EQ(d->bottomText->text(), QString()) << "no code typed for this form yet";
        d->bottomText->setText(QStringLiteral("3301060012345"));
        d->form->setCurrentText(invoice);
        EXPECT_EQ(d->bottomText->text(), QStringLiteral("(1)"));
        d->form->setCurrentText(official);
        EXPECT_EQ(d->bottomText->text(), QStringLiteral("3301060012345"));
        d->confirm->click();
    });
    Action("印章式样…")->trigger();
    EXPECT_EQ(dlg->m_extras.bottomText.ToQString(), QStringLiteral("3301060012345"));

    WhenOpen<CFormDlg>([&](CFormDlg* d) {
        EXPECT_EQ(d->bottomText->text(), QStringLiteral("3301060012345"));
        d->form->setCurrentText(invoice);
        EXPECT_EQ(d->bottomText->text(), QStringLiteral("(1)"));
        d->confirm->click();
    });
    Action("印章式样…")->trigger();
    EXPECT_EQ(dlg->m_extras.bottomText.ToQString(), QStringLiteral("(1)"));
}

// Under a form, what the form decides is not offered in the main dialog: the numbers, the face
// and the lines it does not print are disabled and say why; the face box shows the face drawn.
// 不用式样 gives every control back.
TEST_F(PreviewMenuTest, AFormOwnsWhatItDecidesInTheMainDialog) {
    const QString official = QStringLiteral("公章：圆形 Ø42 mm，边宽 1.2 mm，五角星 Ø14 mm");
    dlg->GetDlgItemAs<CComboBox>(1005)->setCurrentText(QStringLiteral("隶书")); // before the form
    WhenOpen<CFormDlg>([&](CFormDlg* d) {
        d->form->setCurrentText(official);
        d->mainText->setText(QStringLiteral("明湖星辰数码科技有限公司"));
        d->bottomText->setText(QStringLiteral("3301060012345"));
        d->confirm->click();
    });
    Action("印章式样…")->trigger();
    ASSERT_NE(dlg->Form(), nullptr);
    const QString why = QStringLiteral("由式样“公章”决定；在“印章式样…”里选“不用式样”后可改");
    std::vector<int> decided = {1005};
    for (const SpinFieldPair& pair : SpinFieldPairs()) {
        decided.push_back(pair.editId);
        decided.push_back(pair.spinId);
    }
    EXPECT_EQ(decided.size(), 25u); // the face and twelve numbers with their arrows
    for (int id : decided) {
        EXPECT_FALSE(dlg->GetDlgItem(id)->isEnabled()) << id;
        EXPECT_EQ(dlg->GetDlgItem(id)->toolTip(), why) << id;
    }
    EXPECT_EQ(GetWindowText(dlg->GetDlgItem(1005)), QStringLiteral("宋体"));
    // 公章 prints no 附文2 (it takes a line under the star, 附文1): it can be neither typed
    // nor drawn.
    EXPECT_FALSE(dlg->GetDlgItem(1023)->isEnabled());
    EXPECT_EQ(GetWindowText(dlg->GetDlgItem(1023)), QString());
    EXPECT_EQ(dlg->GetDlgItem(1023)->toolTip(), QStringLiteral("式样“公章”不印这一行"));
    EXPECT_TRUE(dlg->GetDlgItem(1028)->isEnabled());
    EXPECT_TRUE(dlg->GetDlgItem(1008)->isEnabled());
    const QImage before = Preview();
    QTest::keyClicks(Edit(1012), QStringLiteral("9"));
    QTest::keyClick(Edit(1012), Qt::Key_Up);
    QTest::keyClicks(Edit(1023), QStringLiteral("A1"));
    EXPECT_EQ(Preview(), before);

    WhenOpen<CFormDlg>([&](CFormDlg* d) {
        d->form->setCurrentIndex(0);
        d->confirm->click();
    });
    Action("印章式样…")->trigger();
    ASSERT_EQ(dlg->Form(), nullptr);
    for (int id : decided) {
        EXPECT_TRUE(dlg->GetDlgItem(id)->isEnabled()) << id;
        EXPECT_EQ(dlg->GetDlgItem(id)->toolTip(), QString()) << id;
    }
    EXPECT_TRUE(dlg->GetDlgItem(1023)->isEnabled());
    EXPECT_TRUE(dlg->GetDlgItem(1028)->isEnabled());
    // Each number shows what is drawn: typing one changes the seal again.
    const QImage plain = Preview();
    TypeOver(1012, QStringLiteral("30"));
    EXPECT_EQ(dlg->m_nCharSpacing, 30);
    EXPECT_NE(Preview(), plain);
}

// The ink of a printed page, measured as a ruler would: the page rasterised at 600 dpi by
// poppler, the box of its red pixels in millimetres from the sheet's top left corner.
QRectF InkOfPrintedPage(const QString& pdf, QSizeF* sheetMm) {
    QProcess raster;
    const QString prefix = pdf + QStringLiteral(".page");
    raster.start(QStringLiteral("pdftoppm"), {"-r", "600", "-png", "-singlefile", pdf, prefix});
    if (!raster.waitForFinished(120000) || raster.exitCode() != 0) {
        return {};
    }
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(512); // a whole A4 sheet at 600 dpi is 139 MB
    const QImage page =
        QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    QImageReader::setAllocationLimit(limit);
    const double mmPerPixel = 25.4 / 600;
    *sheetMm = QSizeF(page.width() * mmPerPixel, page.height() * mmPerPixel);
    QRect ink;
    for (int y = 0; y < page.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            if (qRed(row[x]) > 150 && qGreen(row[x]) < 120 && qBlue(row[x]) < 120) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return QRectF(ink.x() * mmPerPixel, ink.y() * mmPerPixel, ink.width() * mmPerPixel,
                  ink.height() * mmPerPixel);
}

// 打印… puts the seal in the middle of the sheet at its true size: the export dialog's 42 mm
// for a plain design, the form's own for a form.
TEST_F(PreviewMenuTest, PrintPutsTheSealOnPaperAtItsTrueSize) {
    struct Case {
        const char* form; // nullptr: the plain design
        double millimetres;
    };
    for (const Case& c : {Case{nullptr, 42}, Case{"合同专用章", 38}}) {
        if (c.form) {
            dlg->UseForm(FindSealForm(c.form), QStringLiteral("明湖星辰数码科技有限公司"), {}, {},
                         QStringLiteral("3301060012345"));
        }
        const QString pdf = Path(QStringLiteral("printed-%1.pdf").arg(c.millimetres));
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageSize(QPageSize(QPageSize::A4));
            dlg->PrintOn(&printer);
        }
        QSizeF sheet;
        const QRectF ink = InkOfPrintedPage(pdf, &sheet);
        ASSERT_FALSE(ink.isEmpty()) << pdf.toStdString();
        EXPECT_NEAR(sheet.width(), 210, 0.1);
        EXPECT_NEAR(sheet.height(), 297, 0.1);
        EXPECT_NEAR(ink.width(), c.millimetres, 0.1);
        EXPECT_NEAR(ink.height(), c.millimetres, 0.1);
        EXPECT_NEAR(ink.center().x(), 105, 0.1);
        EXPECT_NEAR(ink.center().y(), 148.5, 0.1);
    }

    // The menu's 打印… opens Qt's print preview; without a printer it first says so.
    bool previewed = false;
    WhenOpen<QPrintPreviewDialog>([&](QPrintPreviewDialog* d) {
        previewed = true;
        d->reject();
    });
    prompts.texts.clear();
    Action("打印…")->trigger();
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        ASSERT_EQ(prompts.texts.size(), 1);
        EXPECT_TRUE(prompts.texts.front().startsWith(QStringLiteral("没有设置打印机。")));
    } else {
        EXPECT_TRUE(prompts.texts.isEmpty());
    }
    EXPECT_TRUE(previewed);
}

TEST_F(PreviewMenuTest, AFormIsChosenTypedAndExportedAtItsTrueSize) {
    WhenOpen<CFormDlg>([](CFormDlg* d) {
        EXPECT_EQ(d->form->accessibleName(), QStringLiteral("式样"));
        d->form->setCurrentText(
            QStringLiteral("发票专用章：椭圆 40 × 30 mm（2011 年税务总局公告）"));
        d->mainText->clear();
        d->subText2->clear();
        d->confirm->click(); // the name is needed: the window stays and says so
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->note->text(), QStringLiteral("请填写纳税人名称。"));
        EXPECT_EQ(d->subText1->text(), QStringLiteral("发票专用章")); // the form's own line
        // Chinese arrives as an input method commits it.
        d->mainText->setFocus();
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("明湖星辰数码科技有限公司"));
        QApplication::sendEvent(d->mainText, &typed);
        QTest::keyClicks(d->subText2, QStringLiteral("91330106MA2H12345X"));
        d->confirm->click();
    });
    Action("印章式样…")->trigger();
    ASSERT_NE(dlg->Form(), nullptr);
    EXPECT_EQ(dlg->GetDlgItemAs<QLineEdit>(1008)->text(),
              QStringLiteral("明湖星辰数码科技有限公司"));
    const QImage before = Preview();
    const QSize oval = InkExtent(before);
    EXPECT_NEAR(static_cast<double>(oval.width()) / oval.height(), 40.0 / 30.0, 0.03);

    // Typing in the dialog's own field changes the form's name.
    QLineEdit* name = dlg->GetDlgItemAs<QLineEdit>(1008);
    name->setFocus();
    QTest::keyClick(name, Qt::Key_End);
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_NE(Preview(), before);

    files.answer = Path("invoice");
    WhenOpen<CExportDlg>([](CExportDlg* d) {
        EXPECT_TRUE(d->byDiameter->isChecked());
        EXPECT_DOUBLE_EQ(d->millimetres->value(), 40);
        EXPECT_FALSE(d->byScale->isEnabled());
        // An oval is sized by its width, and its height is named beside it.
        EXPECT_EQ(d->byDiameter->text(), QStringLiteral("按宽度"));
        EXPECT_EQ(d->heightNote->text(), QStringLiteral("× 30.0 毫米（高）"));
        d->format->setCurrentText("PNG");
        d->dpi->setValue(600);
        EXPECT_EQ(d->sizeNote->text(), QStringLiteral("图像 992 × 756 像素"));
        d->accept();
    });
    Action("导出…")->trigger();
    const QImage exported(Path("invoice.png"));
    ASSERT_FALSE(exported.isNull());
    const QSize ink = InkExtent(exported);
    EXPECT_NEAR(ink.width() / 600.0 * 25.4, 40, 0.05);
    EXPECT_NEAR(ink.height() / 600.0 * 25.4, 30, 0.05);
    // The seal in its own proportions, with 1 mm of paper about it.
    EXPECT_NEAR(exported.width() / 600.0 * 25.4, 42, 0.05);
    EXPECT_NEAR(exported.height() / 600.0 * 25.4, 32, 0.05);
    EXPECT_TRUE(prompts.texts.isEmpty());

    // A design saved with a form opens as the same seal.
    files.answer = Path("invoice.json");
    Action("保存设计…")->trigger();
    ASSERT_TRUE(QFile::exists(Path("invoice.json")));
    const QImage typed = Preview();
    WhenOpen<CFormDlg>([](CFormDlg* d) {
        d->form->setCurrentIndex(0); // no form
        d->confirm->click();
    });
    Action("印章式样…")->trigger();
    EXPECT_EQ(dlg->Form(), nullptr);
    EXPECT_NE(Preview(), typed);
    files.openAnswer = Path("invoice.json");
    Action("打开设计…")->trigger();
    ASSERT_NE(dlg->Form(), nullptr) << prompts.texts.join('\n').toStdString();
    EXPECT_STREQ(dlg->Form()->alias, "invoice");
    EXPECT_EQ(Preview(), typed);
    EXPECT_TRUE(prompts.texts.isEmpty()) << prompts.texts.join('\n').toStdString();
}

// Values that make the seal collide are shown as a note while typing goes on: in 更多样式…
// and on the preview's tool tip, in Chinese, with no prompt.
TEST_F(PreviewMenuTest, CollisionsShowAsANoteWhileTypingGoesOn) {
    WhenOpen<CMoreStylesDlg>([&](CMoreStylesDlg* d) {
        EXPECT_TRUE(d->layoutNote->isHidden()) << "the classic seal is clean";
        d->bottomText->setFocus();
        QTest::keyClicks(d->bottomText, QStringLiteral("3301060012345"));
        d->bottomTextSize->setFocus();
        d->bottomTextSize->selectAll();
        QTest::keyClicks(d->bottomTextSize, QStringLiteral("100"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d->layoutNote->isHidden(); }, 3000));
        EXPECT_TRUE(d->layoutNote->text().contains(QStringLiteral("下弧文字压住了印章正文")))
            << d->layoutNote->text().toStdString();
        EXPECT_TRUE(d->bottomTextSize->hasFocus()) << "typing is not interrupted";
        // Back to a size that fits: the note goes.
        d->bottomTextSize->selectAll();
        QTest::keyClicks(d->bottomTextSize, QStringLiteral("14"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->layoutNote->isHidden(); }, 3000));
        d->bottomTextSize->selectAll();
        QTest::keyClicks(d->bottomTextSize, QStringLiteral("100"));
        d->accept();
    });
    Action("更多样式…")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->LayoutWarnings().isEmpty(); }, 3000));
    EXPECT_TRUE(Picture()->toolTip().contains(QStringLiteral("下弧文字")));
    EXPECT_TRUE(Picture()->accessibleDescription().contains(QStringLiteral("布局提示")));
    EXPECT_TRUE(prompts.texts.isEmpty());
}

// A name of twenty characters, all the dialog's field takes, goes round the ring onto its own
// start at the dialog's spacing: the preview's hint says so.
TEST_F(PreviewMenuTest, ANameRunningRoundTheRingIsSaidInTheHint) {
    for (int id : {1028, 1023}) {
        SetWindowText(dlg->GetDlgItem(id), QString());
    }
    SetWindowText(dlg->GetDlgItem(1008),
                  QStringLiteral("中国浙江省杭州市西湖区明湖星辰数码科技发"));
    const QString said = QStringLiteral("印章正文绕满了一圈，压住了自己的开头");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->LayoutWarnings().contains(said); }, 5000))
        << dlg->LayoutWarnings().join(' ').toStdString();
    EXPECT_TRUE(Picture()->toolTip().contains(said));
    // Six characters fewer: round no more.
    SetWindowText(dlg->GetDlgItem(1008), QStringLiteral("中国浙江省杭州市西湖区明湖星辰"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->LayoutWarnings().contains(said); }, 5000));
}

namespace {

// A real company's name, longer than the dialog's own 印章正文 takes, on a form: typed in the
// form's window, typed on in 印章正文, saved and opened again; a name longer than the ring
// takes is said where the preview is, in Chinese. Without a form, 印章正文 keeps its 40 bytes.
TEST_F(PreviewMenuTest, AFormTakesARealCompanysNameAndSaysWhenOneIsTooLong) {
    const QString name = QStringLiteral("浙江省杭州市西湖区明湖星辰数码科技有限公司第一分公司");
    WhenOpen<CFormDlg>([&](CFormDlg* d) {
        d->form->setCurrentText(QStringLiteral("公章：圆形 Ø42 mm，边宽 1.2 mm，五角星 Ø14 mm"));
        d->mainText->clear();
        d->mainText->setFocus();
        QInputMethodEvent typed;
        typed.setCommitString(name);
        QApplication::sendEvent(d->mainText, &typed);
        d->confirm->click();
    });
    Action("印章式样…")->trigger();
    ASSERT_NE(dlg->Form(), nullptr);
    QLineEdit* field = dlg->GetDlgItemAs<QLineEdit>(1008);
    EXPECT_EQ(field->text(), name);
    // Typing on in the dialog's own field: no prompt, the longer name drawn.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End);
    QInputMethodEvent more;
    more.setCommitString(QStringLiteral("营业"));
    QApplication::sendEvent(field, &more);
    EXPECT_EQ(field->text(), name + QStringLiteral("营业"));
    EXPECT_TRUE(prompts.texts.isEmpty()) << prompts.texts.join('\n').toStdString();
    dlg->CheckLayoutNow();
    EXPECT_TRUE(dlg->LayoutWarnings().isEmpty()) << dlg->LayoutWarnings().join('\n').toStdString();

    files.answer = Path("company.json");
    Action("保存设计…")->trigger();
    ASSERT_TRUE(QFile::exists(Path("company.json")));
    const QImage saved = Preview();
    dlg = std::make_unique<CSealDlg>();
    dlg->Create();
    files.openAnswer = Path("company.json");
    Action("打开设计…")->trigger();
    EXPECT_TRUE(prompts.texts.isEmpty()) << prompts.texts.join('\n').toStdString();
    EXPECT_EQ(dlg->GetDlgItemAs<QLineEdit>(1008)->text(), name + QStringLiteral("营业"));
    EXPECT_EQ(Preview(), saved);

    // Twice as long: drawn as asked, and said.
    field = dlg->GetDlgItemAs<QLineEdit>(1008);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End);
    QInputMethodEvent twice;
    twice.setCommitString(name + name);
    QApplication::sendEvent(field, &twice);
    dlg->CheckLayoutNow();
    ASSERT_FALSE(dlg->LayoutWarnings().isEmpty());
    EXPECT_TRUE(dlg->LayoutWarnings().front().contains(QStringLiteral("公章最多容纳")))
        << dlg->LayoutWarnings().front().toStdString();
    EXPECT_TRUE(Picture()->toolTip().contains(QStringLiteral("公章最多容纳")));
    EXPECT_TRUE(prompts.texts.isEmpty());

    // No form: the dialog's own limit, 40 bytes, as ever.
    WhenOpen<CFormDlg>([](CFormDlg* d) {
        d->form->setCurrentIndex(0);
        d->mainText->setText(QStringLiteral("明湖星辰"));
        d->confirm->click();
    });
    Action("印章式样…")->trigger();
    EXPECT_EQ(dlg->Form(), nullptr);
    EXPECT_EQ(Edit(1008)->GetLimitText(), 40);
}

} // namespace

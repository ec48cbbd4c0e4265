// The preview's context menu and what it reaches: the clipboard, export, design files and the
// settings beyond the template. Everything is written through the same code as sealrender
// and the same safe file writer as the save button.

#include "design/Refusal.h"
#include "editor/ExportDlg.h"
#include "editor/FormDlg.h"
#include "editor/MoreStylesDlg.h"
#include "editor/ProgramPrompts.h"
#include "editor/SaveFailure.h"
#include "editor/SealDlg.h"
#include "editor/platform/Services.h"
#include "export/AtomicFile.h"
#include "export/SealOutput.h"
#include "export/TextFaces.h"
#include "render/seal/SettingsRules.h"

#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QJsonDocument>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressDialog>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <memory>

namespace {

// The name the user chose, with the format's extension when it has none.
QString WithExtension(const QString& chosen, const QString& extension) {
    return chosen.endsWith("." + extension, Qt::CaseInsensitive) ? chosen
                                                                 : chosen + "." + extension;
}

QByteArray PngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// Keys of a design file that say how to write it rather than what to draw.
bool IsOutputKey(const QString& key) {
    static const QStringList keys{"output",    "format", "scale",       "diameter-mm",
                                  "height-mm", "dpi",    "transparent", "bits"};
    return keys.contains(key);
}

// The first setting the dialog's checks refuse, as "label：“prompt”", in the dialog's words.
std::optional<QString> InvalidField(const RenderJob& job) {
    const std::optional<design::Refusal> reason = Validate(job);
    return reason ? std::optional<QString>(design::InChinese(*reason)) : std::nullopt;
}

} // namespace

RenderJob CSealDlg::DesignJob() const {
    RenderJob job;
    job.settings = static_cast<const SealSettings&>(*this);
    job.extras = m_extras;
    job.millimetres = m_millimetres;
    job.form = m_form;
    return job;
}

RenderJob CSealDlg::CurrentJob() const {
    RenderJob job = DesignJob();
    if (!job.millimetres) {
        return job;
    }
    // Resolving measures the faces, and one redraw asks for the job up to three times (the
    // exact image, a dense screen's, the layout check): once per design is enough.
    const QByteArray design = QJsonDocument(DesignOfJob(job)).toJson(QJsonDocument::Compact);
    if (m_resolved && m_resolved->design == design) {
        return m_resolved->job;
    }
    if (job.form) {
        // A text the form needs and the user has not typed yet: the seal shows without it.
        for (const auto& [key, what] : job.form->needs) {
            const std::string k = key;
            CString& text = k == "main-text"   ? job.settings.m_strMainText
                            : k == "sub-text1" ? job.settings.m_strSubText1
                            : k == "sub-text2" ? job.settings.m_strSubText2
                                               : job.extras.bottomText;
            if (text.IsEmpty()) {
                text = CString(" ");
            }
        }
    }
    const std::optional<design::Refusal> problem = ResolveMillimetres(job);
    m_resolved = Resolved{design, job, problem ? design::InChinese(*problem) : QString()};
    return job;
}

QString CSealDlg::ResolveProblem() const {
    CurrentJob();
    return m_resolved ? m_resolved->problem : QString();
}

QImage CSealDlg::FormImage(int side) const {
    RenderJob job = CurrentJob();
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (!job.diameterMm) {
        return image;
    }
    // Whole pixels per inch that fit the seal's larger side in nineteen twentieths of the image.
    const double larger =
        std::max(*job.diameterMm,
                 m_millimetres && m_millimetres->height ? *m_millimetres->height : *job.diameterMm);
    job.dpi = std::max(1, static_cast<int>(std::floor(side * 0.95 / larger * 25.4)));
    std::string error;
    const std::optional<OutputGeometry> geometry = GeometryFor(job, &error);
    if (!geometry) {
        return image;
    }
    const QImage seal = RenderRaster(job, *geometry);
    QPainter painter(&image);
    painter.drawImage((side - seal.width()) / 2, (side - seal.height()) / 2, seal);
    return image;
}

void CSealDlg::InstallPreviewMenu() {
    CPictureCtrl* picture = m_picture.Control();
    if (!picture) {
        return;
    }
    // The preview is no tab stop, as the template has it: its menu is reached from the keyboard
    // by Shift+F10 or the Menu key from any control of the dialog.
    picture->setFocusPolicy(Qt::NoFocus);
    for (const QKeySequence& keys :
         {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [picture] {
            Q_EMIT picture->customContextMenuRequested(picture->rect().center());
        });
    }
    picture->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(picture, &QWidget::customContextMenuRequested, this, [this, picture](const QPoint& at) {
        QMenu* menu = CreatePreviewMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(picture->mapToGlobal(at));
    });
    picture->dragData = [this] { return CreatePreviewMimeData(true); };
}

QMenu* CSealDlg::CreatePreviewMenu() {
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("复制图像"), this, &CSealDlg::OnCopyImage);
    menu->addAction(QStringLiteral("导出…"), this, &CSealDlg::OnExport);
    menu->addAction(QStringLiteral("打印…"), this, &CSealDlg::OnPrint);
    menu->addSeparator();
    menu->addAction(QStringLiteral("打开设计…"), this, &CSealDlg::OnOpenDesign);
    menu->addAction(QStringLiteral("保存设计…"), this, &CSealDlg::OnSaveDesign);
    menu->addSeparator();
    menu->addAction(QStringLiteral("更多样式…"), this, &CSealDlg::OnMoreStyles);
    menu->addAction(QStringLiteral("印章式样…"), this, &CSealDlg::OnChooseForm);
    return menu;
}

QMimeData* CSealDlg::CreatePreviewMimeData(bool forDrag) const {
    auto* data = new QMimeData;
    // One picture in every format, whichever a program pastes: the seal at four times the
    // canvas. PNG keeps nothing but the seal (clean on a document or a chat); the formats
    // without transparency (Qt's image, and the BMP and JPEG made from it) have it on white.
    RenderJob job = CurrentJob();
    job.scale = 4;
    job.transparent = true;
    std::string error;
    const QImage seal = RenderRaster(job, *GeometryFor(job, &error));
    QImage onWhite(seal.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    QPainter(&onWhite).drawImage(0, 0, seal);
    data->setImageData(onWhite);
    const QByteArray png = PngOf(seal);
    data->setData(QStringLiteral("image/png"), png);
    if (forDrag) {
        // File managers take a file: one in a folder of this dialog's own, kept until it closes.
        if (!m_dragFolder) {
            m_dragFolder = std::make_unique<QTemporaryDir>();
        }
        const QString path = m_dragFolder->filePath(QStringLiteral("seal.png"));
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t*>(png.constData()),
            static_cast<std::size_t>(png.size()));
        if (m_dragFolder->isValid() && WriteFileAtomically(path.toStdString(), bytes, nullptr)) {
            data->setUrls({QUrl::fromLocalFile(path)});
        }
    }
    return data;
}

void CSealDlg::OnCopyImage() {
    QGuiApplication::clipboard()->setMimeData(CreatePreviewMimeData(false));
}

QImage CSealDlg::SharpPreview(double devicePixelRatio) const {
    if (m_form || m_millimetres) {
        QImage image =
            FormImage(static_cast<int>(std::lround(CSealRenderer::kImageSize * devicePixelRatio)));
        image.setDevicePixelRatio(devicePixelRatio);
        return image;
    }
    RenderJob job = CurrentJob();
    OutputGeometry geometry;
    geometry.scale = devicePixelRatio;
    geometry.side = static_cast<int>(std::lround(CSealRenderer::kImageSize * devicePixelRatio));
    geometry.pixelRules = false;
    QImage image = RenderRaster(job, geometry);
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QString CSealDlg::SuggestedPath(const QString& extension) const {
    // The seal's name, less what a file name cannot hold.
    QString name = m_strMainText.ToQString();
    name.remove(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]")));
    name = name.trimmed().left(60);
    if (name.isEmpty() || name.startsWith('.')) {
        name = QStringLiteral("印章");
    }
    const QString file = name + QLatin1Char('.') + extension;
    return m_lastFolder.isEmpty() ? file : QDir(m_lastFolder).filePath(file);
}

void CSealDlg::OnExport() {
    ExportChoices choices = m_exportChoices;
    const RenderJob seal = CurrentJob();
    if (seal.millimetres && seal.diameterMm) {
        // A form is exported at its true size unless the user says otherwise.
        choices.byDiameter = true;
        choices.millimetres = *seal.diameterMm;
    }
    CExportDlg options(this, choices, seal);
    if (seal.millimetres) {
        options.byScale->setEnabled(false); // its lengths are millimetres, not canvas pixels
    }
    if (options.exec() != QDialog::Accepted) {
        return;
    }
    m_exportChoices = options.Choices();
    RenderJob job = CurrentJob();
    options.ApplyTo(job);
    const QString extension = options.Extension();
    const std::optional<QString> chosen =
        FileDialogs().GetSaveFileName(this, {options.Filter(), true, SuggestedPath(extension)});
    if (!chosen) {
        return;
    }
    m_lastFolder = QFileInfo(*chosen).absolutePath();
    const QString path = WithExtension(*chosen, extension);
    if (!MayReplace(this, *chosen, path, ProgramTitle())) {
        return;
    }
    job.output = path.toStdString();
    // Drawn and encoded off the interface thread, so the window keeps painting; anything that
    // takes a moment shows a busy dialog whose 取消 abandons the export (nothing is written).
    struct Work {
        std::vector<std::uint8_t> bytes;
        std::optional<design::Refusal> problem;
        std::atomic<bool> done = false;
    };
    const auto work = std::make_shared<Work>();
    m_exportThread = std::jthread([work, job] {
        work->problem = RenderToBytes(job, &work->bytes);
        work->done = true;
    });
    QProgressDialog progress(QStringLiteral("正在导出“%1”…").arg(path), QStringLiteral("取消"), 0,
                             0, this);
    progress.setWindowTitle(QStringLiteral("导出"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(kBusyDialogAfterMs);
    progress.setValue(0); // starts the clock that shows it
    const QCursor busy(Qt::BusyCursor);
    QGuiApplication::setOverrideCursor(busy);
    QEventLoop waiting;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &waiting, [&] {
        if (work->done || progress.wasCanceled()) {
            waiting.quit();
        }
    });
    connect(&progress, &QProgressDialog::canceled, &waiting, &QEventLoop::quit);
    poll.start(15);
    if (!work->done) {
        waiting.exec();
    }
    QGuiApplication::restoreOverrideCursor();
    if (progress.wasCanceled()) {
        return; // the drawing ends on its own and its bytes are dropped
    }
    progress.reset();
    FileError error;
    if (work->problem) {
        Notice(this,
               QStringLiteral("无法导出“%1”：%2").arg(path, design::InChinese(*work->problem)));
    } else if (!WriteFileAtomically(job.output, work->bytes, &error)) {
        Notice(this, QStringLiteral("无法导出“%1”：%2").arg(path, SaveFailureReason(error.code)));
    }
}

void CSealDlg::OnSaveDesign() {
    const std::optional<QString> chosen = FileDialogs().GetSaveFileName(
        this, {QStringLiteral("设计文件 (*.json)"), true, SuggestedPath(QStringLiteral("json"))});
    if (!chosen) {
        return;
    }
    m_lastFolder = QFileInfo(*chosen).absolutePath();
    const QString path = WithExtension(*chosen, QStringLiteral("json"));
    // A design that opening would refuse is not written: the user hears which field to mend.
    if (const std::optional<QString> problem = InvalidField(CurrentJob())) {
        Notice(this, QStringLiteral("无法保存设计“%1”：%2").arg(path, *problem));
        return;
    }
    if (!MayReplace(this, *chosen, path, ProgramTitle())) {
        return;
    }
    const QByteArray json = QJsonDocument(DesignOfJob(DesignJob())).toJson(QJsonDocument::Indented);
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(json.constData()),
        static_cast<std::size_t>(json.size()));
    FileError error;
    if (!WriteFileAtomically(path.toStdString(), bytes, &error)) {
        Notice(this,
               QStringLiteral("无法保存设计“%1”：%2").arg(path, SaveFailureReason(error.code)));
    }
}

void CSealDlg::OnOpenDesign() {
    const std::optional<QString> chosen = FileDialogs().GetOpenFileName(
        this, {QStringLiteral("设计文件 (*.json)"), false, m_lastFolder});
    if (chosen) {
        m_lastFolder = QFileInfo(*chosen).absolutePath();
        InstallDesign(*chosen);
    }
}

// Reads a design and, when all of it is good, puts it in the settings and the controls the way
// the save command writes them (no change handler runs), then redraws once. Anything wrong:
// one message, nothing changed.
bool CSealDlg::InstallDesign(const QString& path) {
    const std::string file = path.toStdString();
    const auto refuse = [&](const QString& why) {
        Notice(this, QStringLiteral("无法打开设计“%1”：%2").arg(path, why));
        return false;
    };
    const auto refuseFor = [&](const design::Refusal& refusal) {
        return refuse(design::InChinese(refusal));
    };
    design::Refusal error;
    const std::optional<DesignFile> design = LoadDesignFile(file, &error);
    if (!design) {
        return refuseFor(error);
    }
    if (design->isArray) {
        return refuse(QStringLiteral("文件里是一组设计，请用 sealrender 处理"));
    }
    RenderJob job; // a design describes a whole seal: what it leaves out takes the defaults
    const QJsonObject& entry = design->entries.front();
    // The form and the unit first: they decide what the other values mean.
    QStringList keys = KeysInApplyOrder(entry);
    keys.removeIf([](const QString& key) { return IsOutputKey(key); });
    for (const QString& name : keys) {
        const std::string key = name.toStdString();
        if (const auto reason = ApplyJson(job, key, entry.value(name))) {
            return refuseFor(*reason);
        }
        job.origin[key] = file + ": key \"" + key + "\"";
    }
    if (const auto reason = Validate(job)) {
        return refuseFor(*reason);
    }
    // The dialog's 印章正文 holds 40 bytes; a form or a millimetre design takes as long a name
    // as its ring holds.
    if (const int bytes = job.settings.m_strMainText.GetLength();
        !job.millimetres && bytes > rules::kMainTextMaxBytes) {
        return refuseFor(design::About(
            "main-text",
            design::Because("the dialog's main text holds at most " +
                                std::to_string(rules::kMainTextMaxBytes) + " bytes",
                            "对话框的印章正文最多 " + std::to_string(rules::kMainTextMaxBytes) +
                                " 个字节（一个汉字占 2 个字节；这段有 " + std::to_string(bytes) +
                                " 个字节）")));
    }
    // Font files a design names come from its folder, as sealrender takes them.
    if (const auto reason = LoadFontFiles(job, {QFileInfo(path).absolutePath().toStdString()})) {
        return refuseFor(*reason);
    }
    static_cast<SealSettings&>(*this) = job.settings;
    m_extras = job.extras;
    m_form = job.form;
    m_millimetres = job.millimetres;
    UpdateData(FALSE);
    ShowWhatTheFormDecides();
    ShowColorRule();
    for (const SpinFieldPair& pair : SpinFieldPairs()) {
        GetDlgItemAs<CSpinButtonCtrl>(pair.spinId)->SetPos(this->*pair.setting);
    }
    RefreshSeal();
    return true;
}

void CSealDlg::OnMoreStyles() {
    CMoreStylesDlg styles(
        m_extras, m_nSealSize,
        [this] {
            ShowColorRule();
            RefreshSeal();
        },
        this, m_form);
    CheckLayoutNow();
    styles.ShowLayoutWarnings(m_layoutWarnings);
    styles.ShowFaceNotices(m_faceNotices);
    m_openStyles = &styles;
    styles.exec();
    m_openStyles = nullptr;
}

// One rule for the colour, seen in both windows: while a colour chosen in 更多样式… rules, none
// of 红色/蓝色/紫色 is shown selected; choosing one of them, or 用印章颜色, returns to the
// seal's colours, with the button that was selected before. The buttons change without a
// notice, as the exchange writes them.
void CSealDlg::ShowColorRule() {
    const bool custom = m_extras.color.has_value();
    if (custom == m_colorIndexHidden) {
        return;
    }
    if (custom) {
        m_colorIndexBeforeCustom = m_nColor;
    } else if (m_nColor < 0 || m_nColor > 2) {
        m_nColor = m_colorIndexBeforeCustom; // the exchange read no selected button meanwhile
    }
    m_colorIndexHidden = custom;
    for (int id = 1020; id <= 1022; ++id) {
        if (auto* radio = qobject_cast<QRadioButton*>(GetDlgItem(id))) {
            radio->setAutoExclusive(false);
            radio->setChecked(!custom && id - 1020 == m_nColor);
            radio->setAutoExclusive(true);
        }
    }
}

void CSealDlg::InstallColorRule() {
    for (int id = 1020; id <= 1022; ++id) {
        if (auto* radio = qobject_cast<QRadioButton*>(GetDlgItem(id))) {
            // After the button's own handler has read it: a chosen colour gives way.
            connect(radio, &QRadioButton::clicked, this, [this] {
                if (m_extras.color) {
                    m_extras.color.reset();
                    m_colorIndexHidden = false;
                    RefreshSeal();
                }
            });
        }
    }
}

void CSealDlg::OnChooseForm() {
    const auto text = [](const CString& s) { return s.ToQString(); };
    CFormDlg chooser(
        this, m_form,
        {text(m_strMainText), text(m_strSubText1), text(m_strSubText2), text(m_extras.bottomText)},
        m_formTexts);
    if (chooser.exec() != QDialog::Accepted) {
        return;
    }
    m_formTexts = chooser.Kept();
    const CFormDlg::Texts t = chooser.ChosenTexts();
    UseForm(chooser.Form(), t.main, t.subText1, t.subText2, t.bottom);
}

void CSealDlg::UseForm(const SealForm* form, const QString& mainText, const QString& subText1,
                       const QString& subText2, const QString& bottomText) {
    const auto bytes = [](const QString& s) { return CString::FromUtf8(s.toStdString()); };
    // The seal's colour, its cut and its wear are the user's, whatever the form.
    const int colorIndex = m_nColor;
    const SealExtras kept = m_extras;
    if (form) {
        SealSettings settings;
        SealExtras extras;
        StartFromForm(*form, settings, extras);
        static_cast<SealSettings&>(*this) = settings;
        m_extras = extras;
        m_millimetres = form->design;
    } else {
        m_extras = SealExtras{};
        m_millimetres.reset();
    }
    m_form = form;
    m_nColor = colorIndex;
    m_extras.color = kept.color;
    m_extras.cut = kept.cut;
    m_extras.wear = kept.wear;
    m_extras.wearSeed = kept.wearSeed;
    m_strMainText = bytes(mainText);
    m_strSubText1 =
        form && form->joinSubText1 ? CString::FromUtf8(form->fixedSubText1) : bytes(subText1);
    m_strSubText2 = bytes(subText2);
    m_extras.bottomText = bytes(bottomText);
    UpdateData(FALSE);
    ShowWhatTheFormDecides();
    ShowColorRule();
    for (const SpinFieldPair& pair : SpinFieldPairs()) {
        GetDlgItemAs<CSpinButtonCtrl>(pair.spinId)->SetPos(this->*pair.setting);
    }
    RefreshSeal();
}

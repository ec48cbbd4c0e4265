#include "editor/PreviewMenu.h"

#include "design/DesignKeys.h"
#include "design/Refusal.h"
#include "editor/ExportDlg.h"
#include "editor/ProgramPrompts.h"
#include "editor/SaveFailure.h"
#include "editor/platform/Controls.h"
#include "editor/platform/Services.h"
#include "export/AtomicFile.h"
#include "export/PictureFiles.h"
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

namespace editor {

using namespace seal;

using namespace design;

using namespace output;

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
    const design::DesignKey* k = design::FindDesignKey(key.toStdString());
    return k && k->group == design::KeyGroup::Output;
}

// The first setting the dialog's checks refuse, as "label：“prompt”", in the dialog's words.
std::optional<QString> InvalidField(const RenderJob& job) {
    const std::optional<design::Refusal> reason = Validate(job);
    return reason ? std::optional<QString>(design::InChinese(*reason)) : std::nullopt;
}

} // namespace

void CPreviewMenu::Install(CPictureCtrl* picture) {
    QWidget* window = m_host.HostWindow();
    if (!picture) {
        return;
    }
    // The preview is no tab stop, as the template has it: its menu is reached from the keyboard
    // by Shift+F10 or the Menu key from any control of the dialog.
    picture->setFocusPolicy(Qt::NoFocus);
    for (const QKeySequence& keys :
         {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        auto* shortcut = new QShortcut(keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, [picture] {
            Q_EMIT picture->customContextMenuRequested(picture->rect().center());
        });
    }
    picture->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(picture, &QWidget::customContextMenuRequested, window,
                     [this, picture](const QPoint& at) {
                         QMenu* menu = Create();
                         menu->setAttribute(Qt::WA_DeleteOnClose);
                         menu->popup(picture->mapToGlobal(at));
                     });
    picture->dragData = [this] { return CreateMimeData(true); };
}

QMenu* CPreviewMenu::Create() {
    QWidget* window = m_host.HostWindow();
    auto* menu = new QMenu(window);
    menu->addAction(QStringLiteral("复制图像"), window, [this] { OnCopyImage(); });
    menu->addAction(QStringLiteral("导出…"), window, [this] { OnExport(); });
    menu->addAction(QStringLiteral("打印…"), window, [this] { m_host.OnPrint(); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("打开设计…"), window, [this] { OnOpenDesign(); });
    menu->addAction(QStringLiteral("保存设计…"), window, [this] { OnSaveDesign(); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("更多样式…"), window, [this] { m_host.OnMoreStyles(); });
    menu->addAction(QStringLiteral("印章式样…"), window, [this] { m_host.OnChooseForm(); });
    return menu;
}

QMimeData* CPreviewMenu::CreateMimeData(bool forDrag) const {
    auto* data = new QMimeData;
    // One picture in every format, whichever a program pastes: the seal at four times the
    // canvas. PNG keeps nothing but the seal (clean on a document or a chat); the formats
    // without transparency (Qt's image, and the BMP and JPEG made from it) have it on white.
    RenderJob job = m_host.CurrentJob();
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
        // File managers take a file: one in a folder of the menu's own, kept until it closes.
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

void CPreviewMenu::OnCopyImage() {
    QGuiApplication::clipboard()->setMimeData(CreateMimeData(false));
}

QString CPreviewMenu::SuggestedPath(const QString& extension) const {
    // The seal's name, less what a file name cannot hold.
    QString name = m_host.DesignJob().settings.m_strMainText.ToQString();
    name.remove(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]")));
    name = name.trimmed().left(60);
    if (name.isEmpty() || name.startsWith('.')) {
        name = QStringLiteral("印章");
    }
    const QString file = name + QLatin1Char('.') + extension;
    return m_lastFolder.isEmpty() ? file : QDir(m_lastFolder).filePath(file);
}

void CPreviewMenu::OnExport() {
    QWidget* window = m_host.HostWindow();
    ExportChoices choices = m_exportChoices;
    const RenderJob seal = m_host.CurrentJob();
    if (seal.millimetres && seal.diameterMm) {
        // A form is exported at its true size unless the user says otherwise.
        choices.byDiameter = true;
        choices.millimetres = *seal.diameterMm;
    }
    CExportDlg options(window, choices, seal);
    if (seal.millimetres) {
        options.byScale->setEnabled(false); // its lengths are millimetres, not canvas pixels
    }
    if (options.exec() != QDialog::Accepted) {
        return;
    }
    m_exportChoices = options.Choices();
    RenderJob job = m_host.CurrentJob();
    options.ApplyTo(job);
    const QString extension = options.Extension();
    const std::optional<QString> chosen =
        FileDialogs().GetSaveFileName(window, {options.Filter(), true, SuggestedPath(extension)});
    if (!chosen) {
        return;
    }
    m_lastFolder = QFileInfo(*chosen).absolutePath();
    const QString path = WithExtension(*chosen, extension);
    if (!MayReplace(window, *chosen, path, ProgramTitle())) {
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
                             0, window);
    progress.setWindowTitle(QStringLiteral("导出"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(kBusyDialogAfterMs);
    progress.setValue(0); // starts the clock that shows it
    const QCursor busy(Qt::BusyCursor);
    QGuiApplication::setOverrideCursor(busy);
    QEventLoop waiting;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &waiting, [&] {
        if (work->done || progress.wasCanceled()) {
            waiting.quit();
        }
    });
    QObject::connect(&progress, &QProgressDialog::canceled, &waiting, &QEventLoop::quit);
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
        Notice(window,
               QStringLiteral("无法导出“%1”：%2").arg(path, design::InChinese(*work->problem)));
    } else if (!WriteFileAtomically(job.output, work->bytes, &error)) {
        Notice(window, QStringLiteral("无法导出“%1”：%2").arg(path, SaveFailureReason(error.code)));
    }
}

void CPreviewMenu::OnSaveDesign() {
    QWidget* window = m_host.HostWindow();
    const std::optional<QString> chosen = FileDialogs().GetSaveFileName(
        window, {QStringLiteral("设计文件 (*.json)"), true, SuggestedPath(QStringLiteral("json"))});
    if (!chosen) {
        return;
    }
    m_lastFolder = QFileInfo(*chosen).absolutePath();
    const QString path = WithExtension(*chosen, QStringLiteral("json"));
    // A design that opening would refuse is not written: the user hears which field to mend.
    if (const std::optional<QString> problem = InvalidField(m_host.CurrentJob())) {
        Notice(window, QStringLiteral("无法保存设计“%1”：%2").arg(path, *problem));
        return;
    }
    if (!MayReplace(window, *chosen, path, ProgramTitle())) {
        return;
    }
    const QByteArray json =
        QJsonDocument(DesignOfJob(m_host.DesignJob())).toJson(QJsonDocument::Indented);
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(json.constData()),
        static_cast<std::size_t>(json.size()));
    FileError error;
    if (!WriteFileAtomically(path.toStdString(), bytes, &error)) {
        Notice(window,
               QStringLiteral("无法保存设计“%1”：%2").arg(path, SaveFailureReason(error.code)));
    }
}

void CPreviewMenu::OnOpenDesign() {
    const std::optional<QString> chosen = FileDialogs().GetOpenFileName(
        m_host.HostWindow(), {QStringLiteral("设计文件 (*.json)"), false, m_lastFolder});
    if (chosen) {
        m_lastFolder = QFileInfo(*chosen).absolutePath();
        OpenDesign(*chosen);
    }
}

// Reads a design and, when all of it is good, puts it in the settings and the controls the way
// the save command writes them (no change handler runs), then redraws once. Anything wrong:
// one message, nothing changed.
bool CPreviewMenu::OpenDesign(const QString& path) {
    const std::string file = path.toStdString();
    const auto refuse = [&](const QString& why) {
        Notice(m_host.HostWindow(), QStringLiteral("无法打开设计“%1”：%2").arg(path, why));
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
    if (const auto reason = LoadCentreImage(job, {QFileInfo(path).absolutePath().toStdString()})) {
        return refuseFor(*reason);
    }
    m_host.UseDesign(job);
    return true;
}

} // namespace editor

#pragma once
// The preview's context menu (right click, Shift+F10 or the Menu key) and what it reaches: the
// clipboard and drags, export, design files, and the dialog's own 打印…, 更多样式… and 印章式样…
// Everything is written through the same code as sealrender and the same safe file writer as
// the save button. The menu knows the dialog only as a PreviewHost: the seal as a job, and a
// design put back into the settings and controls.

#include "design/RenderJob.h"
#include "editor/ExportDlg.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <thread>

class QMenu;
class QMimeData;
class QWidget;

class CPictureCtrl; // editor/platform/Controls.h

namespace editor {

// What the preview's menu works on.
class PreviewHost {
  public:
    virtual ~PreviewHost() = default;
    // The window the menu's dialogs and messages belong to.
    virtual QWidget* HostWindow() = 0;
    // The seal as drawn (a form's lengths resolved), and as a design file holds it.
    virtual design::RenderJob CurrentJob() const = 0;
    virtual design::RenderJob DesignJob() const = 0;
    // A design read and found good: into the settings and the controls the way the save
    // command writes them (no change handler runs), then one redraw.
    virtual void UseDesign(const design::RenderJob& job) = 0;
    // The dialog's own entries of the menu.
    virtual void OnPrint() = 0;
    virtual void OnMoreStyles() = 0;
    virtual void OnChooseForm() = 0;
};

class CPreviewMenu {
  public:
    explicit CPreviewMenu(PreviewHost& host) : m_host(host) {}

    // Gives the picture control its menu and drag, and the window the keys that open it.
    void Install(CPictureCtrl* picture);
    // "复制图像", "导出…", "打印…", "打开设计…", "保存设计…", "更多样式…", "印章式样…"
    QMenu* Create();
    void OnCopyImage();  // PNG (transparent, 4×) and the exact image, on the clipboard
    void OnExport();     // options, a file name, then the file through the safe writer
    void OnOpenDesign(); // a design file into the settings and controls, one redraw
    void OnSaveDesign(); // the settings as a design file
    // Reads a design; when all of it is good, the host uses it. Anything wrong: one message,
    // nothing changed.
    bool OpenDesign(const QString& path);
    // The seal as the clipboard and a drag carry it: an image and PNG bytes (and a file for
    // file managers when forDrag).
    QMimeData* CreateMimeData(bool forDrag) const;
    // The export's choices as last confirmed (the print takes its size from them).
    const ExportChoices& Choices() const { return m_exportChoices; }

  private:
    // Where a file dialog starts: the last folder, with a name made of the seal's text.
    QString SuggestedPath(const QString& extension) const;

    PreviewHost& m_host;
    // What the menu remembers while the program runs: the export's choices and the folder a
    // file was last chosen in.
    ExportChoices m_exportChoices;
    QString m_lastFolder;
    mutable std::unique_ptr<QTemporaryDir> m_dragFolder; // files handed out by drags
    static constexpr int kBusyDialogAfterMs = 300;
    // The export being drawn, off the interface thread; joined before the next and on closing.
    std::jthread m_exportThread;
};

} // namespace editor

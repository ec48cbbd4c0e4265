#pragma once
// The seal dialog: the eighteen seal settings (inherited from the renderer), their exchange
// with the controls of template 102, and the handlers that keep controls, settings and the
// preview in step. Every notice reads all settings back with one exchange, moves a numeric
// field's up-down control to the value read and redraws; a spin notice goes through the
// field's own handler and then reads and redraws once more.

#include "design/RenderJob.h"
#include "editor/ExportDlg.h"
#include "editor/PreviewMenu.h"
#include "editor/platform/Dialog.h"
#include "editor/platform/MessageMap.h"
#include "render/seal/SealRenderer.h"

#include <QIcon>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <thread>

class QMenu;
class QPrinter;
class QMimeData;
#include <span>

namespace editor {

class CSealDlg : public CDialog, public seal::CSealRenderer, public PreviewHost {
    Q_OBJECT
  public:
    enum { IDD = 102 };

    explicit CSealDlg(QWidget* pParent = nullptr);
    ~CSealDlg() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    bool event(QEvent* event) override;
    void OnOK() override;
    QIcon OnQueryDragIcon() const { return m_hIcon; }

    // One drawing pass with the dialog's client area as the reference context.
    void DrawSeal(CBitmap* pBitmap);
    // Draws from the current settings and installs the image in the picture control.
    void RefreshSeal();
    void ShowPreviewForScreen();
    void NameControls();
    void ShowColorRule();
    void InstallColorRule();
    bool m_colorIndexHidden = false; // a chosen colour rules: no colour button is selected
    int m_colorIndexBeforeCustom = 0;
    void DescribePreview();

    // Handlers, in the order of the message map.
    void OnSelendokFont();
    void OnChangeMainWidth();
    void OnChangeMainText();
    void OnShowStar();
    void OnChangeCharSpacing();
    void OnChangeTextInset();
    void OnChangeSealSize();
    void OnChangeCharHeight();
    void OnChangeStarSize();
    void OnColorRed();
    void OnColorBlue();
    void OnColorPurple();
    void OnChangeSubText1();
    void OnChangeSubText1Size();
    void OnChangeSubText1Offset();
    void OnChangeSubText1Width();
    void OnSaveSeal();
    void OnChangeSubText2();
    void OnChangeSubText2Offset();
    void OnChangeSubText2Size();
    void OnChangeSubText2Width();

    // Beyond the template, on the preview's context menu (PreviewMenu.h). None of it changes
    // what the template's controls do; the settings the template has no controls for
    // (m_extras) keep the values that draw the classic seal until "更多样式…" changes them.
    CPreviewMenu& PreviewMenu() { return m_previewMenu; }
    QWidget* HostWindow() override { return this; }
    void UseDesign(const design::RenderJob& job) override;
    void OnMoreStyles() override; // the settings beyond the template; each change redraws
    // "打印…": the print preview, whose button opens the print dialog; the seal at its true
    // size (a form's millimetres, else the export dialog's) in the middle of the sheet, in
    // vectors, its colour and wear as an export has them. Without a printer set up it says so
    // first: printing to a PDF file is still offered.
    void OnPrint() override;
    design::RenderJob PrintJob() const;
    void PrintOn(QPrinter* printer) const;
    // "印章式样…": a published or customary form and its texts; the preview then shows the
    // form at its true proportions, and the export offers its true size. The texts stay in
    // the dialog's fields (印章正文, 附文1, 附文2); its lengths come from the form.
    void OnChooseForm() override;
    const seal::SealForm* Form() const { return m_form; }
    // Under a form the controls whose settings the form decides are disabled, with a tool tip
    // that says so, and the face box shows the face the form draws; a text the form has no
    // place for can be neither typed nor drawn. Without a form every control is offered.
    void ShowWhatTheFormDecides();
    // Sets (or, with nullptr, leaves) a form, with the texts it prints.
    void UseForm(const seal::SealForm* form, const QString& mainText, const QString& subText1,
                 const QString& subText2, const QString& bottomText);
    // Where the seal's elements collide, in Chinese ("印章正文压住了边框"): checked a moment
    // after the last change, shown on the preview's tool tip and in 更多样式….
    QStringList LayoutWarnings() const { return m_layoutWarnings; }
    // Faces not drawn as asked, in Chinese (FaceNotices.h), as of the last layout check.
    QStringList FaceNotices() const { return m_faceNotices; }
    // A name cut other than as typed, in Chinese, as of the last layout check; empty if none.
    QString NameNote() const { return m_nameNote; }
    QString Hints() const;
    void CheckLayoutNow();
    // The settings as a render job (no output yet), a form's millimetres resolved.
    design::RenderJob CurrentJob() const override;
    // The same before a form's millimetres are resolved: what a design file holds.
    design::RenderJob DesignJob() const override;
    // The preview drawn sharp for a screen of that pixel ratio (above 1), shown in place of
    // the magnified exact image; saving still writes the exact image.
    QImage SharpPreview(double devicePixelRatio) const;

    CStatic m_picture;
    QIcon m_hIcon;
    QString m_strPath; // the last file saved; a file name, never in the code page

  protected:
    void OnCommand(UINT code, int id) override;
    void OnVScroll(UINT code, int position, CSpinButtonCtrl* control) override;

  private:
    static std::span<const MessageMapEntry<CSealDlg>> MessageMap();
    CPreviewMenu m_previewMenu{*this};
    void OnNumericFieldChange(int spinId);
    // A form's seal drawn to fit a square image of that many pixels, on white.
    QImage FormImage(int side) const;
    const seal::SealForm* m_form = nullptr;
    // The form dialog's texts by meaning, kept for its next use (a taxpayer number while the
    // seal is a 公章, …).
    std::map<QString, QString> m_formTexts;
    QStringList m_layoutWarnings;
    QStringList m_faceNotices;
    QString m_nameNote; // a name cut other than as typed (欧阳修 as 欧阳修印), in Chinese
    QTimer* m_layoutTimer = nullptr;
    class CMoreStylesDlg* m_openStyles = nullptr;
    std::optional<seal::MillimetreDesign> m_millimetres; // the form's lengths, or a design's
    // The last millimetre design resolved, by its design file's text, and why it cannot be
    // drawn as it stands (a name longer than its ring takes), in Chinese.
    struct Resolved {
        QByteArray design;
        design::RenderJob job;
        QString problem;
    };
    mutable std::optional<Resolved> m_resolved;
    QString ResolveProblem() const;
    // The settings as they now stand, into the controls (no change handler runs), then one
    // redraw: after a form or a design replaced them.
    void ShowSettings();
    void ReadAndRedraw();
};

// The spin-field pairs, in the order the dialog sets them up.
struct SpinFieldPair {
    int spinId;
    int lower;
    int upper;
    int editId;
    int seal::SealSettings::*setting;
};
std::span<const SpinFieldPair> SpinFieldPairs();

} // namespace editor

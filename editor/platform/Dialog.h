#pragma once
// CDialog: a modal dialog built from a template of res/DialogTemplate, with controls looked
// up by their numeric identifiers and the data exchange between controls and members.
//
// - DoModal() creates the window and its controls, runs OnInitDialog, centres the window on
//   the screen's available area, shows it with the focus on the first tab stop and runs it
//   until EndDialog; it returns the code given to EndDialog (IDOK 1, IDCANCEL 2).
//   Create() does everything but the modal run, for tests.
// - Control notices (an edit's change, a button's click, a list choice, an up-down control's
//   scrolling) reach OnCommand / OnVScroll. While an exchange runs every notice is dropped,
//   so writing values into controls runs no handler and exchanges never nest.
// - UpdateData(TRUE) reads and validates controls into members, UpdateData(FALSE) writes
//   members into controls; both run DoDataExchange and return FALSE when a step failed. A
//   failing step has shown its prompt and put the focus on its control (an edit's whole text
//   selected); later steps did not run, earlier ones kept their values.
// - Keys: Enter presses the focused push button, or runs OnOK when the focus is on none;
//   Esc, the close box and the button with IDCANCEL run OnCancel. F1 without Shift, Ctrl or
//   Alt asks the help viewer for context HID_BASE_RESOURCE + template id in "<executable>.HLP"
//   beside the executable, and shows "启动帮助失败。" when that fails.

#include "editor/platform/Afx.h"
#include "editor/platform/Controls.h"
#include "editor/platform/SpinButton.h"
#include "res/DialogTemplate.h"

#include <QDialog>
#include <map>
#include <optional>
#include <vector>

class CDialog;

class CWinApp {
  public:
    CWinApp();
    virtual ~CWinApp();
    virtual BOOL InitInstance() { return FALSE; }
    // The help request the framework makes for the main window (F1).
    void OnHelp();
    CDialog* m_pMainWnd = nullptr;
};
CWinApp* AfxGetApp();

class CDataExchange;

class CDialog : public QDialog {
    Q_OBJECT
  public:
    explicit CDialog(int templateId, QWidget* parent = nullptr);
    ~CDialog() override;

    int DoModal();
    BOOL Create();
    void EndDialog(int result);

    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    QWidget* GetDlgItem(int id) const;
    template <class T> T* GetDlgItemAs(int id) const { return qobject_cast<T*>(GetDlgItem(id)); }
    int GetDlgCtrlID(const QWidget* control) const;
    int TemplateId() const { return m_template.id; }
    const res::DialogTemplate& Template() const { return m_template; }

    // Controls in template order, with whether each starts a group.
    struct ControlEntry {
        int id;
        QWidget* widget;
        bool groupStart;
    };
    const std::vector<ControlEntry>& Controls() const { return m_controls; }

    bool InExchange() const { return m_inExchange; }
    int ExchangeCount() const { return m_exchangeCount; } // UpdateData calls so far

    // Pixels for dialog units of the template's font.
    QRect MapDialogRect(int x, int y, int cx, int cy) const;
    QSize BaseUnits() const { return m_baseUnits; }

  protected:
    // A control's notice, after the exchange filter; IDOK and IDCANCEL commands route to
    // OnOK and OnCancel before this is called for other controls.
    virtual void OnCommand(UINT code, int id);
    virtual void OnVScroll(UINT code, int position, CSpinButtonCtrl* control);

    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    bool event(QEvent* event) override;

  private:
    void CreateControls();
    void Notify(UINT code, int id);
    // The window manager frames a window a moment after it is shown: the dialog is centred
    // again by its frame once the frame is known, once.
    void CentreFrameOnceKnown();

    const res::DialogTemplate& m_template;
    std::vector<ControlEntry> m_controls;
    std::map<int, QWidget*> m_byId;
    QSize m_baseUnits{4, 8};
    bool m_created = false;
    bool m_inExchange = false;
    std::optional<QRect> m_centreFrameIn; // the work area, until the frame has been centred
    int m_exchangeCount = 0;
};

// A failed exchange step, thrown by CDataExchange::Fail and caught by UpdateData.
struct CUserException {};

class CDataExchange {
  public:
    CDataExchange(CDialog* dialog, BOOL bSaveAndValidate)
        : m_pDlgWnd(dialog), m_bSaveAndValidate(bSaveAndValidate) {}
    QWidget* PrepareCtrl(int id);
    CEdit* PrepareEditCtrl(int id);
    // Puts the focus on the last prepared control (selecting an edit's text) and ends the
    // exchange.
    [[noreturn]] void Fail();

    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
    QWidget* m_lastControl = nullptr;
    bool m_bEditLastControl = false;
};

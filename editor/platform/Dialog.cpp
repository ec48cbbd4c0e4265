/*
 * Builds a dialog from its template and runs it. Create makes the controls, lets OnInitDialog fill
 * them through UpdateData, and then centres and shows the window; DoModal adds the event loop that
 * EndDialog ends. Control signals pass through Notify, or the up-down control's notice, and are
 * dropped while m_inExchange is set. UpdateData holds that flag around DoDataExchange, whose steps
 * find their controls through CDataExchange and give up by throwing CUserException.
 */
#include "editor/platform/Dialog.h"

#include "editor/platform/Services.h"
#include "render/surface/CString.h"
#include "render/surface/FontMapper.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <cmath>
#include <cstring>

namespace {

// The application object constructed last, or null when there is none; not owned.
CWinApp* g_app = nullptr;

// Rounds to the nearest integer, halves away from zero, and multiplies in double so the product
// cannot overflow int. MulDiv(5, 6, 4) is 7.5 and gives 8.
int MulDiv(int number, int numerator, int denominator) {
    return static_cast<int>(std::lround(static_cast<double>(number) * numerator / denominator));
}

LOGFONT TemplateFont(const res::DialogTemplate& t) {
    LOGFONT lf{};
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // A negative height asks for the em height and not the height of the whole line. 9 points at
    // 96 dpi give -12; 96 also stands in when there is no screen.
    lf.lfHeight = -MulDiv(t.fontPointSize, static_cast<int>(std::lround(dpi)), 72);
    lf.lfWeight = FW_NORMAL;
    const CString face = CString::FromUtf8(t.fontFace);
    // At most LF_FACESIZE - 1 bytes are copied, so the zeroed structure still supplies the
    // terminator.
    std::memcpy(lf.lfFaceName, face.GetString(),
                std::min<std::size_t>(face.Bytes().size(), LF_FACESIZE - 1));
    return lf;
}

} // namespace

CWinApp::CWinApp() {
    g_app = this;
}
CWinApp::~CWinApp() {
    // An object constructed later may have taken the place, and it must stay registered.
    if (g_app == this) {
        g_app = nullptr;
    }
}
CWinApp* AfxGetApp() {
    return g_app;
}

static void RequestHelp(CDialog* dialog) {
    const QString helpFile = QCoreApplication::applicationFilePath() + QStringLiteral(".HLP");
    const unsigned context = HID_BASE_RESOURCE + static_cast<unsigned>(dialog->TemplateId());
    if (!Help().WinHelp(dialog, helpFile, HELP_CONTEXT, context)) {
        AfxMessageBox(dialog, QStringLiteral("启动帮助失败。"));
    }
}

void CWinApp::OnHelp() {
    if (m_pMainWnd) {
        RequestHelp(m_pMainWnd);
    }
}

// No controls are made here: Create calls the virtual OnInitDialog, which would not reach a
// derived class from this constructor.
CDialog::CDialog(int templateId, QWidget* parent)
    : QDialog(parent), m_template(res::SealDialogTemplate()) {
    // One template exists; its id is checked so a wrong one is caught at once.
    Q_ASSERT(templateId == m_template.id);
    // Builds without assertions do not use the parameter otherwise.
    Q_UNUSED(templateId);
}

CDialog::~CDialog() = default;

// A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
// height. With base units of 6 by 12, a size of 100 by 50 becomes 150 by 75 pixels. Position and
// size are rounded separately.
QRect CDialog::MapDialogRect(int x, int y, int cx, int cy) const {
    return {MulDiv(x, m_baseUnits.width(), 4), MulDiv(y, m_baseUnits.height(), 8),
            MulDiv(cx, m_baseUnits.width(), 4), MulDiv(cy, m_baseUnits.height(), 8)};
}

void CDialog::CreateControls() {
    const ResolvedFont font = ResolveFont(TemplateFont(m_template));
    const QFontMetrics metrics(font.font);
    // The template was laid out in its own face, whose cell is one em high and whose Latin
    // letters are half an em wide: 52 letters measure 26 em. The face drawn for it here has a
    // taller line, which would stretch every vertical unit by about a third.
    const int letters = 26 * font.em;
    // Half an em, rounded up: an em of 12 gives 6 by 12, an em of 13 gives 7 by 13. This must be
    // set before the first MapDialogRect call below, or the default 4 by 8 would be used.
    m_baseUnits = QSize((letters / 26 + 1) / 2, font.em);
    setFont(font.font);

    setWindowTitle(QString::fromUtf8(m_template.caption));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(MapDialogRect(0, 0, m_template.cx, m_template.cy).size());
    setSizeGripEnabled(false);

    QWidget* previous = nullptr;
    for (const res::ControlTemplate& c : m_template.controls) {
        const QString text = QString::fromUtf8(c.text);
        const QRect rect = MapDialogRect(c.x, c.y, c.cx, c.cy);
        const int id = c.id;
        QWidget* widget = nullptr;
        switch (c.kind) {
        case res::ControlKind::PushButton: {
            auto* button = new QPushButton(text, this);
            // A QPushButton in a QDialog is auto-default unless told otherwise, and Enter is to be
            // decided by keyPressEvent alone.
            button->setAutoDefault(false);
            button->setDefault(false);
            connect(button, &QPushButton::clicked, this, [this, id] { Notify(BN_CLICKED, id); });
            widget = button;
            break;
        }
        case res::ControlKind::Label: {
            auto* label = new CLabel(text, this);
            if (c.styles & res::WS_BORDER) {
                label->setFrameStyle(QFrame::Box | QFrame::Plain);
                label->setLineWidth(1);
            }
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            widget = label;
            break;
        }
        case res::ControlKind::UpDown: {
            // The buddy is the control created just before this one, so the template's order
            // matters; for the first control it is null.
            auto* spin = new CSpinButtonCtrl(this, (c.styles & res::UDS_ARROWKEYS) != 0);
            if (c.styles & res::UDS_AUTOBUDDY) {
                spin->SetBuddy(previous);
            }
            // This notice does not pass through Notify, so it needs its own exchange check.
            spin->SetNotice([this, spin](UINT code, int position) {
                if (!m_inExchange) {
                    OnVScroll(code, position, spin);
                }
            });
            widget = spin;
            break;
        }
        case res::ControlKind::Edit: {
            auto* edit = new CEdit(this);
            edit->onChange = [this, id] { Notify(EN_CHANGE, id); };
            widget = edit;
            break;
        }
        case res::ControlKind::ComboBox: {
            auto* combo = new CComboBox(this);
            combo->onSelEndOk = [this, id] { Notify(CBN_SELENDOK, id); };
            // A rectangle 100 pixels high, a closed box of 20 and an em of 12 leave 80 / 12 = 6
            // rows. The minimum of one covers a rectangle no taller than the closed box.
            if (c.styles & res::WS_VSCROLL) {
                // The list gets the rows the template's height leaves it, one em each.
                combo->setMaxVisibleItems(std::max(1, (rect.height() - combo->sizeHint().height()) /
                                                          m_baseUnits.height()));
            }
            widget = combo;
            break;
        }
        case res::ControlKind::Picture:
            widget = new CPictureCtrl(this);
            break;
        case res::ControlKind::CheckBox: {
            auto* box = new QCheckBox(text, this);
            // Right-to-left layout puts the box on the right of its text.
            if (c.styles & res::BS_LEFTTEXT) {
                box->setLayoutDirection(Qt::RightToLeft);
            }
            // Qt emits clicked for a press or click(), but not for setChecked, so writing a value
            // into the box raises no notice even without the filter.
            connect(box, &QCheckBox::clicked, this, [this, id] { Notify(BN_CLICKED, id); });
            widget = box;
            break;
        }
        case res::ControlKind::RadioButton: {
            auto* radio = new QRadioButton(text, this);
            connect(radio, &QRadioButton::clicked, this, [this, id] { Notify(BN_CLICKED, id); });
            widget = radio;
            break;
        }
        }
        if (c.kind == res::ControlKind::ComboBox) {
            // The template's height includes the dropped list.
            widget->setGeometry(rect.x(), rect.y(), rect.width(), widget->sizeHint().height());
        } else if (c.kind == res::ControlKind::Picture) {
            widget->move(rect.topLeft()); // sized by the image it shows
        } else {
            widget->setGeometry(rect);
        }
        // Labels, up-down controls and pictures keep the focus policy of their own class. The
        // others can always be clicked into, and Tab reaches those with WS_TABSTOP.
        if (c.kind != res::ControlKind::Label && c.kind != res::ControlKind::UpDown &&
            c.kind != res::ControlKind::Picture) {
            widget->setFocusPolicy((c.styles & res::WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        }
        // Controls with IDC_STATIC cannot be looked up by id, but they still enter m_controls,
        // where their group marks count. For a repeated id, emplace keeps the first control.
        if (id != res::IDC_STATIC) {
            m_byId.emplace(id, widget);
        }
        m_controls.push_back({id, widget, (c.styles & res::WS_GROUP) != 0});
        previous = widget;
    }
}

BOOL CDialog::Create() {
    // A repeated call neither rebuilds nor shows anything, so DoModal after Create goes straight
    // to the event loop.
    if (m_created) {
        return TRUE;
    }
    m_created = true;
    CreateControls();
    // Runs before the window is shown, so it first appears with its values filled in. An override
    // that returns FALSE keeps the focus it has set itself.
    const BOOL focusDefault = OnInitDialog();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
        show();
        // Some window systems know the frame once the window is shown; others frame it a
        // moment later, and the dialog is centred again then.
        QRect frame = frameGeometry();
        frame.moveCenter(area.center());
        move(frame.topLeft());
        // Armed only after the moves above; the direct call handles a frame that is already known,
        // and event() retries otherwise.
        m_centreFrameIn = area;
        CentreFrameOnceKnown();
    }
    show();
    if (focusDefault) {
        for (const ControlEntry& c : m_controls) {
            if (c.widget->focusPolicy() & Qt::TabFocus) {
                c.widget->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    return TRUE;
}

void CDialog::CentreFrameOnceKnown() {
    if (!m_centreFrameIn) {
        return;
    }
    QRect frame = frameGeometry();
    // A frame as large as the client area means no border or title bar has been added. The stored
    // area stays set, so a later event tries again.
    if (frame.size() == size()) {
        return; // not framed yet
    }
    const QRect area = *m_centreFrameIn;
    // Cleared before the move, because the move event comes back through event() and would start
    // the centring again.
    m_centreFrameIn.reset();
    frame.moveCenter(area.center());
    if (frame.topLeft() != pos()) {
        move(frame.topLeft());
    }
}

bool CDialog::event(QEvent* event) {
    if (m_centreFrameIn && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                            event->type() == QEvent::Show || event->type() == QEvent::Expose ||
                            event->type() == QEvent::WindowActivate)) {
        CentreFrameOnceKnown();
    }
    return QDialog::event(event);
}

int CDialog::DoModal() {
    if (!Create()) {
        return -1;
    }
    return exec();
}

// done hides the dialog and makes exec return result. Members can still be read afterwards, as the
// object is not deleted unless Qt::WA_DeleteOnClose is set.
void CDialog::EndDialog(int result) {
    done(result);
}

BOOL CDialog::OnInitDialog() {
    // The items must be in the list before UpdateData writes the members, because DDX_CBString can
    // select only an item that exists.
    if (auto* combo = GetDlgItemAs<CComboBox>(m_template.comboId)) {
        for (const char* item : m_template.comboItems) {
            combo->AddString(QString::fromUtf8(item));
        }
    }
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // After a failed read the dialog stays open, so the user can correct the field that has the
    // focus.
    if (UpdateData(TRUE)) {
        EndDialog(IDOK);
    }
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    ++m_exchangeCount;
    // A nested call finds the flag set and leaves it for the outermost one to clear, so notices
    // stay dropped until that one ends. The prompt and focus change of a failing step also happen
    // under the flag.
    const bool outer = !m_inExchange;
    m_inExchange = true;
    CDataExchange dx(this, bSaveAndValidate);
    BOOL ok = TRUE;
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        ok = FALSE;
    }
    if (outer) {
        m_inExchange = false;
    }
    return ok;
}

QWidget* CDialog::GetDlgItem(int id) const {
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

// Gives 0 for a control that is not in the id map, which includes those with IDC_STATIC.
int CDialog::GetDlgCtrlID(const QWidget* control) const {
    for (const auto& [id, widget] : m_byId) {
        if (widget == control) {
            return id;
        }
    }
    return 0;
}

void CDialog::Notify(UINT code, int id) {
    if (m_inExchange) {
        return;
    }
    // Only clicks are routed by these two ids; another notice from a control with the same id goes
    // to OnCommand.
    if (code == BN_CLICKED && id == IDCANCEL) {
        OnCancel();
    } else if (code == BN_CLICKED && id == IDOK) {
        OnOK();
    } else {
        OnCommand(code, id);
    }
}

void CDialog::OnCommand(UINT, int) {}
void CDialog::OnVScroll(UINT, int, CSpinButtonCtrl*) {}

void CDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // click() emits clicked and so passes the filter in Notify. The direct OnOK call below
        // bypasses Notify and checks the flag itself.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
        } else if (!m_inExchange) {
            OnOK();
        }
        return;
    case Qt::Key_Escape:
        reject();
        return;
    case Qt::Key_F1:
        // F1 with one of these modifiers is swallowed without asking for help.
        if (!(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
            if (AfxGetApp() && AfxGetApp()->m_pMainWnd == this) {
                AfxGetApp()->OnHelp();
            } else {
                RequestHelp(this);
            }
        }
        return;
    default:
        // Skips QDialog's handler, which has its own treatment of Enter and Escape.
        QWidget::keyPressEvent(event);
    }
}

// QDialog's close event also calls this, so a close request during an exchange leaves the window
// open. Otherwise OnCancel decides, and an override that does not end the dialog keeps it open.
void CDialog::reject() {
    if (!m_inExchange) {
        OnCancel();
    }
}

QWidget* CDataExchange::PrepareCtrl(int id) {
    m_lastControl = m_pDlgWnd->GetDlgItem(id);
    // Cleared for every lookup, so a length step after a control of another kind does not treat it
    // as an edit.
    m_bEditLastControl = false;
    return m_lastControl;
}

CEdit* CDataExchange::PrepareEditCtrl(int id) {
    PrepareCtrl(id);
    // For a control of another kind this returns null, yet m_lastControl still points to it.
    auto* edit = qobject_cast<CEdit*>(m_lastControl);
    m_bEditLastControl = edit != nullptr;
    return edit;
}

// The focus moves before the throw, which unwinds DoDataExchange to the handler in UpdateData.
// Callers show their prompt first, so the focus ends on the control. With an unknown id there is
// nothing to focus, but the exchange still ends.
void CDataExchange::Fail() {
    if (m_lastControl) {
        m_lastControl->setFocus(Qt::OtherFocusReason);
        if (m_bEditLastControl) {
            static_cast<CEdit*>(m_lastControl)->SetSel(0, -1);
        }
    }
    throw CUserException{};
}

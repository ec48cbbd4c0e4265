#include "editor/SealDlg.h"

#include "editor/FaceNotices.h"
#include "editor/FormDlg.h"
#include "export/NameNotes.h"

#include "editor/MoreStylesDlg.h"
#include "editor/platform/DataExchange.h"
#include "editor/platform/Services.h"
#include "export/JobLayout.h"
#include "render/seal/SettingsRules.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <ostream>

namespace editor {

using namespace seal;

using namespace design;

using namespace output;

namespace {

constexpr SpinFieldPair kSpinFields[] = {
    {1002, 0, 100, 1003, &SealSettings::m_strMainWidth},
    {1004, 0, 90, 1007, &SealSettings::m_nSealSize},
    {1009, 0, 50, 1010, &SealSettings::m_nStarSize},
    {1011, 0, 50, 1012, &SealSettings::m_nCharSpacing},
    {1013, 0, 50, 1014, &SealSettings::m_nCharHeight},
    {1015, 0, 20, 1016, &SealSettings::m_nTextInset},
    {1033, -50, 50, 1034, &SealSettings::m_nSubText1Offset},
    {1029, 0, 50, 1030, &SealSettings::m_nSubText1Size},
    {1031, 0, 50, 1032, &SealSettings::m_nSubText1Width},
    {1026, -50, 50, 1027, &SealSettings::m_nSubText2Offset},
    {1018, 0, 50, 1019, &SealSettings::m_nSubText2Size},
    {1024, 0, 50, 1025, &SealSettings::m_nSubText2Width},
};

constexpr MessageMapEntry<CSealDlg> kMessageMap[] = {
    {CBN_SELENDOK, 1005, &CSealDlg::OnSelendokFont},
    {EN_CHANGE, 1003, &CSealDlg::OnChangeMainWidth},
    {EN_CHANGE, 1008, &CSealDlg::OnChangeMainText},
    {BN_CLICKED, 1017, &CSealDlg::OnShowStar},
    {EN_CHANGE, 1012, &CSealDlg::OnChangeCharSpacing},
    {EN_CHANGE, 1016, &CSealDlg::OnChangeTextInset},
    {EN_CHANGE, 1007, &CSealDlg::OnChangeSealSize},
    {EN_CHANGE, 1014, &CSealDlg::OnChangeCharHeight},
    {EN_CHANGE, 1010, &CSealDlg::OnChangeStarSize},
    {BN_CLICKED, 1020, &CSealDlg::OnColorRed},
    {BN_CLICKED, 1021, &CSealDlg::OnColorBlue},
    {BN_CLICKED, 1022, &CSealDlg::OnColorPurple},
    {EN_CHANGE, 1028, &CSealDlg::OnChangeSubText1},
    {EN_CHANGE, 1030, &CSealDlg::OnChangeSubText1Size},
    {EN_CHANGE, 1034, &CSealDlg::OnChangeSubText1Offset},
    {EN_CHANGE, 1032, &CSealDlg::OnChangeSubText1Width},
    {BN_CLICKED, 1035, &CSealDlg::OnSaveSeal},
    {EN_CHANGE, 1023, &CSealDlg::OnChangeSubText2},
    {EN_CHANGE, 1027, &CSealDlg::OnChangeSubText2Offset},
    {EN_CHANGE, 1019, &CSealDlg::OnChangeSubText2Size},
    {EN_CHANGE, 1025, &CSealDlg::OnChangeSubText2Width},
};

const SpinFieldPair* PairForSpin(int spinId) {
    for (const SpinFieldPair& pair : kSpinFields) {
        if (pair.spinId == spinId) {
            return &pair;
        }
    }
    return nullptr;
}

} // namespace

std::span<const SpinFieldPair> SpinFieldPairs() {
    return kSpinFields;
}

std::span<const MessageMapEntry<CSealDlg>> CSealDlg::MessageMap() {
    return kMessageMap;
}

CSealDlg::CSealDlg(QWidget* pParent) : CDialog(IDD, pParent) {
    m_hIcon = QIcon();
    for (int side : {16, 32, 48, 64, 128, 256}) {
        m_hIcon.addFile(QStringLiteral(":/icons/sealmaker-%1.png").arg(side), QSize(side, side));
    }
}

CSealDlg::~CSealDlg() = default;

void CSealDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, 1006, m_picture);
    DDX_CBString(pDX, 1005, m_strStyle);
    DDX_Text(pDX, 1003, m_strMainWidth);
    DDX_Text(pDX, 1008, m_strMainText);
    if (m_millimetres) {
        // A form's ring (or a millimetre design's) takes as long a name as it holds, and the
        // preview's hint says when a name is longer: the edit holds any text a design may.
        if (pDX->m_bEditLastControl) {
            static_cast<CEdit*>(pDX->m_lastControl)
                ->LimitText(static_cast<int>(kMaxTextCharacters) * 4);
        }
    } else {
        DDV_MaxChars(pDX, m_strMainText, rules::kMainTextMaxBytes);
    }
    DDX_Text(pDX, 1007, m_nSealSize);
    DDV_MinMaxInt(pDX, m_nSealSize, rules::kSealSize.min, rules::kSealSize.max);
    DDX_Text(pDX, 1010, m_nStarSize);
    DDV_MinMaxInt(pDX, m_nStarSize, rules::kStarSize.min, rules::kStarSize.max);
    DDX_Text(pDX, 1012, m_nCharSpacing);
    DDV_MinMaxInt(pDX, m_nCharSpacing, rules::kCharSpacing.min, rules::kCharSpacing.max);
    DDX_Text(pDX, 1014, m_nCharHeight);
    DDV_MinMaxInt(pDX, m_nCharHeight, rules::kCharHeight.min, rules::kCharHeight.max);
    DDX_Text(pDX, 1016, m_nTextInset);
    DDV_MinMaxInt(pDX, m_nTextInset, rules::kTextInset.min, rules::kTextInset.max);
    DDX_Check(pDX, 1017, m_bShowStar);
    DDX_Radio(pDX, 1020, m_nColor);
    DDX_Text(pDX, 1028, m_strSubText1);
    DDX_Text(pDX, 1027, m_nSubText2Offset);
    DDX_Text(pDX, 1034, m_nSubText1Offset);
    DDX_Text(pDX, 1023, m_strSubText2);
    DDX_Text(pDX, 1025, m_nSubText2Width);
    DDX_Text(pDX, 1019, m_nSubText2Size);
    DDX_Text(pDX, 1030, m_nSubText1Size);
    DDX_Text(pDX, 1032, m_nSubText1Width);
}

BOOL CSealDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    setWindowIcon(m_hIcon);

    DrawSeal(&m_bitmap);
    m_picture.SetBitmap(m_bitmap.Detach());
    m_previewMenu.Install(m_picture.Control());
    InstallColorRule();
    NameControls();

    for (const SpinFieldPair& pair : kSpinFields) {
        auto* spin = GetDlgItemAs<CSpinButtonCtrl>(pair.spinId);
        spin->SetRange(pair.lower, pair.upper);
        spin->SetPos(this->*pair.setting);
        // The automatic buddy would be the label before the arrows: the field beside them is
        // their buddy from the start, so that Up and Down in it step as the arrows do at once.
        spin->SetBuddy(GetDlgItem(pair.editId));
    }
    ShowWhatTheFormDecides();
    return TRUE;
}

void CSealDlg::DrawSeal(CBitmap* pBitmap) {
    CClientDC dc(this);
    if (!m_form && !m_millimetres) {
        CSealRenderer::DrawSeal(pBitmap, dc);
        return;
    }
    // A form is drawn in millimetres, fitted to the image: what the preview shows is saved.
    if (pBitmap->CreateCompatibleBitmap(&dc, kImageSize, kImageSize)) {
        QPainter(&static_cast<HBITMAP>(*pBitmap)->image).drawImage(0, 0, FormImage(kImageSize));
    }
}

void CSealDlg::RefreshSeal() {
    DrawSeal(&m_bitmap);
    if (HBITMAP previous = m_picture.SetBitmap(m_bitmap.Detach())) {
        ::DeleteObject(previous);
    }
    // SetBitmap has shown the exact image; only a dense screen needs another.
    if (devicePixelRatioF() > 1) {
        ShowPreviewForScreen();
    }
    DescribePreview();
    // The layout is checked once typing pauses: drawing every element apart takes a few
    // milliseconds, more than a keystroke should wait for.
    if (!m_layoutTimer) {
        m_layoutTimer = new QTimer(this);
        m_layoutTimer->setSingleShot(true);
        m_layoutTimer->setInterval(150);
        connect(m_layoutTimer, &QTimer::timeout, this, &CSealDlg::CheckLayoutNow);
    }
    m_layoutTimer->start();
}

void CSealDlg::CheckLayoutNow() {
    QStringList warnings;
    if (const QString problem = ResolveProblem(); !problem.isEmpty()) {
        warnings << problem;
    }
    for (const LayoutWarning& w : CheckLayout(CurrentJob())) {
        warnings << DescribeInChinese(w);
    }
    m_layoutWarnings = warnings;
    m_faceNotices = FaceNoticesInChinese(CurrentJob());
    const std::optional<output::NameNote> note = NameNoteOf(CurrentJob());
    m_nameNote = note ? note->chinese : QString();
    if (m_picture.IsBound()) {
        m_picture.Control()->setToolTip(Hints());
    }
    DescribePreview();
    if (m_openStyles) {
        m_openStyles->ShowLayoutWarnings(warnings);
        m_openStyles->ShowFaceNotices(m_faceNotices);
    }
}

// "字体提示：…。布局提示：…。": what the preview's hint says; empty when all is well.
QString CSealDlg::Hints() const {
    QStringList hints;
    if (!m_nameNote.isEmpty()) {
        hints << QStringLiteral("印文提示：%1。").arg(m_nameNote);
    }
    if (!m_faceNotices.isEmpty()) {
        hints << QStringLiteral("字体提示：%1。").arg(m_faceNotices.join(QStringLiteral("；")));
    }
    if (!m_layoutWarnings.isEmpty()) {
        hints << QStringLiteral("布局提示：%1。").arg(m_layoutWarnings.join(QStringLiteral("；")));
    }
    return hints.join(QString());
}

// On a dense screen the exact image would be magnified: the preview shows the seal drawn at
// the screen's ratio, and the exact image again on a screen of ratio 1. The image saved is
// the exact one either way.
void CSealDlg::ShowPreviewForScreen() {
    if (!m_picture.IsBound()) {
        return;
    }
    const double ratio = devicePixelRatioF();
    if (ratio > 1) {
        m_picture.Control()->ShowSharp(SharpPreview(ratio));
    } else if (HBITMAP shown = m_picture.GetBitmap()) {
        m_picture.Control()->ShowSharp(shown->image);
    }
}

bool CSealDlg::event(QEvent* event) {
    const bool handled = CDialog::event(event);
    // The ratio is known once the window is on a screen, and changes when it moves to another:
    // the preview follows at once, before its first paint there.
    if (event->type() == QEvent::Show || event->type() == QEvent::ScreenChangeInternal) {
        ShowPreviewForScreen();
    }
    return handled;
}

// Names for assistive technology: every field and spin button takes the label the template
// puts beside it (an edit and a spin button have no text of their own), the preview a name
// and a description of the seal it shows.
void CSealDlg::NameControls() {
    static const std::pair<int, const char*> kLabels[] = {
        {1005, "印章字体"},     {1008, "印章正文"},     {1003, "字符宽度"},
        {1002, "字符宽度"},     {1007, "印章大小"},     {1004, "印章大小"},
        {1010, "中心图"},       {1009, "中心图"},       {1012, "字间距"},
        {1011, "字间距"},       {1014, "字高"},         {1013, "字高"},
        {1016, "环绕"},         {1015, "环绕"},         {1028, "附文1"},
        {1030, "附文1 尺寸"},   {1029, "附文1 尺寸"},   {1032, "附文1 宽度"},
        {1031, "附文1 宽度"},   {1034, "附文1 上下移"}, {1033, "附文1 上下移"},
        {1023, "附文2"},        {1019, "附文2 尺寸"},   {1018, "附文2 尺寸"},
        {1025, "附文2 宽度"},   {1024, "附文2 宽度"},   {1027, "附文2 上下移"},
        {1026, "附文2 上下移"}, {1006, "印章预览"}};
    for (const auto& [id, label] : kLabels) {
        if (QWidget* control = GetDlgItem(id)) {
            const bool spin = qobject_cast<CSpinButtonCtrl*>(control) != nullptr;
            control->setAccessibleName(QString::fromUtf8(label) +
                                       (spin ? QStringLiteral(" 微调") : QString()));
        }
    }
    DescribePreview();
}

void CSealDlg::ShowWhatTheFormDecides() {
    const QString byForm = m_form
                               ? QStringLiteral("由式样“%1”决定；在“印章式样…”里选“不用式样”后可改")
                                     .arg(QString::fromUtf8(m_form->name))
                               : QString();
    const auto offer = [&](int id, const QString& whyNot) {
        if (QWidget* control = GetDlgItem(id)) {
            control->setEnabled(whyNot.isEmpty());
            control->setToolTip(whyNot);
        }
    };
    // The form's lengths replace the numbers, its faces the face.
    for (const SpinFieldPair& pair : kSpinFields) {
        offer(pair.editId, byForm);
        offer(pair.spinId, byForm);
    }
    offer(1005, byForm);
    if (m_form) {
        const CString& face =
            m_extras.mainTextStyle.face.IsEmpty() ? m_strStyle : m_extras.mainTextStyle.face;
        GetDlgItemAs<CComboBox>(1005)->SetWindowText(face.ToQString());
    }
    const QString noPlace =
        m_form ? QStringLiteral("式样“%1”不印这一行").arg(QString::fromUtf8(m_form->name))
               : QString();
    offer(1028, m_form && !FormHasPlaceFor(*m_form, "sub-text1") ? noPlace : QString());
    offer(1023, m_form && !FormHasPlaceFor(*m_form, "sub-text2") ? noPlace : QString());
}

void CSealDlg::DescribePreview() {
    if (!m_picture.IsBound()) {
        return;
    }
    static const char* const kShapes[] = {"圆形", "椭圆", "矩形"};
    static const char* const kColors[] = {"红色", "蓝色", "紫色"};
    const QString color = m_extras.color ? QStringLiteral("自选颜色")
                                         : QString::fromUtf8(kColors[std::clamp(m_nColor, 0, 2)]);
    QString text = QStringLiteral("%1%2印章，正文“%3”")
                       .arg(color, QString::fromUtf8(kShapes[static_cast<int>(m_extras.shape)]),
                            m_strMainText.ToQString());
    for (const CString* line : {&m_strSubText1, &m_strSubText2}) {
        if (!line->IsEmpty()) {
            text += QStringLiteral("，附文“%1”").arg(line->ToQString());
        }
    }
    text += m_bShowStar ? QStringLiteral("，中心有五星") : QStringLiteral("，无五星");
    if (!m_nameNote.isEmpty()) {
        text += QStringLiteral("；印文提示：%1").arg(m_nameNote);
    }
    if (!m_faceNotices.isEmpty()) {
        text += QStringLiteral("；字体提示：%1").arg(m_faceNotices.join(QStringLiteral("；")));
    }
    if (!m_layoutWarnings.isEmpty()) {
        text += QStringLiteral("；布局提示：%1").arg(m_layoutWarnings.join(QStringLiteral("；")));
    }
    text += QStringLiteral("；菜单：Shift+F10 或菜单键");
    m_picture.Control()->setAccessibleDescription(text);
}

void CSealDlg::OnCommand(UINT code, int id) {
    DispatchMessageMap<CSealDlg>(this, MessageMap(), code, id);
}

void CSealDlg::OnNumericFieldChange(int spinId) {
    UpdateData(TRUE);
    // The setting as the exchange left it: new, or old when the field failed.
    const SpinFieldPair* pair = PairForSpin(spinId);
    GetDlgItemAs<CSpinButtonCtrl>(spinId)->SetPos(this->*pair->setting);
    RefreshSeal();
}

void CSealDlg::ReadAndRedraw() {
    UpdateData(TRUE);
    RefreshSeal();
}

void CSealDlg::OnSelendokFont() {
    auto* font = GetDlgItemAs<CComboBox>(1005);
    const int selection = font->GetCurSel();
    if (selection >= 0) {
        m_strStyle = CString::FromQString(font->GetLBText(selection));
    }
    RefreshSeal();
}

void CSealDlg::OnChangeMainWidth() {
    OnNumericFieldChange(1002);
}
void CSealDlg::OnChangeMainText() {
    ReadAndRedraw();
}
void CSealDlg::OnShowStar() {
    ReadAndRedraw();
}
void CSealDlg::OnChangeCharSpacing() {
    OnNumericFieldChange(1011);
}
void CSealDlg::OnChangeTextInset() {
    OnNumericFieldChange(1015);
}
void CSealDlg::OnChangeSealSize() {
    OnNumericFieldChange(1004);
}
void CSealDlg::OnChangeCharHeight() {
    OnNumericFieldChange(1013);
}
void CSealDlg::OnChangeStarSize() {
    OnNumericFieldChange(1009);
}
void CSealDlg::OnColorRed() {
    ReadAndRedraw();
}
void CSealDlg::OnColorBlue() {
    ReadAndRedraw();
}
void CSealDlg::OnColorPurple() {
    ReadAndRedraw();
}
void CSealDlg::OnChangeSubText1() {
    ReadAndRedraw();
}
void CSealDlg::OnChangeSubText1Size() {
    OnNumericFieldChange(1029);
}
void CSealDlg::OnChangeSubText1Offset() {
    OnNumericFieldChange(1033);
}
void CSealDlg::OnChangeSubText1Width() {
    OnNumericFieldChange(1031);
}
void CSealDlg::OnChangeSubText2() {
    ReadAndRedraw();
}
void CSealDlg::OnChangeSubText2Offset() {
    OnNumericFieldChange(1026);
}
void CSealDlg::OnChangeSubText2Size() {
    OnNumericFieldChange(1018);
}
void CSealDlg::OnChangeSubText2Width() {
    OnNumericFieldChange(1024);
}

void CSealDlg::OnVScroll(UINT, int position, CSpinButtonCtrl* control) {
    if (const SpinFieldPair* pair = PairForSpin(GetDlgCtrlID(control))) {
        control->SetBuddy(GetDlgItem(pair->editId));
        // The edit's own change handler runs inside this call: exchange, spin, redraw.
        ::SetWindowText(control->GetBuddy(), QString::number(position));
        UpdateData(TRUE);
    }
    RefreshSeal();
}

void CSealDlg::OnOK() {
    UpdateData(TRUE);
    DebugOutput() << "m_strStyle = " << m_strStyle.ToUtf8()
                  << ", m_strMainWidth = " << m_strMainWidth << '\n';
    DebugOutput().flush();
    CDialog::OnOK();
}

} // namespace editor

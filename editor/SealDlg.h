#pragma once
// The seal dialog: the eighteen seal settings (inherited from the renderer), their exchange
// with the controls of template 102, and the handlers that keep controls, settings and the
// preview in step. Every notice reads all settings back with one exchange, moves a numeric
// field's up-down control to the value read and redraws; a spin notice goes through the
// field's own handler and then reads and redraws once more.

#include "MessageMap.h"
#include "SealRenderer.h"
#include "platform/Dialog.h"

#include <QIcon>
#include <span>

class CSealDlg : public CDialog, public CSealRenderer {
    Q_OBJECT
  public:
    enum { IDD = 102 };

    explicit CSealDlg(QWidget* pParent = nullptr);
    ~CSealDlg() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    QIcon OnQueryDragIcon() const { return m_hIcon; }

    // One drawing pass with the dialog's client area as the reference context.
    void DrawSeal(CBitmap* pBitmap);
    // Draws from the current settings and installs the image in the picture control.
    void RefreshSeal();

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

    CStatic m_picture;
    QIcon m_hIcon;
    QString m_strPath; // the last file saved; a file name, never in the code page

  protected:
    void OnCommand(UINT code, int id) override;
    void OnVScroll(UINT code, int position, CSpinButtonCtrl* control) override;

  private:
    static std::span<const MessageMapEntry<CSealDlg>> MessageMap();
    void OnNumericFieldChange(int spinId);
    void ReadAndRedraw();
};

// The spin-field pairs, in the order the dialog sets them up.
struct SpinFieldPair {
    int spinId;
    int lower;
    int upper;
    int editId;
    int SealSettings::*setting;
};
std::span<const SpinFieldPair> SpinFieldPairs();

#pragma once
// The dialog's controls over Qt widgets, with the few operations the seal dialog uses.
//
// CEdit: a single-line edit. LimitText(n) keeps typed, pasted or dropped input within n bytes
// of GB18030: what fits arrives and the rest is dropped, whole characters at a time (a 21st
// two-byte character typed into 40 bytes is refused). Text set by the program is not limited.
// SetWindowText always sends the change notice, even when the text stays the same.
//
// CComboBox: an editable drop-down list, sorted by Chinese collation (pinyin). Its edit field
// takes of typed or pasted input what fits its width and drops the rest. The list inserts nothing
// on Enter.
//
// CLabel: static text whose lines fit a cell one em high (below).
//
// CPictureCtrl: shows a bitmap at its own size inside a sunken edge; it owns the bitmap it
// shows and releases it when it is destroyed. CStatic is the handle the dialog binds to it.

#include "render/surface/Gdi.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <functional>

class CEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit CEdit(QWidget* parent = nullptr);
    void LimitText(int maxBytes); // 0 removes the limit
    int GetLimitText() const { return m_limit; }
    void SetWindowText(const QString& text);
    void SetSel(int start, int end); // (0, -1) selects everything

    // Called for every change of the text (EN_CHANGE).
    std::function<void()> onChange;

  private:
    int m_limit = 0;
};

class CComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit CComboBox(QWidget* parent = nullptr);
    int AddString(const QString& item); // sorted insertion; returns the index
    int GetCurSel() const { return currentIndex(); }
    int GetLBTextLen(int index) const;
    QString GetLBText(int index) const { return itemText(index); }
    // Selects the first item that begins with prefix (letter case ignored) and shows its
    // whole text; returns its index, or -1 with nothing changed.
    int SelectString(int startAfter, const QString& prefix);
    QString GetWindowText() const { return currentText(); }
    void SetWindowText(const QString& text);

    // Called when the user ends a choice in the list (CBN_SELENDOK).
    std::function<void()> onSelEndOk;
};

// CLabel: static text, left-aligned, drawn with an em-high box at the top of the label and the
// ink of ideographs centred in it, as the template's face draws: a label one em high holds
// its text whole, although the face drawn here has a taller line.
class CLabel : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent*) override;
};

class QMimeData;
class CPictureCtrl : public QLabel {
    Q_OBJECT
  public:
    explicit CPictureCtrl(QWidget* parent = nullptr);
    ~CPictureCtrl() override;
    HBITMAP SetBitmap(HBITMAP bitmap); // returns the one shown before, now the caller's
    HBITMAP GetBitmap() const { return m_bitmap; }
    int InstallCount() const { return m_installs; } // images installed so far
    // Shows an image drawn for a dense screen (its devicePixelRatio set) in place of the
    // bitmap's, at the same size; the bitmap stays the control's image.
    void ShowSharp(const QImage& image);
    // What a drag out of the control carries; none: the control cannot be dragged from.
    std::function<QMimeData*()> dragData;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override; // the Menu key asks for the context menu
    void paintEvent(QPaintEvent* event) override;  // the image, and a focus mark on it

  private:
    QPoint m_pressAt;
    HBITMAP m_bitmap = nullptr;
    int m_installs = 0;
};

class CStatic {
  public:
    void Attach(CPictureCtrl* control) { m_control = control; }
    CPictureCtrl* Control() const { return m_control; }
    bool IsBound() const { return m_control != nullptr; }
    HBITMAP SetBitmap(HBITMAP bitmap) { return m_control ? m_control->SetBitmap(bitmap) : nullptr; }
    HBITMAP GetBitmap() const { return m_control ? m_control->GetBitmap() : nullptr; }

  private:
    CPictureCtrl* m_control = nullptr;
};

// Sets the text of any control; for an edit it always sends the change notice.
void SetWindowText(QWidget* control, const QString& text);
QString GetWindowText(const QWidget* control);

#pragma once
// CSpinButtonCtrl: a vertical up-down control of our own (Qt has no standalone one).
//
// - Range and position are signed 16-bit; SetRange and SetPos clamp nothing into the other
//   and send no notice. The up arrow moves toward the upper end of the range.
// - A press on an arrow steps once and, while held, repeats (500 ms, then every 50 ms); each
//   step that moves the position sends one notice (SB_THUMBPOSITION, the new position); the
//   release sends one more (SB_ENDSCROLL, the position). At an end of the range a step moves
//   nothing and sends no step notice.
// - A modal window that opens during a press (a prompt from a notice, say) takes the mouse,
//   and the release never comes here: the press ends there and then, with no further step
//   and no end-of-scrolling notice, and the arrow is drawn released.
// - The buddy is a plain pointer the control does not own. With arrowKeys, Up and Down
//   pressed in the buddy step the control as the arrows do.
// - The control never writes into its buddy.

#include "render/surface/Gdi.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QTimer;

class CSpinButtonCtrl : public QWidget {
    Q_OBJECT
  public:
    // notice(code, position) is called for every step and every end of scrolling.
    using Notice = std::function<void(UINT code, int position)>;

    explicit CSpinButtonCtrl(QWidget* parent = nullptr, bool arrowKeys = true);
    ~CSpinButtonCtrl() override;

    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    int SetPos(int position); // returns the previous position
    int GetPos() const { return m_pos; }
    QWidget* SetBuddy(QWidget* buddy); // returns the previous buddy
    QWidget* GetBuddy() const { return m_buddy; }
    void SetNotice(Notice notice) { m_notice = std::move(notice); }

    // One step as a click gives it: +1 up, -1 down, then the end of scrolling.
    void Click(int direction);

    QSize sizeHint() const override;
    // +1 while the up arrow is held, -1 the down arrow, 0 none.
    int HeldArrow() const { return m_held; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Step(int direction);
    void EndScroll();
    void AbandonPress();
    static int Clamp16(int v);

    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
    int m_held = 0; // +1 up arrow, -1 down arrow, 0 none
    bool m_arrowKeys;
    QPointer<QWidget> m_buddy;
    QPointer<QWidget> m_pressWindow; // watched for a modal window while a press lasts
    QTimer* m_repeat;
    Notice m_notice;
};

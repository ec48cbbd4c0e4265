/*
 * Turns mouse presses and, when enabled, the buddy's Up and Down keys into position changes
 * reported through one callback. Both inputs go through Step, which moves and notifies, and
 * EndScroll, which reports the final position; a held arrow keeps calling Step from a timer.
 * m_held is the state of the press: it selects the arrow drawn sunken, the direction of each
 * repeat and whether a release still counts. One event filter serves the buddy's keys and, while a
 * press lasts, the top-level window.
 */
#include "editor/platform/SpinButton.h"

#include "editor/platform/Afx.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOption>
#include <QStylePainter>
#include <QTimer>
#include <algorithm>

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent, bool arrowKeys)
    : QWidget(parent), m_arrowKeys(arrowKeys), m_repeat(new QTimer(this)) {
    // Clicking an arrow leaves the keyboard focus where it was, for instance in the buddy.
    setFocusPolicy(Qt::NoFocus);
    connect(m_repeat, &QTimer::timeout, this, [this] {
        m_repeat->setInterval(50);
        Step(m_held);
    });
}

CSpinButtonCtrl::~CSpinButtonCtrl() = default;

int CSpinButtonCtrl::Clamp16(int v) {
    return std::clamp(v, -32768, 32767);
}

void CSpinButtonCtrl::SetRange(int lower, int upper) {
    m_lower = Clamp16(lower);
    m_upper = Clamp16(upper);
}

void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
    lower = m_lower;
    upper = m_upper;
}

int CSpinButtonCtrl::SetPos(int position) {
    const int previous = m_pos;
    m_pos = Clamp16(position);
    return previous;
}

QWidget* CSpinButtonCtrl::SetBuddy(QWidget* buddy) {
    QWidget* previous = m_buddy;
    if (previous == buddy) {
        return previous;
    }
    if (previous) {
        previous->removeEventFilter(this);
    }
    m_buddy = buddy;
    if (buddy && m_arrowKeys) {
        buddy->installEventFilter(this);
    }
    return previous;
}

void CSpinButtonCtrl::Step(int direction) {
    if (direction == 0) {
        return;
    }
    // "Up" runs toward the upper end of the range, whichever way the range is given.
    const int toward = m_upper >= m_lower ? direction : -direction;
    // std::clamp needs ascending bounds, but the range may be given reversed: with lower 100 and
    // upper 0, up becomes -1 and the bounds are sorted to 0 and 100.
    const int lo = std::min(m_lower, m_upper);
    const int hi = std::max(m_lower, m_upper);
    // A position that SetPos left outside the range lands on the nearest end: 150 in 0 to 100
    // becomes 100 for either direction.
    const int next = std::clamp(m_pos + toward, lo, hi);
    if (next == m_pos) {
        return;
    }
    // Stored before the notice, so a callback that asks GetPos sees the new value.
    m_pos = next;
    update();
    if (m_notice) {
        m_notice(SB_THUMBPOSITION, m_pos);
    }
}

void CSpinButtonCtrl::EndScroll() {
    if (m_notice) {
        m_notice(SB_ENDSCROLL, m_pos);
    }
}

void CSpinButtonCtrl::Click(int direction) {
    Step(direction);
    EndScroll();
}

QSize CSpinButtonCtrl::sizeHint() const {
    return {16, 24};
}

void CSpinButtonCtrl::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    const int half = height() / 2;
    const QRect halves[2] = {QRect(0, 0, width(), half), QRect(0, half, width(), height() - half)};
    for (int i = 0; i < 2; ++i) {
        QStyleOptionButton button;
        button.initFrom(this);
        button.rect = halves[i];
        const bool pressed = m_held == (i == 0 ? 1 : -1);
        button.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
        painter.drawPrimitive(QStyle::PE_PanelButtonBevel, button);
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = halves[i].adjusted(2, 1, -2, -1);
        painter.drawPrimitive(i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown,
                              arrow);
    }
}

void CSpinButtonCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_held != 0) {
        return;
    }
    // The held state and the window filter must be in place before Step, whose notice may open a
    // modal window at once; eventFilter then clears m_held and the timer is not started.
    m_held = event->position().y() < height() / 2.0 ? 1 : -1;
    m_pressWindow = window();
    m_pressWindow->installEventFilter(this);
    update();
    Step(m_held);
    if (m_held != 0) { // no modal window took the press during the step
        m_repeat->start(500);
    }
}

void CSpinButtonCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_held == 0) {
        return;
    }
    // The press is fully ended before the notice goes out, so nothing the callback opens can meet
    // a running timer.
    AbandonPress();
    EndScroll();
}

void CSpinButtonCtrl::AbandonPress() {
    m_repeat->stop();
    m_held = 0;
    if (m_pressWindow) {
        m_pressWindow->removeEventFilter(this);
        m_pressWindow = nullptr;
    }
    update();
}

bool CSpinButtonCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pressWindow && event->type() == QEvent::WindowBlocked) {
        // The modal window has the mouse now; its release will not reach this control.
        AbandonPress();
        return false;
    }
    if (watched != m_buddy || !isEnabled()) {
        return false;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) {
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            Step(key->key() == Qt::Key_Up ? 1 : -1);
        } else if (!key->isAutoRepeat()) {
            // Auto-repeat may deliver a release between repeated presses; skipping those gives one
            // end-of-scrolling notice per held key.
            EndScroll();
        }
        // Consumed, so the buddy does not act on Up or Down itself.
        return true;
    }
    return false;
}

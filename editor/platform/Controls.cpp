#include "editor/platform/Controls.h"

#include "render/surface/CString.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCollator>
#include <QDrag>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QValidator>
#include <algorithm>

namespace {

// Keeps an edit's text within a limit as a limited edit does: of what the user types, pastes
// or drops, what fits arrives and the rest is dropped from its end, a whole character at a
// time. The user edits only the field that has the focus (a drop gives it the focus as it
// lands); text the program sets elsewhere, or through SetTextAsProgram, is taken as it is.
class FittingValidator : public QValidator {
  public:
    explicit FittingValidator(QLineEdit* edit)
        : QValidator(edit), m_edit(edit), m_before(edit->text()) {
        connect(edit, &QLineEdit::textChanged, this,
                [this](const QString& text) { m_before = text; });
        edit->installEventFilter(this);
    }
    // While set, any text is taken whole: the program is writing it.
    void SetProgramWriting(bool on) { m_programWriting = on; }

    State validate(QString& input, int& pos) const override {
        if (m_programWriting || !m_edit->hasFocus() || Fits(input)) {
            return Acceptable;
        }
        // What changed runs from the first character that differs from the text before to the
        // last one that does.
        const qsizetype common = std::min(input.size(), m_before.size());
        qsizetype prefix = 0;
        while (prefix < common && input[prefix] == m_before[prefix]) {
            ++prefix;
        }
        qsizetype suffix = 0;
        while (suffix < common - prefix &&
               input[input.size() - 1 - suffix] == m_before[m_before.size() - 1 - suffix]) {
            ++suffix;
        }
        const qsizetype end = input.size() - suffix;
        // Keeping [prefix, cut) of the insertion: the more is kept, the harder it is to fit.
        const auto without = [&](qsizetype cut) { return QString(input).remove(cut, end - cut); };
        if (!Fits(without(prefix))) {
            return Invalid; // nothing of it fits
        }
        qsizetype lo = prefix; // fits
        qsizetype hi = end;    // does not
        while (hi - lo > 1) {
            const qsizetype mid = lo + (hi - lo) / 2;
            (Fits(without(mid)) ? lo : hi) = mid;
        }
        if (lo > prefix && input[lo].isLowSurrogate()) {
            --lo; // never half a character
        }
        input = without(lo);
        pos = static_cast<int>(lo);
        return Acceptable;
    }

  protected:
    virtual bool Fits(const QString& text) const = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_edit && event->type() == QEvent::Drop) {
            m_edit->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }
    QLineEdit* const m_edit;

  private:
    QString m_before;
    bool m_programWriting = false;
};

class ByteLimitValidator final : public FittingValidator {
  public:
    ByteLimitValidator(int limit, QLineEdit* edit) : FittingValidator(edit), m_limit(limit) {}

  protected:
    bool Fits(const QString& text) const override {
        return codepage::EncodedLength(text) <= static_cast<std::size_t>(m_limit);
    }

  private:
    int m_limit;
};

class FitsWidthValidator final : public FittingValidator {
  public:
    using FittingValidator::FittingValidator;

  protected:
    bool Fits(const QString& text) const override {
        // The field does not scroll sideways: what would run past its right edge is refused.
        const int room = m_edit->contentsRect().width() - 4;
        return QFontMetrics(m_edit->font()).horizontalAdvance(text) <= room;
    }
};

// Sets a line edit's text as the program does, past any limit of its validator. The change
// notice runs inside setText, and an exchange there may replace the validator (DDV_MaxChars
// sets the limit again): the old one is only told the writing is over if it still exists.
void SetTextAsProgram(QLineEdit* edit, const QString& text) {
    const QPointer<FittingValidator> fitting =
        dynamic_cast<FittingValidator*>(const_cast<QValidator*>(edit->validator()));
    if (fitting) {
        fitting->SetProgramWriting(true);
    }
    edit->setText(text);
    if (fitting) {
        fitting->SetProgramWriting(false);
    }
}

const QCollator& ChineseCollator() {
    static const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    return collator;
}

} // namespace

CEdit::CEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (onChange) {
            onChange();
        }
    });
}

void CEdit::LimitText(int maxBytes) {
    m_limit = maxBytes;
    delete validator();
    setValidator(maxBytes > 0 ? new ByteLimitValidator(maxBytes, this) : nullptr);
}

void CEdit::SetWindowText(const QString& text) {
    if (text == this->text()) {
        if (onChange) {
            onChange();
        }
        return;
    }
    SetTextAsProgram(this, text);
}

void CEdit::SetSel(int start, int end) {
    if (start == 0 && end == -1) {
        selectAll();
    } else {
        setSelection(start, end - start);
    }
}

CComboBox::CComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr); // a typed name stays as typed
    lineEdit()->setValidator(new FitsWidthValidator(lineEdit()));
    connect(this, &QComboBox::activated, this, [this] {
        if (onSelEndOk) {
            onSelEndOk();
        }
    });
}

int CComboBox::AddString(const QString& item) {
    int index = 0;
    while (index < count() && ChineseCollator().compare(itemText(index), item) <= 0) {
        ++index;
    }
    const QString shown = currentText();
    insertItem(index, item);
    SetTextAsProgram(lineEdit(), shown); // inserting must not change what the field shows
    return index;
}

int CComboBox::GetLBTextLen(int index) const {
    if (index < 0 || index >= count()) {
        return -1;
    }
    return CString::FromQString(itemText(index)).GetLength();
}

int CComboBox::SelectString(int startAfter, const QString& prefix) {
    for (int i = startAfter + 1; i < count(); ++i) {
        if (itemText(i).startsWith(prefix, Qt::CaseInsensitive)) {
            setCurrentIndex(i);
            SetTextAsProgram(lineEdit(), itemText(i));
            return i;
        }
    }
    return -1;
}

void CComboBox::SetWindowText(const QString& text) {
    if (currentText() != text) {
        SetTextAsProgram(lineEdit(), text);
    }
}

void CLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect box = contentsRect();
    const QFontMetricsF metrics(font());
    // Where ideographs put their ink about the baseline; every label shares it, so labels in a
    // row stand on one line.
    const QRectF ink = metrics.tightBoundingRect(QStringLiteral("国围田"));
    const double em = font().pixelSize() > 0 ? font().pixelSize() : metrics.height();
    const double slack = std::max(0.0, std::min<double>(em, box.height()) - ink.height());
    const double baseline = box.top() + slack / 2 - ink.top();
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(QPointF(box.left(), baseline), text());
}

CPictureCtrl::CPictureCtrl(QWidget* parent) : QLabel(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

CPictureCtrl::~CPictureCtrl() {
    if (m_bitmap) {
        ::DeleteObject(m_bitmap);
    }
}

HBITMAP CPictureCtrl::SetBitmap(HBITMAP bitmap) {
    HBITMAP previous = m_bitmap;
    m_bitmap = bitmap;
    ++m_installs;
    if (bitmap) {
        setPixmap(QPixmap::fromImage(bitmap->image));
        // The control takes the size of the image it shows.
        resize(bitmap->image.width() + 2 * frameWidth(), bitmap->image.height() + 2 * frameWidth());
    } else {
        clear();
    }
    return previous;
}

void CPictureCtrl::ShowSharp(const QImage& image) {
    setPixmap(QPixmap::fromImage(image));
}

void CPictureCtrl::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (hasFocus()) {
        // A dotted frame inside the border, as buttons show theirs. Drawn here rather than by
        // the style, whose focus frame may fill what it frames with a tint: the picture must
        // keep its own colours.
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(contentsRect().adjusted(2, 2, -3, -3));
    }
}

void CPictureCtrl::mousePressEvent(QMouseEvent* event) {
    m_pressAt = event->button() == Qt::LeftButton ? event->position().toPoint() : QPoint(-1, -1);
    QLabel::mousePressEvent(event);
}

void CPictureCtrl::keyPressEvent(QKeyEvent* event) {
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey && contextMenuPolicy() == Qt::CustomContextMenu) {
        Q_EMIT customContextMenuRequested(rect().center());
        return;
    }
    QLabel::keyPressEvent(event);
}

void CPictureCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (!dragData || !(event->buttons() & Qt::LeftButton) || m_pressAt.x() < 0 ||
        (event->position().toPoint() - m_pressAt).manhattanLength() <
            QApplication::startDragDistance()) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    m_pressAt = QPoint(-1, -1);
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData());
    if (m_bitmap) {
        drag->setPixmap(QPixmap::fromImage(
            m_bitmap->image.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    drag->exec(Qt::CopyAction);
}

void SetWindowText(QWidget* control, const QString& text) {
    if (auto* edit = qobject_cast<CEdit*>(control)) {
        edit->SetWindowText(text);
    } else if (auto* combo = qobject_cast<CComboBox*>(control)) {
        combo->SetWindowText(text);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    } else if (control) {
        control->setWindowTitle(text);
    }
}

QString GetWindowText(const QWidget* control) {
    if (auto* edit = qobject_cast<const QLineEdit*>(control)) {
        return edit->text();
    }
    if (auto* combo = qobject_cast<const QComboBox*>(control)) {
        return combo->currentText();
    }
    if (auto* label = qobject_cast<const QLabel*>(control)) {
        return label->text();
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) {
        return button->text();
    }
    return control ? control->windowTitle() : QString();
}

#include "Controls.h"

#include "CString.h"

#include <QAbstractButton>
#include <QCollator>
#include <QFontMetrics>
#include <QLocale>
#include <QPixmap>
#include <QValidator>

namespace {

class ByteLimitValidator final : public QValidator {
  public:
    ByteLimitValidator(int limit, QObject* parent) : QValidator(parent), m_limit(limit) {}
    State validate(QString& input, int&) const override {
        return codepage::EncodedLength(input) <= static_cast<std::size_t>(m_limit) ? Acceptable
                                                                                   : Invalid;
    }

  private:
    int m_limit;
};

class FitsWidthValidator final : public QValidator {
  public:
    explicit FitsWidthValidator(QLineEdit* edit) : QValidator(edit), m_edit(edit) {}
    State validate(QString& input, int&) const override {
        // The field does not scroll sideways: what would run past its right edge is refused.
        const int room = m_edit->contentsRect().width() - 4;
        return QFontMetrics(m_edit->font()).horizontalAdvance(input) <= room ? Acceptable : Invalid;
    }

  private:
    QLineEdit* m_edit;
};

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
    setText(text);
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
    setEditText(shown); // inserting must not change what the edit field shows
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
            setEditText(itemText(i));
            return i;
        }
    }
    return -1;
}

void CComboBox::SetWindowText(const QString& text) {
    if (currentText() != text) {
        setEditText(text);
    }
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

#include "FormDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr const char* kTextKeys[] = {"main-text", "sub-text1", "sub-text2", "bottom-text"};
constexpr const char* kPlainLabels[] = {"印章正文", "附文1", "附文2", "下弧文字"};

// What the form puts in the text of that key, and whether it needs it; empty: no place.
std::pair<QString, bool> PlaceFor(const SealForm& form, const char* key) {
    for (const auto& [k, what] : form.needs) {
        if (std::string_view(k) == key) {
            return {QString::fromUtf8(what), true};
        }
    }
    for (const auto& [k, what] : form.optional) {
        if (std::string_view(k) == key) {
            return {QString::fromUtf8(what), false};
        }
    }
    if (std::string_view(key) == "sub-text1" && *form.fixedSubText1 && !form.joinSubText1) {
        return {QStringLiteral("横排文字"), false};
    }
    return {};
}

} // namespace

CFormDlg::CFormDlg(QWidget* parent, const SealForm* current, const Texts& texts)
    : QDialog(parent), form(new QComboBox(this)), mainText(new QLineEdit(texts.main, this)),
      subText1(new QLineEdit(texts.subText1, this)), subText2(new QLineEdit(texts.subText2, this)),
      bottomText(new QLineEdit(texts.bottom, this)), note(new QLabel(this)) {
    setWindowTitle(QStringLiteral("印章式样"));
    form->addItem(QStringLiteral("不用式样（按对话框的设置）"));
    for (const SealForm& f : SealForms()) {
        form->addItem(QString::fromUtf8(f.description));
        if (&f == current) {
            form->setCurrentIndex(form->count() - 1);
        }
    }
    auto* layout = new QFormLayout;
    layout->addRow(QStringLiteral("式样"), form);
    form->setAccessibleName(QStringLiteral("式样")); // not the form it shows
    QLineEdit* fields[] = {mainText, subText1, subText2, bottomText};
    for (int i = 0; i < 4; ++i) {
        m_labels[i] = new QLabel(this);
        m_labels[i]->setBuddy(fields[i]);
        layout->addRow(m_labels[i], fields[i]);
    }
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    confirm = buttons->button(QDialogButtonBox::Ok);
    confirm->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    auto* column = new QVBoxLayout(this);
    column->addLayout(layout);
    column->addWidget(note);
    column->addWidget(buttons);
    connect(form, &QComboBox::currentIndexChanged, this, [this] {
        // Another form prints its own line under the name (or none).
        if (const SealForm* chosen = Form()) {
            subText1->setText(QString::fromUtf8(chosen->fixedSubText1));
        }
        Follow();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Confirm(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Follow();
}

const SealForm* CFormDlg::Form() const {
    const int i = form->currentIndex() - 1;
    return i >= 0 && i < static_cast<int>(SealForms().size())
               ? &SealForms()[static_cast<std::size_t>(i)]
               : nullptr;
}

CFormDlg::Texts CFormDlg::ChosenTexts() const {
    // A text the form has no place for is not printed on it.
    const auto used = [](const QLineEdit* field) {
        return field->isEnabled() ? field->text() : QString();
    };
    return {used(mainText), used(subText1), used(subText2), used(bottomText)};
}

void CFormDlg::Follow() {
    const SealForm* chosen = Form();
    QLineEdit* fields[] = {mainText, subText1, subText2, bottomText};
    for (int i = 0; i < 4; ++i) {
        if (!chosen) {
            m_labels[i]->setText(QString::fromUtf8(kPlainLabels[i]));
            fields[i]->setEnabled(true);
            continue;
        }
        const auto [what, needed] = PlaceFor(*chosen, kTextKeys[i]);
        m_labels[i]->setText(what.isEmpty()
                                 ? QString::fromUtf8(kPlainLabels[i])
                                 : what + (needed ? QStringLiteral("（必填）") : QString()));
        fields[i]->setEnabled(!what.isEmpty());
        fields[i]->setAccessibleName(m_labels[i]->text());
    }
    note->setText(chosen ? QStringLiteral("预览按式样的比例显示；导出时默认按其实际尺寸。")
                         : QString());
}

void CFormDlg::Confirm() {
    const SealForm* chosen = Form();
    if (chosen) {
        QLineEdit* fields[] = {mainText, subText1, subText2, bottomText};
        for (int i = 0; i < 4; ++i) {
            const auto [what, needed] = PlaceFor(*chosen, kTextKeys[i]);
            if (needed && fields[i]->text().trimmed().isEmpty()) {
                note->setText(QStringLiteral("请填写%1。").arg(what));
                fields[i]->setFocus();
                return;
            }
        }
    }
    accept();
}

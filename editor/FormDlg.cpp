#include "editor/FormDlg.h"

#include "render/seal/TaxpayerNumber.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace editor {

using namespace seal;

namespace {

// Index i here is also the index into kPlainLabels, m_labels, m_meanings and the local fields
// arrays, so a reordering has to be made in all of them.
constexpr const char* kTextKeys[] = {"main-text", "sub-text1", "sub-text2", "bottom-text"};
constexpr const char* kPlainLabels[] = {"印章正文", "附文1", "附文2", "下弧文字"};

// What the form puts in the text of that key, and whether it needs it; empty: no place.
std::pair<QString, bool> PlaceFor(const SealForm& form, const char* key) {
    // The needed texts are searched first, so a key listed in both tables counts as required.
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
    // A fixed line that neither table lists still gets a place, unless it is joined; it is
    // reported as optional, so Confirm does not insist on it.
    if (std::string_view(key) == "sub-text1" && *form.fixedSubText1 && !form.joinSubText1) {
        return {QStringLiteral("横排文字"), false};
    }
    return {};
}

// What a field holds on a form (nullptr: none), as texts are kept: a company's name is one
// meaning whatever the form calls it, the line a form prints is its own, and an invoice seal's
// serial ("(1)") is no seal code (13 digits); empty: no place.
QString MeaningOf(const SealForm* form, int field) {
    if (!form) {
        return field == 0 ? QStringLiteral("单位名称") : QString::fromUtf8(kPlainLabels[field]);
    }
    const QString what = PlaceFor(*form, kTextKeys[field]).first;
    if (what.isEmpty()) {
        return {};
    }
    // The line's own words are part of its key, so forms that print different lines do not show
    // each other's text in this field.
    if (field == 1 && *form->fixedSubText1 && !form->joinSubText1) {
        return QStringLiteral("横排文字：") + QString::fromUtf8(form->fixedSubText1);
    }
    // Only the part before the first full-width comma counts: 甲，乙 is kept under 甲, and without a
    // comma the whole description is the key.
    const QString meaning = what.section(QStringLiteral("，"), 0, 0);
    if (meaning == QStringLiteral("纳税人名称")) {
        return QStringLiteral("单位名称");
    }
    return meaning;
}

const QString kTaxpayerNumber = QStringLiteral("纳税人识别号");

} // namespace

bool FormHasPlaceFor(const SealForm& form, const char* key) {
    return !PlaceFor(form, key).first.isEmpty();
}

// The fields take the seal's own texts in the initialisers and FillFields is not called here, so
// kept texts do not replace them on opening. For the same reason the current form is selected
// before the combo's signal is connected.
CFormDlg::CFormDlg(QWidget* parent, const SealForm* current, const Texts& texts,
                   const KeptTexts& kept)
    : QDialog(parent), form(new QComboBox(this)), mainText(new QLineEdit(texts.main, this)),
      subText1(new QLineEdit(texts.subText1, this)), subText2(new QLineEdit(texts.subText2, this)),
      bottomText(new QLineEdit(texts.bottom, this)), note(new QLabel(this)), m_kept(kept) {
    setWindowTitle(QStringLiteral("印章式样"));
    form->addItem(QStringLiteral("不用式样（按对话框的设置）"));
    for (const SealForm& f : SealForms()) {
        form->addItem(QString::fromUtf8(f.description));
        // Matched by address, so current has to point into SealForms(), as the pointers from
        // Form() do.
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
        // Kept() reads the fields under the meanings of the form being left. After Follow() the
        // same texts would be filed under the new form's keys.
        m_kept = Kept();
        Follow();
        FillFields();
        ShowNote();
    });
    connect(subText2, &QLineEdit::textChanged, this, [this] { ShowNote(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Confirm(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Follow();
    ShowNote();
}

CFormDlg::KeptTexts CFormDlg::Kept() const {
    // Starting from the earlier texts preserves those whose meaning has no field on this form.
    KeptTexts kept = m_kept;
    const QLineEdit* fields[] = {mainText, subText1, subText2, bottomText};
    for (int i = 0; i < 4; ++i) {
        // Empty text is stored too, so a line the user cleared stays cleared when they return to
        // the form.
        if (!m_meanings[i].isEmpty()) {
            kept[m_meanings[i]] = fields[i]->text();
        }
    }
    return kept;
}

void CFormDlg::FillFields() {
    QLineEdit* fields[] = {mainText, subText1, subText2, bottomText};
    const SealForm* chosen = Form();
    for (int i = 0; i < 4; ++i) {
        // Order of preference: nothing where the form has no place, then the kept text, even an
        // empty one, then the form's fixed line, which thus appears only until something is kept
        // for it.
        const auto kept = m_kept.find(m_meanings[i]);
        if (m_meanings[i].isEmpty()) {
            fields[i]->clear();
        } else if (kept != m_kept.end()) {
            fields[i]->setText(kept->second);
        } else if (i == 1 && chosen && *chosen->fixedSubText1) {
            fields[i]->setText(QString::fromUtf8(chosen->fixedSubText1)); // the line it prints
        } else {
            fields[i]->clear();
        }
    }
}

void CFormDlg::ShowNote() {
    QString text =
        Form() ? QStringLiteral("预览按式样的比例显示；导出时默认按其实际尺寸。") : QString();
    // The doubt is put above the scale note, and only while this field holds the taxpayer number;
    // Confirm does not look at it.
    if (m_meanings[2] == kTaxpayerNumber) {
        if (const QString doubt = TaxpayerNumberDoubt(subText2->text()); !doubt.isEmpty()) {
            text = QStringLiteral("注意：%1。").arg(doubt) + (text.isEmpty() ? "" : "\n" + text);
        }
    }
    note->setText(text);
}

const SealForm* CFormDlg::Form() const {
    // Entry 0 is the choice of no form, so entry 3 is SealForms()[2]. Entry 0 and the combo's -1
    // for no selection both give nullptr.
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
            m_meanings[i] = MeaningOf(nullptr, i);
            m_labels[i]->setText(QString::fromUtf8(kPlainLabels[i]));
            fields[i]->setEnabled(true);
            continue;
        }
        m_meanings[i] = MeaningOf(chosen, i);
        const auto [what, needed] = PlaceFor(*chosen, kTextKeys[i]);
        m_labels[i]->setText(what.isEmpty()
                                 ? QString::fromUtf8(kPlainLabels[i])
                                 : what + (needed ? QStringLiteral("（必填）") : QString()));
        // ChosenTexts goes by this flag, so it decides what is printed as well as what can be
        // typed.
        fields[i]->setEnabled(!what.isEmpty());
        fields[i]->setAccessibleName(m_labels[i]->text());
    }
}

void CFormDlg::Confirm() {
    const SealForm* chosen = Form();
    if (chosen) {
        QLineEdit* fields[] = {mainText, subText1, subText2, bottomText};
        for (int i = 0; i < 4; ++i) {
            const auto [what, needed] = PlaceFor(*chosen, kTextKeys[i]);
            // Stops at the first gap in field order; a text of spaces alone counts as missing.
            if (needed && fields[i]->text().trimmed().isEmpty()) {
                note->setText(QStringLiteral("请填写%1。").arg(what));
                fields[i]->setFocus();
                return;
            }
        }
    }
    accept();
}

} // namespace editor

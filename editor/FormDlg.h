#pragma once
// "印章式样…": picks a seal form (or none) and the texts it prints. Each text field is labelled
// with what the form puts there (纳税人名称, 纳税人识别号, …); a field the form has no place for
// is disabled and not printed. Choosing a form puts the line it prints (发票专用章, …) in its
// field. 确定 with a text the form needs left empty names it and keeps the window open.
//
// Texts are kept by what they are (单位名称, 纳税人识别号, 印章编码, …), not by the field that
// held them: moving between forms, a field shows what was typed for its meaning on this or an
// earlier form, or nothing; a text no field of the chosen form takes waits for a form that does.
// A taxpayer number that is not a valid unified social credit code is warned of, not refused.

#include "render/seal/SealForms.h"

#include <QDialog>
#include <map>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace editor {

// Whether a form prints the text of that design key ("main-text", "sub-text1", "sub-text2",
// "bottom-text") anywhere: a text it has no place for is neither typed nor drawn on it.
bool FormHasPlaceFor(const seal::SealForm& form, const char* key);

class CFormDlg : public QDialog {
    Q_OBJECT
  public:
    struct Texts {
        QString main, subText1, subText2, bottom;
    };
    // Texts by their meaning, carried from one use of the dialog to the next.
    using KeptTexts = std::map<QString, QString>;
    // texts are the seal's own and override what kept holds for the same meanings.
    CFormDlg(QWidget* parent, const seal::SealForm* current, const Texts& texts,
             const KeptTexts& kept = {});

    const seal::SealForm* Form() const; // nullptr: no form
    Texts ChosenTexts() const;
    KeptTexts Kept() const; // every text typed or given, the fields' as they are now

    QComboBox* form;
    QLineEdit* mainText;
    QLineEdit* subText1;
    QLineEdit* subText2;
    QLineEdit* bottomText;
    QLabel* note;
    QPushButton* confirm;

  private:
    void Follow();     // labels and enabled fields for the chosen form
    void FillFields(); // each field with the text kept for its meaning on the chosen form
    void ShowNote();
    void Confirm();
    QLabel* m_labels[4] = {};
    QString m_meanings[4]; // what each field holds on the chosen form; empty: no place
    KeptTexts m_kept;
};

} // namespace editor

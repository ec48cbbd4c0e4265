#pragma once
// "印章式样…": picks a seal form (or none) and the texts it prints. Each text field is labelled
// with what the form puts there (纳税人名称, 纳税人识别号, …); a field the form has no place for
// is disabled and not printed. Choosing a form puts the line it prints (发票专用章, …) in its
// field. 确定 with a text the form needs left empty names it and keeps the window open.

#include "SealForms.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CFormDlg : public QDialog {
    Q_OBJECT
  public:
    struct Texts {
        QString main, subText1, subText2, bottom;
    };
    CFormDlg(QWidget* parent, const SealForm* current, const Texts& texts);

    const SealForm* Form() const; // nullptr: no form
    Texts ChosenTexts() const;

    QComboBox* form;
    QLineEdit* mainText;
    QLineEdit* subText1;
    QLineEdit* subText2;
    QLineEdit* bottomText;
    QLabel* note;
    QPushButton* confirm;

  private:
    void Follow(); // labels and enabled fields for the chosen form
    void Confirm();
    QLabel* m_labels[4] = {};
};

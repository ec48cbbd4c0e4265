#pragma once
// "更多样式": the settings the dialog's template has no controls for (SealExtras): the lower
// arc of text, the ring's pen and an inner ring, the shape and its second half-axis, any
// colour, the main text's span, the cut (阳文 or 阴文), wear, and the anti-counterfeit details
// (security lines, micro-text, a picture in the star's place, chosen with a file chooser and
// refused at once, saying why, when it cannot be drawn). Every change is written into the
// settings at once and announced, so the preview follows it. A control that would change
// nothing on this seal (a span on a rectangle; under a form, everything the form lays out in
// millimetres) is disabled, and its tooltip says why.

#include "render/seal/SealExtras.h"
#include "render/seal/SealForms.h"

#include <QDialog>
#include <functional>
#include <string_view>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace editor {

class CMoreStylesDlg : public QDialog {
    Q_OBJECT
  public:
    // extras must outlive the dialog; changed runs after every change. height is the vertical
    // half-axis shown while the settings have none of their own (the seal size).
    // form is the seal's form, if it has one (it must outlive the dialog).
    CMoreStylesDlg(seal::SealExtras& extras, int height, std::function<void()> changed,
                   QWidget* parent = nullptr, const seal::SealForm* form = nullptr);

    QLineEdit* bottomText;
    QSpinBox* bottomTextSize;
    QSpinBox* bottomTextWidth;
    QSpinBox* bottomTextSpacing;
    QSpinBox* bottomTextInset;
    QSpinBox* bottomTextSpan;
    QSpinBox* borderWidth;
    QSpinBox* innerRing;
    QSpinBox* innerRingWidth;
    QComboBox* shape;
    QSpinBox* sealHeight;
    QSpinBox* cornerRadius;
    QComboBox* textDirection;
    QPushButton* chooseColor;
    QPushButton* indexColor; // held down while the seal's colour index decides
    QSpinBox* mainTextSpan;
    QComboBox* cut; // 阳文 or 阴文
    QSpinBox* wear;
    QSpinBox* wearSeed;
    // The anti-counterfeit details: security lines, a micro-text ring, a picture for the star.
    QSpinBox* securityLines;
    QSpinBox* securityLineWidth;
    QSpinBox* securitySeed;
    QCheckBox* securityLinesOverText;
    QLineEdit* microText;
    QSpinBox* microTextHeight;
    QSpinBox* microTextRadius;
    QPushButton* chooseCentreImage; // 选择图片…: an SVG or PNG, read and checked at once
    QPushButton* clearCentreImage;  // 不用图片: the star again
    QLabel* centreImageName;        // the chosen file's name, or 无
    QSpinBox* centreImageSize;
    QCheckBox* centreImageKeepColours;
    // Where the seal's elements collide, in words, as the seal dialog finds them after a
    // change (hidden when nothing does): a note to read, never a prompt in the way of typing.
    QLabel* layoutNote;
    void ShowLayoutWarnings(const QStringList& warnings);
    // Faces not drawn as asked (FaceNotices.h), hidden when every face is.
    QLabel* faceNote;
    void ShowFaceNotices(const QStringList& notices);

  private:
    // A spin box for the newer element's number key: its range from the key table.
    QSpinBox* Number(std::string_view key);
    QCheckBox* Flag(std::string_view key);
    void ChooseCentreImage();
    void ShowCentreImage();
    void ShowColor();
    void FollowShape(); // what is offered, for the shape and the form
    seal::SealExtras& m_extras;
    const seal::SealForm* m_form;
    std::function<void()> m_changed;
};

} // namespace editor

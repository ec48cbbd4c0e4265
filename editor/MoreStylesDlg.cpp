#include "editor/MoreStylesDlg.h"

#include "editor/platform/Services.h"

#include "design/DesignKeys.h"
#include "export/PictureFiles.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace editor {

using namespace seal;

using namespace design;

using namespace output;

namespace {

const design::DesignKey& Key(std::string_view name) {
    return *design::FindDesignKey(name);
}

QString Label(std::string_view name) {
    const std::string_view label = Key(name).labelZh;
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

// The key's choices as a combo box shows them.
QStringList ChoiceLabels(std::string_view name) {
    QStringList labels;
    for (const design::KeyChoice& choice : Key(name).choices) {
        labels << QString::fromUtf8(choice.labelZh.data(),
                                    static_cast<qsizetype>(choice.labelZh.size()));
    }
    return labels;
}

} // namespace

QSpinBox* CMoreStylesDlg::Number(std::string_view name) {
    const design::DesignKey& key = Key(name);
    int SealExtras::*member = key.extra;
    auto* box = new QSpinBox(this);
    box->setRange(key.range->min, key.range->max);
    box->setValue(m_extras.*member);
    connect(box, &QSpinBox::valueChanged, this, [this, member](int value) {
        m_extras.*member = value;
        m_changed();
    });
    return box;
}

QCheckBox* CMoreStylesDlg::Flag(std::string_view name) {
    bool SealExtras::*member = Key(name).flag;
    auto* box = new QCheckBox(Label(name), this);
    box->setChecked(m_extras.*member);
    connect(box, &QCheckBox::toggled, this, [this, member](bool on) {
        m_extras.*member = on;
        m_changed();
    });
    return box;
}

// The user's own file, as the command line takes it: read and checked now, so a picture that
// cannot be drawn is said at once and the seal keeps what it had.
void CMoreStylesDlg::ChooseCentreImage() {
    const QString start =
        m_extras.centreImageFile.empty()
            ? QString()
            : QFileInfo(QString::fromStdString(m_extras.centreImageFile)).absolutePath();
    const std::optional<QString> chosen =
        FileDialogs().GetOpenFileName(this, {QStringLiteral("图片 (*.svg *.png)"), false, start});
    if (!chosen) {
        return;
    }
    RenderJob job;
    job.extras.centreImageFile = chosen->toStdString();
    job.origin["centre-image"] = "--centre-image";
    if (const auto refusal = LoadCentreImage(job, {})) {
        AfxMessageBox(this, QStringLiteral("无法使用图片：") + design::InChinese(*refusal));
        return;
    }
    m_extras.centreImageFile = job.extras.centreImageFile;
    m_extras.centreImage = job.extras.centreImage;
    ShowCentreImage();
    m_changed();
}

void CMoreStylesDlg::ShowCentreImage() {
    const bool any = m_extras.centreImage != nullptr;
    centreImageName->setText(
        any ? QFileInfo(QString::fromStdString(m_extras.centreImageFile)).fileName()
            : QStringLiteral("无（五星）"));
    centreImageName->setAccessibleName(Label("centre-image") + QStringLiteral("：") +
                                       centreImageName->text());
    clearCentreImage->setEnabled(any);
}

CMoreStylesDlg::CMoreStylesDlg(SealExtras& extras, int height, std::function<void()> changed,
                               QWidget* parent, const SealForm* form)
    : QDialog(parent), m_extras(extras), m_form(form), m_changed(std::move(changed)) {
    setWindowTitle(QStringLiteral("更多样式"));
    bottomText = new QLineEdit(m_extras.bottomText.ToQString(), this);
    connect(bottomText, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_extras.bottomText = CString::FromQString(text);
        m_changed();
    });
    bottomTextSize = Number("bottom-text-size");
    bottomTextWidth = Number("bottom-text-width");
    bottomTextSpacing = Number("bottom-text-spacing");
    bottomTextInset = Number("bottom-text-inset");
    bottomTextSpan = Number("bottom-text-span");
    borderWidth = Number("border-width");
    innerRing = Number("inner-ring");
    innerRingWidth = Number("inner-ring-width");

    shape = new QComboBox(this);
    shape->addItems(ChoiceLabels("shape"));
    shape->setCurrentIndex(static_cast<int>(m_extras.shape));
    sealHeight = new QSpinBox(this);
    const rules::Range heights = *Key("seal-height").range;
    sealHeight->setRange(heights.min, heights.max);
    sealHeight->setValue(
        m_extras.sealHeight.value_or(std::clamp(height, heights.min, heights.max)));
    connect(shape, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_extras.shape = static_cast<SealShape>(index);
        FollowShape();
        m_changed();
    });
    connect(sealHeight, &QSpinBox::valueChanged, this, [this](int value) {
        m_extras.sealHeight = value;
        m_changed();
    });
    cornerRadius = Number("corner-radius");
    textDirection = new QComboBox(this);
    textDirection->addItems(ChoiceLabels("text-direction"));
    textDirection->setCurrentIndex(static_cast<int>(m_extras.textDirection));
    connect(textDirection, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_extras.textDirection = static_cast<TextDirection>(index);
        m_changed();
    });

    chooseColor = new QPushButton(QStringLiteral("选择颜色…"), this);
    indexColor = new QPushButton(QStringLiteral("用印章颜色"), this);
    connect(chooseColor, &QPushButton::clicked, this, [this] {
        const QColor initial = m_extras.color
                                   ? QColor(GetRValue(*m_extras.color), GetGValue(*m_extras.color),
                                            GetBValue(*m_extras.color))
                                   : QColor(Qt::red);
        if (const auto chosen = ColorDialogs().GetColor(this, initial)) {
            m_extras.color = RGB(chosen->red(), chosen->green(), chosen->blue());
            ShowColor();
            m_changed();
        }
    });
    connect(indexColor, &QPushButton::clicked, this, [this] {
        m_extras.color.reset();
        ShowColor();
        m_changed();
    });
    // Return in a field must not press a colour button: no button here is a default one.
    for (QPushButton* button : {chooseColor, indexColor}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    indexColor->setCheckable(true);
    auto* colors = new QHBoxLayout;
    colors->addWidget(chooseColor);
    colors->addWidget(indexColor);

    mainTextSpan = Number("main-text-span");
    cut = new QComboBox(this);
    cut->addItems(ChoiceLabels("cut"));
    cut->setCurrentIndex(m_extras.cut == SealCut::Intaglio ? 1 : 0);
    connect(cut, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_extras.cut = index == 1 ? SealCut::Intaglio : SealCut::Relief;
        m_changed();
    });
    wear = Number("wear");
    wearSeed = Number("wear-seed");

    securityLines = Number("security-lines");
    securityLineWidth = Number("security-line-width");
    securitySeed = Number("security-seed");
    securityLinesOverText = Flag("security-lines-over-text");
    microText = new QLineEdit(m_extras.microText.ToQString(), this);
    connect(microText, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_extras.microText = CString::FromQString(text);
        m_changed();
    });
    microTextHeight = Number("micro-text-height");
    microTextRadius = Number("micro-text-radius");
    chooseCentreImage = new QPushButton(QStringLiteral("选择图片…"), this);
    clearCentreImage = new QPushButton(QStringLiteral("不用图片"), this);
    centreImageName = new QLabel(this);
    connect(chooseCentreImage, &QPushButton::clicked, this, [this] { ChooseCentreImage(); });
    connect(clearCentreImage, &QPushButton::clicked, this, [this] {
        m_extras.centreImageFile.clear();
        m_extras.centreImage.reset();
        ShowCentreImage();
        m_changed();
    });
    for (QPushButton* button : {chooseCentreImage, clearCentreImage}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    auto* picture = new QHBoxLayout;
    picture->addWidget(centreImageName, 1);
    picture->addWidget(chooseCentreImage);
    picture->addWidget(clearCentreImage);
    centreImageSize = Number("centre-image-size");
    centreImageKeepColours = Flag("centre-image-keep-colours");
    ShowCentreImage();

    ShowColor();
    FollowShape();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    for (QAbstractButton* button : buttons->buttons()) {
        if (auto* push = qobject_cast<QPushButton*>(button)) {
            push->setAutoDefault(false);
            push->setDefault(false);
        }
    }
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Two columns, the lower arc and the rings beside the shape, colour and wear: in one, the
    // dialog was taller than a laptop screen at scale 2 and its 关闭 button fell off it.
    auto* arcAndRings = new QFormLayout;
    arcAndRings->addRow(Label("bottom-text"), bottomText);
    arcAndRings->addRow(Label("bottom-text-size"), bottomTextSize);
    arcAndRings->addRow(Label("bottom-text-width"), bottomTextWidth);
    arcAndRings->addRow(Label("bottom-text-spacing"), bottomTextSpacing);
    arcAndRings->addRow(Label("bottom-text-inset"), bottomTextInset);
    arcAndRings->addRow(Label("bottom-text-span"), bottomTextSpan);
    arcAndRings->addRow(Label("border-width"), borderWidth);
    arcAndRings->addRow(Label("inner-ring"), innerRing);
    arcAndRings->addRow(Label("inner-ring-width"), innerRingWidth);
    auto* shapeAndInk = new QFormLayout;
    shapeAndInk->addRow(Label("shape"), shape);
    shapeAndInk->addRow(Label("seal-height"), sealHeight);
    shapeAndInk->addRow(Label("corner-radius"), cornerRadius);
    shapeAndInk->addRow(Label("text-direction"), textDirection);
    shapeAndInk->addRow(QStringLiteral("颜色"), colors);
    shapeAndInk->addRow(Label("main-text-span"), mainTextSpan);
    shapeAndInk->addRow(Label("cut"), cut);
    shapeAndInk->addRow(Label("wear"), wear);
    shapeAndInk->addRow(Label("wear-seed"), wearSeed);
    auto* security = new QFormLayout;
    security->addRow(Label("security-lines"), securityLines);
    security->addRow(Label("security-line-width"), securityLineWidth);
    security->addRow(Label("security-seed"), securitySeed);
    security->addRow(QString(), securityLinesOverText);
    security->addRow(Label("micro-text"), microText);
    security->addRow(Label("micro-text-height"), microTextHeight);
    security->addRow(Label("micro-text-radius"), microTextRadius);
    security->addRow(Label("centre-image"), picture);
    security->addRow(Label("centre-image-size"), centreImageSize);
    security->addRow(QString(), centreImageKeepColours);
    // A combo box is otherwise read out by the value it shows ("圆形"), a spin box by nothing.
    for (QFormLayout* rows : {arcAndRings, shapeAndInk, security}) {
        for (int row = 0; row < rows->rowCount(); ++row) {
            const auto* label = rows->itemAt(row, QFormLayout::LabelRole);
            const auto* field = rows->itemAt(row, QFormLayout::FieldRole);
            if (label && field && field->widget()) {
                if (const auto* text = qobject_cast<const QLabel*>(label->widget())) {
                    field->widget()->setAccessibleName(text->text());
                }
            }
        }
    }
    auto* columns = new QHBoxLayout;
    columns->addLayout(arcAndRings);
    columns->addSpacing(16);
    columns->addLayout(shapeAndInk);
    columns->addSpacing(16);
    columns->addLayout(security);
    layoutNote = new QLabel(this);
    layoutNote->setWordWrap(true);
    layoutNote->setStyleSheet(QStringLiteral("color: #a00000"));
    layoutNote->hide();
    faceNote = new QLabel(this);
    faceNote->setWordWrap(true);
    faceNote->setStyleSheet(QStringLiteral("color: #a00000"));
    faceNote->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(faceNote);
    layout->addWidget(layoutNote);
    layout->addWidget(buttons);
}

namespace {

// A note under the controls: "<kind>：a；b。", read out as it reads, hidden when there is none.
void ShowNote(QLabel* note, const QString& kind, const QStringList& lines) {
    // Both parts go into one arg() call, so a percent sign in a line is not taken for a
    // placeholder.
    note->setText(lines.isEmpty()
                      ? QString()
                      : QStringLiteral("%1：%2。").arg(kind, lines.join(QStringLiteral("；"))));
    note->setAccessibleName(note->text());
    note->setVisible(!lines.isEmpty());
}

} // namespace

// Replaces the previous warnings rather than adding to them; an empty list clears and hides the
// note.
void CMoreStylesDlg::ShowLayoutWarnings(const QStringList& warnings) {
    ShowNote(layoutNote, QStringLiteral("布局提示"), warnings);
}

void CMoreStylesDlg::ShowFaceNotices(const QStringList& notices) {
    ShowNote(faceNote, QStringLiteral("字体提示"), notices);
}

// Which colour rules, shown on its buttons: a chosen colour as a swatch on 选择颜色…, or
// 用印章颜色 held down while the main window's 红色/蓝色/紫色 decide.
void CMoreStylesDlg::ShowColor() {
    // The optional colour is the only state behind both buttons. setChecked does not emit clicked,
    // so this does not run the button's handler again.
    indexColor->setChecked(!m_extras.color);
    if (m_extras.color) {
        QPixmap swatch(16, 16);
        swatch.fill(QColor(GetRValue(*m_extras.color), GetGValue(*m_extras.color),
                           GetBValue(*m_extras.color)));
        chooseColor->setIcon(QIcon(swatch));
    } else {
        // An empty icon removes the swatch left from an earlier colour.
        chooseColor->setIcon(QIcon());
    }
}

// Only what changes the seal is offered: a circle has no height of its own, only a rectangle
// has corners and a grid whose text runs in columns or rows, and a rectangle's text runs on no
// arc. Under a form, the form lays out the seal in millimetres: the text, the colour, the cut
// and the wear stay the user's.
void CMoreStylesDlg::FollowShape() {
    const auto offer = [](QWidget* control, const QString& whyNot) {
        control->setEnabled(whyNot.isEmpty());
        control->setToolTip(whyNot);
    };
    const QString byForm = m_form
                               ? QStringLiteral("由式样“%1”决定；在“印章式样…”里选“不用式样”后可改")
                                     .arg(QString::fromUtf8(m_form->name))
                               : QString();
    const auto unless = [&](bool nothing, const char* why) {
        return !byForm.isEmpty() ? byForm : nothing ? QString::fromUtf8(why) : QString();
    };
    const bool rectangle = m_extras.shape == SealShape::Rectangle;
    for (QWidget* control :
         std::initializer_list<QWidget*>{bottomTextSize, bottomTextWidth, bottomTextInset,
                                         borderWidth, innerRing, innerRingWidth, shape}) {
        offer(control, byForm);
    }
    for (QWidget* control :
         std::initializer_list<QWidget*>{bottomTextSpacing, bottomTextSpan, mainTextSpan}) {
        offer(control, unless(rectangle, "矩形印章的文字不沿弧排列"));
    }
    offer(sealHeight, unless(m_extras.shape == SealShape::Circle, "圆形的高度就是印章大小"));
    // A form lays out the details' lengths in millimetres; what they are stays the user's.
    for (QWidget* control : std::initializer_list<QWidget*>{securityLineWidth, microTextHeight,
                                                            microTextRadius, centreImageSize}) {
        offer(control, byForm);
    }
    const QString noRing =
        rectangle ? QStringLiteral("微缩文字绕圆形或椭圆排成一圈，矩形没有") : QString();
    offer(microText, noRing);
    offer(cornerRadius, unless(!rectangle, "只有矩形有圆角"));
    offer(textDirection, unless(!rectangle, "只有矩形的文字排成竖列或横行"));
}

} // namespace editor

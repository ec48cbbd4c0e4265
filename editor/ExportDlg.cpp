/*
 * Lets the user choose the format, size and transparency of an exported seal, and tells at once
 * what image they make. Each change of format or size runs one handler, which enables the fields
 * that apply and then tries the choices on a copy of the seal's job; OK is available only while
 * that job has a valid geometry. The caller fills the dialog from an ExportChoices, reads the same
 * back with Choices(), and puts the result into its own job with ApplyTo().
 */
#include "editor/ExportDlg.h"

#include "design/KeyRules.h"

#include "export/SealOutput.h"
#include "render/seal/SealGeometry.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace editor {

using namespace seal;

using namespace design;

using namespace output;

CExportDlg::CExportDlg(QWidget* parent, const ExportChoices& choices, const RenderJob& seal)
    : QDialog(parent), format(new QComboBox(this)),
      byDiameter(new QRadioButton(QStringLiteral("按直径"), this)),
      millimetres(new QDoubleSpinBox(this)), dpi(new QSpinBox(this)),
      byScale(new QRadioButton(QStringLiteral("按倍数"), this)), scale(new QSpinBox(this)),
      transparent(new QCheckBox(QStringLiteral("透明背景"), this)), sizeNote(new QLabel(this)),
      heightNote(new QLabel(this)), confirm(nullptr), m_seal(seal) {
    setWindowTitle(QStringLiteral("导出"));
    // The order matters: ExportChoices keeps the format as an index into this list. The names
    // matter too, as their lower-case form is the file extension and the job's format.
    for (const char* name : {"PNG", "SVG", "PDF", "BMP"}) {
        format->addItem(QString::fromLatin1(name));
    }
    // Ranges are set before values, because a spin box clamps a value to its current range: with
    // the default maximum of 99, 600 dpi would become 99.
    millimetres->setRange(1, 1000);
    millimetres->setDecimals(1);
    millimetres->setValue(choices.millimetres);
    millimetres->setSuffix(QStringLiteral(" 毫米"));
    dpi->setRange(1, 4800);
    dpi->setValue(choices.dpi);
    dpi->setSuffix(QStringLiteral(" dpi"));
    scale->setRange(1, 16);
    scale->setValue(choices.scale);
    scale->setSuffix(QStringLiteral(" 倍"));
    // An index outside the list is brought back into it: 7 becomes 3, the last format.
    format->setCurrentIndex(std::clamp(choices.format, 0, format->count() - 1));
    // Named for screen readers by what they hold, not by the value they show.
    format->setAccessibleName(QStringLiteral("格式"));
    millimetres->setAccessibleName(QStringLiteral("直径（毫米）"));
    dpi->setAccessibleName(QStringLiteral("分辨率（dpi）"));
    scale->setAccessibleName(QStringLiteral("倍数"));
    (choices.byDiameter ? byDiameter : byScale)->setChecked(true);
    transparent->setChecked(choices.transparent);

    // An oval or a rectangle is sized by its width, and its height is shown beside it.
    const std::optional<FrameBox> frame = FrameOuterBox(seal.settings.m_nSealSize, seal.extras);
    // Height over width, or 1 if the frame is missing or has no width to divide by.
    double tall = frame && frame->Width() > 0 ? frame->Height() / frame->Width() : 1;
    // A size in millimetres takes precedence over the frame: 40 wide and 30 high gives 0.75.
    // Without a height the width stands for both, which gives 1.
    if (seal.millimetres && seal.millimetres->width > 0) {
        tall = seal.millimetres->height.value_or(seal.millimetres->width) / seal.millimetres->width;
    }
    const bool round =
        seal.extras.shape == SealShape::Circle || !frame || std::abs(tall - 1) < 1e-9;
    if (!round) {
        byDiameter->setText(QStringLiteral("按宽度"));
        millimetres->setAccessibleName(QStringLiteral("宽度（毫米）"));
        // The ratio is captured by value because the connection outlives this constructor. At
        // 0.75, a width of 40 shows "× 30.0 毫米（高）".
        const auto showHeight = [this, tall = tall](double wide) {
            heightNote->setText(QStringLiteral("× %1 毫米（高）").arg(wide * tall, 0, 'f', 1));
        };
        connect(millimetres, &QDoubleSpinBox::valueChanged, this, showHeight);
        showHeight(millimetres->value());
    }
    heightNote->setVisible(!round);
    auto* diameterRow = new QHBoxLayout;
    diameterRow->addWidget(byDiameter);
    diameterRow->addWidget(millimetres);
    diameterRow->addWidget(heightNote);
    diameterRow->addWidget(dpi);
    auto* scaleRow = new QHBoxLayout;
    scaleRow->addWidget(byScale);
    scaleRow->addWidget(scale);
    scaleRow->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    confirm = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("格式"), format);
    form->addRow(QStringLiteral("尺寸"), diameterRow);
    form->addRow(QString(), scaleRow);
    form->addRow(QString(), transparent);
    form->addRow(QString(), sizeNote);
    form->addRow(buttons);

    // One handler for all changes; it works everything out again from the widgets and ignores the
    // signal's argument. Check() comes last, because ApplyTo() asks whether the transparency box
    // is enabled.
    const auto follow = [this] {
        millimetres->setEnabled(byDiameter->isChecked());
        dpi->setEnabled(byDiameter->isChecked());
        scale->setEnabled(byScale->isChecked());
        // A BMP has no transparency to offer.
        // The same rule as every other way out: the key table's formats for "transparent".
        transparent->setEnabled(design::AppliesToFormat(*design::FindDesignKey("transparent"),
                                                        Extension().toStdString()));
        Check();
    };
    // One of the two radio buttons is enough: they share a parent and exclude each other, so
    // choosing either toggles this one.
    connect(byDiameter, &QRadioButton::toggled, this, follow);
    connect(format, &QComboBox::currentIndexChanged, this, follow);
    connect(millimetres, &QDoubleSpinBox::valueChanged, this, follow);
    connect(dpi, &QSpinBox::valueChanged, this, follow);
    connect(scale, &QSpinBox::valueChanged, this, follow);
    // The values were set before the connections were made, so the first state has to be worked
    // out here. The OK button must exist by now, since Check() enables or disables it.
    follow();
}

// The image the choices make, checked as the writers will: what they refuse cannot be
// confirmed, so the user learns it before choosing a file name.
void CExportDlg::Check() {
    // Works on a copy, so trying out the choices leaves the seal itself unchanged.
    RenderJob job = m_seal;
    ApplyTo(job);
    std::string problem;
    const std::optional<OutputGeometry> geometry = GeometryFor(job, &problem);
    const bool vector = job.format == "svg" || job.format == "pdf";
    if (!geometry) {
        sizeNote->setText(
            QStringLiteral("图像太大：位图最多 %1 像素宽，请降低分辨率或尺寸").arg(kMaxRasterSide));
    } else if (vector) {
        sizeNote->setText(QStringLiteral("矢量图形，不限像素"));
    } else {
        sizeNote->setText(
            QStringLiteral("图像 %1 × %2 像素").arg(geometry->side).arg(geometry->Height()));
    }
    confirm->setEnabled(geometry.has_value());
}

ExportChoices CExportDlg::Choices() const {
    // The values are matched by position, so this order must be that of the fields of
    // ExportChoices.
    return {format->currentIndex(), byDiameter->isChecked(), millimetres->value(),
            dpi->value(),           scale->value(),          transparent->isChecked()};
}

// The file dialog's filter for the chosen format, such as "PNG 图像 (*.png)" or "PDF 文档 (*.pdf)".
QString CExportDlg::Filter() const {
    const QString kind =
        Extension() == QLatin1String("pdf") ? QStringLiteral("文档") : QStringLiteral("图像");
    return QStringLiteral("%1 %2 (*.%3)").arg(format->currentText(), kind, Extension());
}

QString CExportDlg::Extension() const {
    return format->currentText().toLower();
}

// Writes the choices into a job. The size is set in one way and the other is cleared, so that a
// diameter or scale the job held before cannot clash with the new one.
void CExportDlg::ApplyTo(RenderJob& job) const {
    job.format = Extension().toStdString();
    if (byDiameter->isChecked()) {
        job.diameterMm = millimetres->value();
        job.dpi = dpi->value();
        job.scale = 1;
    } else {
        job.diameterMm.reset();
        job.dpi.reset();
        job.scale = scale->value();
    }
    // A disabled box keeps its tick, so both are asked: after a change from PNG to BMP the tick is
    // still there but does not count, and it counts again on the way back.
    job.transparent = transparent->isEnabled() && transparent->isChecked();
}

} // namespace editor

#pragma once
// "导出": how the preview's seal is exported — the format, the size (a diameter in millimetres
// at a resolution, or a multiple of the canvas) and a transparent background. It only gathers
// the choices; the seal dialog asks for the file and writes it.

#include "RenderJob.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QRadioButton;
class QSpinBox;

class CExportDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CExportDlg(QWidget* parent = nullptr);

    // The format's extension: "png", "svg", "pdf" or "bmp".
    QString Extension() const;
    // Writes the choices into a job: format, size and background.
    void ApplyTo(RenderJob& job) const;

    QComboBox* format;
    QRadioButton* byDiameter;
    QDoubleSpinBox* millimetres; // default 42
    QSpinBox* dpi;               // default 600
    QRadioButton* byScale;
    QSpinBox* scale; // default 4
    QCheckBox* transparent;
};

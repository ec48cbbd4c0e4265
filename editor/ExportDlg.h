#pragma once
// "导出": how the preview's seal is exported — the format, the size (a diameter in millimetres
// at a resolution, or a multiple of the canvas) and a transparent background. It only gathers
// the choices; the seal dialog asks for the file and writes it.

#include "design/RenderJob.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace editor {

// The choices, kept by the seal dialog from one export to the next while the program runs.
struct ExportChoices {
    int format = 0; // PNG, SVG, PDF, BMP
    bool byDiameter = true;
    double millimetres = 42;
    int dpi = 600;
    int scale = 4;
    bool transparent = false;
};

class CExportDlg : public QDialog {
    Q_OBJECT
  public:
    // seal: the design being exported, whose size the dialog checks as the choices change: a
    // BMP or PNG wider than the writers allow cannot be confirmed (the note says why).
    explicit CExportDlg(QWidget* parent = nullptr, const ExportChoices& choices = {},
                        const design::RenderJob& seal = {});
    ExportChoices Choices() const;
    // The format's file type as a file dialog labels it: "PNG 图像 (*.png)".
    QString Filter() const;

    // The format's extension: "png", "svg", "pdf" or "bmp".
    QString Extension() const;
    // Writes the choices into a job: format, size and background.
    void ApplyTo(design::RenderJob& job) const;

    QComboBox* format;
    QRadioButton* byDiameter;
    QDoubleSpinBox* millimetres; // default 42
    QSpinBox* dpi;               // default 600
    QRadioButton* byScale;
    QSpinBox* scale; // default 4
    QCheckBox* transparent;
    QLabel* sizeNote;     // the image's size, or why it cannot be made
    QLabel* heightNote;   // an oval's or rectangle's height at the width asked for
    QPushButton* confirm; // 确定

  private:
    design::RenderJob m_seal;
    void Check();
};

} // namespace editor

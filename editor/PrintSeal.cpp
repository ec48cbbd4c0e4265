// "打印…": the seal on paper at its true size, through Qt's print preview and print dialog.

#include "editor/ProgramPrompts.h"
#include "editor/SealDlg.h"
#include "export/SealOutput.h"

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace editor {

using namespace design;

using namespace output;

RenderJob CSealDlg::PrintJob() const {
    RenderJob job = CurrentJob();
    if (!job.millimetres) {
        // A plain design is printed as wide as the export dialog last made it (42 mm at first).
        job.diameterMm = m_previewMenu.Choices().millimetres;
        job.heightMm.reset();
    }
    job.output.clear();
    return job;
}

void CSealDlg::PrintOn(QPrinter* printer) const {
    // The paper's own corner is the origin: the seal stands in the middle of the sheet,
    // whatever margins the printer keeps.
    printer->setFullPage(true);
    const RenderJob job = PrintJob();
    QPainter painter(printer);
    const double dotsPerMm = printer->resolution() / 25.4;
    const QRectF paper = printer->paperRect(QPrinter::DevicePixel);
    DrawSealOnPage(job, painter, dotsPerMm, paper.center() - paper.topLeft());
}

void CSealDlg::OnPrint() {
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        Notice(this, QStringLiteral("没有设置打印机。请先在系统里添加打印机；也可以在打印对话框里"
                                    "选“打印到文件”，存为 PDF。"));
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(SealTitle(PrintJob()));
    printer.setCreator(MakingProgram());
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("打印预览"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* p) { PrintOn(p); });
    preview.exec();
}

} // namespace editor

#include "editor/ExportDlg.h"
#include "editor/MoreStylesDlg.h"
#include "editor/SealDlg.h"
#include "editor/platform/Services.h"
#include "export/SealOutput.h"
#include "render/seal/SealForms.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

using namespace editor;

using namespace seal;

using namespace design;

using namespace output;

namespace {

// Prompts would stop the clock; the measured paths raise none.
class SilentPrompts final : public PromptService {
  public:
    int Show(QWidget*, const QString&, const QString&, unsigned) override { return IDOK; }
};

struct OpenDialog {
    OpenDialog() {
        SetPromptService(&prompts);
        dlg.Create();
    }
    ~OpenDialog() { SetPromptService(nullptr); }
    SilentPrompts prompts;
    CSealDlg dlg;
};

void BM_ReadingExchange(benchmark::State& state) {
    OpenDialog open;
    for (auto _ : state) {
        benchmark::DoNotOptimize(open.dlg.UpdateData(TRUE));
    }
}
BENCHMARK(BM_ReadingExchange)->Unit(benchmark::kMicrosecond);

// One keystroke in a numeric edit: exchange, spin position, redraw, new image installed.
void BM_KeystrokeInNumericEdit(benchmark::State& state) {
    OpenDialog open;
    auto* edit = open.dlg.GetDlgItemAs<CEdit>(1012);
    edit->setFocus();
    int i = 0;
    for (auto _ : state) {
        edit->setText(QString::number(10 + (i++ % 30)));
    }
}
BENCHMARK(BM_KeystrokeInNumericEdit)->Unit(benchmark::kMicrosecond);

// One spin notice: the field's handler inside, then one more exchange and redraw.
void BM_SpinNotice(benchmark::State& state) {
    OpenDialog open;
    auto* spin = open.dlg.GetDlgItemAs<CSpinButtonCtrl>(1011);
    int direction = 1;
    for (auto _ : state) {
        if (spin->GetPos() >= 50 || spin->GetPos() <= 0) {
            direction = -direction;
        }
        spin->Click(direction); // a step notice and the end-of-scrolling notice
    }
    state.counters["notices"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SpinNotice)->Unit(benchmark::kMicrosecond);

// A change in "更多样式…": the setting written and the preview redrawn (here the wear, which
// masks every shape: the dearest of them).
void BM_MoreStylesChange(benchmark::State& state) {
    OpenDialog open;
    CMoreStylesDlg styles(open.dlg.m_extras, open.dlg.m_nSealSize, [&] { open.dlg.RefreshSeal(); });
    int value = 0;
    for (auto _ : state) {
        styles.wear->setValue(10 + (value++ % 2));
    }
}
BENCHMARK(BM_MoreStylesChange)->Unit(benchmark::kMicrosecond);

// "印章式样…" confirmed: the form and its texts taken and the preview drawn, alternating
// between 公章 and 发票专用章 so every pass lays a form out anew; the argument is the wear.
void BM_FormChosenToPreview(benchmark::State& state) {
    OpenDialog open;
    open.dlg.m_extras.wear = static_cast<int>(state.range(0));
    open.dlg.m_extras.wearSeed = 7;
    const SealForm* official = nullptr;
    const SealForm* invoice = nullptr;
    for (const SealForm& form : SealForms()) {
        official = !official && std::string(form.name) == "公章" ? &form : official;
        invoice = !invoice && std::string(form.name) == "发票专用章" ? &form : invoice;
    }
    if (!official || !invoice) {
        state.SkipWithError("forms missing");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        const bool odd = i++ % 2;
        open.dlg.UseForm(odd ? invoice : official, QStringLiteral("杭州明湖星辰数码科技有限公司"),
                         QString(), odd ? QStringLiteral("91330106MA2H12345X") : QString(),
                         QString()); // the preview is drawn before it returns
    }
}
BENCHMARK(BM_FormChosenToPreview)->Arg(0)->Arg(40)->Unit(benchmark::kMillisecond);

// "导出…" confirmed to a 42 mm seal at 600 dpi written as PNG.
void BM_ExportConfirmedToPng(benchmark::State& state) {
    OpenDialog open;
    QTemporaryDir dir;
    CExportDlg options;
    for (auto _ : state) {
        RenderJob job = open.dlg.CurrentJob();
        options.ApplyTo(job);
        job.output = dir.filePath("seal.png").toStdString();
        benchmark::DoNotOptimize(RenderToFile(job));
    }
}
BENCHMARK(BM_ExportConfirmedToPng)->Unit(benchmark::kMillisecond);

// From constructing the dialog to its window shown with the first image.
void BM_OpenDialog(benchmark::State& state) {
    SilentPrompts prompts;
    SetPromptService(&prompts);
    for (auto _ : state) {
        CSealDlg dlg;
        dlg.Create();
        benchmark::DoNotOptimize(dlg.m_picture.GetBitmap());
        state.PauseTiming();
        dlg.hide();
        state.ResumeTiming();
    }
    SetPromptService(nullptr);
}
BENCHMARK(BM_OpenDialog)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// A fresh process from its start to the window shown with the first seal image.
void BM_ProgramStartToWindow(benchmark::State& state) {
    const QString probe =
        QCoreApplication::applicationDirPath() + QStringLiteral("/seal_open_probe");
    for (auto _ : state) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(probe, {});
        if (!process.waitForFinished(10000) || process.exitCode() != 0) {
            state.SkipWithError("the probe did not open its window");
            break;
        }
    }
}
BENCHMARK(BM_ProgramStartToWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

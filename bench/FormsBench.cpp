// Each form drawn at 1200 dpi: resolving its millimetres (the faces measured) and drawing the
// image, then the whole command to a PNG file.

#include "design/RenderJob.h"
#include "export/SealOutput.h"
#include "render/seal/SealForms.h"
#include "tools/SealRenderCli.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sstream>

using namespace seal;

using namespace design;

using namespace output;

namespace {

// Rectangles and grids get four characters, the other forms a twelve-character company name.
const char* SampleName(const SealForm& form) {
    if (form.shape == SealShape::Rectangle || form.design.grid) {
        return form.joinSubText1 ? "明湖星辰" : "张三之印";
    }
    return "明湖星辰数码科技有限公司";
}

// The form goes in first, then the name, code and resolution on top of it. The millimetres are
// still unresolved in the job returned.
RenderJob FormJob(const SealForm& form) {
    RenderJob job;
    ApplyOption(job, "form", form.alias);
    ApplyOption(job, "main-text", SampleName(form));
    ApplyOption(job, "sub-text2", "91330106MA2H12345X");
    ApplyOption(job, "dpi", "1200");
    return job;
}

void BM_DrawFormAt1200Dpi(benchmark::State& state) {
    const SealForm& form = SealForms()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(form.alias);
    for (auto _ : state) {
        // Built anew on each pass because resolving changes the job in place; a reused one would
        // arrive already resolved. The geometry is taken from the resolved job, so that order
        // matters.
        RenderJob job = FormJob(form);
        ResolveMillimetres(job);
        std::string error;
        const auto geometry = GeometryFor(job, &error);
        benchmark::DoNotOptimize(RenderRaster(job, *geometry));
    }
}
// Both ends count, giving thirteen runs, indices 0 to 12. The index into the list of forms is
// unchecked: the list must hold at least thirteen, and a form added after those is timed only if
// the range grows.
BENCHMARK(BM_DrawFormAt1200Dpi)->DenseRange(0, 12)->Unit(benchmark::kMillisecond);

// Takes the same form, texts and resolution through the command line, so its time over the drawing
// benchmark is roughly the option handling, PNG encoding and file writing. Each pass writes to the
// same path.
void BM_FormToPngAt1200Dpi(benchmark::State& state) {
    const SealForm& form = SealForms()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(form.alias);
    QTemporaryDir dir;
    const std::string out = dir.filePath(QStringLiteral("seal.png")).toStdString();
    for (auto _ : state) {
        std::ostringstream o, err;
        cli::RunSealRender({"--form", form.alias, "--main-text", SampleName(form), "--sub-text2",
                            "91330106MA2H12345X", "--dpi", "1200", "-o", out},
                           o, err);
    }
}
BENCHMARK(BM_FormToPngAt1200Dpi)->DenseRange(0, 12)->Unit(benchmark::kMillisecond);

// A real branch's thirty characters on 公章 with its code: the name fitted to the ring (its span,
// then its width, then its height) and the seal drawn at 1200 dpi.
void BM_ThirtyCharacterOfficialSealAt1200Dpi(benchmark::State& state) {
    for (auto _ : state) {
        RenderJob job;
        ApplyOption(job, "form", "公章");
        ApplyOption(job, "main-text",
                    "中国浙江省杭州市西湖区明湖星辰数码科技发展有限公司第一分公司");
        ApplyOption(job, "bottom-text", "3301060012345");
        ApplyOption(job, "dpi", "1200");
        // Argument 0 stops after the fitting and argument 1 goes on to draw, so the difference
        // between the two runs is the cost of geometry and drawing.
        if (state.range(0) == 0) {
            benchmark::DoNotOptimize(ResolveMillimetres(job));
            continue;
        }
        ResolveMillimetres(job);
        std::string error;
        const auto geometry = GeometryFor(job, &error);
        benchmark::DoNotOptimize(RenderRaster(job, *geometry));
    }
    state.SetLabel(state.range(0) == 0 ? "fit only" : "fit and draw");
}
BENCHMARK(BM_ThirtyCharacterOfficialSealAt1200Dpi)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

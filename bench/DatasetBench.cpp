// Labelled seal images for OCR training, in-process: one scene (a random seal resolved, drawn,
// its lines found, laid on a page with the default augmentation, its strips cut) and its
// encoding as a 320 x 320 JPEG with its strips, on one thread and on two.
#include "DatasetScene.h"
#include "SealOutput.h"

#include <QBuffer>
#include <QImageWriter>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <optional>

namespace {

std::atomic<std::uint64_t> g_next = 0; // every thread draws images of its own

QByteArray Jpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

void BM_DatasetScene(benchmark::State& state) {
    for (auto _ : state) {
        const Scene scene = MakeScene(7, g_next++, 320, true);
        benchmark::DoNotOptimize(scene.image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DatasetScene)->Threads(1)->Threads(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DatasetImageEncoded(benchmark::State& state) {
    for (auto _ : state) {
        const Scene scene = MakeScene(7, g_next++, 320, true);
        std::size_t bytes = static_cast<std::size_t>(Jpeg(scene.image, scene.jpegQuality).size());
        for (const SceneLine& line : scene.lines) {
            if (!line.strip.isNull()) {
                bytes += static_cast<std::size_t>(Jpeg(line.strip, scene.jpegQuality).size());
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DatasetImageEncoded)
    ->Threads(1)
    ->Threads(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Where a labelled image's time goes: the seal chosen, resolved and sized (names fitted to
// forms), drawn (wear included), its lines found, the page composed (paper, print, placing,
// strips), and the JPEGs encoded; each stage's share of the whole as a counter.
void BM_DatasetStages(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    double seal = 0, draw = 0, lines = 0, scene = 0, encode = 0;
    const auto since = [](Clock::time_point t) {
        return std::chrono::duration<double>(Clock::now() - t).count();
    };
    for (auto _ : state) {
        const std::uint64_t index = g_next++;
        Clock::time_point t = Clock::now();
        SceneRandom random(7, index); // a seal of the same kinds as the scene's, not the same
        const std::optional<SceneSeal> chosen =
            RandomSceneSeal(random, 320, true, random.Uniform(0.55, 0.85));
        seal += since(t);
        if (!chosen) {
            continue;
        }
        t = Clock::now();
        benchmark::DoNotOptimize(RenderRaster(chosen->job, chosen->geometry).constBits());
        draw += since(t);
        t = Clock::now();
        benchmark::DoNotOptimize(TextLinesOf(chosen->job, chosen->geometry).size());
        lines += since(t);
        // A whole scene, less what the seal above took apart, is the composing.
        t = Clock::now();
        const Scene made = MakeScene(7, index, 320, true);
        scene += since(t);
        t = Clock::now();
        std::size_t bytes = static_cast<std::size_t>(Jpeg(made.image, made.jpegQuality).size());
        for (const SceneLine& line : made.lines) {
            if (!line.strip.isNull()) {
                bytes += static_cast<std::size_t>(Jpeg(line.strip, made.jpegQuality).size());
            }
        }
        benchmark::DoNotOptimize(bytes);
        encode += since(t);
    }
    const double compose = std::max(0.0, scene - seal - draw - lines);
    const double whole = scene + encode;
    state.counters["seal%"] = 100 * seal / whole;
    state.counters["draw%"] = 100 * draw / whole;
    state.counters["lines%"] = 100 * lines / whole;
    state.counters["compose%"] = 100 * compose / whole;
    state.counters["encode%"] = 100 * encode / whole;
}
BENCHMARK(BM_DatasetStages)->Unit(benchmark::kMillisecond);

} // namespace

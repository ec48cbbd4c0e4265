// Labelled seal images for OCR training, in-process: one scene (a random seal resolved, drawn,
// its lines found, laid on a page with the default augmentation, its strips cut) and its
// encoding as a 320 x 320 JPEG with its strips, on one thread and on two.
#include "DatasetScene.h"

#include <QBuffer>
#include <QImageWriter>
#include <atomic>
#include <benchmark/benchmark.h>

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

} // namespace

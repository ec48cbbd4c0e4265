#include "export/BmpEncoder.h"
#include "export/BmpFile.h"
#include "render/seal/SealRenderer.h"

#include <QDir>
#include <benchmark/benchmark.h>

using namespace seal;

using namespace output;

namespace {

QImage SealImage() {
    CSealRenderer renderer;
    CClientDC screen;
    CBitmap bitmap;
    renderer.DrawSeal(&bitmap, screen);
    return static_cast<HBITMAP>(bitmap)->image.copy();
}

// The whole file in memory, as the file writer and standard output take it.
void BM_EncodeBmp(benchmark::State& state) {
    const QImage image = SealImage();
    const int bits = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const std::vector<std::uint8_t> file = EncodeBmpBytes(image, bits);
        benchmark::DoNotOptimize(file.data());
    }
}
BENCHMARK(BM_EncodeBmp)->Arg(1)->Arg(4)->Arg(8)->Arg(24)->Unit(benchmark::kMicrosecond);

// The same handed to a caller's sink, which copies it.
void BM_EncodeBmpToSink(benchmark::State& state) {
    const QImage image = SealImage();
    const int bits = static_cast<int>(state.range(0));
    for (auto _ : state) {
        MemorySink sink;
        sink.data.reserve(120000);
        EncodeBmp(image, bits, sink);
        benchmark::DoNotOptimize(sink.data.data());
    }
}
BENCHMARK(BM_EncodeBmpToSink)->Arg(8)->Arg(24)->Unit(benchmark::kMicrosecond);

// Encoding, the temporary file, fsync and the rename.
void BM_SaveToFile(benchmark::State& state) {
    const QImage image = SealImage();
    const std::string path = (QDir::tempPath() + "/seal-bench.bmp").toStdString();
    for (auto _ : state) {
        FileError error;
        if (!SaveImageToBmp(image, path, 24, &error)) {
            state.SkipWithError(error.reason.c_str());
            break;
        }
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMicrosecond);

} // namespace

// Labelled seal images for OCR training, in-process: one scene (random seals resolved, drawn,
// their lines found and judged, laid on a page with the default augmentation, the strips cut)
// and its encoding as a 320 x 320 JPEG with its strips, on one thread and on two; a scene at
// 256 to 2,048 pixels; and whole `sealrender --dataset` runs as processes, their time and
// peak memory at 1,000 and 20,000 images.
#include "dataset/DatasetScene.h"
#include "export/SealOutput.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dataset;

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

// Time grows with the pixels: a scene at 256, 512, 1,024 and 2,048 pixels a side.
void BM_DatasetSceneSize(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const Scene scene = MakeScene(7, g_next++, size, true);
        benchmark::DoNotOptimize(scene.image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DatasetSceneSize)
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond);

// The whole program on both cores: COUNT images of 320 pixels into a new folder, timed from
// start to end, its CPU time and its peak memory (the labels are streamed: it stays flat).
void BM_DatasetProcess(benchmark::State& state) {
    const long long count = state.range(0);
    double cpu = 0, peak = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        const std::string out = folder.path().toStdString();
        const std::string n = std::to_string(count);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(SEALRENDER, SEALRENDER, "--dataset", n.c_str(), "--seed", "7", "--image-size",
                    "320", "--output-dir", out.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("sealrender --dataset failed");
            return;
        }
        cpu += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
               usage.ru_stime.tv_usec / 1e6;
        peak = std::max(peak, usage.ru_maxrss / 1024.0);
    }
    state.counters["images/s"] = benchmark::Counter(static_cast<double>(count) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
    state.counters["cpu_ms/image"] = 1000 * cpu / (static_cast<double>(count) * state.iterations());
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_DatasetProcess)
    ->Arg(1000)
    ->Arg(20000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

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
// forms), drawn as a scene draws it (wear included) with its lines' ink taken as it is drawn,
// the lines found from that ink, the page composed (paper, print, placing, strips), and the
// JPEGs encoded; each stage's share of the whole as a counter.
void BM_DatasetStages(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    double seal = 0, draw = 0, scene = 0, encode = 0;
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
        benchmark::DoNotOptimize(DrawWithLines(chosen->job, chosen->geometry).lines.size());
        draw += since(t);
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
    const double compose = std::max(0.0, scene - seal - draw);
    const double whole = scene + encode;
    state.counters["seal%"] = 100 * seal / whole;
    state.counters["draw+lines%"] = 100 * draw / whole;
    state.counters["compose%"] = 100 * compose / whole;
    state.counters["encode%"] = 100 * encode / whole;
}
BENCHMARK(BM_DatasetStages)->Unit(benchmark::kMillisecond);

} // namespace

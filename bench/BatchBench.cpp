/*
 * Times the seal command's own entry point, called in-process with argument lists and string
 * streams, so no process start is counted. The batch benchmark writes one JSON design file before
 * its clock starts, then renders it whole on each pass. The other renders a single seal. Output
 * goes to a temporary folder that is removed when the benchmark returns.
 */
#include "tools/SealRenderCli.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sstream>

namespace {

// 1000 designs, each its own seal, to BMP at scale 1 on every core.
void BM_BatchThousandBmp(benchmark::State& state) {
    QTemporaryDir dir;
    QJsonArray batch;
    for (int i = 0; i < 1000; ++i) {
        // Sizes run 60 to 90, spacings 10 to 39 and colours 0 to 2: entry 35 gets 64, 15 and 2.
        batch.append(QJsonObject{{"output", dir.filePath(QStringLiteral("seal%1.bmp").arg(i))},
                                 {"seal-size", 60 + i % 31},
                                 {"char-spacing", 10 + i % 30},
                                 {"color", i % 3}});
    }
    const QString design = dir.filePath(QStringLiteral("batch.json"));
    QFile file(design);
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(batch).toJson());
    // Closing flushes the buffered JSON, which the command then reads by path.
    file.close();
    for (auto _ : state) {
        std::ostringstream out, err;
        if (cli::RunSealRender({"--design", design.toStdString()}, out, err) != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
    }
    state.counters["designs/s"] = benchmark::Counter(
        1000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchThousandBmp)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 42 mm seal at 600 dpi to PNG.
void BM_TrueSizePng(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string out = dir.filePath(QStringLiteral("seal.png")).toStdString();
    for (auto _ : state) {
        std::ostringstream o, err;
        cli::RunSealRender({"--diameter-mm", "42", "--dpi", "600", "-o", out}, o, err);
    }
}
BENCHMARK(BM_TrueSizePng)->Unit(benchmark::kMillisecond);

} // namespace

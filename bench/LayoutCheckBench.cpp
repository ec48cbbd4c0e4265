// The layout check beside the drawing it checks: a distinct design each time (a batch's
// entries differ in their names), and a batch of distinct names beside one repeated design
// and beside writing the same bytes alone.

#include "export/JobLayout.h"
#include "export/SealOutput.h"
#include "tools/SealRenderCli.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

using namespace design;

using namespace output;

namespace {

// The n-th of a thousand names: 明湖星辰0000 … 明湖星辰0999.
RenderJob Distinct(int n) {
    RenderJob job;
    job.settings.m_strMainText = CString::FromUtf8(
        QStringLiteral("明湖星辰%1").arg(n % 1000, 4, 10, QChar('0')).toStdString());
    job.settings.m_nCharSpacing = 25;
    return job;
}

// The thousand designs, made before they are timed.
const std::vector<RenderJob>& Thousand() {
    static const std::vector<RenderJob> jobs = [] {
        std::vector<RenderJob> all;
        for (int n = 0; n < 1000; ++n) {
            all.push_back(Distinct(n));
        }
        return all;
    }();
    return jobs;
}

void BM_CheckLayoutDistinctDesign(benchmark::State& state) {
    const std::vector<RenderJob>& jobs = Thousand();
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CheckLayout(jobs[n++ % jobs.size()]));
    }
}
BENCHMARK(BM_CheckLayoutDistinctDesign)->Unit(benchmark::kMicrosecond);

// The drawing pass of the same designs: the exact 198-pixel image, as a BMP batch draws it.
void BM_DrawPassDistinctDesign(benchmark::State& state) {
    const std::vector<RenderJob>& jobs = Thousand();
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderRaster(jobs[n++ % jobs.size()]));
    }
}
BENCHMARK(BM_DrawPassDistinctDesign)->Unit(benchmark::kMicrosecond);

// A batch of 1000 BMPs, distinct names (arg 1) or one design repeated (arg 0), in CPU time.
void BM_BatchThousandNames(benchmark::State& state) {
    QTemporaryDir dir;
    QJsonArray batch;
    for (int i = 0; i < 1000; ++i) {
        const QString name = state.range(0) ? QStringLiteral("明湖星辰%1").arg(i, 4, 10, QChar('0'))
                                            : QStringLiteral("明湖星辰0000");
        batch.append(QJsonObject{{"output", QStringLiteral("seal%1.bmp").arg(i)},
                                 {"main-text", name},
                                 {"char-spacing", 25}});
    }
    const QString design = dir.filePath(QStringLiteral("batch.json"));
    QFile file(design);
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(batch).toJson());
    file.close();
    for (auto _ : state) {
        std::ostringstream out, err;
        if (cli::RunSealRender({"--design", design.toStdString()}, out, err) != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
    }
}
BENCHMARK(BM_BatchThousandNames)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The floor under that batch: the same thousand BMPs' bytes written, with one flush of the disk.
void BM_WriteThousandBmpOneSync(benchmark::State& state) {
    QTemporaryDir dir;
    std::vector<std::uint8_t> bytes;
    RenderJob job = Distinct(0);
    job.output = "seal.bmp";
    RenderToBytes(job, &bytes);
    for (auto _ : state) {
        int last = -1;
        for (int i = 0; i < 1000; ++i) {
            const QByteArray path = dir.filePath(QStringLiteral("seal%1.bmp").arg(i)).toLocal8Bit();
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) < 0) {
                state.SkipWithError("cannot write");
                break;
            }
            if (last >= 0) {
                ::close(last);
            }
            last = fd;
        }
        if (last >= 0) {
            ::syncfs(last);
            ::close(last);
        }
    }
}
BENCHMARK(BM_WriteThousandBmpOneSync)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace

// The newer seal elements against the classic seal: one pass of the invoice oval, of the worn
// seal from examples/, of a square name seal and of the anti-counterfeit details (twenty
// security lines, a micro-text ring and a centre SVG), at scale 1 (pixel rules) and scale 4
// (painter).
#include "export/SealOutput.h"
#include "render/surface/Picture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

using namespace design;

using namespace output;

namespace {

RenderJob JobFrom(const char* json) {
    RenderJob job;
    const QJsonObject design = QJsonDocument::fromJson(json).object();
    for (auto it = design.begin(); it != design.end(); ++it) {
        ApplyJson(job, it.key().toStdString(), it.value());
    }
    return job;
}

constexpr const char* kDefault = "{}";
constexpr const char* kInvoice = R"({"shape": "ellipse", "seal-height": 68, "border-width": 4,
  "main-text": "明湖星辰数码科技有限公司", "main-text-span": 170, "char-height": 20,
  "main-width": 7, "text-inset": 7, "star": false, "sub-text2": "91330106MA2XXXXX1A",
  "sub-text2-size": 16, "sub-text2-width": 5, "sub-text2-offset": -28,
  "sub-text1": "发票专用章", "sub-text1-size": 22, "sub-text1-width": 9, "sub-text1-offset": 0})";
constexpr const char* kNameSeal = R"({"shape": "rectangle", "main-text": "张三之印",
  "sub-text1": "", "sub-text2": "", "star": false})";
constexpr const char* kWorn = R"({"color": "#1f3f9a", "sub-text1": "校对专用章", "sub-text2": "",
  "wear": 45, "wear-seed": 2026})";

void Pass(benchmark::State& state, const char* json) {
    RenderJob job = JobFrom(json);
    job.scale = static_cast<int>(state.range(0));
    std::string error;
    const OutputGeometry geometry = *GeometryFor(job, &error);
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderRaster(job, geometry).constBits());
    }
}

void BM_PassClassic(benchmark::State& state) {
    Pass(state, kDefault);
}
void BM_PassInvoiceOval(benchmark::State& state) {
    Pass(state, kInvoice);
}
void BM_PassWornSeal(benchmark::State& state) {
    Pass(state, kWorn);
}
void BM_PassNameSeal(benchmark::State& state) {
    Pass(state, kNameSeal);
}
// Twenty security lines cut around the text, a ring of micro-text and an SVG emblem in the
// star's place (read once, as a job reads it once, before the passes).
void BM_PassSecurityDetails(benchmark::State& state) {
    RenderJob job = JobFrom(R"({"main-text": "明湖星辰数码科技有限公司", "security-lines": 20,
      "security-seed": 7, "micro-text": "明湖星辰数码科技有限公司"})");
    PictureRefusal refusal;
    job.extras.centreImage =
        ReadPicture("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">"
                    "<circle cx=\"50\" cy=\"50\" r=\"50\"/><path fill=\"#fff\" "
                    "d=\"M50 12 L61 40 L91 40 L67 58 L76 88 L50 70 L24 88 L33 58 L9 40 L39 40 Z\"/>"
                    "</svg>",
                    &refusal);
    job.scale = static_cast<int>(state.range(0));
    std::string error;
    const OutputGeometry geometry = *GeometryFor(job, &error);
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderRaster(job, geometry).constBits());
    }
}
BENCHMARK(BM_PassSecurityDetails)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
// An intaglio seal whose bottom text has n characters, at scale 2: each character's cut used to
// be united with every earlier one, so the pass grew with the square of the characters.
void BM_PassIntaglioLongBottomText(benchmark::State& state) {
    RenderJob job = JobFrom(R"({"cut": "intaglio", "bottom-text-width": 100})");
    const QString syllable = QStringLiteral("明湖星辰");
    QString text;
    while (text.size() < state.range(0)) {
        text += syllable;
    }
    ApplyJson(job, "bottom-text", text.left(static_cast<qsizetype>(state.range(0))));
    job.scale = 2;
    std::string error;
    const OutputGeometry geometry = *GeometryFor(job, &error);
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderRaster(job, geometry).constBits());
    }
}
BENCHMARK(BM_PassIntaglioLongBottomText)
    ->Arg(32)
    ->Arg(128)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassClassic)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassInvoiceOval)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassWornSeal)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassNameSeal)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace

#include "render/seal/SealRenderer.h"

#include <QCoreApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <fstream>
#include <random>

using namespace seal;

namespace {

void DrawPass(benchmark::State& state, const char* mainTextUtf8) {
    CSealRenderer renderer;
    if (mainTextUtf8) {
        renderer.m_strMainText = CString::FromUtf8(mainTextUtf8);
        renderer.m_nCharSpacing = 17;
    }
    CClientDC screen;
    for (auto _ : state) {
        CBitmap bitmap;
        renderer.DrawSeal(&bitmap, screen);
        benchmark::DoNotOptimize(static_cast<HBITMAP>(bitmap));
    }
}

void BM_DrawSealDefaults(benchmark::State& state) {
    DrawPass(state, nullptr);
}
BENCHMARK(BM_DrawSealDefaults)->Unit(benchmark::kMicrosecond);

void BM_DrawSealTwentyCharacters(benchmark::State& state) {
    DrawPass(state, "明湖星辰数码工坊锦程印务制作软件有限公司");
}
BENCHMARK(BM_DrawSealTwentyCharacters)->Unit(benchmark::kMicrosecond);

// The yardstick: the same default seal drawn with plain QPainter calls, fonts made anew.
void BM_PlainQPainterSeal(benchmark::State& state) {
    const QString chars[] = {"明", "湖", "星", "辰", "数", "码", "工", "坊"};
    for (auto _ : state) {
        QImage image(198, 198, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(QPen(Qt::red, 5));
        p.drawEllipse(QPointF(100, 100), 89.5, 89.5);
        for (int i = 0; i < 8; ++i) {
            QFont font(QStringLiteral("Noto Sans CJK SC"));
            font.setPixelSize(17);
            font.setBold(true);
            p.setFont(font);
            p.save();
            p.translate(100, 100);
            p.rotate(-70 + 20 * i);
            p.drawText(QPointF(-8, -60), chars[i]);
            p.restore();
        }
        for (const char* line : {"水费专用章", "购买云帆账务注册公章"}) {
            QFont font(QStringLiteral("Noto Sans CJK SC"));
            font.setPixelSize(15);
            p.setFont(font);
            p.drawText(QRectF(0, 120, 200, 30), Qt::AlignHCenter, QString::fromUtf8(line));
        }
        p.setBrush(Qt::red);
        p.setPen(Qt::NoPen);
        const QPointF star[] = {{100, 83}, {109, 113}, {83, 94}, {116, 94}, {90, 113}};
        p.drawPolygon(star, 5, Qt::WindingFill);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PlainQPainterSeal)->Unit(benchmark::kMicrosecond);

// Resident memory after 10,000 redraws, each with settings changed as a user changes them
// (heights, widths, spacing, texts, colours, faces): every cache must stay bounded. The
// counters are megabytes above the resident size after the first redraw.
// Anonymous resident memory: what the process itself holds. Pages of the font files that
// FreeType maps in as new glyphs are drawn are the system's shared, clean page cache, and
// are reported apart.
long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    long value = 0;
    while (status >> name) {
        if (name == field) {
            status >> value;
            return value;
        }
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

void BM_MemoryAfterTenThousandRedraws(benchmark::State& state) {
    const char* texts[] = {"明湖星辰数码工坊", "锦程印务制作软件有限公司", "一二三四五六七八九十",
                           "ABC 公司 123", "财务专用章"};
    const char* faces[] = {"幼圆", "宋体", "隶书"};
    CClientDC screen;
    for (auto _ : state) {
        std::mt19937 random(2026);
        CSealRenderer renderer;
        long anonymous = 0, files = 0, peak = 0;
        for (int i = 0; i < 10000; ++i) {
            renderer.m_nCharHeight = 10 + static_cast<int>(random() % 41);
            renderer.m_strMainWidth = 2 + static_cast<int>(random() % 20);
            renderer.m_nCharSpacing = static_cast<int>(random() % 51);
            renderer.m_nSubText1Size = 8 + static_cast<int>(random() % 30);
            renderer.m_nColor = static_cast<int>(random() % 3);
            renderer.m_strMainText = CString::FromUtf8(texts[random() % std::size(texts)]);
            renderer.m_strStyle = CString::FromUtf8(faces[random() % std::size(faces)]);
            CBitmap bitmap;
            renderer.DrawSeal(&bitmap, screen);
            if (i % 100 == 0) {
                QCoreApplication::processEvents(); // the dialog redraws between events
            }
            if (i == 0) {
                anonymous = StatusKilobytes("RssAnon:");
                files = StatusKilobytes("RssFile:");
            }
            peak = std::max(peak, StatusKilobytes("RssAnon:"));
        }
        state.counters["anon_MB_above_first"] =
            static_cast<double>(StatusKilobytes("RssAnon:") - anonymous) / 1024;
        state.counters["anon_peak_MB_above_first"] = static_cast<double>(peak - anonymous) / 1024;
        state.counters["font_file_MB_above_first"] =
            static_cast<double>(StatusKilobytes("RssFile:") - files) / 1024;
    }
}
BENCHMARK(BM_MemoryAfterTenThousandRedraws)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

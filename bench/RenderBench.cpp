#include "SealRenderer.h"

#include <QPainter>
#include <benchmark/benchmark.h>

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

} // namespace

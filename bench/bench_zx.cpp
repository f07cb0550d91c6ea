// Conversion speed of Spectrum and Next pictures (screens per second = items_per_second).
#include <benchmark/benchmark.h>

#include <QFile>

#include "zx/containers.h"
#include "zx/screen.h"

namespace {

// A real screen when the corpus is there, else a busy synthetic one.
QByteArray plainScreen()
{
    // When the corpus file cannot be opened, or its size is not zx::ScreenSize, the synthetic
    // screen below is used instead.
    QFile file(QString(TB_CORPUS) + "/zx/rustzx.scr");
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray s = file.readAll();
        if (s.size() == zx::ScreenSize)
            return s;
    }
    // The bitmap bytes mix i * 37 with i >> 5, which changes every 32 bytes; byte 32 is 1184 ^ 1 =
    // 1185, stored as 161.
    QByteArray s(zx::ScreenSize, 0);
    for (int i = 0; i < zx::BitmapSize; ++i)
        s[i] = char((i * 37) ^ (i >> 5));
    // Masking with 0x7F leaves the top bit clear in all 768 bytes after the bitmap of the
    // synthetic screen.
    for (int i = 0; i < 768; ++i)
        s[zx::BitmapSize + i] = char((i * 13) & 0x7F);
    return s;
}

void ScreenToPNG(benchmark::State& state)
{
    const QByteArray s = plainScreen();
    for (auto _ : state)
        benchmark::DoNotOptimize(zx::Convert(s, zx::LayerScreen));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ScreenToPNG);

void FlashingScreenToGIF(benchmark::State& state)
{
    // Setting the top bit of every third byte after the bitmap (offsets 0, 3, 6, ...) is the only
    // change from ScreenToPNG's input.
    QByteArray s = plainScreen();
    for (int i = 0; i < 768; i += 3)
        s[zx::BitmapSize + i] = char(s[zx::BitmapSize + i] | 0x80);
    for (auto _ : state)
        benchmark::DoNotOptimize(zx::Convert(s, zx::LayerScreen));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FlashingScreenToGIF)->Unit(benchmark::kMillisecond);

void Layer2ToPNG(benchmark::State& state)
{
    QByteArray d(zx::L2Size, 0);
    // Each 256-byte run walks all byte values, XORed with a value that changes every 1,024 bytes;
    // byte 1025 is 1 ^ 1 = 0.
    for (int i = 0; i < d.size(); ++i)
        d[i] = char((i % 256) ^ (i / 1024));
    for (auto _ : state)
        benchmark::DoNotOptimize(zx::Convert(d, zx::LayerL2));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Layer2ToPNG);

void Layer2_640x256ToPNG(benchmark::State& state)
{
    QByteArray d(zx::L2BigSize, 0);
    for (int i = 0; i < d.size(); ++i)
        d[i] = char((i % 256) ^ (i / 1024));
    for (auto _ : state)
        benchmark::DoNotOptimize(zx::Convert(d, zx::LayerL2_640x256));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Layer2_640x256ToPNG);

} // namespace

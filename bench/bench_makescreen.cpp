// Converting pictures to Spectrum and Next screens: speed of a 640x480 picture to each target, the conversion
// window's time from a changed choice to the redrawn result, and quality against reference methods.
//
// Quality counters (sum of squared RGB differences against the resampled source, no dither):
//   Quality9bit:   "ours" and "magick" (ImageMagick's 256-colour quantiser, its colours rounded to RGB333);
//                  "ratio" = ours / magick, must be <= 1.
//   Quality8bit:   "ours" and "nearest" (each pixel's nearest RRRGGGBB colour, by brute force); must be equal.
//   QualityScreen: "ours" and "best" (every ink, paper and bright per cell, by brute force); must be equal.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QRadioButton>
#include <QTimer>

#include "zx/colors.h"
#include "zx/magick.h"
#include "zx/makescreen.h"
#include "zx/palette.h"
#include "zx/screen.h"
#include "zx/ui/makespectrumform.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <Magick++.h>
#pragma GCC diagnostic pop

namespace {

// Three ordinary 640x480 pictures: a photograph from the corpus (when it is there), a scene of gradients and
// soft shapes, and a fine-grained texture.
QImage picture(int which)
{
    QImage img(640, 480, QImage::Format_RGB32);
    if (which == 0) {
        QFile file(QString(TB_CORPUS) + "/zx/mikedx-screen1.nxi");
        QImage photo;
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray data = file.readAll();
            if (data.size() == zx::L2Size)
                photo.loadFromData(zx::Convert(data, zx::LayerL2));
        }
        if (!photo.isNull())
            return photo.scaled(640, 480, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
        which = 1;
    }
    if (which == 1) {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                img.setPixel(x, y, qRgb(40 + y * 150 / 480, 90 + x * 100 / 640, 200 - y * 120 / 480));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient sun(QPointF(480, 120), 90);
        sun.setColorAt(0, QColor(255, 240, 180));
        sun.setColorAt(1, QColor(255, 120, 40, 0));
        p.fillRect(img.rect(), sun);
        p.setBrush(QColor(30, 110, 50));
        p.drawEllipse(QPointF(200, 520), 380, 200);
        p.setBrush(QColor(150, 60, 40));
        p.drawRect(QRectF(380, 260, 120, 90));
        return img;
    }
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const double v = std::sin(x / 23.0) + std::sin(y / 17.0) + std::sin((x + y) / 31.0);
            img.setPixel(x, y,
                         qRgb(int(127 + 40 * v), int(127 + 40 * std::cos(v * 2)), int(127 + 40 * std::sin(v * 3))));
        }
    return img;
}

void Convert640x480(benchmark::State& state)
{
    const QImage src = picture(0);
    const zx::TConvertOptions o{zx::TTarget(state.range(0)), int(state.range(1)), zx::ResampleBicubic, 0};
    for (auto _ : state)
        benchmark::DoNotOptimize(zx::MakeScreen(src, o));
    state.SetLabel(std::string(zx::TargetInfo(o.Target).Name) + (o.Dither == zx::ditherNone ? " none" : " fs"));
}
BENCHMARK(Convert640x480)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {zx::ditherFloydSteinberg, zx::ditherNone}})
    ->Unit(benchmark::kMillisecond);

void Convert640x480Riemersma(benchmark::State& state)
{
    const QImage src = picture(0);
    const zx::TConvertOptions o{zx::TTarget(state.range(0)), zx::ditherRiemersma, zx::ResampleBicubic, 0};
    for (auto _ : state)
        benchmark::DoNotOptimize(zx::MakeScreen(src, o));
    state.SetLabel(zx::TargetInfo(o.Target).Name);
}
BENCHMARK(Convert640x480Riemersma)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void Quality9bit(benchmark::State& state)
{
    const QImage src = picture(int(state.range(0)));
    const zx::TTarget target = state.range(1) ? zx::T256x192x9bit : zx::T320x256x9bit;
    const zx::TConvertOptions o{target, zx::ditherNone, zx::ResampleBicubic, 0};
    double ours = 0;
    for (auto _ : state)
        ours = zx::SquaredError(zx::MakeScreen(src, o)->Pixels, zx::ResampleFor(src, target, o.Resample, 0));

    // ImageMagick's quantiser on the same resampled source, its colours rounded to the 9-bit grid.
    zx::InitMagick();
    const QImage resampled = zx::ResampleFor(src, target, o.Resample, 0);
    Magick::Image image(size_t(resampled.width()), size_t(resampled.height()), "BGRP", Magick::CharPixel,
                        resampled.constBits());
    image.quantizeColors(256);
    image.quantizeDither(false);
    image.quantize();
    QImage magick(resampled.size(), QImage::Format_RGB32);
    image.write(0, 0, size_t(magick.width()), size_t(magick.height()), "BGRA", Magick::CharPixel, magick.bits());
    for (int y = 0; y < magick.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(magick.scanLine(y));
        for (int x = 0; x < magick.width(); ++x) {
            auto level = [](int v) { return (v * 7 + 127) / 255; };
            line[x] = zx::Next9Color(level(qRed(line[x])) << 6 | level(qGreen(line[x])) << 3 | level(qBlue(line[x])));
        }
    }
    const double reference = zx::SquaredError(magick, resampled);
    state.counters["ours"] = ours;
    state.counters["magick"] = reference;
    state.counters["ratio"] = reference > 0 ? ours / reference : 0;
    state.SetLabel(zx::TargetInfo(target).Name);
}
BENCHMARK(Quality9bit)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);

void Quality8bit(benchmark::State& state)
{
    const QImage src = picture(int(state.range(0)));
    const zx::TConvertOptions o{zx::T320x256x8bit, zx::ditherNone, zx::ResampleBicubic, 0};
    double ours = 0;
    for (auto _ : state)
        ours = zx::SquaredError(zx::MakeScreen(src, o)->Pixels, zx::ResampleFor(src, o.Target, o.Resample, 0));
    const QImage resampled = zx::ResampleFor(src, o.Target, o.Resample, 0);
    double nearest = 0;
    for (int y = 0; y < resampled.height(); ++y)
        for (int x = 0; x < resampled.width(); ++x) {
            const QRgb p = resampled.pixel(x, y);
            int best = INT32_MAX;
            for (int i = 0; i < 256; ++i) {
                const QRgb c = zx::Next8Color(uint8_t(i));
                const int dr = qRed(p) - qRed(c), dg = qGreen(p) - qGreen(c), db = qBlue(p) - qBlue(c);
                best = std::min(best, dr * dr + dg * dg + db * db);
            }
            nearest += best;
        }
    state.counters["ours"] = ours;
    state.counters["nearest"] = nearest;
}
BENCHMARK(Quality8bit)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

void QualityScreen(benchmark::State& state)
{
    const QImage src = picture(int(state.range(0)));
    const zx::TConvertOptions o{zx::T256x192x4bit, zx::ditherNone, zx::ResampleBicubic, 0};
    double ours = 0;
    for (auto _ : state)
        ours = zx::SquaredError(zx::MakeScreen(src, o)->Picture, zx::ResampleFor(src, o.Target, o.Resample, 0));
    // Every attribute of every cell, each pixel at the nearer of ink and paper.
    const QImage resampled = zx::ResampleFor(src, o.Target, o.Resample, 0);
    double best = 0;
    for (int cy = 0; cy < 24; ++cy)
        for (int cx = 0; cx < 32; ++cx) {
            double cellBest = -1;
            for (int attr = 0; attr < 128; ++attr) {
                const QRgb ink = zx::ToRgb(zx::WindowsColor(attr & 7, attr & 64, zx::NormalIntensity));
                const QRgb paper = zx::ToRgb(zx::WindowsColor((attr >> 3) & 7, attr & 64, zx::NormalIntensity));
                double e = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        const QRgb p = resampled.pixel(cx * 8 + x, cy * 8 + y);
                        auto d = [p](QRgb c) {
                            const int dr = qRed(p) - qRed(c), dg = qGreen(p) - qGreen(c), db = qBlue(p) - qBlue(c);
                            return dr * dr + dg * dg + db * db;
                        };
                        e += std::min(d(ink), d(paper));
                    }
                if (cellBest < 0 || e < cellBest)
                    cellBest = e;
            }
            best += cellBest;
        }
    state.counters["ours"] = ours;
    state.counters["best"] = best;
}
BENCHMARK(QualityScreen)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

// The window: from a changed choice to the redrawn result (offscreen, the window shown but not modal).
void WindowRedraw(benchmark::State& state)
{
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_makescreen";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    TMakeSpectrumForm form;
    bool shown = false;
    QObject::connect(&form, &TMakeSpectrumForm::ResultShown, [&shown] { shown = true; });
    QTimer::singleShot(0, &form, [&] {
        int target = 0;
        for (auto _ : state) {
            // Choose the next target, then wait for its result on the screen.
            target = (target + 1) % zx::TargetCount;
            shown = false;
            form.TargetRes()->button(target)->click();
            while (!shown)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        form.reject();
    });
    form.Execute(picture(0));
}
BENCHMARK(WindowRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

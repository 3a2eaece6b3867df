// Frame cost of an animated screen: the time-of-day background with (or,
// argument 0, without) the drifting orbs and a page over it, 1280 × 720, on
// the offscreen platform.
//   BM_FrameAtNewStep      one full repaint after the aurora reached a new step
//   BM_FrameContentOnly    a repaint with the background unchanged (cached)
//   BM_OneSecondAnimated   one second of the screen's life (frame ticks plus
//                          the stepped repaints); its time per iteration is
//                          the share of one core the idle animated screen uses;
//                          repaints_per_second counts the background's repaints

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <sys/resource.h>

#include "ui/kit/atmosphere_background.h"
#include "ui/kit/orbit_widgets.h"
#include "ui/kit/painters/background_painters.h"
#include "ui/kit/painters/background_raster.h"
#include "ui/kit/smooth_enlarge.h"
#include "ui/runtime/painter_canvas.h"
#include "util/clock.h"

using namespace cv;
using namespace cv::ui;

namespace {

// CPU time of the whole process (every thread: Qt spreads some raster work
// over a pool), in milliseconds.
double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The login-style screen: aurora background, orbs (when asked for) and a few texts.
struct Screen {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<AtmosphereBackground> background;
    QImage target{1280, 720, QImage::Format_ARGB32_Premultiplied};
    PaintCounter counter;

    explicit Screen(bool withOrbs) {
        Clock::setInstance(clock);
        background = std::make_unique<AtmosphereBackground>(std::nullopt, true, 1.0);
        background->installEventFilter(&counter);
        auto *page = new QWidget();
        if (withOrbs) {
            auto *orbs = new ZemiBackground(QColor(0x8B, 0x5C, 0xF6), page);
            orbs->setGeometry(0, 0, 1280, 720);
        }
        auto *column = new QVBoxLayout(page);
        column->addStretch();
        for (const char *text : {"YOUR NIGHT. YOUR ZEMI.", "Create your identity.", "Connect."}) {
            auto *label = new QLabel(QString::fromLatin1(text));
            label->setStyleSheet(QStringLiteral("color: white; font-size: 28px"));
            label->setAlignment(Qt::AlignCenter);
            column->addWidget(label);
        }
        column->addStretch();
        background->setContent(page);
        background->resize(1280, 720);
        background->show();
        QApplication::processEvents();
    }
    ~Screen() {
        background.reset();
        Clock::setInstance(nullptr);
    }
    void renderFrame() {
        QPainter painter(&target);
        background->render(&painter);
    }
};

void BM_FrameAtNewStep(benchmark::State &state) {
    Screen screen(state.range(0) != 0);
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        // 1/24 s: the aurora (288 steps per 12 s) and the orbs reach new steps.
        screen.clock->advance(42);
        screen.renderFrame();
        benchmark::DoNotOptimize(screen.target.constBits());
    }
    state.counters["process_cpu_ms_per_frame"] = (processCpuMs() - cpuBefore) / state.iterations();
}
BENCHMARK(BM_FrameAtNewStep)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(120);

// The layers on their own, drawn into a 1280 × 720 image.
template <typename Paint> void paintLayer(benchmark::State &state, Paint paintFn) {
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    double value = 0;
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter painter(&image);
        QPainterCanvas canvas(painter);
        paintFn(canvas, QSizeF(1280, 720), value);
        value += 1.0 / 288;
        benchmark::DoNotOptimize(image.constBits());
    }
}
void BM_AuroraLayer(benchmark::State &state) {
    paintLayer(state, [](Canvas &c, QSizeF s, double v) { paintAurora(c, s, {v, TimePalette::night()}); });
}
BENCHMARK(BM_AuroraLayer)->Unit(benchmark::kMillisecond)->Iterations(120);
void BM_ScrimLayer(benchmark::State &state) {
    paintLayer(state, [](Canvas &c, QSizeF s, double) { paintScrim(c, s, Qt::black, 0.28, 0.48, 0.68); });
}
BENCHMARK(BM_ScrimLayer)->Unit(benchmark::kMillisecond)->Iterations(120);
void BM_OrbsLayer(benchmark::State &state) {
    paintLayer(state, [](Canvas &c, QSizeF s, double v) { paintZemiOrbs(c, s, {v, QColor(0x8B, 0x5C, 0xF6)}); });
}
BENCHMARK(BM_OrbsLayer)->Unit(benchmark::kMillisecond)->Iterations(120);

// The whole time-of-day background (fill, aurora, scrim) as the cache writes
// it at a full invalidation (a palette cross-fade or a resize).
void BM_AuroraSceneRaster(benchmark::State &state) {
    QImage image(1280, 720, QImage::Format_RGB32);
    double value = 0;
    for (auto _ : state) {
        rasterAuroraScene(image, image.rect(), QSizeF(1280, 720), {value, TimePalette::night()}, 1.0);
        value += 1.0 / 288;
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_AuroraSceneRaster)->Unit(benchmark::kMillisecond)->Iterations(120);

void BM_FrameContentOnly(benchmark::State &state) {
    Screen screen(state.range(0) != 0);
    screen.renderFrame();
    for (auto _ : state) {
        screen.renderFrame();
        benchmark::DoNotOptimize(screen.target.constBits());
    }
}
BENCHMARK(BM_FrameContentOnly)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(120);

void BM_OneSecondAnimated(benchmark::State &state) {
    Screen screen(state.range(0) != 0);
    QApplication::processEvents();
    screen.counter.paints = 0;
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        for (int frame = 0; frame < 60; ++frame) {
            screen.clock->advance(16);
            QApplication::processEvents(); // delivers the repaints the new steps asked for
        }
    }
    // One iteration is one second of the screen's life: CPU ms / 1000 ms.
    state.counters["process_core_share_percent"] = (processCpuMs() - cpuBefore) / state.iterations() / 10.0;
    state.counters["repaints_per_second"] = double(screen.counter.paints) / state.iterations();
}
BENCHMARK(BM_OneSecondAnimated)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

namespace {

// A whole-window soft layer drawn at a quarter of its size and enlarged:
// Qt's smooth scaling (Arg 0, span by span, handed to the thread pool in
// pieces) against the enlargement the cached layer uses (Arg 1). CPU time of
// every thread.
void BM_EnlargeQuarterLayer(benchmark::State &state) {
    QImage small(320, 180, QImage::Format_RGB32);
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            small.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    QImage large(1280, 720, QImage::Format_RGB32);
    for (auto _ : state) {
        if (state.range(0) == 0) {
            QPainter painter(&large);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(large.rect()), small);
        } else {
            enlargeSmoothly(small, large, large.rect());
        }
        benchmark::DoNotOptimize(large.constBits());
    }
}
BENCHMARK(BM_EnlargeQuarterLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

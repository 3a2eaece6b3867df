// CPU cost of one mascot frame: the tick (mood, morph, motion) and the
// paint of its layer, in the busiest mood (celebrating, interactive).
// Arguments: side in logical pixels, device pixel ratio. 260 at 2 is the
// largest the tour shows; 150 at 1 is the coach's mascot on a plain screen.
//   BM_MascotFrame       at rest (the halos come from the cached sprites)
//   BM_MascotFrameHeld   held and tilted (every gradient drawn afresh)
// Run it from a Release build folder; the goal is under 2 ms a frame.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <memory>

#include "ui/tour/mascot/mascot.h"
#include "util/clock.h"

using namespace cv;
using namespace cv::ui;

namespace {

struct Stage {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<Mascot> mascot;
    QImage target;
    double now = 1;
    double size;

    Stage(double side, int dpr) : size(side) {
        Clock::setInstance(clock);
        mascot = std::make_unique<Mascot>(MascotParams{.state = MascotState::celebrating,
                                                       .variant = 0,
                                                       .color = QColor(0x8B, 0x5C, 0xF6),
                                                       .size = size,
                                                       .flavor = ZemiFlavor::signature,
                                                       .eye = ZemiEye::twin,
                                                       .motion = MascotMotion::bouncy,
                                                       .gaze = std::nullopt,
                                                       .interactive = true,
                                                       .onFling = nullptr});
        const QSize layer = mascot->paintLayer()->size();
        target = QImage(layer * dpr, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(dpr);
    }
    ~Stage() {
        mascot.reset();
        Clock::setInstance(nullptr);
    }

    void frame() {
        now += 1.0 / 60;
        mascot->tick(now);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        const double reach = (mascot->paintLayer()->width() - size) / 2;
        painter.translate(reach, reach);
        mascot->paintFrame(painter);
    }
};

void BM_MascotFrame(benchmark::State &state) {
    Stage stage(static_cast<double>(state.range(0)), static_cast<int>(state.range(1)));
    for (int i = 0; i < 30; ++i)
        stage.frame(); // warm the caches
    for (auto _ : state)
        stage.frame();
}
BENCHMARK(BM_MascotFrame)->Args({260, 2})->Args({150, 1})->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_MascotFrameHeld(benchmark::State &state) {
    Stage stage(static_cast<double>(state.range(0)), static_cast<int>(state.range(1)));
    // Held as a drag holds it: swollen, jiggling and tilted by the drag.
    QWidget *touch = stage.mascot->touchArea();
    const QPointF from = touch->mapToGlobal(QPointF(touch->width() / 2.0, touch->height() / 2.0));
    QMouseEvent press(QEvent::MouseButtonPress, touch->mapFromGlobal(from), from, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(touch, &press);
    const QPointF to = from + QPointF(40, 10);
    QMouseEvent move(QEvent::MouseMove, touch->mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(touch, &move);
    for (int i = 0; i < 30; ++i)
        stage.frame();
    for (auto _ : state)
        stage.frame();
}
BENCHMARK(BM_MascotFrameHeld)->Args({260, 2})->Args({150, 1})->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

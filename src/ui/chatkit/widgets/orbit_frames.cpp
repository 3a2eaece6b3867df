#include "ui/chatkit/widgets/orbit_frames.h"

#include <algorithm>

#include "ui/runtime/ambient_animated_builder.h"

namespace cv::ui {

void followAtFps(AnimationController *loop, AnimationController *frames, int fps) {
    const qint64 steps = std::max<qint64>(1, loop->durationMs() * fps / 1000);
    // The stepper belongs to `frames`, so it stops with it.
    auto *stepper = new AmbientAnimatedBuilder(loop, steps, frames);
    frames->setValue(stepper->value());
    QObject::connect(stepper, &AmbientAnimatedBuilder::stepped, frames,
                     [frames](double value) { frames->setValue(value); });
}

} // namespace cv::ui

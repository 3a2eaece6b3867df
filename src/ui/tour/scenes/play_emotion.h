#pragma once
// The mood a fling of the mascot sets off: it celebrates for a while on the
// application clock, then goes back to the scene's own mood. `changed` runs
// when the mood starts and when it ends, so the scene rebuilds.

#include <QObject>
#include <functional>
#include <optional>

#include "ui/tour/mascot/mascot.h"
#include "util/clock.h"

namespace cv::ui {

class PlayEmotion {
public:
    PlayEmotion(qint64 durationMs, QObject *context, std::function<void()> changed);
    ~PlayEmotion();
    PlayEmotion(const PlayEmotion &) = delete;
    PlayEmotion &operator=(const PlayEmotion &) = delete;

    // Starts (or restarts) the celebration.
    void play();
    std::optional<MascotState> state() const { return _state; }

private:
    qint64 _durationMs;
    QObject *_context;
    std::function<void()> _changed;
    std::optional<MascotState> _state;
    TimerId _timer = 0;
};

} // namespace cv::ui

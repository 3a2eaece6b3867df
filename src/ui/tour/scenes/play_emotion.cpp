/*
 * Holds a temporary mood and the one timer that clears it; a restart cancels the pending timer
 * first, so an earlier run cannot cut the new one short.
 */
#include "ui/tour/scenes/play_emotion.h"

namespace cv::ui {

PlayEmotion::PlayEmotion(qint64 durationMs, QObject *context, std::function<void()> changed)
    : _durationMs(durationMs), _context(context), _changed(std::move(changed)) {}

PlayEmotion::~PlayEmotion() {
    // The timer's callback captures `this`.
    if (_timer) Clock::instance().cancel(_timer);
}

void PlayEmotion::play() {
    _state = MascotState::celebrating;
    if (_timer) Clock::instance().cancel(_timer);
    _timer = Clock::instance().schedule(
        _durationMs,
        [this] {
            _timer = 0;
            _state.reset();
            if (_changed) _changed();
        },
        _context);
    if (_changed) _changed();
}

} // namespace cv::ui

/*
 * Fades between two bubbles with one controller: replacing moves the shown bubble to the leaving
 * slot and restarts the fade from 0, and each tick gives the two opposite opacities.
 */
#include "ui/tour/scenes/bubble_cross_fade.h"

#include "ui/runtime/curves.h"

namespace cv::ui {

BubbleCrossFade::BubbleCrossFade(qint64 durationMs, QObject *owner) : _fade(durationMs, owner) {
    QObject::connect(&_fade, &AnimationController::valueChanged, &_fade, [this](double v) { _apply(v); });
}

BubbleCrossFade::~BubbleCrossFade() { _fade.stop(); }

void BubbleCrossFade::replace(MascotBubble *next, bool fadeInFirst) {
    const bool fade = _current || fadeInFirst;
    if (fade) {
        // A bubble still fading out from before goes at once.
        delete _leaving.data();
        _leaving = _current;
        if (next) next->setOpacity(0);
    }
    _current = next;
    if (fade) _fade.forward(0);
}

void BubbleCrossFade::_apply(double value) {
    const double eased = curves::easeOut()(value);
    if (_current) _current->setOpacity(eased);
    if (_leaving) _leaving->setOpacity(1 - eased);
    // Deferred, since this runs inside the fade's own signal; the QPointer clears itself once the
    // bubble is gone.
    if (value >= 1.0 && _leaving) _leaving->deleteLater();
}

} // namespace cv::ui

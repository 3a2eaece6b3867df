/*
 * Turns the service's phase changes into a fade between two stored palettes. `_from` and `_to` are
 * its ends and the controller its progress; palette() computes the blend anew on each call.
 */
#include "ui/kit/themes/time_of_day_builder.h"

#include "ui/runtime/curves.h"

namespace cv::ui {

TimeOfDayBuilder::TimeOfDayBuilder(TimeOfDayService &service, QObject *parent)
    : QObject(parent), _service(service), _controller(service.transitionDurationMs()), _from(service.palette()),
      _to(service.palette()) {
    // Starts as a finished fade, so palette() returns `_to`.
    _controller.setValue(1.0);
    connect(&_service, &TimeOfDayService::phaseChanged, this, [this] { _onPhase(); });
    connect(&_service, &TimeOfDayService::transitionDurationChanged, this,
            [this](qint64 ms) { _controller.setDuration(ms); });
    connect(&_controller, &AnimationController::valueChanged, this, [this] { emit paletteChanged(); });
}

TimePalette TimeOfDayBuilder::palette() const {
    const double e = curves::easeInOut().transform(_controller.value());
    if (e >= 1.0) return _to;
    return TimePalette::lerp(_from, _to, e);
}

void TimeOfDayBuilder::_onPhase() {
    const TimePalette &target = _service.palette();
    if (target.name == _to.name) return;
    // Taken before `_from` and `_to` are overwritten, since palette() reads both. Equal names mean
    // that no phase change has happened yet.
    const TimePalette shown = _from.name == _to.name ? _to : palette();
    _from = shown;
    _to = target;
    _controller.setDuration(_service.transitionDurationMs());
    _controller.forward(0.0);
    emit paletteChanged();
}

} // namespace cv::ui

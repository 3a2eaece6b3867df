#pragma once
// The palette to draw with: follows the service's phase and cross-fades
// (ease-in-out over the service's transition duration) whenever it changes.
// A change in the middle of a fade starts from the blend on screen.

#include <QObject>

#include "ui/kit/themes/time_of_day_service.h"
#include "ui/runtime/animation_controller.h"

namespace cv::ui {

class TimeOfDayBuilder : public QObject {
    Q_OBJECT
public:
    explicit TimeOfDayBuilder(TimeOfDayService &service = TimeOfDayService::instance(), QObject *parent = nullptr);

    // The palette to draw with now (blended during a cross-fade).
    TimePalette palette() const;
    TimeOfDayPhase phase() const { return _service.phase(); }
    bool isCrossFading() const { return _controller.isAnimating(); }

signals:
    // Every frame of a cross-fade and at its start.
    void paletteChanged();

private:
    void _onPhase();

    TimeOfDayService &_service;
    AnimationController _controller;
    TimePalette _from;
    TimePalette _to;
};

} // namespace cv::ui

#pragma once
// Runs a callback once, after the next frame, and only while a widget is on
// screen: scenes measure the controls they point at once layout has settled.

#include <QWidget>
#include <functional>

#include "ui/runtime/frame_scheduler.h"

namespace cv::ui {

class AfterFrame {
public:
    AfterFrame(const QWidget *view, std::function<void()> callback)
        : _view(view), _callback(std::move(callback)), _ticker([this](double) {
              _ticker.stop();
              if (_callback) _callback();
          }) {}

    // Asks for one call after the next frame (a pending request stays one).
    void request() {
        if (!_ticker.isActive()) _ticker.start(_view);
    }
    void cancel() { _ticker.stop(); }
    bool pending() const { return _ticker.isActive(); }

private:
    const QWidget *_view;
    std::function<void()> _callback;
    Ticker _ticker;
};

} // namespace cv::ui

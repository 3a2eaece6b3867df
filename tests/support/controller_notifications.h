#pragma once
// Counts what a controller's listeners hear. Notifications are coalesced per
// event-loop turn, so count() delivers a pending one first: a test reads the
// notifications its steps caused so far.

#include "ui/runtime/safe_controller.h"

namespace cv::test {

class ControllerNotifications {
public:
    explicit ControllerNotifications(chat::SafeController &controller) : _controller(controller) {
        // Counts from here: what is pending already was caused before.
        _controller.flushNotifications();
        _controller.addListener([this] { ++_heard; });
    }

    int count() {
        _controller.flushNotifications();
        return _heard;
    }

private:
    chat::SafeController &_controller;
    int _heard = 0;
};

} // namespace cv::test

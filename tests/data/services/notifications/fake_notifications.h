/*
 * Records set-ups and notifications in vectors instead of reaching a desktop, so a test can read
 * back what was asked for. A test can also make show() throw, or play the user's click by calling
 * the callback stored with a notification.
 */
#pragma once
// Stand-in for the system's desktop notifications (the main window's is
// support/fake_window_manager.h).

#include <QStringList>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/notifications_plugin.h"

namespace cv::test {

class FakeNotifications : public platform::NotificationsPlugin {
public:
    struct Shown {
        platform::DesktopNotification notification;
        std::function<void()> onClick;
    };
    QCoro::Task<void> initialize(platform::NotificationSetup setup) override {
        setups.push_back(setup);
        co_return;
    }
    QCoro::Task<void> show(platform::DesktopNotification notification, std::function<void()> onClick) override {
        // Thrown inside the coroutine, so the error reaches the code that awaits the task, and the
        // failed notification leaves no entry.
        if (failShow) throw std::runtime_error("notification service gone");
        shown.push_back({std::move(notification), std::move(onClick)});
        co_return;
    }
    QStringList titles() const {
        QStringList out;
        for (const auto &entry : shown)
            out << entry.notification.title + " | " + entry.notification.body;
        return out;
    }

    std::vector<platform::NotificationSetup> setups;
    std::vector<Shown> shown;
    bool failShow = false;
};

} // namespace cv::test

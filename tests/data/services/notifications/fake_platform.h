/*
 * Two recorders that need no desktop. FakeNotifications keeps set-ups and shown notifications,
 * each with its click callback. FakeWindow answers the focus and minimized queries from fields the
 * test sets, and logs restore, show and focus by name in one list, so their relative order can be
 * checked. Its other operations do nothing, and its other queries give fixed answers.
 */
#pragma once
// Stand-ins for the platform side of the notifications: the system's
// notifications and the main window.

#include <QColor>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/notifications_plugin.h"
#include "platform/window_manager_plugin.h"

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
        // Checked before recording: a failing call adds nothing to shown, and its error surfaces
        // where the task is awaited.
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

class FakeWindow : public platform::WindowManagerPlugin {
public:
    QCoro::Task<void> ensureInitialized() override { co_return; }
    QCoro::Task<void> waitUntilReadyToShow() override { co_return; }
    void setTitleBarHidden(bool) override {}
    bool isFullScreen() const override { return false; }
    void setFullScreen(bool) override {}
    bool isMaximized() const override { return false; }
    bool isMinimized() const override { return minimized; }
    bool isFocused() const override {
        // Lets a test see how a caller copes when the focus state can't be read; it wins over
        // whatever focused holds.
        if (focusFails) throw std::runtime_error("no window");
        return focused;
    }
    bool isVisible() const override { return true; }
    void maximize() override {}
    void unmaximize() override {}
    void minimize() override {}
    // Logs the call but leaves minimized as it was, so a test that needs the restored state has to
    // clear the field itself.
    void restore() override { calls << "restore"; }
    void show() override { calls << "show"; }
    void hide() override {}
    void focus() override { calls << "focus"; }
    void close() override {}
    void startDragging() override {}
    void setBackgroundColor(const QColor &) override {}
    void setIcon(const QString &) override {}
    void setPreventClose(bool) override {}
    bool isPreventClose() const override { return false; }
    void setCloseHandler(std::function<void()>) override {}
    void destroy() override {}

    bool focused = false;
    bool focusFails = false;
    bool minimized = false;
    QStringList calls;
};

} // namespace cv::test

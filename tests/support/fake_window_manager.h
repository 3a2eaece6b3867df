#pragma once
// Stand-in for the main window's manager: a test sets the window's state and
// reads back, in order, what the code under test asked the window to do.

#include <QColor>
#include <QStringList>
#include <functional>
#include <stdexcept>

#include "platform/window_manager_plugin.h"

namespace cv::test {

class FakeWindowManager final : public platform::WindowManagerPlugin {
public:
    // The window's state; the commands below change it as a window would.
    bool fullScreen = false;
    bool maximized = false;
    bool minimized = false;
    bool focused = false;
    bool visible = true;
    bool titleBarHidden = false;
    bool preventClose = false;
    // isFocused() throws, as when the window is already gone.
    bool focusFails = false;
    QColor backgroundColor;
    QString iconPath;
    std::function<void()> closeHandler;

    // Every command by its method's name ("show", "close", ...);
    // setPreventClose records "prevent" or "allow".
    QStringList calls;

    QCoro::Task<void> ensureInitialized() override { co_return; }
    QCoro::Task<void> waitUntilReadyToShow() override { co_return; }
    void setTitleBarHidden(bool hidden) override { titleBarHidden = hidden; }
    bool isFullScreen() const override { return fullScreen; }
    void setFullScreen(bool on) override {
        calls << QStringLiteral("setFullScreen");
        fullScreen = on;
    }
    bool isMaximized() const override { return maximized; }
    bool isMinimized() const override { return minimized; }
    bool isFocused() const override {
        if (focusFails) throw std::runtime_error("no window");
        return focused;
    }
    bool isVisible() const override { return visible; }
    void maximize() override {
        calls << QStringLiteral("maximize");
        maximized = true;
    }
    void unmaximize() override {
        calls << QStringLiteral("unmaximize");
        maximized = false;
    }
    void minimize() override {
        calls << QStringLiteral("minimize");
        minimized = true;
    }
    void restore() override {
        calls << QStringLiteral("restore");
        minimized = false;
    }
    void show() override {
        calls << QStringLiteral("show");
        visible = true;
    }
    void hide() override {
        calls << QStringLiteral("hide");
        visible = false;
    }
    void focus() override {
        calls << QStringLiteral("focus");
        focused = true;
    }
    // While closing is prevented the request goes to the close handler.
    void close() override {
        calls << QStringLiteral("close");
        if (preventClose && closeHandler) closeHandler();
    }
    void startDragging() override { calls << QStringLiteral("startDragging"); }
    void setBackgroundColor(const QColor &color) override { backgroundColor = color; }
    void setIcon(const QString &path) override { iconPath = path; }
    void setPreventClose(bool prevent) override {
        calls << (prevent ? QStringLiteral("prevent") : QStringLiteral("allow"));
        preventClose = prevent;
    }
    bool isPreventClose() const override { return preventClose; }
    void setCloseHandler(std::function<void()> handler) override { closeHandler = std::move(handler); }
    void destroy() override { calls << QStringLiteral("destroy"); }
};

} // namespace cv::test

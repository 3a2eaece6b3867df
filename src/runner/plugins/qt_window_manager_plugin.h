/*
 * Declares the window manager interface over one widget that the plugin watches but does not own.
 * Commands and queries both go through the guarded _window pointer, while the close filter belongs
 * to the plugin and ends with it.
 */
#pragma once
// The window manager plugin over the program's top-level QWidget.

#include <QPointer>
#include <QWidget>
#include <memory>

#include "platform/window_manager_plugin.h"

namespace cv::runner {

// A forward declaration is enough for the unique_ptr member, but only while nothing in this header
// has to delete the filter.
class CloseRequestFilter;

class QtWindowManagerPlugin final : public platform::WindowManagerPlugin {
public:
    explicit QtWindowManagerPlugin(QWidget *window);
    // Must be defined where CloseRequestFilter is a complete type; defaulting it here would not
    // compile, because unique_ptr needs the full type to delete it.
    ~QtWindowManagerPlugin() override;

    QCoro::Task<void> ensureInitialized() override;
    QCoro::Task<void> waitUntilReadyToShow() override;
    void setTitleBarHidden(bool hidden) override;
    bool isFullScreen() const override;
    void setFullScreen(bool on) override;
    bool isMaximized() const override;
    bool isMinimized() const override;
    bool isFocused() const override;
    bool isVisible() const override;
    void maximize() override;
    void unmaximize() override;
    void minimize() override;
    void restore() override;
    void show() override;
    void hide() override;
    void focus() override;
    void close() override;
    void startDragging() override;
    void setBackgroundColor(const QColor &color) override;
    void setIcon(const QString &path) override;
    void setPreventClose(bool prevent) override;
    bool isPreventClose() const override;
    void setCloseHandler(std::function<void()> handler) override;
    void destroy() override;

private:
    void _setStateFlag(Qt::WindowState flag, bool on);

    // The window may be destroyed before the plugin; every call then does
    // nothing and every query answers false.
    QPointer<QWidget> _window;
    // Owned here, so the filter cannot outlive the plugin.
    std::unique_ptr<CloseRequestFilter> _closeFilter;
};

} // namespace cv::runner

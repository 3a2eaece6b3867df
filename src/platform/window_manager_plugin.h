#pragma once
// The main-window manager: shaping, showing and the window's state.

#include <QColor>
#include <QObject>
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

#include "platform/plugin_registry.h"

namespace cv::platform {

class WindowManagerPlugin : public Plugin {
public:
    static constexpr const char *kName = names::kWindowManager;
    QString pluginName() const override { return QString::fromLatin1(kName); }

    virtual QCoro::Task<void> ensureInitialized() = 0;
    virtual QCoro::Task<void> waitUntilReadyToShow() = 0;
    // Hides the system title bar while keeping the window buttons usable.
    virtual void setTitleBarHidden(bool hidden) = 0;
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual bool isMaximized() const = 0;
    virtual bool isMinimized() const = 0;
    virtual bool isFocused() const = 0;
    virtual bool isVisible() const = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual void minimize() = 0;
    virtual void restore() = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void focus() = 0;
    virtual void close() = 0;
    virtual void startDragging() = 0;
    virtual void setBackgroundColor(const QColor &color) = 0;
    virtual void setIcon(const QString &path) = 0;
    // While set, a close request is reported to the close handler instead of
    // closing the window.
    virtual void setPreventClose(bool prevent) = 0;
    virtual bool isPreventClose() const = 0;
    virtual void setCloseHandler(std::function<void()> handler) = 0;
    virtual void destroy() = 0;
};

} // namespace cv::platform

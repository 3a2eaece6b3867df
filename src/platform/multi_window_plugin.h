#pragma once
// More than one engine window in this process. Each window runs its own
// application with its own state; they meet only through named method calls
// with one text argument, answered asynchronously by the handler the target
// window installed for itself. A call to a window this process never created,
// to a closed window or to one without a handler fails.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "platform/plugin_registry.h"

namespace cv::platform {

// A window is unknown, closed or does not answer calls (yet).
class WindowChannelError : public std::runtime_error {
public:
    explicit WindowChannelError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

struct WindowDescription {
    QString id;
    // Given at creation; "" for the main window.
    QString argument;
};

struct WindowMethodCall {
    QString method;
    std::optional<QString> argument;
};

// Answers the calls addressed to one window; a failure reaches the caller.
using WindowMethodHandler = std::function<QCoro::Task<std::optional<QString>>(WindowMethodCall call)>;

class MultiWindowPlugin : public Plugin {
public:
    static constexpr const char *kName = names::kMultiWindow;
    QString pluginName() const override { return QString::fromLatin1(kName); }

    virtual QCoro::Task<WindowDescription> describeWindow(QString windowId) = 0;
    // Opens a new engine window running the application with `argument`;
    // completes with its id once the application has started in it.
    virtual QCoro::Task<QString> createWindow(QString argument, bool hiddenAtLaunch) = 0;
    virtual QCoro::Task<void> showWindow(QString windowId) = 0;
    virtual QCoro::Task<void> hideWindow(QString windowId) = 0;
    // Closes a window this facility created; its application ends with it.
    virtual QCoro::Task<void> closeWindow(QString windowId) = 0;
    virtual QCoro::Task<std::optional<QString>> invokeMethod(QString windowId, QString method,
                                                             std::optional<QString> argument) = 0;
    // Installs the handler of calls addressed to `windowId`; an empty one
    // removes it. Unknown or closed windows are ignored.
    virtual void setMethodHandler(QString windowId, WindowMethodHandler handler) = 0;
};

// A handle to one window of the facility: what the console code holds.
class WindowController {
public:
    WindowController(std::shared_ptr<MultiWindowPlugin> facility, QString windowId)
        : _facility(std::move(facility)), _id(std::move(windowId)) {}

    const QString &windowId() const { return _id; }
    QCoro::Task<void> show() const { return _facility->showWindow(_id); }
    QCoro::Task<void> hide() const { return _facility->hideWindow(_id); }
    QCoro::Task<void> close() const { return _facility->closeWindow(_id); }
    QCoro::Task<std::optional<QString>> invokeMethod(QString method, std::optional<QString> argument = {}) const {
        return _facility->invokeMethod(_id, std::move(method), std::move(argument));
    }
    void setMethodHandler(WindowMethodHandler handler) const { _facility->setMethodHandler(_id, std::move(handler)); }
    const std::shared_ptr<MultiWindowPlugin> &facility() const { return _facility; }

private:
    std::shared_ptr<MultiWindowPlugin> _facility;
    QString _id;
};

} // namespace cv::platform

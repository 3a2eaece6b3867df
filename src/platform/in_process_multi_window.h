#pragma once
// The multi-window facility inside one process: every window is a top-level
// widget of this process, made by the given opener, and calls between them
// travel as queued events, so a call is asynchronous even here. Only windows
// this facility knows answer: the main window and those it created, while
// they are open.

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <map>

#include "platform/multi_window_plugin.h"

namespace cv::platform {

class InProcessMultiWindow : public MultiWindowPlugin {
public:
    // A new window's size until its user changes it.
    static constexpr QSize kNewWindowSize{960, 600};

    // Makes the top-level window `id` and starts the application in it with
    // `argument`; the window is not shown yet. nullptr when that fails.
    using WindowOpener = std::function<QWidget *(const QString &id, const QString &argument)>;

    InProcessMultiWindow(QString mainWindowId, QWidget *mainWindow, WindowOpener opener);
    ~InProcessMultiWindow() override;

    QCoro::Task<WindowDescription> describeWindow(QString windowId) override;
    QCoro::Task<QString> createWindow(QString argument, bool hiddenAtLaunch) override;
    QCoro::Task<void> showWindow(QString windowId) override;
    QCoro::Task<void> hideWindow(QString windowId) override;
    QCoro::Task<void> closeWindow(QString windowId) override;
    QCoro::Task<std::optional<QString>> invokeMethod(QString windowId, QString method,
                                                     std::optional<QString> argument) override;
    void setMethodHandler(QString windowId, WindowMethodHandler handler) override;

    // The top-level widget of an open window (tests, the runner).
    QWidget *windowWidget(const QString &windowId) const;
    bool hasMethodHandler(const QString &windowId) const;

private:
    struct Window {
        QPointer<QWidget> widget;
        // Once a widget was given, the window is open while it exists.
        bool tracksWidget = false;
        bool open = true;
        QString argument;
        WindowMethodHandler handler;
    };
    // The window while it is open, else nullptr.
    Window *_open(const QString &windowId);
    Window &_require(const QString &windowId);

    std::map<QString, Window> _windows;
    WindowOpener _opener;
    QString _mainWindowId;
    int _nextId = 1;
    // Lets queued deliveries notice that the facility went away.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace cv::platform

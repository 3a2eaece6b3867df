/*
 * Carries out window requests against a map of entries keyed by id, which starts with the main
 * window. The asynchronous operations first wait for a later turn of the event loop, then check
 * that the facility still exists and only then look the window up, so they judge its state when
 * they run, not when they were called. A closed window's entry stays in the map, marked as not
 * open. Handlers are installed without waiting, so a call already queued can still find one.
 */
#include "platform/in_process_multi_window.h"

#include <QCoreApplication>

#include "util/deferred.h"

namespace cv::platform {

namespace {
// Resumes on a later turn of the event loop, after what is already queued,
// so calls keep their order and never complete inside the caller's turn.
QCoro::Task<void> nextTurn() {
    // The queued lambda holds a copy of this Deferred, and resolving that copy is what resumes the
    // wait below.
    Deferred<> turn;
    QCoreApplication *application = QCoreApplication::instance();
    // With no application there is no event loop to post to, so the caller goes on without
    // waiting.
    if (!application) co_return;
    QMetaObject::invokeMethod(
        application, [turn]() mutable { turn.resolve(); }, Qt::QueuedConnection);
    co_await turn;
}

WindowChannelError unknownWindow(const QString &windowId) {
    return WindowChannelError(QStringLiteral("No open window with id \"%1\"").arg(windowId));
}
} // namespace

InProcessMultiWindow::InProcessMultiWindow(QString mainWindowId, QWidget *mainWindow, WindowOpener opener)
    : _opener(std::move(opener)), _mainWindowId(mainWindowId) {
    Window main;
    main.widget = mainWindow;
    // Without a widget there is nothing to track, and the main window then counts as open as long
    // as the facility exists.
    main.tracksWidget = mainWindow != nullptr;
    _windows[mainWindowId] = std::move(main);
}

InProcessMultiWindow::~InProcessMultiWindow() {
    *_alive = false;
    // Windows this facility opened go with it; their applications may still
    // say goodbye through the channel, which then fails at once.
    for (auto &[id, window] : _windows) {
        window.handler = nullptr;
        if (id != _mainWindowId && window.widget) delete window.widget.data();
    }
}

// Openness is settled on lookup: a widget destroyed elsewhere leaves the QPointer null, and the
// next lookup marks the window closed and drops its handler.
InProcessMultiWindow::Window *InProcessMultiWindow::_open(const QString &windowId) {
    auto it = _windows.find(windowId);
    if (it == _windows.end()) return nullptr;
    Window &window = it->second;
    if (window.open && window.tracksWidget && !window.widget) window.open = false;
    if (!window.open) {
        window.handler = nullptr;
        return nullptr;
    }
    return &window;
}

InProcessMultiWindow::Window &InProcessMultiWindow::_require(const QString &windowId) {
    Window *window = _open(windowId);
    if (!window) throw unknownWindow(windowId);
    return *window;
}

QCoro::Task<WindowDescription> InProcessMultiWindow::describeWindow(QString windowId) {
    // Kept in the coroutine's own frame, because the facility may be destroyed during the wait; no
    // member may be touched before this flag is checked.
    const std::shared_ptr<bool> alive = _alive;
    co_await nextTurn();
    if (!*alive) throw unknownWindow(windowId);
    const Window &window = _require(windowId);
    co_return WindowDescription{.id = windowId, .argument = window.argument};
}

QCoro::Task<QString> InProcessMultiWindow::createWindow(QString argument, bool hiddenAtLaunch) {
    const std::shared_ptr<bool> alive = _alive;
    co_await nextTurn();
    if (!*alive || !_opener) throw WindowChannelError(QStringLiteral("This program cannot open windows"));
    QString id = QString::number(_nextId++);
    // The main window's id comes from outside and may be a number too: if it is "1", the first
    // window created gets "2".
    while (_windows.count(id))
        id = QString::number(_nextId++);
    // Known before the application starts in it, so it can describe itself.
    Window &entry = _windows[id];
    entry.argument = argument;
    // tracksWidget is still false here, so the entry counts as open while the opener runs and a
    // handler can already be installed for this id.
    QWidget *widget = _opener(id, argument);
    if (!widget) {
        _windows.erase(id);
        throw WindowChannelError(QStringLiteral("The window could not be opened"));
    }
    entry.widget = widget;
    entry.tracksWidget = true;
    widget->resize(kNewWindowSize);
    if (!hiddenAtLaunch) widget->show();
    co_return id;
}

QCoro::Task<void> InProcessMultiWindow::showWindow(QString windowId) {
    const std::shared_ptr<bool> alive = _alive;
    co_await nextTurn();
    if (!*alive) throw unknownWindow(windowId);
    Window &window = _require(windowId);
    if (!window.widget) co_return;
    window.widget->show();
    window.widget->raise();
    window.widget->activateWindow();
}

QCoro::Task<void> InProcessMultiWindow::hideWindow(QString windowId) {
    const std::shared_ptr<bool> alive = _alive;
    co_await nextTurn();
    if (!*alive) throw unknownWindow(windowId);
    Window &window = _require(windowId);
    if (window.widget) window.widget->hide();
}

QCoro::Task<void> InProcessMultiWindow::closeWindow(QString windowId) {
    const std::shared_ptr<bool> alive = _alive;
    co_await nextTurn();
    if (!*alive) throw unknownWindow(windowId);
    if (windowId == _mainWindowId) throw WindowChannelError(QStringLiteral("The main window is not closed this way"));
    Window &window = _require(windowId);
    // Closed at once for callers; the widget goes once the current event ends.
    window.handler = nullptr;
    // The widget exists until its deferred deletion, so this flag is what makes lookups fail from
    // now on.
    window.open = false;
    if (QWidget *widget = window.widget) {
        widget->hide();
        widget->deleteLater();
    }
}

QCoro::Task<std::optional<QString>> InProcessMultiWindow::invokeMethod(QString windowId, QString method,
                                                                       std::optional<QString> argument) {
    const std::shared_ptr<bool> alive = _alive;
    co_await nextTurn();
    if (!*alive) throw unknownWindow(windowId);
    const Window &window = _require(windowId);
    if (!window.handler) throw WindowChannelError(QStringLiteral("Window \"%1\" does not answer calls").arg(windowId));
    // A copy: the handler may be replaced or removed while it runs.
    const WindowMethodHandler handler = window.handler;
    // The entry is not used after this wait, as the facility may be gone by then; an exception
    // from the handler passes on to the caller.
    std::optional<QString> reply =
        co_await handler(WindowMethodCall{.method = std::move(method), .argument = std::move(argument)});
    co_return reply;
}

void InProcessMultiWindow::setMethodHandler(QString windowId, WindowMethodHandler handler) {
    if (Window *window = _open(windowId)) window->handler = std::move(handler);
}

QWidget *InProcessMultiWindow::windowWidget(const QString &windowId) const {
    auto it = _windows.find(windowId);
    return it == _windows.end() ? nullptr : it->second.widget.data();
}

bool InProcessMultiWindow::hasMethodHandler(const QString &windowId) const {
    auto it = _windows.find(windowId);
    // The same test as in _open, but without updating the entry.
    return it != _windows.end() && it->second.handler && it->second.open &&
           (!it->second.tracksWidget || it->second.widget);
}

} // namespace cv::platform

#include "runner/plugins/qt_window_manager_plugin.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QWindow>

#include "runner/plugins/close_request_filter.h"

namespace cv::runner {

QtWindowManagerPlugin::QtWindowManagerPlugin(QWidget *window)
    : _window(window), _closeFilter(std::make_unique<CloseRequestFilter>()) {
    if (_window) _window->installEventFilter(_closeFilter.get());
}

QtWindowManagerPlugin::~QtWindowManagerPlugin() {
    if (_window) _window->removeEventFilter(_closeFilter.get());
}

QCoro::Task<void> QtWindowManagerPlugin::ensureInitialized() { co_return; }

QCoro::Task<void> QtWindowManagerPlugin::waitUntilReadyToShow() {
    // The runner creates the native window before the application starts,
    // so it is ready as soon as it exists.
    if (_window) _window->winId();
    co_return;
}

void QtWindowManagerPlugin::setTitleBarHidden(bool hidden) {
    if (!_window || _window->windowFlags().testFlag(Qt::FramelessWindowHint) == hidden) return;
    // Changing window flags hides a visible window; keep it where it was.
    const bool wasVisible = _window->isVisible();
    const QPoint position = _window->pos();
    _window->setWindowFlag(Qt::FramelessWindowHint, hidden);
    _window->move(position);
    if (wasVisible) _window->show();
}

bool QtWindowManagerPlugin::isFullScreen() const { return _window && _window->isFullScreen(); }
bool QtWindowManagerPlugin::isMaximized() const { return _window && _window->isMaximized(); }
bool QtWindowManagerPlugin::isMinimized() const { return _window && _window->isMinimized(); }
bool QtWindowManagerPlugin::isFocused() const { return _window && _window->isActiveWindow(); }
bool QtWindowManagerPlugin::isVisible() const { return _window && _window->isVisible(); }

void QtWindowManagerPlugin::_setStateFlag(Qt::WindowState flag, bool on) {
    if (!_window) return;
    Qt::WindowStates states = _window->windowState();
    states.setFlag(flag, on);
    // setWindowState does not show a hidden window: the state applies when
    // it is shown.
    _window->setWindowState(states);
}

void QtWindowManagerPlugin::setFullScreen(bool on) { _setStateFlag(Qt::WindowFullScreen, on); }
void QtWindowManagerPlugin::maximize() { _setStateFlag(Qt::WindowMaximized, true); }
void QtWindowManagerPlugin::unmaximize() { _setStateFlag(Qt::WindowMaximized, false); }
void QtWindowManagerPlugin::minimize() { _setStateFlag(Qt::WindowMinimized, true); }

void QtWindowManagerPlugin::restore() {
    // A minimised window returns to the state it had before (maximised or
    // not); a window that is not minimised returns to its normal size.
    if (isMinimized())
        _setStateFlag(Qt::WindowMinimized, false);
    else
        _setStateFlag(Qt::WindowMaximized, false);
}

void QtWindowManagerPlugin::show() {
    if (!_window) return;
    _window->show();
    _window->raise();
    _window->activateWindow();
}

void QtWindowManagerPlugin::hide() {
    if (_window) _window->hide();
}

void QtWindowManagerPlugin::focus() {
    if (!_window) return;
    _window->raise();
    _window->activateWindow();
}

void QtWindowManagerPlugin::close() {
    if (_window) _window->close();
}

void QtWindowManagerPlugin::startDragging() {
    if (_window && _window->windowHandle()) _window->windowHandle()->startSystemMove();
}

void QtWindowManagerPlugin::setBackgroundColor(const QColor &color) {
    if (!_window) return;
    QPalette palette = _window->palette();
    palette.setColor(QPalette::Window, color);
    _window->setPalette(palette);
    // A fully transparent background means the application's view paints
    // every pixel itself, so the window paints nothing underneath. (A
    // see-through window would need an alpha visual chosen before the
    // native window exists, which is not wanted here.)
    _window->setAutoFillBackground(color.alpha() > 0);
}

void QtWindowManagerPlugin::setIcon(const QString &path) {
    if (!_window) return;
    const QIcon icon(path);
    // A missing or unreadable file keeps the current icon.
    if (!QFileInfo(path).isFile() || icon.availableSizes().isEmpty()) return;
    _window->setWindowIcon(icon);
    // The application's icon too, so the other windows of this process (the
    // console window) carry it as well.
    QApplication::setWindowIcon(icon);
}

void QtWindowManagerPlugin::setPreventClose(bool prevent) { _closeFilter->preventClose = prevent; }
bool QtWindowManagerPlugin::isPreventClose() const { return _closeFilter->preventClose; }
void QtWindowManagerPlugin::setCloseHandler(std::function<void()> handler) {
    _closeFilter->handler = std::move(handler);
}

void QtWindowManagerPlugin::destroy() {
    if (!_window) return;
    _closeFilter->bypass = true;
    _window->close();
    _closeFilter->bypass = false;
}

} // namespace cv::runner

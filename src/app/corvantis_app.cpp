#include "app/corvantis_app.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/app_theme.h"
#include "data/services/core/logger.h"
#include "ui/console/debug_command_runner.h"
#include "util/async.h"

namespace cv {

CorvantisApp::CorvantisApp(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CorvantisApp"));
    setAutoFillBackground(false);
    setPalette(appThemePalette());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _layers = new RootLayers(this);
    layout->addWidget(_layers);

    _lifecycle = new AppLifecycleObserver(this);
    connect(_lifecycle, &AppLifecycleObserver::stateChanged, this, &CorvantisApp::didChangeAppLifecycleState);
    qApp->installEventFilter(this);
    // The first foreground run happens once the event loop turns.
    QTimer::singleShot(0, this, [this] { _startForeground(); });
}

CorvantisApp::~CorvantisApp() {
    qApp->removeEventFilter(this);
    if (_console.windows) _console.windows->setMethodHandler(_console.windowId, {});
    Logger::clearLogWindowHook();
    if (_actions.onBackground) _actions.onBackground();
    // Last, so the lines of taking the live connection down reach the file.
    startDetached(Logger::close(), QStringLiteral("Log close"));
}

void CorvantisApp::setDockedConsoleOn(bool on) {
    if (_consoleSet && on != _dockedConsole) {
        // Each appearance is a new console; hiding it ends it.
        _layers->setDockedConsole(on ? _makeDockedConsole() : nullptr);
    }
    _dockedConsole = on;
    _layers->setDockedConsoleVisible(on);
}

void CorvantisApp::didChangeAppLifecycleState(AppLifecycleState state) {
    switch (state) {
    case AppLifecycleState::resumed:
        _startForeground();
        break;
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
        if (_actions.onBackground) _actions.onBackground();
        break;
    case AppLifecycleState::inactive:
    case AppLifecycleState::hidden:
        break;
    }
}

void CorvantisApp::_startForeground() {
    if (_actions.onForeground) startDetached(_actions.onForeground(), QStringLiteral("Foreground connect"));
}

void CorvantisApp::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    _noteFirstFrame();
}

void CorvantisApp::_noteFirstFrame() {
    if (_firstFrameSeen) return;
    _firstFrameSeen = true;
    // Report after this paint has been flushed to the window.
    QTimer::singleShot(0, this, [this] {
        emit firstFramePainted();
        if (_afterFirstFrame) _afterFirstFrame();
    });
}

bool CorvantisApp::eventFilter(QObject *watched, QEvent *event) {
    // The pages cover the root entirely, so the first frame is the first
    // paint of the root or of anything inside it.
    if (!_firstFrameSeen && event->type() == QEvent::Paint && watched->isWidgetType() &&
        (watched == this || isAncestorOf(static_cast<QWidget *>(watched)))) {
        _noteFirstFrame();
    }
    if (_onKey(watched, event)) return true;
    return QWidget::eventFilter(watched, event);
}

} // namespace cv

/*
 * Turns Qt's application-state and about-to-quit signals into the one lifecycle signal the root
 * widget acts on.
 */
#include "app/app_lifecycle.h"

#include <QGuiApplication>

namespace cv {

AppLifecycleState lifecycleStateFromQt(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    // Reached only for a value outside the cases above; inactive leaves the root's connections as
    // they are.
    return AppLifecycleState::inactive;
}

AppLifecycleObserver::AppLifecycleObserver(QObject *parent) : QObject(parent) {
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Without a QGuiApplication nothing is connected, so one must exist before the observer is
    // built.
    if (!app) return;
    connect(app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { emit stateChanged(lifecycleStateFromQt(state)); });
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { emit stateChanged(AppLifecycleState::detached); });
}

} // namespace cv

#pragma once
// The application's lifecycle as the root reacts to it, mapped from Qt's
// application states: active is resumed, inactive is inactive, hidden is
// hidden, suspended is paused, and quitting is detached.

#include <QObject>
#include <Qt>

namespace cv {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

AppLifecycleState lifecycleStateFromQt(Qt::ApplicationState state);

// Emits the lifecycle state on every change of Qt's application state and
// `detached` when the application is about to quit.
class AppLifecycleObserver : public QObject {
    Q_OBJECT
public:
    explicit AppLifecycleObserver(QObject *parent = nullptr);

signals:
    void stateChanged(cv::AppLifecycleState state);
};

} // namespace cv

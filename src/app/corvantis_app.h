#pragma once
// The root of the application: the layered view (pages under the overlays and
// the title bar) and the root state, which keeps the live connection in step
// with the application's lifecycle and owns the docked-console flag.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "app/app_lifecycle.h"
#include "app/root_layers.h"

namespace cv {

class CorvantisApp : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kTitle = "Corvantis";

    explicit CorvantisApp(QWidget *parent = nullptr);
    ~CorvantisApp() override;

    RootLayers *layers() const { return _layers; }
    bool isDockedConsoleOn() const { return _dockedConsole; }
    void setDockedConsoleOn(bool on);

    // Reacts to one lifecycle change (exposed for tests).
    void didChangeAppLifecycleState(AppLifecycleState state);

    // What the root does on the way to the foreground and back; start-up
    // fills these with the live-connection services once they exist.
    struct ForegroundActions {
        std::function<QCoro::Task<void>()> onForeground;
        std::function<void()> onBackground;
    };
    void setForegroundActions(ForegroundActions actions) { _actions = std::move(actions); }

    // Runs once, after the first frame has been painted.
    void setAfterFirstFrame(std::function<void()> action) { _afterFirstFrame = std::move(action); }

signals:
    void firstFramePainted();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _startForeground();
    void _noteFirstFrame();

    RootLayers *_layers = nullptr;
    AppLifecycleObserver *_lifecycle = nullptr;
    ForegroundActions _actions;
    std::function<void()> _afterFirstFrame;
    bool _firstFrameSeen = false;
    bool _dockedConsole = false;
};

} // namespace cv

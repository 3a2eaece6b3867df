#pragma once
// The page of "/": runs the start decision once and shows its screen in its
// own place (the route "/" stays beneath it). While it waits it shows the
// splash content; an offline result shows the server-offline view, whose
// 5 s retries run the decision again.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/auth/splash_controller.h"
#include "ui/runtime/animation_controller.h"
#include "util/lifetime_guard.h"

class QStackedLayout;

namespace cv::ui {

class ServerOfflineView;
class SplashContent;

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    // Builds the page of a route (the router's), for the chosen screen.
    using PageFactory = std::function<QWidget *(const QString &route, const QVariant &argument)>;

    SplashScreen(ShellServices services, PageFactory pages, QWidget *parent = nullptr);
    ~SplashScreen() override;

    // Runs the decision unless one runs already, then shows its outcome.
    void runCheck();
    bool isChecking() const { return _checking; }
    const std::optional<StartDecision> &decision() const { return _decision; }
    // The widget shown now: the splash content, the offline view or the chosen screen.
    QWidget *shown() const { return _shown; }

signals:
    void decided();

private:
    QCoro::Task<void> _check();
    void _show(const StartDecision &decision);
    void _replaceShown(QWidget *widget);

    std::shared_ptr<SplashController> _controller;
    PageFactory _pages;
    QStackedLayout *_stack;
    QPointer<QWidget> _shown;
    std::optional<StartDecision> _decision;
    bool _checking = false;
    LifetimeGuard _lifetime;
};

// The waiting content: the pulsing indigo glow, the logo faded in over
// 800 ms and the 44 × 44 orbital loader on a 3 s loop.
class SplashContent : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kLoaderMs = 3000;
    static constexpr qint64 kFadeMs = 800;
    explicit SplashContent(QWidget *parent = nullptr);
    double loaderValue() const { return _loader.value(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _frame();

    AnimationController _loader{kLoaderMs, this};
    AnimationController _fade{kFadeMs, this};
    QWidget *_glow;
    QWidget *_column;
    QWidget *_loaderView;
};

} // namespace cv::ui

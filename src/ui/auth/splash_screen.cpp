/*
 * Hosts whatever the start decision leads to: first the splash, then the offline view or a page
 * from the factory, in a stack that holds one lasting widget at a time. runCheck starts a detached
 * check, _check awaits the controller and _show swaps the widget. The offline view's retry leads
 * back to runCheck. A lifetime token guards the code that runs after the wait, since the screen
 * may be gone by then.
 */
#include "ui/auth/splash_screen.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>

#include "ui/auth/server_offline_view.h"
#include "ui/auth/shell_widgets.h"
#include "ui/runtime/geometry.h"
#include "util/async.h"

namespace cv::ui {

SplashScreen::SplashScreen(ShellServices services, PageFactory pages, QWidget *parent)
    : QWidget(parent), _controller(chat::makeController<SplashController>(std::move(services))),
      _pages(std::move(pages)) {
    setObjectName(QStringLiteral("splashScreen"));
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    // Shown before the check starts, because a check that needs no waiting could already replace
    // it.
    _replaceShown(new SplashContent);
    runCheck();
}

// Expired first, so a check that resumes later sees a dead token and leaves the members alone.
SplashScreen::~SplashScreen() {
    _lifetime.expire();
    _controller->dispose();
}

// One check at a time. A check may wait 12 s for the identity while the offline view calls every 5
// s, so calls made in between are dropped here.
void SplashScreen::runCheck() {
    if (_checking) return;
    _checking = true;
    startDetached(_check(), QStringLiteral("Start decision"));
}

QCoro::Task<void> SplashScreen::_check() {
    const LifetimeToken lifetime = _lifetime.token();
    // The local shared pointer keeps the controller alive through the await, even if the screen is
    // destroyed meanwhile.
    const std::shared_ptr<SplashController> controller = _controller;
    StartDecision decision;
    try {
        decision = co_await controller->determineStartScreen();
    } catch (...) {
        // Reading the token failed: the login.
        decision = StartDecision{.result = SplashResult::login, .identity = {}, .token = {}, .colour = {}};
    }
    if (!lifetime.alive()) co_return;
    // Cleared before the new view is shown, so that its retry can start a check; the decision is
    // stored before the signal, so listeners find it in place.
    _checking = false;
    _decision = decision;
    _show(decision);
    emit decided();
}

void SplashScreen::_show(const StartDecision &decision) {
    if (decision.result == SplashResult::serverOffline) {
        // A further offline result keeps the running view and its timers.
        if (qobject_cast<ServerOfflineView *>(_shown.data())) return;
        _replaceShown(new ServerOfflineView(_lifetime.guard([this] { runCheck(); }), true));
        return;
    }
    const std::optional<RouteChoice> choice = routeFor(decision);
    // Without a route or a page factory the current widget simply stays.
    if (!choice || !_pages) return;
    _replaceShown(_pages(choice->route, choice->argument));
}

// The new widget becomes current before the old one leaves the stack, so there is no moment
// without a page. A null widget, as a factory may return, changes nothing.
void SplashScreen::_replaceShown(QWidget *widget) {
    if (!widget) return;
    QWidget *previous = _shown;
    _stack->addWidget(widget);
    _stack->setCurrentWidget(widget);
    _shown = widget;
    if (previous) {
        // Deleted later: the replaced view may be the one whose retry runs now.
        if (auto *offline = qobject_cast<ServerOfflineView *>(previous)) offline->stopTimers();
        _stack->removeWidget(previous);
        previous->deleteLater();
    }
}

SplashContent::SplashContent(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("splashContent"));
    // Tells Qt not to clear the background first, so paintEvent has to fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _glow = new GlowDiscView(paintGlowDisc, {}, this);
    _column = new QWidget(this);
    auto *layout = new QVBoxLayout(_column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch();
    addStatusLogo(layout, 0.10);
    layout->addSpacing(52);
    _loaderView = new OrbitalLoaderView(paintOrbitalLoader, {});
    _loaderView->setObjectName(QStringLiteral("splashLoader"));
    _loaderView->setFixedSize(44, 44);
    layout->addWidget(_loaderView, 0, Qt::AlignHCenter);
    layout->addStretch();
    auto *fade = new QGraphicsOpacityEffect(_column);
    fade->setOpacity(0);
    _column->setGraphicsEffect(fade);
    // At full opacity the effect is removed, which also deletes it; otherwise the column would
    // keep being rendered through an offscreen image for each loader frame. The cast then yields
    // null, so a later tick does nothing.
    connect(&_fade, &AnimationController::valueChanged, this, [this](double value) {
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(_column->graphicsEffect())) {
            effect->setOpacity(value);
            if (value >= 1) _column->setGraphicsEffect(nullptr);
        }
    });
    connect(&_loader, &AnimationController::valueChanged, this, &SplashContent::_frame);
    // Gives both views their values before the first paint, ahead of the first animation tick.
    _frame();
    _loader.repeat();
    _fade.forward();
}

// One loader value drives both views. The glow's opacity is 0.09 at t = 0 and peaks at 0.11 at t =
// 0.625, where the sine reaches 1.
void SplashContent::_frame() {
    const double t = _loader.value();
    static_cast<GlowDiscView *>(_glow)->setParams(
        {.colour = argb(0xFF6366F1), .alpha = 0.07 + 0.04 * (0.5 + 0.5 * std::sin(0.8 * kPi * t)), .diameter = 320});
    static_cast<OrbitalLoaderView *>(_loaderView)
        ->setParams(
            {.t = t, .outer = argb(0xFF6366F1), .inner = argb(0xFF8B5CF6), .look = OrbitalLoaderLook::splash()});
}

void SplashContent::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

// Placed by hand because the glow and the column overlap. In an 800 x 600 view the centre is (399,
// 299), so the glow's corner lands at (239, 139); lower() keeps it behind the column.
void SplashContent::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _column->setGeometry(rect());
    _glow->setGeometry(QRect(0, 0, 320, 320).translated(rect().center() - QPoint(160, 160)));
    _glow->lower();
}

} // namespace cv::ui

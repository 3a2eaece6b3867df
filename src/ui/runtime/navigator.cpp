/*
 * Keeps a stack of pages of which only the top one is live, and animates each change with a
 * picture of the moving page instead of the page itself. Each operation changes _routes first,
 * then closes the dialogs of leaving pages, starts the fade, notifies the observer and resolves
 * the results of routes that left. _fadeIn and _fadeOut set up the one snapshot layer and
 * _finishTransition puts everything back to rest; it runs when the animation ends and also before
 * a new one starts, so two changes never overlap.
 */
#include "ui/runtime/navigator.h"

#include <QApplication>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

#include "ui/runtime/curves.h"
#include "ui/runtime/modal_host.h"
#include "util/freed_memory.h"

namespace cv::ui {

// Paints a snapshot of a page at the transition's opacity above the live
// pages. It is shown only while a transition runs and swallows all input
// meanwhile: the page under it must not take a second click (a double click
// would push twice), and the page fading in is not live yet.
class Navigator::SnapshotLayer : public QWidget {
public:
    explicit SnapshotLayer(QWidget *parent) : QWidget(parent) {
        setFocusPolicy(Qt::NoFocus);
        hide();
    }
    QPixmap pixmap;
    double opacity = 0;
    double dx = 0;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setOpacity(opacity);
        painter.drawPixmap(QPointF(dx, 0), pixmap);
    }
    bool event(QEvent *event) override {
        // Returning true for these events also stops Qt from offering them to the navigator and
        // the widgets above it.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

Navigator::Navigator(QWidget *parent)
    : QWidget(parent), _observer(new RouteObserver()), _transition(kTransitionMs), _snapshot(new SnapshotLayer(this)) {
    _observer->setParent(this);
    connect(&_transition, &AnimationController::valueChanged, this, [this](double v) { _paintTransition(v); });
    connect(&_transition, &AnimationController::statusChanged, this, [this](AnimationStatus status) {
        // A push ends as completed and a pop, which runs in reverse, as dismissed; both need the
        // same clean-up.
        if (status == AnimationStatus::completed || status == AnimationStatus::dismissed) _finishTransition();
    });
}

void Navigator::_paintTransition(double v) {
    if (_running == PageTransition::slide) {
        // The slide runs the same curves both ways, so a pop is the push
        // played backwards: the fade over the first 55 %, the slide over all.
        _snapshot->opacity = curves::easeOut().transform(std::min(v / 0.55, 1.0));
        // The offset shrinks from 12 % of the width to nothing: in a window 1000 wide the snapshot
        // starts 120 to the right. The opacity is already full at v = 0.55, so the rest of the way
        // is movement only.
        _snapshot->dx = (1.0 - curves::easeOutCubic().transform(v)) * 0.12 * width();
    } else {
        // Forward (push): ease-out; reverse (pop): ease-in.
        _snapshot->opacity = _fadingOut ? curves::easeIn().transform(v) : curves::easeOut().transform(v);
        // A slide that ran backwards ends with its full offset, which a later fade must not
        // inherit.
        _snapshot->dx = 0;
    }
    _snapshot->update();
}

Navigator::~Navigator() {
    // The animation stops before the routes go, and each caller still waiting on a route then gets
    // a null result.
    _transition.stop();
    for (auto &route : _routes)
        route->result.resolve(QVariant());
}

Navigator *Navigator::of(const QWidget *widget) {
    for (QWidget *w = const_cast<QWidget *>(widget); w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<Navigator *>(w)) return navigator;
    return nullptr;
}

std::shared_ptr<Route> Navigator::_makeRoute(QWidget *page, RouteSettings settings) {
    auto route = std::make_shared<Route>();
    route->settings = std::move(settings);
    route->page = page;
    // The navigator now owns the page. Changing the parent also hides a widget, so the page stays
    // unseen until _showOnTop.
    page->setParent(this);
    page->setGeometry(rect());
    return route;
}

// Static and taking its argument by value, so the waiting coroutine holds no pointer to the
// navigator and may outlast it.
QCoro::Task<QVariant> Navigator::_awaitResult(Deferred<QVariant> result) { co_return co_await result; }

QCoro::Task<QVariant> Navigator::pushNamed(QString name, QVariant argument) {
    RouteSettings settings{name, argument};
    // Without a factory an empty widget serves as the page, so the route still has something to
    // show.
    QWidget *page = _factory ? _factory(settings) : new QWidget();
    return push(page, settings);
}

QCoro::Task<QVariant> Navigator::pushNamed(QString name, QVariant argument, PageTransition transition) {
    RouteSettings settings{name, argument};
    QWidget *page = _factory ? _factory(settings) : new QWidget();
    return push(page, settings, transition);
}

QCoro::Task<QVariant> Navigator::push(QWidget *page, RouteSettings settings) {
    return push(page, std::move(settings), PageTransition::fade);
}

QCoro::Task<QVariant> Navigator::push(QWidget *page, RouteSettings settings, PageTransition transition) {
    // Read before the new route goes on the stack, since afterwards both calls would answer with
    // the new page.
    const QString previous = currentRouteName();
    QWidget *previousPage = currentPage();
    auto route = _makeRoute(page, std::move(settings));
    route->transition = transition;
    _routes.push_back(route);
    _showOnTop(*route);
    // Has to follow push_back: with no replaced page, _fadeIn takes the second route from the top
    // as the one to fade over.
    _fadeIn(page, nullptr, transition);
    emit _observer->didPush(route->settings.name, previous);
    emit _observer->didPushPage(page, previousPage);
    if (previousPage) emit _observer->covered(previousPage);
    return _awaitResult(route->result);
}

bool Navigator::pop(const QVariant &result) {
    if (!canPop()) return false;
    // This reference keeps the route's name, page pointer and result usable after it has left the
    // stack.
    auto route = _routes.back();
    _routes.pop_back();
    QWidget *uncovered = currentPage();
    // Pages below the top are hidden, so this one must be shown for the leaving page to fade out
    // over it.
    if (uncovered) uncovered->show();
    _closeDialogsOf({route->page}, false);
    _fadeOut(route->page, uncovered, route->transition);
    emit _observer->didPop(route->settings.name, currentRouteName());
    emit _observer->didPopPage(route->page, uncovered);
    if (uncovered) emit _observer->uncovered(uncovered);
    // Resolved last, when the stack, dialogs and observers are up to date, but without waiting for
    // the fade to end.
    route->result.resolve(result);
    return true;
}

QCoro::Task<QVariant> Navigator::replaceNamed(QString name, QVariant argument, QVariant result) {
    RouteSettings settings{name, argument};
    QWidget *page = _factory ? _factory(settings) : new QWidget();
    std::shared_ptr<Route> old;
    if (!_routes.empty()) {
        old = _routes.back();
        _routes.pop_back();
    }
    auto route = _makeRoute(page, settings);
    _routes.push_back(route);
    _showOnTop(*route);
    // The old route is already gone here, so a size of 1 means it was the only one and dialogs
    // without an owner close as well. Replacing the top of two routes leaves a size of 2, and
    // those dialogs stay open.
    if (old) _closeDialogsOf({old->page}, _routes.size() == 1);
    // The old page stays visible under the fade, and _finishTransition deletes it afterwards.
    _fadeIn(page, old ? old->page.data() : nullptr);
    if (old) {
        emit _observer->didReplace(name, old->settings.name);
        emit _observer->didReplacePage(page, old->page);
        old->result.resolve(result);
    } else {
        emit _observer->didPush(name, QString());
        emit _observer->didPushPage(page, nullptr);
    }
    return _awaitResult(route->result);
}

QCoro::Task<QVariant> Navigator::pushNamedAndRemoveUntil(QString name, QVariant argument,
                                                         std::function<bool(const Route &)> keep) {
    RouteSettings settings{name, argument};
    QWidget *page = _factory ? _factory(settings) : new QWidget();
    const QString previous = currentRouteName();
    QWidget *previousPage = currentPage();
    auto route = _makeRoute(page, settings);
    std::vector<std::shared_ptr<Route>> removed;
    // Stops at the first route that keep accepts, even if routes further down would be refused.
    // With A, B, C and a keep that accepts A, removed becomes C, B.
    while (!_routes.empty() && !(keep && keep(*_routes.back()))) {
        removed.push_back(_routes.back());
        _routes.pop_back();
    }
    _routes.push_back(route);
    _showOnTop(*route);
    std::vector<QWidget *> removedPages;
    for (const auto &gone : removed)
        removedPages.push_back(gone->page);
    _closeDialogsOf(removedPages, _routes.size() == 1);
    // The list runs from the top down, so its front is the page the user was looking at. It alone
    // is needed for the fade; the other removed pages were hidden and can go at once.
    QWidget *formerTop = removed.empty() ? nullptr : removed.front()->page.data();
    for (std::size_t i = 1; i < removed.size(); ++i)
        if (removed[i]->page) removed[i]->page->deleteLater();
    _fadeIn(page, formerTop);
    emit _observer->didPush(name, previous);
    emit _observer->didPushPage(page, previousPage);
    // A former top page that was removed is reported by didRemovePage below, not as covered.
    if (previousPage && removed.empty()) emit _observer->covered(previousPage);
    for (auto &gone : removed) {
        emit _observer->didRemove(gone->settings.name);
        emit _observer->didRemovePage(gone->page);
        // Callers waiting on removed routes get a null result, from the top down.
        gone->result.resolve(QVariant());
    }
    return _awaitResult(route->result);
}

QWidget *Navigator::currentPage() const { return _routes.empty() ? nullptr : _routes.back()->page.data(); }

QString Navigator::currentRouteName() const { return _routes.empty() ? QString() : _routes.back()->settings.name; }

QStringList Navigator::routeNames() const {
    QStringList names;
    for (const auto &route : _routes)
        names << route->settings.name;
    return names;
}

bool Navigator::isTransitioning() const { return _transition.isAnimating(); }

void Navigator::_closeDialogsOf(const std::vector<QWidget *> &pages, bool wholeStack) {
    ModalHost *host = ModalHost::of(this);
    if (!host || host->openCount() == 0) return;
    // This has to happen while the pages still exist: once an owner is destroyed, its dialog
    // counts as ownerless and closeOwnedBy(page) no longer finds it.
    for (QWidget *page : pages)
        if (page) host->closeOwnedBy(page);
    // A null page matches no owner, so this call picks only the dialogs without a living one.
    if (wholeStack) host->closeOwnedBy(nullptr, true);
}

void Navigator::_showOnTop(Route &route) {
    if (route.page) {
        route.page->show();
        route.page->raise();
    }
    // Raising the page put it above the snapshot layer, which must stay on top to cover it and
    // take its input.
    _snapshot->raise();
}

void Navigator::_fadeIn(QWidget *page, QWidget *replaced, PageTransition transition) {
    // There is one snapshot and one _leaving slot, so a change still running is completed first;
    // otherwise its leaving page would be overwritten and not deleted.
    _finishTransition();
    // The page the new one fades in over: a page it replaced, or the route below.
    QWidget *under = replaced;
    // The new route is already on the stack, so with three routes this is index 1.
    if (!under && _routes.size() > 1) under = _routes[_routes.size() - 2]->page;
    if (!page || !under) {
        // The first page appears at once.
        if (replaced) {
            replaced->deleteLater();
            returnFreedMemorySoon();
        }
        return;
    }
    // _finishTransition has just hidden every page on the stack but the top one.
    under->show();
    if (replaced) _leaving = replaced;
    page->setGeometry(rect());
    _snapshot->setGeometry(rect());
    // Taken after the page has its final size and before it is hidden, so the picture matches what
    // appears when the fade ends.
    _snapshot->pixmap = page->grab();
    _snapshot->opacity = 0;
    _snapshot->show();
    _snapshot->raise();
    page->hide(); // the snapshot stands in for it until the fade ends
    _holdInput();
    _fadingOut = false;
    // _paintTransition reads _running and _fadingOut at each step, so both are set before the
    // animation starts.
    _running = transition;
    _transition.setDuration(transition == PageTransition::slide ? kSlideTransitionMs : kTransitionMs);
    _transition.forward(0.0);
}

void Navigator::_fadeOut(QWidget *leaving, QWidget *uncovered, PageTransition transition) {
    // The route is already off the stack, so this also leaves the uncovered page as the visible
    // one.
    _finishTransition();
    if (!leaving) return;
    _snapshot->setGeometry(rect());
    _snapshot->pixmap = leaving->grab();
    // Starts fully opaque in the leaving page's place, so hiding that page causes no visible jump.
    _snapshot->opacity = 1;
    _snapshot->show();
    _snapshot->raise();
    leaving->hide();
    _holdInput();
    _leaving = leaving;
    _fadingOut = true;
    _running = transition;
    Q_UNUSED(uncovered);
    _transition.setDuration(transition == PageTransition::slide ? kSlideTransitionMs : kTransitionMs);
    // Runs from 1 down to 0, which plays the curves of a push backwards.
    _transition.reverse(1.0);
}

void Navigator::_holdInput() {
    // Keys would still reach a focused widget on the page underneath.
    QWidget *focused = QApplication::focusWidget();
    // Focus outside the navigator, for example in an open dialog, is left alone.
    if (focused && isAncestorOf(focused)) _snapshot->setFocus(Qt::OtherFocusReason);
}

void Navigator::_finishTransition() {
    _transition.stop();
    // Checked before the layer is hidden, because Qt takes the focus away from a widget that
    // hides.
    if (_snapshot->hasFocus()) {
        // Give the keyboard to the page now on top.
        if (QWidget *top = currentPage()) {
            // After a push the page is still hidden at this point and has to be visible to take
            // the focus.
            top->show();
            // The child that last had the focus in this page, or null if none did; coming back to
            // a page thus restores the user's place.
            QWidget *target = top->focusWidget();
            (target ? target : top)->setFocus(Qt::OtherFocusReason);
        }
    }
    _snapshot->hide();
    // Frees the page-sized picture between transitions.
    _snapshot->pixmap = QPixmap();
    // Set after a pop or a replacement. After a plain push it is null, because the page below
    // stays on the stack.
    if (_leaving) {
        _leaving->deleteLater();
        _leaving = nullptr;
        // What the page held (its layers, lists, pictures) goes back to the system.
        returnFreedMemorySoon();
    }
    // Only the top page is live; the pages below are hidden.
    for (std::size_t i = 0; i < _routes.size(); ++i) {
        if (!_routes[i]->page) continue;
        // True for the last route only; this is also what reveals a pushed page once its snapshot
        // is gone.
        _routes[i]->page->setVisible(i + 1 == _routes.size());
    }
}

void Navigator::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Hidden pages are resized too, so they already fit when a pop uncovers them.
    for (auto &route : _routes)
        if (route->page) route->page->setGeometry(rect());
    _snapshot->setGeometry(rect());
}

} // namespace cv::ui

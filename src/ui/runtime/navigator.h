#pragma once
// A stack of full-window pages. Pushing a route returns a task that
// completes with the result the route is popped with (a null QVariant when
// it is removed without one). Every page change fades the incoming page in
// over the page underneath (or the leaving page out) using a snapshot of the
// page, so the live widgets are not repainted during the fade. While a fade
// runs, input reaches no page. Dialogs a removed page opened (see
// ModalOptions::owner) close with it; replacing the whole stack closes every
// dialog that has no owner left on screen.

#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "ui/runtime/animation_controller.h"
#include "util/deferred.h"

namespace cv::ui {

struct RouteSettings {
    QString name;
    QVariant argument;
};

// How a route's page comes in and leaves. `slide` is the settings family's
// transition: 320 ms, a slide from 0.12 of the width plus a fade.
enum class PageTransition { fade, slide };

class Route {
public:
    RouteSettings settings;
    PageTransition transition = PageTransition::fade;
    QPointer<QWidget> page;
    Deferred<QVariant> result;
};

// Told about every page change. The route-name signals suit logging and
// analytics; screens use the page signals (pages pushed without a name are
// reported too) or, simplest, covered/uncovered with their own page.
class RouteObserver : public QObject {
    Q_OBJECT
signals:
    void didPush(const QString &route, const QString &previousRoute);
    void didPop(const QString &route, const QString &previousRoute);
    void didReplace(const QString &newRoute, const QString &oldRoute);
    void didRemove(const QString &route);

    void didPushPage(QWidget *page, QWidget *previousPage);
    void didPopPage(QWidget *page, QWidget *previousPage);
    void didReplacePage(QWidget *newPage, QWidget *oldPage);
    void didRemovePage(QWidget *page);
    // `page` stopped being the top page while staying on the stack (a page
    // was pushed over it), or became the top page again (the page over it
    // left). A page removed from the stack gets neither: it is removed.
    void covered(QWidget *page);
    void uncovered(QWidget *page);
};

class Navigator : public QWidget {
    Q_OBJECT
public:
    // Builds the page of a named route; must always return a page.
    using RouteFactory = std::function<QWidget *(const RouteSettings &)>;
    // How long a page change fades.
    static constexpr qint64 kTransitionMs = 300;
    static constexpr qint64 kSlideTransitionMs = 320;

    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The nearest navigator that is `widget` or holds it (nullptr when none).
    static Navigator *of(const QWidget *widget);

    void setRouteFactory(RouteFactory factory) { _factory = std::move(factory); }
    RouteObserver *observer() const { return _observer; }

    QCoro::Task<QVariant> pushNamed(QString name, QVariant argument = {});
    // Pushes a page that is not in the route table.
    QCoro::Task<QVariant> push(QWidget *page, RouteSettings settings = {});
    // Pushes with the given transition (popping plays it backwards).
    QCoro::Task<QVariant> push(QWidget *page, RouteSettings settings, PageTransition transition);
    QCoro::Task<QVariant> pushNamed(QString name, QVariant argument, PageTransition transition);
    // Pops the top route with `result`; the last route is never popped.
    bool pop(const QVariant &result = {});
    bool canPop() const { return _routes.size() > 1; }
    // Replaces the top route (which completes with `result`).
    QCoro::Task<QVariant> replaceNamed(QString name, QVariant argument = {}, QVariant result = {});
    // Pushes the route and removes every route below it for which `keep`
    // answers false, from the top down, stopping at the first it keeps
    // (nullptr: remove all).
    QCoro::Task<QVariant> pushNamedAndRemoveUntil(QString name, QVariant argument = {},
                                                  std::function<bool(const Route &)> keep = nullptr);

    int depth() const { return static_cast<int>(_routes.size()); }
    QWidget *currentPage() const;
    QString currentRouteName() const;
    QStringList routeNames() const;
    bool isTransitioning() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class SnapshotLayer;
    std::shared_ptr<Route> _makeRoute(QWidget *page, RouteSettings settings);
    void _showOnTop(Route &route);
    void _fadeIn(QWidget *page, QWidget *replaced, PageTransition transition = PageTransition::fade);
    void _fadeOut(QWidget *leaving, QWidget *uncovered, PageTransition transition = PageTransition::fade);
    void _paintTransition(double value);
    void _finishTransition();
    void _holdInput();
    // Closes the in-window dialogs of pages leaving the stack (every
    // ownerless one too when `wholeStack`).
    void _closeDialogsOf(const std::vector<QWidget *> &pages, bool wholeStack);
    static QCoro::Task<QVariant> _awaitResult(Deferred<QVariant> result);

    RouteFactory _factory;
    RouteObserver *_observer;
    std::vector<std::shared_ptr<Route>> _routes;
    AnimationController _transition;
    SnapshotLayer *_snapshot;
    QPointer<QWidget> _leaving; // a popped page kept until its fade ends
    bool _fadingOut = false;
    PageTransition _running = PageTransition::fade;
};

} // namespace cv::ui

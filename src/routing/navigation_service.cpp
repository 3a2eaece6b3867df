/*
 * Gives code without a screen a way to navigate and show snackbars through whichever navigator is
 * currently set. Calls go out through _state(), which logs when there is none. Page events come
 * back the other way, relayed from the navigator's observer to one owned by the service.
 * Subscribers attach to the owned observer, so their connections survive a change of navigator.
 */
#include "routing/navigation_service.h"

#include "data/services/core/logger.h"

namespace cv {

NavigationService::NavigationService(SnackbarPresenter presenter)
    : _presentSnackbar(std::move(presenter)), _observer(std::make_unique<ui::RouteObserver>()) {}

NavigationService::~NavigationService() {
    // Cut before the members are destroyed, so no page event reaches _observer during teardown.
    for (const auto &connection : _forwarding)
        QObject::disconnect(connection);
}

void NavigationService::setNavigator(ui::Navigator *navigator) {
    // The old links go first. Otherwise setting the same navigator twice would deliver each event
    // twice, and a replaced navigator would still report its pages.
    for (const auto &connection : _forwarding)
        QObject::disconnect(connection);
    _forwarding.clear();
    _navigator = navigator;
    if (!navigator) return;
    auto *source = navigator->observer();
    auto *target = _observer.get();
    // Signals are connected to signals, so each event is emitted again unchanged. A signal missing
    // from this list would never reach the service's subscribers.
    _forwarding << QObject::connect(source, &ui::RouteObserver::didPush, target, &ui::RouteObserver::didPush)
                << QObject::connect(source, &ui::RouteObserver::didPop, target, &ui::RouteObserver::didPop)
                << QObject::connect(source, &ui::RouteObserver::didReplace, target, &ui::RouteObserver::didReplace)
                << QObject::connect(source, &ui::RouteObserver::didRemove, target, &ui::RouteObserver::didRemove)
                << QObject::connect(source, &ui::RouteObserver::didPushPage, target, &ui::RouteObserver::didPushPage)
                << QObject::connect(source, &ui::RouteObserver::didPopPage, target, &ui::RouteObserver::didPopPage)
                << QObject::connect(source, &ui::RouteObserver::didReplacePage, target,
                                    &ui::RouteObserver::didReplacePage)
                << QObject::connect(source, &ui::RouteObserver::didRemovePage, target,
                                    &ui::RouteObserver::didRemovePage)
                << QObject::connect(source, &ui::RouteObserver::covered, target, &ui::RouteObserver::covered)
                << QObject::connect(source, &ui::RouteObserver::uncovered, target, &ui::RouteObserver::uncovered);
}

ui::Navigator *NavigationService::_state() const {
    // _navigator is a QPointer, so it also reads as null once the navigator has been deleted
    // without setNavigator(nullptr).
    if (!_navigator) Logger::error(QStringLiteral("NavigationService: navigator not ready"));
    return _navigator;
}

QCoro::Task<QVariant> NavigationService::navigateTo(QString route) {
    QPointer<ui::Navigator> navigator = _state();
    if (!navigator) co_return QVariant();
    co_return co_await navigator->pushNamed(route);
}

QCoro::Task<QVariant> NavigationService::replaceWith(QString route, QVariant argument) {
    QPointer<ui::Navigator> navigator = _state();
    if (!navigator) co_return QVariant();
    co_return co_await navigator->replaceNamed(route, argument);
}

QCoro::Task<QVariant> NavigationService::pushAndRemoveUntil(QString route, QVariant arguments) {
    QPointer<ui::Navigator> navigator = _state();
    if (!navigator) co_return QVariant();
    co_return co_await navigator->pushNamedAndRemoveUntil(route, arguments);
}

void NavigationService::goBack() {
    if (auto *navigator = _state()) navigator->pop();
}

void NavigationService::showSnackBar(const QString &message) {
    // Tests _navigator directly rather than through _state(), so a missing navigator is logged
    // once. An empty presenter or one that returns false ends in the same message.
    if (!_navigator || !_presentSnackbar || !_presentSnackbar(_navigator, message)) {
        Logger::error(QStringLiteral("NavigationService: cannot show snackbar — no context"));
    }
}

} // namespace cv

#pragma once
// Named navigation and snackbars for code without a screen of its own (the
// REST client, account switching, the live connection's redirects). The
// start-up code registers one instance in the service locator and hands its
// navigator to it once the root exists.

#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "ui/runtime/navigator.h"

namespace cv {

class NavigationService {
public:
    // Shows an error snackbar on `window`; false when it has no snackbar
    // host. The application gives the kit's snackbar (the router draws none).
    using SnackbarPresenter = std::function<bool(QWidget *window, const QString &message)>;

    explicit NavigationService(SnackbarPresenter presenter = {});
    ~NavigationService();

    // The application navigator (the root gives it; nullptr while rebuilt).
    void setNavigator(ui::Navigator *navigator);
    ui::Navigator *navigator() const { return _navigator; }
    // Page changes of the navigator, available before it exists; screens
    // subscribe to learn when they are covered or uncovered.
    ui::RouteObserver *routeObserver() const { return _observer.get(); }

    // Pushes `route`; completes when it is popped (at once, with no result,
    // when there is no navigator).
    QCoro::Task<QVariant> navigateTo(QString route);
    QCoro::Task<QVariant> replaceWith(QString route, QVariant argument = {});
    // Pushes `route` and removes every route below it.
    QCoro::Task<QVariant> pushAndRemoveUntil(QString route, QVariant arguments = {});
    void goBack();
    // An error snackbar on the navigator's window.
    void showSnackBar(const QString &message);

private:
    ui::Navigator *_state() const;

    SnackbarPresenter _presentSnackbar;
    QPointer<ui::Navigator> _navigator;
    std::unique_ptr<ui::RouteObserver> _observer;
    QList<QMetaObject::Connection> _forwarding;
};

} // namespace cv

/*
 * Joins the navigator to the route factory and the navigation service, and keeps the page and
 * dialog layers as large as the widget.
 */
#include "routing/app_navigator_host.h"

#include "routing/app_router.h"
#include "routing/navigation_service.h"
#include "util/async.h"

namespace cv {

AppNavigatorHost::AppNavigatorHost(std::shared_ptr<NavigationService> service, const QString &initialRoute,
                                   QWidget *parent)
    : QWidget(parent), _service(service), _navigator(new ui::Navigator(this)), _modals(new ui::ModalHost(this)),
      _snackbars(new ui::SnackbarHost(this)) {
    // Set before the first push, because named routes become pages through this factory.
    _navigator->setRouteFactory(&AppRouter::generateRoute);
    if (service) service->setNavigator(_navigator);
    startDetached(_navigator->pushNamed(initialRoute), QStringLiteral("initial route"));
}

AppNavigatorHost::~AppNavigatorHost() {
    // The service may already hold another host's navigator, which must stay.
    if (auto service = _service.lock(); service && service->navigator() == _navigator) service->setNavigator(nullptr);
}

void AppNavigatorHost::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _navigator->setGeometry(rect());
    _modals->setGeometry(rect());
}

} // namespace cv

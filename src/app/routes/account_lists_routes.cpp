/*
 * Registers the pages for the match filters, the devices and the blocked users, and opens the
 * filters for a caller that waits. Each page receives a struct of callbacks, its ports, built
 * afresh from the locator when the page is built. The callbacks hold the services by shared
 * pointer and forward to the small coroutines at the top. The filter page can be reached by route,
 * where no one waits for its save, or through openFilterScreenAndWait, which does.
 */
#include "app/routes/account_lists_routes.h"

#include "app/routes/shell_routes.h"
#include "data/services/account/device_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/profile/preferences_service.h"
#include "routing/app_router.h"
#include "routing/route_names.h"
#include "ui/blocked/blocked_users_screen.h"
#include "ui/devices/devices_screen.h"
#include "ui/filter/filter_settings_screen.h"
#include "ui/runtime/navigator.h"

namespace cv {

namespace {

// The port lambdas call coroutines like this one instead of being coroutines themselves. The
// service pointer is a by-value parameter, so it lives in the coroutine's frame and stays valid
// even if the screen and its lambdas go before the call ends. A lambda's captures would not be
// kept that way.
QCoro::Task<std::optional<UserPreferences>> loadPreferences(std::shared_ptr<PreferencesService> preferences) {
    co_return co_await preferences->loadPreferences();
}
QCoro::Task<bool> savePreferences(std::shared_ptr<PreferencesService> preferences, UserPreferences values) {
    co_return co_await preferences->savePreferences(std::move(values));
}
QCoro::Task<std::optional<QList<DeviceInfo>>> fetchDevices(std::shared_ptr<DeviceService> devices) {
    co_return co_await devices->fetchDevices();
}
QCoro::Task<bool> revokeDevice(std::shared_ptr<DeviceService> devices, QString deviceId) {
    co_return co_await devices->revokeDevice(std::move(deviceId));
}
// The one sign-out (it tears the account's state and live session down),
// then the login in place of every page.
QCoro::Task<void> signOutToLogin(ui::ShellServices services) {
    // Both callbacks may be empty and are then skipped. The login waits until the sign-out has
    // completed.
    if (services.logout) co_await services.logout();
    if (services.replaceAll) services.replaceAll(routes::kLogin, {});
}
QCoro::Task<std::optional<QList<BlockedUser>>> fetchBlocked(std::shared_ptr<IdentityService> identities) {
    co_return co_await identities->loadBlockedUsers();
}
QCoro::Task<bool> unblock(std::shared_ptr<IdentityService> identities, QString identityUuid) {
    co_return co_await identities->unblockUser(std::move(identityUuid));
}

// leaveSettled goes to the screen, which settles it once the save made on leaving has ended. The
// caller keeps a copy if it wants to wait for that.
ui::FilterSettingsPorts filterPorts(Injector &locator, Deferred<void> leaveSettled) {
    const std::shared_ptr<PreferencesService> preferences = locator.get<PreferencesService>();
    ui::FilterSettingsPorts ports;
    ports.cached = [preferences] { return preferences->preferences(); };
    ports.load = [preferences] { return loadPreferences(preferences); };
    ports.save = [preferences](UserPreferences values) { return savePreferences(preferences, std::move(values)); };
    ports.leaveSettled = std::move(leaveSettled);
    return ports;
}

ui::DevicesPorts devicesPorts(Injector &locator) {
    const std::shared_ptr<DeviceService> devices = locator.get<DeviceService>();
    const ui::ShellServices services = shellServicesFrom(locator);
    ui::DevicesPorts ports;
    ports.fetch = [devices] { return fetchDevices(devices); };
    ports.revoke = [devices](QString deviceId) { return revokeDevice(devices, std::move(deviceId)); };
    // The services are captured by value, so the sign-out does not depend on this function's
    // locals.
    ports.signOut = [services] { return signOutToLogin(services); };
    return ports;
}

ui::BlockedUsersPorts blockedPorts(Injector &locator) {
    const std::shared_ptr<IdentityService> identities = locator.get<IdentityService>();
    ui::BlockedUsersPorts ports;
    ports.fetch = [identities] { return fetchBlocked(identities); };
    ports.unblock = [identities](QString identityUuid) { return unblock(identities, std::move(identityUuid)); };
    return ports;
}

} // namespace

void registerAccountListRoutes(Injector &locator) {
    // The builders run long after this function returns and keep only this pointer, so the locator
    // must outlive them.
    Injector *at = &locator;
    AppRouter::setPageBuilder(routes::kFilter, [at](const QVariant &argument) -> QWidget * {
        // Opened by route, the page gets a fresh Deferred that nothing here waits on.
        return new ui::FilterSettingsScreen(argument.value<QColor>(), filterPorts(*at, Deferred<void>()));
    });
    AppRouter::setPageBuilder(routes::kDevices, [at](const QVariant &argument) -> QWidget * {
        return new ui::DevicesScreen(argument.value<QColor>(), devicesPorts(*at));
    });
    AppRouter::setPageBuilder(routes::kBlockedUsers, [at](const QVariant &argument) -> QWidget * {
        return new ui::BlockedUsersScreen(argument.value<QColor>(), blockedPorts(*at));
    });
}

QCoro::Task<void> openFilterScreenAndWait(QWidget *from, QColor accent) {
    ui::Navigator *navigator = ui::Navigator::of(from);
    // Without a navigator above `from` nothing is opened and the caller goes on at once.
    if (!navigator) co_return;
    const Deferred<void> saved;
    auto *screen = new ui::FilterSettingsScreen(accent, filterPorts(injector(), saved));
    co_await navigator->push(screen, ui::RouteSettings{routes::kFilter, QVariant::fromValue(accent)});
    // Closing the page is not enough: the save may still be running when the push completes. A
    // caller that went on after the push alone could use the old filters.
    co_await saved.settled();
}

} // namespace cv

/*
 * Revokes a signed-in app's device from a second client of the same account and checks that the
 * app signs itself out completely. The backend first closes the live connection; the app's next
 * requests then run into the ended session, and though several fail together they must lead to a
 * single move to the login. The end state is checked on both sides: no local session or secrets,
 * and no device at the backend.
 */
#include <gtest/gtest.h>

#include "data/services/account/device_service.h"
#include "data/services/api/api_client.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/storage/account_manager.h"
#include "support/e2e/app_instance.h"
#include "support/e2e/backend_accounts.h"

namespace cv {
namespace {

using e2e::finish;
using e2e::waitFor;

class DeviceRevocationAgainstLocalBackend : public e2e::AppE2eTest {};

TEST_F(DeviceRevocationAgainstLocalBackend, ARevokedDeviceIsSignedOutAndReachesTheLoginOnce) {
    const QString ada = app->addAccount("ada@example.test");
    expectKeysSettled(ada);
    ASSERT_TRUE(waitFor([&] { return server->broker().isOnline(ada); }));
    const QString device = app->deviceId();

    // Ada's other device removes this one.
    ApiClientHooks hooks;
    // A device id of its own makes this client count as another device of the account, not the one
    // being removed.
    hooks.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("ada-phone"); };
    ApiClient phone(std::make_shared<e2e::FixedTokenSession>(e2e::issueAccessToken(*server, ada)), hooks);
    const HttpResponse revoked =
        finish(phone.deleteResource(QUrl(server->baseUrl() + QStringLiteral("/api/v1/devices/") + device)));
    ASSERT_EQ(revoked.status, 204);
    EXPECT_TRUE(waitFor([&] { return !server->broker().isOnline(ada); })) << "its live connection is closed";

    // Its next requests, several at once, meet the ended session: one
    // teardown signs it out and shows the login.
    int logins = 0;
    // Connected after the sign-in and the revocation, so it counts just the login pushes that the
    // failing requests cause.
    QObject::connect(app->navigator.observer(), &ui::RouteObserver::didPush,
                     [&](const QString &route) { logins += route == QLatin1String("/login"); });
    auto devices = app->get<DeviceService>();
    // Both requests are started before either is awaited, so they overlap; awaiting them in turn
    // would not exercise the single teardown.
    auto first = devices->listDevices();
    auto second = devices->listDevices();
    EXPECT_TRUE(finish(std::move(first)).isEmpty());
    EXPECT_TRUE(finish(std::move(second)).isEmpty());
    EXPECT_TRUE(waitFor([&] { return app->routes() == QStringList{"/login"}; }));
    EXPECT_EQ(logins, 1);
    EXPECT_FALSE(app->get<AccountManager>()->activeAccountId().has_value());
    EXPECT_FALSE(app->hasSecureEntriesOf(ada)) << "its tokens and keys are gone";
    EXPECT_FALSE(app->get<WebSocketService>()->isConnected());
    EXPECT_FALSE(backendHasDevice(ada, device)) << "no request brought the device back";
}

} // namespace
} // namespace cv

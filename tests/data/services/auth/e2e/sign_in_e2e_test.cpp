/*
 * Runs the client's services, wired through the injector, against a BackendServer in the same
 * process, from Google sign-in through the REST calls to sign-out. Environment variables lead the
 * Google steps to that same server, and the fake browser plays the consent. Secure storage is held
 * in memory and shared with the tests, which read it to see what was stored and change it to fake
 * a lost session. The injector, the plugins and the variables are process-wide, so they are filled
 * before a service is resolved and cleared after each test.
 */
#include <gtest/gtest.h>

#include "app/wiring/auth_wiring.h"
#include "core/backend_server.h"
#include "data/services/account/device_service.h"
#include "data/services/api/api_client.h"
#include "data/services/auth/auth_service.h"
#include "data/services/auth/auth_test_support.h"
#include "data/services/auth/desktop_google_auth.h"
#include "data/services/auth/jwt.h"
#include "data/services/core/injector.h"
#include "data/services/crypto/scoped_key_store.h"
#include "data/services/identity/identity_service.h"
#include "data/services/profile/preferences_service.h"
#include "data/services/storage/account_manager.h"
#include "data/services/storage/device_identity.h"
#include "data/services/storage/preferences_store.h"
#include "data/services/storage/scoped_prefs.h"
#include "data/services/storage/scoped_secure_storage.h"
#include "platform/memory_secure_storage.h"
#include "support/task_runner.h"

namespace cv {
namespace {

class SignInAgainstLocalBackend : public ::testing::Test {
protected:
    // This is done in SetUp and not in a constructor because a fatal assertion needs a function
    // that returns void, and a failure here keeps the test body from running.
    void SetUp() override {
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        // The port can be read only once the server has started, so the host and the URLs below
        // have to follow the start.
        AppConfig::setHost(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        // The client's Google settings point at the stand-in, as in the local run.
        qputenv("CORVANTIS_GOOGLE_AUTH_URL", (server.baseUrl() + "/oauth/authorize").toUtf8());
        qputenv("CORVANTIS_GOOGLE_TOKEN_URL", (server.baseUrl() + "/oauth/token").toUtf8());
        qputenv("CORVANTIS_GOOGLE_CLIENT_ID", "local-client");

        auto &locator = injector();
        // Drops what an earlier test may have left before the new objects are registered.
        locator.reset();
        auto prefs = PreferencesStore::inMemory();
        locator.registerSingleton<PreferencesStore>(prefs);
        // One scope object is shared by secure storage, preferences and account manager, so a
        // change of the active account moves all of them to the new prefix together.
        locator.registerSingleton<StorageScope>(scope);
        locator.registerSingleton<ScopedSecureStorage>(std::make_shared<ScopedSecureStorage>(scope, secure));
        locator.registerSingleton<ScopedPrefs>(std::make_shared<ScopedPrefs>(scope, prefs));
        locator.registerSingleton<AccountManager>(std::make_shared<AccountManager>(scope, prefs));
        // Built at the first request for it, when the secure storage it asks for is already
        // registered.
        locator.registerLazySingleton<DeviceIdentity>(
            [&locator] { return std::make_shared<DeviceIdentity>(locator.get<ScopedSecureStorage>()); });
        // The services come after the storage objects, so whatever they look up from the
        // registrations above is there.
        registerAuthServices(locator);
        registerRestServices(locator);

        registry.registerPlugin(browser);
        platform::setPlugins(&registry);
    }

    // Runs before the fixture's members are destroyed, so the injector lets go of its services
    // while the server, the registry and the browser still exist.
    void TearDown() override {
        platform::setPlugins(nullptr);
        injector().reset();
        for (const char *name :
             {"CORVANTIS_GOOGLE_AUTH_URL", "CORVANTIS_GOOGLE_TOKEN_URL", "CORVANTIS_GOOGLE_CLIENT_ID"})
            qunsetenv(name);
    }

    // Builds the flat name under which secure storage holds an account's key, so the tests can
    // look past the scoped wrapper.
    QString scoped(const QString &accountId, const QString &key) const {
        return AccountManager::scopeTokenFor(accountId) + "_" + key;
    }

    backend::BackendServer server{backend::BackendOptions{}};
    std::shared_ptr<StorageScope> scope = std::make_shared<StorageScope>();
    std::shared_ptr<platform::MemorySecureStorage> secure = std::make_shared<platform::MemorySecureStorage>();
    platform::PluginRegistry registry;
    std::shared_ptr<test::FakeBrowser> browser = std::make_shared<test::FakeBrowser>();
};

// The steps build on one another: the session from the sign-in serves the REST calls, the renewal
// and the Drive client, and logout comes last because it removes all of that.
TEST_F(SignInAgainstLocalBackend, SignsInStoresTokensInTheNewAccountAndReachesTheApi) {
    auto auth = injector().get<AuthService>();
    const auto session = test::runTask(auth->signInWithGoogle());
    ASSERT_TRUE(session.has_value());

    // The account id is not known beforehand; it is read from the token's subject and then
    // compared with what the client made active.
    const auto accountId = jwt::subject(session->accessToken);
    ASSERT_TRUE(accountId.has_value());
    auto accounts = injector().get<AccountManager>();
    EXPECT_EQ(accounts->activeAccountId(), accountId);
    EXPECT_EQ(scope->token(), AccountManager::scopeTokenFor(*accountId));
    // This is a snapshot, so later checks have to fetch the entries again to see changes.
    const auto entries = secure->entries();
    EXPECT_EQ(entries.value(scoped(*accountId, "access_token")), session->accessToken);
    EXPECT_EQ(entries.value(scoped(*accountId, "refresh_token")), session->refreshToken);
    EXPECT_TRUE(entries.contains(scoped(*accountId, "desktop_gdrive_creds")));
    // The sign-in can finish before the browser has received its page, so the page is read only
    // after its status is set.
    ASSERT_TRUE(test::waitUntil([&] { return browser->pageStatus != 0; }));
    EXPECT_TRUE(browser->page.contains("You're in."));

    // The REST services reach the backend with the new session: no identity yet.
    auto identities = injector().get<IdentityService>();
    EXPECT_FALSE(test::runTask(identities->getIdentity()).has_value());
    const auto devices = test::runTask(injector().get<DeviceService>()->listDevices());
    // The test itself registers no device, so the single entry, marked as current, comes from the
    // sign-in.
    ASSERT_EQ(devices.size(), 1);
    EXPECT_TRUE(devices[0].isCurrent);
    Identity mine;
    mine.nickname = "Nova";
    mine.gender = "W";
    mine.age = 27;
    mine.zemis = {ZemiType::talk};
    mine.duration = Identity::kLifetime;
    const auto created = test::runTask(identities->createIdentity(mine, {}));
    ASSERT_TRUE(created.has_value());
    // Reads the identity back with a second request, which shows that the server kept it and did
    // not merely echo it in the answer to the creation.
    EXPECT_EQ(test::runTask(identities->getIdentity())->nickname, "Nova");
    UserPreferences filters;
    filters.zemis = {"talk", "gaming"};
    filters.maxDistance = 25;
    auto preferences = injector().get<PreferencesService>();
    EXPECT_TRUE(test::runTask(preferences->savePreferences(filters)));
    EXPECT_EQ(test::runTask(preferences->loadPreferences()), filters);

    // The session renews with the stored refresh token.
    EXPECT_TRUE(test::runTask(auth->refreshSession()));
    // The server hands out a new refresh token with each renewal, so finding the old one here
    // would mean that the answer was not stored.
    EXPECT_NE(secure->entries().value(scoped(*accountId, "refresh_token")), session->refreshToken);

    // The cloud-drive credentials from the sign-in give a working Drive client.
    DesktopGoogleAuth drive(std::make_shared<crypto::ScopedKeyStore>(injector().get<ScopedSecureStorage>()));
    auto google = test::runTask(drive.getAuthClient({"https://www.googleapis.com/auth/drive.appdata"}));
    ASSERT_TRUE(google);
    HttpRequest list;
    list.url = QUrl(server.baseUrl() + "/drive/v3/files?spaces=appDataFolder");
    EXPECT_EQ(test::runTask(google->send(list)).status, 200);
    // The count covers the whole test: the one launch belongs to the sign-in, so the stored
    // credentials were enough for Drive.
    EXPECT_EQ(browser->launched.size(), 1) << "no second consent";

    // Logout removes the device on the server and the account's keys here.
    test::runTask(auth->logout());
    EXPECT_FALSE(accounts->activeAccountId().has_value());
    EXPECT_TRUE(scope->token().isEmpty());
    // Looking for the prefix also catches keys that this test does not name, such as ones added by
    // other services.
    for (const auto &key : secure->entries().keys())
        EXPECT_FALSE(key.startsWith(AccountManager::scopeTokenFor(*accountId))) << key.toStdString();
    // This key carries no account prefix, so the device keeps its identity when an account is
    // removed.
    EXPECT_TRUE(secure->entries().contains("device_id"));
}

TEST_F(SignInAgainstLocalBackend, ARejectedRefreshTokenSignsOutThroughTheRestClient) {
    auto auth = injector().get<AuthService>();
    ASSERT_TRUE(test::runTask(auth->signInWithGoogle()).has_value());
    // Copied now because signing out empties the scope, and the prefix is still needed for the
    // check at the end.
    const QString accountScope = scope->token();
    // The backend no longer knows the session: an invalid access and refresh token.
    secure->setEntry(accountScope + "_access_token", test::tokenFor("x", test::nowSeconds() + 3600));
    secure->setEntry(accountScope + "_refresh_token", "unknown");
    // The entries were changed behind the service's back. With the old token still cached, the
    // request would go out with a session that the backend accepts.
    auth->clearCachedToken();
    auto api = injector().get<ApiClient>();
    // The refusal comes back as an ordinary response and not as an exception, and by then the
    // account has already been signed out.
    EXPECT_EQ(test::runTask(api->get(AppConfig::url(ApiEndpoint::identity))).status, 401);
    EXPECT_FALSE(injector().get<AccountManager>()->activeAccountId().has_value());
    for (const auto &key : secure->entries().keys())
        EXPECT_FALSE(key.startsWith(accountScope)) << key.toStdString();
}

} // namespace
} // namespace cv

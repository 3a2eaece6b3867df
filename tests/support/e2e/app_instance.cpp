/*
 * Runs one copy of the application's services on process-wide state: the injector, the platform
 * plugins and the instance isolation. Only one instance can therefore live at a time, and its
 * destructor has to undo what the constructor installed. Account and identity helpers go through
 * the real services and block on their tasks with finish(). The fixture builds a fresh instance
 * for each test on top of the backend, and can poll until the secure store, the backend and the
 * drive backup agree on an account's keys.
 */
#include "support/e2e/app_instance.h"

#include <algorithm>
#include <stdexcept>

#include "app/wiring/init_injections.h"
#include "app/wiring/media_wiring.h"
#include "app/wiring/service_wiring.h"
#include "data/services/account/account_switch_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/media/image_source.h"
#include "data/services/presence/presence_service.h"
#include "data/services/storage/account_manager.h"
#include "data/services/storage/device_identity.h"
#include "data/services/storage/instance_isolation.h"
#include "domain/models/device_id_source.h"
#include "routing/navigation_service.h"

namespace cv::e2e {

// ---- AppInstance ----

AppInstance::AppInstance(backend::BackendServer &backendServer, const QString &supportFolder,
                         std::shared_ptr<PreferencesStore> preferences,
                         std::shared_ptr<platform::MemorySecureStorage> secureStore)
    : server(backendServer) {
    // Has to happen before initInjections() receives the store. Without an earlier run's store,
    // the empty one from the member initializer stays.
    if (secureStore) secure = std::move(secureStore);
    registry.registerPlugin(browser);
    registry.registerPlugin(notifications);
    registry.registerPlugin(window);
    platform::setPlugins(&registry);
    applyInstanceIsolation(QStringLiteral("e2e"), supportFolder);

    navigator.setRouteFactory([](const ui::RouteSettings &) { return new QWidget(); });
    injector().reset();
    initInjections(preferences ? std::move(preferences) : PreferencesStore::inMemory(), secure);
    registerApplicationServices(injector());
    installImageLoader(injector());
    // Set before the bootstrap, so a route change made while it runs would already reach this
    // navigator and show in routes().
    get<NavigationService>()->setNavigator(&navigator);
    finish(get<AccountManager>()->bootstrap());
}

// The order matters: get() needs a filled injector, so both disconnects come before its reset. The
// global hooks are cleared in the body, while the members they refer to still exist.
AppInstance::~AppInstance() {
    // As the root application does when it goes away: nothing is watched and
    // the live connection is closed.
    get<PresenceService>()->disconnect();
    get<WebSocketService>()->disconnect();
    injector().reset();
    media::setImageSource(nullptr);
    DeviceIdSource::install({});
    platform::setPlugins(nullptr);
    resetInstanceIsolationForTests();
}

QString AppInstance::addAccount(const QString &email) {
    // Queued before the sign-in starts, because finish() then blocks until it is over and the test
    // could not supply a consent in between.
    server.queueGoogleConsent(email);
    finish(get<AccountSwitchService>()->addAccount());
    const auto active = get<AccountManager>()->activeAccountId();
    if (!active) throw std::runtime_error("the sign-in did not activate an account");
    return *active;
}

Identity AppInstance::createIdentity(const QString &nickname, const QString &photo) {
    const auto created = finish(get<IdentityService>()->createIdentity(identityNamed(nickname), {photo}));
    // Callers can rely on the returned identity having an id.
    if (!created || !created->id) throw std::runtime_error("the identity was not created");
    return *created;
}

// Asks the injector directly because get() is not a const member.
QString AppInstance::deviceId() const { return finish(injector().get<DeviceIdentity>()->ensure()); }

std::optional<QString> AppInstance::secureEntry(const QString &accountId, const QString &key) const {
    const auto entries = secure->entries();
    // For a scope token "t" and the key "access_token", the entry looked up is "t_access_token".
    const QString full = AccountManager::scopeTokenFor(accountId) + QLatin1Char('_') + key;
    // Tells an absent entry from one that is stored but empty.
    if (!entries.contains(full)) return std::nullopt;
    return entries.value(full);
}

bool AppInstance::hasSecureEntriesOf(const QString &accountId) const {
    // The underscore belongs to the prefix: without it, the token "a1" would also match the
    // entries of "a12".
    const QString prefix = AccountManager::scopeTokenFor(accountId) + QLatin1Char('_');
    const auto keys = secure->entries().keys();
    return std::any_of(keys.begin(), keys.end(), [&](const QString &key) { return key.startsWith(prefix); });
}

// ---- AppE2eTest ----

void AppE2eTest::SetUp() {
    LocalBackendTest::SetUp();
    // A fatal failure in the base set-up only returns from that function, so it is checked here
    // before server is dereferenced.
    if (HasFatalFailure()) return;
    files().mkpath(QStringLiteral("support"));
    app = std::make_unique<AppInstance>(*server, files().filePath(QStringLiteral("support")));
}

void AppE2eTest::TearDown() {
    // The instance holds a reference to the server and disconnects from it when destroyed, so it
    // goes first.
    app.reset();
    LocalBackendTest::TearDown();
}

void AppE2eTest::expectKeysSettled(const QString &accountId) {
    const QString device = app->deviceId();
    // Overwritten by each failing poll, so the final message names the last obstacle seen.
    QString problem;
    auto settled = [&] {
        const auto publicKey = app->secureEntry(accountId, "e2e_public_key");
        const auto privateKey = app->secureEntry(accountId, "e2e_private_key");
        const auto oneTimePreKeys = app->secureEntry(accountId, "signal_otpk_map");
        if (!publicKey || !privateKey || !oneTimePreKeys) {
            problem = QStringLiteral("keys missing in the account's scope");
            return false;
        }
        // A device the backend does not know gives a default record, whose empty identity key is
        // reported below as not registered.
        const auto registered = server->state().devices.value(backend::BackendState::deviceKey(accountId, device));
        // The secure store keeps the key as base64 text and the backend as raw bytes, so it is
        // decoded before comparing.
        if (registered.identityKey != QByteArray::fromBase64(publicKey->toLatin1())) {
            problem = registered.identityKey.isEmpty() ? QStringLiteral("no identity key registered")
                                                       : QStringLiteral("another identity key registered");
            return false;
        }
        // On the backend only their presence is checked; the exact map is compared with the backup
        // further down.
        if (registered.oneTimePreKeys.isEmpty()) {
            problem = QStringLiteral("no one-time prekeys registered");
            return false;
        }
        // Drive files belong to the Google account, not to the application's account id.
        const QString googleAccount = server->state().accounts.value(accountId).googleSub;
        QList<Json> backups;
        for (const auto &file : server->state().driveFiles)
            if (file.ownerSub == googleAccount && file.name == QLatin1String("corvantis_e2e_key.json"))
                backups << parseJson(file.content);
        // None means the backup is not written yet; with several, looking at the first alone would
        // hide the duplicates.
        if (backups.size() != 1) {
            problem = QStringLiteral("%1 backup files").arg(backups.size());
            return false;
        }
        const Json &backup = backups.first();
        if (json::string(backup, "identity_priv") != *privateKey) {
            problem = QStringLiteral("the backup holds another identity key");
            return false;
        }
        // The contains() test must come first, since indexing a const JSON object with a missing
        // key is not allowed.
        if (!backup.contains("signal_keys") ||
            json::string(backup["signal_keys"], "signal_otpk_map") != *oneTimePreKeys) {
            problem = QStringLiteral("the backup holds other one-time prekeys");
            return false;
        }
        return true;
    };
    EXPECT_TRUE(waitFor(settled)) << "the keys of the account are not the ones registered and backed up: "
                                  << problem.toStdString();
}

} // namespace cv::e2e

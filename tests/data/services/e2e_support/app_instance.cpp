/*
 * Builds the two sides of an end-to-end test inside one process: the real application services on
 * fake platform plugins, and a lighter peer that talks to the same local backend. The fixture
 * starts the backend on a manual clock, points the client's addresses at it and then creates the
 * application; teardown runs in the opposite order. Services, plugins, clock and environment
 * variables are process-wide, so one application instance can exist at a time. Helpers wait for
 * conditions instead of assuming that a network step is finished, and read the backend's state
 * directly to compare it with the client's.
 */
#include "data/services/e2e_support/app_instance.h"

#include <QElapsedTimer>
#include <QImage>

#include "app/wiring/init_injections.h"
#include "app/wiring/service_wiring.h"
#include "config/app_config.h"
#include "data/services/account/account_switch_service.h"
#include "data/services/presence/presence_service.h"
#include "data/services/storage/account_manager.h"
#include "data/services/storage/device_identity.h"
#include "data/services/storage/instance_isolation.h"
#include "data/services/storage/preferences_store.h"
#include "data/services/storage/scoped_prefs.h"
#include "domain/models/device_id_source.h"
#include "routing/navigation_service.h"
#include "support/live/fake_live_ports.h"

namespace cv::e2e {

namespace {

// The environment variables that SetUp() sets and TearDown() removes. A variable added there
// belongs in this list too, or its value stays for the tests that follow.
const char *const kClientSettings[] = {"CORVANTIS_GOOGLE_AUTH_URL", "CORVANTIS_GOOGLE_TOKEN_URL",
                                       "CORVANTIS_GOOGLE_DRIVE_URL", "CORVANTIS_GOOGLE_CLIENT_ID"};

// A session with one fixed token and no way to renew it: a refresh reports failure and a logout
// does nothing.
class TokenSession : public ApiSession {
public:
    explicit TokenSession(QString token) : _token(std::move(token)) {}
    // A copy: the token serves every request.
    QCoro::Task<std::optional<QString>> accessToken() override { co_return QString(_token); }
    QCoro::Task<RefreshOutcome> refreshSessionOutcome() override { co_return RefreshOutcome::failed; }
    QCoro::Task<void> logout() override { co_return; }

private:
    QString _token;
};

// The text is taken by value because a coroutine keeps its parameters in its own frame; a
// reference could outlive the caller's string.
QCoro::Task<QString> readyText(QString text) { co_return text; }

// Everything but the nickname is fixed, so identities made here differ by name alone.
Identity identityNamed(const QString &nickname) {
    Identity identity;
    identity.nickname = nickname;
    identity.gender = QStringLiteral("W");
    identity.age = 30;
    identity.zemis = {ZemiType::talk};
    identity.duration = QString::fromLatin1(Identity::kLifetime);
    return identity;
}

} // namespace

// Writes a 24 by 16 picture of a single color, as PNG whatever the extension in the name says.
// Returns the full path and throws if the file cannot be written.
QString writePhoto(const QDir &folder, const QString &name, const QColor &color) {
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(color);
    const QString path = folder.filePath(name);
    if (!image.save(path, "PNG")) throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

FrameRecorder::FrameRecorder(WebSocketService &live, const QString &destination) {
    // The handler captures this copy of the pointer and not the recorder itself, so it does not
    // reach into the recorder's members.
    auto frames = _frames;
    _unsubscribe = live.subscribe(destination, [frames](const StompFrame &frame) {
        // Frames with an empty body are left out, so the count of recorded frames can be lower
        // than the count received.
        if (!frame.body.isEmpty()) frames->append(parseJson(frame.body));
    });
}

FrameRecorder::~FrameRecorder() {
    if (_unsubscribe) _unsubscribe();
}

// Finds out which account a live connection belongs to: each candidate is sent a frame carrying
// its own name, and the one that arrives names the account. Returns no value when none arrives in
// time, for example because the right account is not among the candidates. A timeout of 0 returns
// without sending.
std::optional<QString> accountBehind(backend::BackendServer &server, WebSocketService &live,
                                     const QStringList &candidates, int timeoutMs) {
    // Each call uses a new destination, "/user/queue/e2e-probe-1", then 2 and so on, so a late
    // frame from an earlier probe cannot answer this one.
    static int probes = 0;
    const QString destination = QStringLiteral("/user/queue/e2e-probe-%1").arg(++probes);
    FrameRecorder recorder(live, destination);
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < timeoutMs) {
        for (const QString &account : candidates)
            server.broker().sendToUser(account, destination, {{"account", account}});
        // The subscription may still be on its way: ask again until it is there.
        if (test::waitUntil([&] { return !recorder.frames().isEmpty(); }, 100))
            return json::string(recorder.frames().first(), "account");
    }
    return std::nullopt;
}

// ---- Peer ----

Peer::Peer(backend::BackendServer &backendServer, const QString &name)
    : server(backendServer), uuid(name + QStringLiteral("-account")), deviceId(name + QStringLiteral("-device")) {
    // The account is written straight into the backend's state, without a sign-in. Both maps must
    // be filled: one finds the account by uuid, the other finds the uuid by the Google subject.
    // For the name "bob" these are "bob-account" and "sub-bob".
    backend::Account account;
    account.uuid = uuid;
    account.googleSub = QStringLiteral("sub-") + name;
    account.email = name + QStringLiteral("@example.test");
    account.createdMs = server.context().nowMs();
    server.state().accounts.insert(uuid, account);
    server.state().accountByGoogleSub.insert(account.googleSub, uuid);
    // Issued after the account is stored. The same token serves the API client and the live
    // connection, so the backend sees one user on both.
    accessToken = QString::fromStdString(server.context().issueSession(uuid)["access_token"].get<std::string>());

    ApiClientHooks hooks;
    // The hook keeps its own copy of the id, since the client is shared and may outlive the peer.
    hooks.deviceId = [id = deviceId] { return readyText(id); };
    api = std::make_shared<ApiClient>(std::make_shared<TokenSession>(accessToken), hooks);
    auto scope = std::make_shared<StorageScope>(name);
    // The peer's preferences are in memory and scoped by its name, apart from those of the
    // application under test.
    identities =
        std::make_shared<IdentityService>(api, std::make_shared<ScopedPrefs>(scope, PreferencesStore::inMemory()));
    live = std::make_shared<WebSocketService>(std::make_shared<test::FakeLiveTokens>(accessToken, 600'000),
                                              std::make_shared<test::FakeLiveDeviceIds>(deviceId),
                                              std::make_shared<test::RecordingNavigator>());
}

Peer::~Peer() { live->disconnect(); }

// An identity without an id counts as a failure, since later steps address it by that id.
void Peer::createIdentity(const QString &nickname, const QString &photo) {
    identity = finish(identities->createIdentity(identityNamed(nickname), {photo}));
    if (!identity || !identity->id) throw std::runtime_error("the peer's identity was not created");
}

void Peer::connectLive() {
    finish(live->connect());
    // The end of connect() is not taken as proof. Both ends must agree, the broker listing the
    // account as online and the client reporting a connection, before frames can be expected to
    // arrive.
    if (!waitFor([&] { return server.broker().isOnline(uuid) && live->isConnected(); }))
        throw std::runtime_error("the peer's live connection did not open");
}

void Peer::disconnectLive() {
    live->disconnect();
    // Waits for the broker, because the client's side closes first and a test that checks for
    // absence would otherwise run too early.
    if (!waitFor([&] { return !server.broker().isOnline(uuid); }))
        throw std::runtime_error("the broker kept the peer's session");
}

void Peer::send(const QString &destination, const Json &frame) {
    live->send(destination, QString::fromUtf8(dumpJson(frame)));
}

// ---- AppInstance ----

AppInstance::AppInstance(backend::BackendServer &backendServer, const QString &supportFolder,
                         std::shared_ptr<PreferencesStore> preferences,
                         std::shared_ptr<platform::MemorySecureStorage> secureStore)
    : server(backendServer) {
    // Handing over the preferences and secure store of an earlier instance lets a new one start
    // with what that one saved. Without them the instance uses fresh preferences in memory and its
    // own store.
    if (secureStore) secure = std::move(secureStore);
    registry.registerPlugin(browser);
    registry.registerPlugin(notifications);
    registry.registerPlugin(window);
    // The plugins and the isolated support folder are in place before any service is wired, so the
    // wiring below finds the fakes and not the real platform.
    platform::setPlugins(&registry);
    applyInstanceIsolation(QStringLiteral("e2e"), supportFolder);

    navigator.setRouteFactory([](const ui::RouteSettings &) { return new QWidget(); });
    // The injector is shared by the whole process; resetting it drops services registered earlier
    // before the new ones go in.
    injector().reset();
    initInjections(preferences ? std::move(preferences) : PreferencesStore::inMemory(), secure);
    registerApplicationServices(injector());
    get<NavigationService>()->setNavigator(&navigator);
    // Runs last, because the account manager and the services it works with must be registered by
    // then.
    finish(get<AccountManager>()->bootstrap());
}

AppInstance::~AppInstance() {
    // As the root application does when it goes away: nothing is watched and
    // the live connection is closed.
    get<PresenceService>()->disconnect();
    get<WebSocketService>()->disconnect();
    // Follows the two disconnects, which still fetch their services from the injector.
    injector().reset();
    DeviceIdSource::install({});
    // The global pointer refers to a member of this object, so it has to be cleared before the
    // registry is destroyed.
    platform::setPlugins(nullptr);
    resetInstanceIsolationForTests();
}

QString AppInstance::addAccount(const QString &email) {
    // Queued ahead of the sign-in, so that the backend already has an answer when addAccount()
    // asks for consent.
    server.queueGoogleConsent(email);
    finish(get<AccountSwitchService>()->addAccount());
    const auto active = get<AccountManager>()->activeAccountId();
    if (!active) throw std::runtime_error("the sign-in did not activate an account");
    return *active;
}

Identity AppInstance::createIdentity(const QString &nickname, const QString &photo) {
    const auto created = finish(get<IdentityService>()->createIdentity(identityNamed(nickname), {photo}));
    if (!created || !created->id) throw std::runtime_error("the identity was not created");
    return *created;
}

QString AppInstance::deviceId() const { return finish(injector().get<DeviceIdentity>()->ensure()); }

// Entries are stored under the account's scope token, an underscore and the key. A missing entry
// gives no value, which keeps it apart from one that is stored but empty.
std::optional<QString> AppInstance::secureEntry(const QString &accountId, const QString &key) const {
    const auto entries = secure->entries();
    const QString full = AccountManager::scopeTokenFor(accountId) + QLatin1Char('_') + key;
    if (!entries.contains(full)) return std::nullopt;
    return entries.value(full);
}

bool AppInstance::hasSecureEntriesOf(const QString &accountId) const {
    // The underscore belongs to the prefix: without it an account with the token "ab" would also
    // claim the entries of "abc".
    const QString prefix = AccountManager::scopeTokenFor(accountId) + QLatin1Char('_');
    const auto keys = secure->entries().keys();
    return std::any_of(keys.begin(), keys.end(), [&](const QString &key) { return key.startsWith(prefix); });
}

// ---- AppE2eTest ----

void AppE2eTest::SetUp() {
    ASSERT_TRUE(_files.isValid());
    // Client and backend share one clock, which moves only when a test moves it.
    clock = std::make_shared<ManualClock>(QDateTime::currentMSecsSinceEpoch());
    // Starts at the real time and then stands still. It is installed before the server and the
    // application are created, so both begin with it.
    Clock::setInstance(clock);
    backend::BackendOptions options;
    options.clock = [clock = clock] { return clock->nowMs(); };
    // The client's heart-beats run on the manual clock; the broker must not
    // expect them in real time.
    options.stompHeartbeatMs = 0;
    server = std::make_unique<backend::BackendServer>(options);
    QString error;
    ASSERT_TRUE(server->start(&error)) << error.toStdString();

    // The client's backend, Google sign-in and Drive addresses point at it,
    // as in the local run.
    AppConfig::setHost(QStringLiteral("127.0.0.1:%1").arg(server->port()));
    // These can be set no earlier, because the port is known once the server has started, and no
    // later, because the application is created just below.
    qputenv("CORVANTIS_GOOGLE_AUTH_URL", (server->baseUrl() + "/oauth/authorize").toUtf8());
    qputenv("CORVANTIS_GOOGLE_TOKEN_URL", (server->baseUrl() + "/oauth/token").toUtf8());
    qputenv("CORVANTIS_GOOGLE_DRIVE_URL", server->baseUrl().toUtf8());
    qputenv("CORVANTIS_GOOGLE_CLIENT_ID", "corvantis-e2e");

    QDir(_files.path()).mkpath(QStringLiteral("support"));
    app = std::make_unique<AppInstance>(*server, _files.filePath(QStringLiteral("support")));
}

void AppE2eTest::TearDown() {
    // The application goes first so that its sockets close while the broker is still there to
    // notice. The check for the server is needed because TearDown() also runs after an assertion
    // in SetUp() has failed.
    app.reset();
    // Let the closing sockets reach the broker before it goes.
    if (server) waitFor([&] { return server->broker().sessionCount() == 0; }, 5000);
    server.reset();
    for (const char *name : kClientSettings)
        qunsetenv(name);
    Clock::setInstance(nullptr);
}

// An account without any live session is absent from the map and counts as 0.
int AppE2eTest::liveSessionsOf(const QString &accountUuid) const {
    return server->context().liveSessions.value(accountUuid, 0);
}

bool AppE2eTest::backendHasDevice(const QString &accountUuid, const QString &deviceId) const {
    return server->state().devices.contains(backend::BackendState::deviceKey(accountUuid, deviceId));
}

// Compares three places that must agree on an account's keys: the secure store on the device, the
// registration at the backend and the backup file in Drive. They are written at different moments,
// so the whole comparison is repeated until it holds or the wait runs out.
void AppE2eTest::expectKeysSettled(const QString &accountId) {
    const QString device = app->deviceId();
    // Holds the reason of the latest failed round, so the message at the end names what was still
    // wrong when time ran out.
    QString problem;
    auto settled = [&] {
        const auto publicKey = app->secureEntry(accountId, "e2e_public_key");
        const auto privateKey = app->secureEntry(accountId, "e2e_private_key");
        const auto oneTimePreKeys = app->secureEntry(accountId, "signal_otpk_map");
        if (!publicKey || !privateKey || !oneTimePreKeys) {
            problem = QStringLiteral("keys missing in the account's scope");
            return false;
        }
        // For an unknown device value() returns an empty record, which the check below reports as
        // "no identity key registered".
        const auto registered = server->state().devices.value(backend::BackendState::deviceKey(accountId, device));
        // The store holds the public key as Base64 text and the backend holds raw bytes, so the
        // text is decoded before comparing.
        if (registered.identityKey != QByteArray::fromBase64(publicKey->toLatin1())) {
            problem = registered.identityKey.isEmpty() ? QStringLiteral("no identity key registered")
                                                       : QStringLiteral("another identity key registered");
            return false;
        }
        if (registered.oneTimePreKeys.isEmpty()) {
            problem = QStringLiteral("no one-time prekeys registered");
            return false;
        }
        const QString googleAccount = server->state().accounts.value(accountId).googleSub;
        QList<Json> backups;
        for (const auto &file : server->state().driveFiles)
            if (file.ownerSub == googleAccount && file.name == QLatin1String("corvantis_e2e_key.json"))
                backups << parseJson(file.content);
        // Exactly one file is wanted: none means the backup has not been written yet, and two
        // would mean that an upload added a file instead of replacing the old one.
        if (backups.size() != 1) {
            problem = QStringLiteral("%1 backup files").arg(backups.size());
            return false;
        }
        const Json &backup = backups.first();
        if (json::string(backup, "identity_priv") != *privateKey) {
            problem = QStringLiteral("the backup holds another identity key");
            return false;
        }
        // The key is tested first because backup is const, and operator[] on a const object must
        // not be used with a missing key.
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

// Needs an empty pool: if someone were already waiting, the first call would return a match and
// the first expectation would fail.
void AppE2eTest::pairInRoulette(IdentityService &first, IdentityService &second) {
    // The first waits in the pool, the second finds it, the first then finds
    // the second: both sides know the pairing.
    EXPECT_FALSE(finish(first.findRouletteMatch()).has_value());
    // This call makes the pairing, but the first side learns of it by asking once more, which is
    // why it calls twice.
    EXPECT_TRUE(finish(second.findRouletteMatch()).has_value());
    EXPECT_TRUE(finish(first.findRouletteMatch()).has_value());
}

} // namespace cv::e2e

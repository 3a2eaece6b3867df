/*
 * Builds a second user from the application's own REST, identity and live services, with fakes
 * only for the token, the device id and navigation. The constructor gives both connections the
 * same token and device id, so the backend sees one device. Creating the identity and going live
 * are separate later steps, and each raises an error when its result does not show.
 */
#include "support/e2e/peer.h"

#include <stdexcept>

#include "data/services/storage/preferences_store.h"
#include "data/services/storage/scoped_prefs.h"
#include "data/services/storage/storage_scope.h"
#include "support/e2e/backend_accounts.h"
#include "support/e2e/e2e_wait.h"
#include "support/e2e/identity_form.h"
#include "support/live/fake_live_ports.h"

namespace cv::e2e {

namespace {
// Taken by value, so the coroutine keeps its own copy after the hook has returned.
QCoro::Task<QString> readyText(QString text) { co_return text; }
} // namespace

Peer::Peer(backend::BackendServer &backendServer, const QString &name)
    : server(backendServer), uuid(addBackendAccount(backendServer, name)), deviceId(name + QStringLiteral("-device")) {
    accessToken = issueAccessToken(server, uuid);

    ApiClientHooks hooks;
    hooks.deviceId = [id = deviceId] { return readyText(id); };
    api = std::make_shared<ApiClient>(std::make_shared<FixedTokenSession>(accessToken), hooks);
    auto scope = std::make_shared<StorageScope>(name);
    identities =
        std::make_shared<IdentityService>(api, std::make_shared<ScopedPrefs>(scope, PreferencesStore::inMemory()));
    // The fake reports 600'000 ms, ten minutes, left on the token however far the clock has moved.
    live = std::make_shared<WebSocketService>(std::make_shared<test::FakeLiveTokens>(accessToken, 600'000),
                                              std::make_shared<test::FakeLiveDeviceIds>(deviceId),
                                              std::make_shared<test::RecordingNavigator>());
}

Peer::~Peer() { live->disconnect(); }

void Peer::createIdentity(const QString &nickname, const QString &photo) {
    identity = finish(identities->createIdentity(identityNamed(nickname), {photo}));
    if (!identity || !identity->id) throw std::runtime_error("the peer's identity was not created");
}

void Peer::connectLive() {
    finish(live->connect());
    // Both ends are asked, since the broker can hold the session before the client has handled the
    // answer.
    if (!waitFor([&] { return server.broker().isOnline(uuid) && live->isConnected(); }))
        throw std::runtime_error("the peer's live connection did not open");
}

void Peer::disconnectLive() {
    live->disconnect();
    if (!waitFor([&] { return !server.broker().isOnline(uuid); }))
        throw std::runtime_error("the broker kept the peer's session");
}

void Peer::send(const QString &destination, const Json &frame) {
    live->send(destination, QString::fromUtf8(dumpJson(frame)));
}

} // namespace cv::e2e

#pragma once
// End-to-end tests of the application's services against the local stand-in
// backend, started in-process. The client under test is one instance built by
// the application's own start-up wiring (initInjections and
// registerApplicationServices over the global service locator), signed in
// through the Google stand-in as a user would be. Other users ("peers") are
// driven with the application's REST client and live connection outside the
// locator, as if they ran on other machines.
//
// Time: one manual clock serves the client and the backend alike, so timers
// of the client (the presence delay, for one) only run when a test moves it.
// Nothing here waits for a fixed time: every wait is for a condition, with a
// time limit.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "core/backend_server.h"
#include "data/services/api/api_client.h"
#include "data/services/auth/auth_test_support.h"
#include "data/services/core/injector.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/notifications/fake_platform.h"
#include "data/services/storage/preferences_store.h"
#include "platform/memory_secure_storage.h"
#include "platform/plugin_registry.h"
#include "support/task_runner.h"
#include "ui/runtime/navigator.h"
#include "util/clock.h"
#include "util/json.h"

// Readable failure messages for Qt texts (GoogleTest would print their
// characters one by one).
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray &bytes, std::ostream *out) { *out << '"' << bytes.toStdString() << '"'; }

namespace cv::e2e {

// Long enough for a sanitised build doing key generation and several HTTP
// round trips; reached only when something is broken.
inline constexpr int kWaitMs = 20'000;

struct TaskTimedOut : std::runtime_error {
    TaskTimedOut() : std::runtime_error("the task did not finish in time") {}
};

namespace detail {
template <typename T> struct Outcome {
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
};

// The outcome is shared, so a task that outlives its time limit writes into
// memory that still exists.
template <typename T> QCoro::Task<void> track(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            outcome->value = co_await task;
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
} // namespace detail

// Runs the event loop until the task has finished and answers its result;
// rethrows its failure; raises TaskTimedOut after `timeoutMs`.
template <typename T> T finish(QCoro::Task<T> &&task, int timeoutMs = kWaitMs) {
    auto outcome = std::make_shared<detail::Outcome<T>>();
    detail::track(std::move(task), outcome);
    if (!test::waitUntil([&] { return outcome->done; }, timeoutMs)) throw TaskTimedOut();
    if (outcome->error) std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
}

inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = kWaitMs) {
    return test::waitUntil(condition, timeoutMs);
}

// A small picture file for photo uploads.
QString writePhoto(const QDir &folder, const QString &name, const QColor &color);

// Records every frame a live connection delivers on one destination.
class FrameRecorder {
public:
    FrameRecorder(WebSocketService &live, const QString &destination);
    ~FrameRecorder();
    QList<Json> frames() const { return *_frames; }

private:
    // Shared with the listener, which may outlive the recorder in the service.
    std::shared_ptr<QList<Json>> _frames = std::make_shared<QList<Json>>();
    WebSocketService::Unsubscribe _unsubscribe;
};

// The account behind a live connection as the broker sees it: the broker
// sends a probe to each candidate's user queue until one arrives. A frame on
// a user queue reaches only sessions of that account, so the first arrival
// names it; and since a connection's frames are handled in order, every
// subscription the connection made before the probe is in place at the
// broker by then. Empty when nothing arrives within the time limit.
std::optional<QString> accountBehind(backend::BackendServer &server, WebSocketService &live,
                                     const QStringList &candidates, int timeoutMs = kWaitMs);

// Another user of the backend: the account exists there and has a session;
// its requests go through the application's REST client, its frames through
// the application's live connection.
class Peer {
public:
    Peer(backend::BackendServer &server, const QString &name);
    ~Peer();

    // Creates the peer's identity with one photo.
    void createIdentity(const QString &nickname, const QString &photo);
    // Opens the live connection and waits until the broker has the session.
    void connectLive();
    // Closes it and waits until the broker has ended the session.
    void disconnectLive();
    void send(const QString &destination, const Json &frame);

    QString identityId() const { return identity ? identity->id.value_or(QString()) : QString(); }

    backend::BackendServer &server;
    QString uuid;
    QString deviceId;
    QString accessToken;
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<IdentityService> identities;
    std::shared_ptr<WebSocketService> live;
    std::optional<Identity> identity;
};

// The client under test: the application's services as the start-up
// registers them, with fakes only at the platform's edge (secure store in
// memory, a browser that follows the Google redirect, desktop notifications
// and the main window) and a real navigator whose pages are blank.
class AppInstance {
public:
    // A restart of the same instance passes the stores of the earlier run.
    AppInstance(backend::BackendServer &server, const QString &supportFolder,
                std::shared_ptr<PreferencesStore> preferences = nullptr,
                std::shared_ptr<platform::MemorySecureStorage> secureStore = nullptr);
    ~AppInstance();

    template <typename T> std::shared_ptr<T> get() { return injector().get<T>(); }

    // Adds an account the way the accounts screen does: a Google sign-in as
    // `email`, then the boot into it. Answers the new account's id.
    QString addAccount(const QString &email);
    // Creates the active account's identity with one photo.
    Identity createIdentity(const QString &nickname, const QString &photo);

    QStringList routes() const { return navigator.routeNames(); }
    QString deviceId() const;
    // The stored secure entry of an account's scope ("access_token", ...).
    std::optional<QString> secureEntry(const QString &accountId, const QString &key) const;
    bool hasSecureEntriesOf(const QString &accountId) const;

    backend::BackendServer &server;
    std::shared_ptr<platform::MemorySecureStorage> secure = std::make_shared<platform::MemorySecureStorage>();
    std::shared_ptr<test::FakeBrowser> browser = std::make_shared<test::FakeBrowser>();
    std::shared_ptr<test::FakeNotifications> notifications = std::make_shared<test::FakeNotifications>();
    std::shared_ptr<test::FakeWindow> window = std::make_shared<test::FakeWindow>();
    platform::PluginRegistry registry;
    ui::Navigator navigator;
};

// Starts the clock, the backend and the client instance; tears them down in
// reverse.
class AppE2eTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The backend's view of an account.
    int liveSessionsOf(const QString &accountUuid) const;
    bool backendHasDevice(const QString &accountUuid, const QString &deviceId) const;
    // Waits until the keys an account's boot made in its scope are the ones
    // the backend has registered for this device of the account and the ones
    // the only backup file of its Google account holds, one-time prekeys
    // included: the boot's background synchronisation has then ended (a
    // test that moves the clock meanwhile would time its requests out).
    void expectKeysSettled(const QString &accountId);
    // Pairs two identities through the roulette, as the app does before they chat.
    void pairInRoulette(IdentityService &first, IdentityService &second);
    QDir files() const { return QDir(_files.path()); }

    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<backend::BackendServer> server;
    std::unique_ptr<AppInstance> app;

private:
    QTemporaryDir _files;
};

} // namespace cv::e2e

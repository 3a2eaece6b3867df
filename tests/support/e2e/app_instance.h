#pragma once
// End-to-end tests of the application's services against the local stand-in
// backend, started in-process. The client under test is one instance built by
// the application's own start-up wiring (initInjections,
// registerApplicationServices and installImageLoader over the global service
// locator), signed in through the Google stand-in as a user would be. Other users are peers
// (peer.h) or chat installations (chat_e2e.h), as if on other machines.

#include <QString>
#include <memory>
#include <optional>

#include "data/services/auth/auth_test_support.h"
#include "data/services/core/injector.h"
#include "data/services/notifications/fake_notifications.h"
#include "data/services/storage/preferences_store.h"
#include "platform/memory_secure_storage.h"
#include "platform/plugin_registry.h"
#include "support/e2e/identity_form.h"
#include "support/e2e/live_probe.h"
#include "support/e2e/local_backend_test.h"
#include "support/e2e/peer.h"
#include "support/fake_window_manager.h"
#include "ui/runtime/navigator.h"

namespace cv::e2e {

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
    std::shared_ptr<test::FakeWindowManager> window = std::make_shared<test::FakeWindowManager>();
    platform::PluginRegistry registry;
    ui::Navigator navigator;
};

// The client instance on the local backend; torn down before it.
class AppE2eTest : public LocalBackendTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Waits until the keys an account's boot made in its scope are the ones
    // the backend has registered for this device of the account and the ones
    // the only backup file of its Google account holds, one-time prekeys
    // included: the boot's background synchronisation has then ended (a
    // test that moves the clock meanwhile would time its requests out).
    void expectKeysSettled(const QString &accountId);

    std::unique_ptr<AppInstance> app;
};

} // namespace cv::e2e

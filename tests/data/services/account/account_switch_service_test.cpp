/*
 * Runs AccountSwitchService against an in-memory fake and checks which hooks it calls, in which
 * order, and where the user ends up. A fake world holds the account list, the active account and
 * the tokens; its hooks append to one call log and change that state, so a later step sees what an
 * earlier one did. The tests set up the state or name one call to fail, run the service's
 * coroutine, then compare the log, the route, the snackbars and the logger's buffer. The hooks
 * point back at the fake, so it has to outlive the service built from them.
 */
#include <gtest/gtest.h>

#include "data/services/account/account_switch_service.h"
#include "data/services/api/http_transport.h"
#include "data/services/core/logger.h"
#include "support/task_runner.h"
#include "util/async.h"

namespace cv {
namespace {

// The services account switching drives, reduced to what it can observe:
// every call lands in `calls` in order.
struct FakeWorld {
    QStringList calls;
    QStringList accounts{"acc-a", "acc-b"};
    // Starts on acc-a, so switchTo("acc-b") is a real switch and switchTo("acc-a") the no-op case.
    std::optional<QString> active = QStringLiteral("acc-a");
    // Stored access token per account.
    QMap<QString, QString> tokens{{"acc-a", "tok-a"}, {"acc-b", "tok-b"}};
    // Empty by default, which sends a boot that has a token to /onboarding; tests that expect the
    // dashboard fill it.
    std::optional<Identity> identity;
    // Compared with the whole logged name, argument included: "activate acc-b" would match,
    // "activate" alone would not.
    QString failAt; // name of the call that raises
    // Runs inside signIn before it returns, so a test can change accounts and tokens the way a
    // completed sign-in would.
    std::function<void()> signInEffect;
    bool signInResult = true;
    QString route;
    QVariant routeArgument;
    int navigations = 0;
    QStringList snackbars;

    // The name is logged before the throw, so a call that fails still shows in `calls`. That is
    // why the ConnectFails case expects "ws.connect" to be present.
    void call(const QString &name) {
        calls << name;
        if (name == failAt) throw std::runtime_error(("boom in " + name).toStdString());
    }
    // As a coroutine, this keeps a throw from call() in the task, and it surfaces where the
    // service awaits it. Hooks that use call() directly throw at the call itself.
    QCoro::Task<void> step(QString name) {
        call(name);
        co_return;
    }
    // The state changes after call(), so an activation named in failAt leaves the previous account
    // active.
    QCoro::Task<void> activate(QString id) {
        call("activate " + id);
        active = id;
        if (!accounts.contains(id)) accounts << id;
        co_return;
    }
    // Clears the active account when it is the one removed, so `active` does not name an account
    // missing from the list.
    QCoro::Task<void> removeFromList(QString id) {
        call("removeFromList " + id);
        accounts.removeAll(id);
        if (active == id) active.reset();
        co_return;
    }
    // Gives nullopt when no account is active or the active one has no stored token; the boot
    // answers that with /login before it connects.
    QCoro::Task<std::optional<QString>> accessToken() {
        call("auth.accessToken");
        if (active && tokens.contains(*active)) co_return tokens.value(*active);
        co_return std::nullopt;
    }
    QCoro::Task<bool> signIn() {
        call("auth.signIn");
        if (signInEffect) signInEffect();
        co_return signInResult;
    }
    // Dereferences `active` unchecked: an account must be active when this is called. Afterwards
    // none is, and the rest of the list keeps its order, which decides the account that is booted
    // next.
    QCoro::Task<void> logout() {
        call("auth.logout");
        accounts.removeAll(*active);
        active.reset();
        co_return;
    }
    QCoro::Task<std::optional<Identity>> getIdentity() {
        call("identity.getIdentity");
        co_return identity;
    }

    // Each lambda that touches the fake captures `this`, so copies of the returned struct still
    // act on this same object. A test can therefore replace single hooks in a copy and keep the
    // others logging here.
    AccountSwitchHooks hooks() {
        AccountSwitchHooks h;
        h.teardown.resetChatList = [this] { return step("chatList.reset"); };
        h.teardown.resetSafespaceInbox = [this] { return step("inbox.reset"); };
        h.teardown.resetSessionRecovery = [this] { call("recovery.reset"); };
        h.teardown.disconnectLiveConnection = [this] { call("ws.disconnect"); };
        h.teardown.resetEncryption = [this] { call("encryption.reset"); };
        h.teardown.clearCachedToken = [this] { call("auth.clearCachedToken"); };
        h.teardown.clearIdentityCaches = [this] { call("identity.clearCaches"); };
        h.teardown.clearCachedDeviceId = [this] { call("device.clearCachedId"); };
        h.teardown.clearCachedPreferences = [this] { call("preferences.clearCache"); };
        h.activeAccountId = [this] { return active; };
        h.accounts = [this] { return accounts; };
        h.activateAccount = [this](QString id) { return activate(std::move(id)); };
        h.removeFromList = [this](QString id) { return removeFromList(std::move(id)); };
        h.scopeFor = [](QString id) { return StorageScope("scope-" + id); };
        h.accessToken = [this] { return accessToken(); };
        h.signInWithGoogle = [this] { return signIn(); };
        h.logout = [this] { return logout(); };
        h.deleteSecureScope = [this](StorageScope scope) { return step("secure.deleteOwnScope " + scope.token()); };
        h.removeScopedPreference = [this](QString key, StorageScope scope) {
            return step("prefs.remove " + key + " " + scope.token());
        };
        h.deleteMessageStoreScope = [this](StorageScope scope) {
            return step("store.deleteScopeDir " + scope.token());
        };
        h.deleteImageCacheScope = [this](StorageScope scope) { return step("images.deleteCache " + scope.token()); };
        h.connectLiveConnection = [this] { return step("ws.connect"); };
        h.ensureLocalKeys = [this] { return step("encryption.ensureLocalKeys"); };
        h.synchronizeKeysWithServer = [this] { return step("encryption.synchronizeWithServer"); };
        h.reloadIdentityDiskCache = [this] { call("identity.reloadDiskCache"); };
        h.getIdentity = [this] { return getIdentity(); };
        h.bindChatList = [this](const Identity &i) { call("chatList.bind " + i.nickname); };
        h.bindSafespaceInbox = [this](const Identity &i) { call("inbox.bind " + i.nickname); };
        // call() comes first so that a navigation that fails changes neither the route nor the
        // count.
        h.replaceAllRoutes = [this](const QString &r, const QVariant &argument) {
            call("navigate " + r);
            route = r;
            routeArgument = argument;
            ++navigations;
        };
        // Snackbars go to their own list, not to `calls`, so exact comparisons of the log are
        // unaffected by them.
        h.showSnackBar = [this](const QString &message) { snackbars << message; };
        return h;
    }
};

// Turns a Deferred into the Task a hook must return. The shared_ptr is taken by value, so the
// coroutine frame keeps the Deferred alive while it is suspended.
QCoro::Task<void> awaitDeferred(std::shared_ptr<Deferred<void>> deferred) { co_await *deferred; }

// The co_return makes this a coroutine, so the error is delivered when the task is awaited, as
// from a real sign-in. With a null error it succeeds.
QCoro::Task<bool> signInRaising(std::exception_ptr error) {
    if (error) std::rethrow_exception(error);
    co_return true;
}

// The exact order a full teardown must log. Tests append the steps they expect after it, or put
// the sign-out steps before it.
const QStringList kTeardown{"chatList.reset",       "inbox.reset",          "recovery.reset",
                            "ws.disconnect",        "encryption.reset",     "auth.clearCachedToken",
                            "identity.clearCaches", "device.clearCachedId", "preferences.clearCache"};

Identity identityNamed(const QString &nickname) {
    Identity identity;
    identity.id = "id-" + nickname;
    identity.nickname = nickname;
    return identity;
}

class AccountSwitchTest : public ::testing::Test {
protected:
    // The log buffer is shared by the whole process, so it is emptied on both sides of a test;
    // otherwise lines from one test would count in the next.
    AccountSwitchTest() { Logger::resetForTests(); }
    ~AccountSwitchTest() override { Logger::resetForTests(); }

    // Keeps what follows the level marker, including further lines of a multi-line entry. Callers
    // compare the first line or a prefix.
    QStringList errorLines() const {
        QStringList lines;
        for (const QString &line : Logger::buffer())
            if (line.contains(" ERROR] ")) lines << line.section(" ERROR] ", 1);
        return lines;
    }
    QStringList debugLines() const {
        QStringList lines;
        for (const QString &line : Logger::buffer())
            if (line.contains(" DEBUG] account_switch: ")) lines << line.section(" DEBUG] ", 1);
        return lines;
    }

    FakeWorld world;
    // Declared after `world` because its hooks point into it: members are built in order and
    // destroyed in reverse, so the service goes first.
    AccountSwitchService service{world.hooks()};
};

TEST_F(AccountSwitchTest, SwitchingToTheActiveAccountDoesNothing) {
    test::runTask(service.switchTo("acc-a"));
    EXPECT_TRUE(world.calls.isEmpty());
    EXPECT_EQ(world.navigations, 0);
}

TEST_F(AccountSwitchTest, SwitchTearsDownActivatesAndBootsIntoTheDashboard) {
    world.identity = identityNamed("Nova");
    test::runTask(service.switchTo("acc-b"));

    QStringList expected = kTeardown;
    expected << "activate acc-b"
             << "auth.accessToken"
             << "ws.connect"
             << "encryption.ensureLocalKeys"
             << "encryption.synchronizeWithServer"
             << "identity.reloadDiskCache"
             << "identity.getIdentity"
             << "chatList.bind Nova"
             << "inbox.bind Nova"
             << "navigate /dashboard";
    EXPECT_EQ(world.calls, expected);
    ASSERT_TRUE(world.routeArgument.canConvert<Identity>());
    EXPECT_EQ(world.routeArgument.value<Identity>().nickname, "Nova");
    // An exact list: the key synchronisation with the server adds no debug line under this tag,
    // while "fcm.reregister" is logged without a matching entry in `calls`.
    EXPECT_EQ(debugLines(), (QStringList{"account_switch: ws.connect", "account_switch: encryption.ensureLocalKeys",
                                         "account_switch: identity.reloadDiskCache", "account_switch: fcm.reregister",
                                         "account_switch: push dashboard"}));
    EXPECT_TRUE(errorLines().isEmpty());
}

TEST_F(AccountSwitchTest, ExpiredIdentityStillGoesToTheDashboard) {
    world.identity = identityNamed("Old");
    // Expiry at epoch millisecond 0 is long past, yet the boot must not treat the identity as
    // missing and route to /onboarding.
    world.identity->expiresAt = DateTime::fromMs(0, true);
    test::runTask(service.switchTo("acc-b"));
    EXPECT_EQ(world.route, "/dashboard");
}

// One way a boot can end. `errors` holds the first line of each expected error in log order, and
// `connects` tells whether the live connection was attempted, not whether it succeeded.
struct BootCase {
    const char *name;
    QString failAt;
    bool hasToken;
    bool hasIdentity;
    QString route;
    QStringList errors;
    bool connects;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const BootCase &c, std::ostream *os) { *os << c.name; }

class AccountSwitchBoot : public AccountSwitchTest, public ::testing::WithParamInterface<BootCase> {};

TEST_P(AccountSwitchBoot, EveryOutcomeReplacesTheStack) {
    const BootCase &c = GetParam();
    world.failAt = c.failAt;
    if (!c.hasToken) world.tokens.remove("acc-b");
    if (c.hasIdentity) world.identity = identityNamed("Nova");
    test::runTask(service.switchTo("acc-b"));

    EXPECT_EQ(world.navigations, 1);
    EXPECT_EQ(world.route, c.route);
    EXPECT_EQ(world.calls.contains("ws.connect"), c.connects);
    // The switch is not rolled back: acc-b stays active even when its boot ends on the login.
    EXPECT_EQ(world.active, QString("acc-b"));
    QStringList errors = errorLines();
    for (QString &line : errors)
        line = line.section(QChar('\n'), 0, 0);
    EXPECT_EQ(errors, c.errors);
    // Onboarding receives the access token as its argument, where the dashboard receives the
    // identity.
    if (c.route == "/onboarding") EXPECT_EQ(world.routeArgument.toString(), "tok-b");
    if (c.route != "/dashboard") EXPECT_FALSE(world.calls.contains("inbox.bind Nova"));
}

const QString kBootFailed = "Account switch failed to boot account";
const QString kSyncFailed = "Background key synchronization failed.";

// Failing local keys log two errors, one from the synchronisation and one from the boot that waits
// for those keys, and end on /login. A failure in the later server step logs the first alone and
// still reaches the dashboard. NoToken has an identity on purpose, to show that the missing token
// decides.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, AccountSwitchBoot,
    ::testing::Values(
        BootCase{"NoToken", "", false, true, "/login", {}, false},
        BootCase{"NoIdentity", "", true, false, "/onboarding", {}, true},
        BootCase{"ConnectFails", "ws.connect", true, true, "/login", {kBootFailed}, true},
        BootCase{"IdentityFetchFails", "identity.getIdentity", true, true, "/login", {kBootFailed}, true},
        BootCase{"LocalKeysFail", "encryption.ensureLocalKeys", true, true, "/login", {kSyncFailed, kBootFailed}, true},
        BootCase{
            "BackgroundSyncFails", "encryption.synchronizeWithServer", true, true, "/dashboard", {kSyncFailed}, true},
        BootCase{"BindingFails", "chatList.bind Nova", true, true, "/login", {kBootFailed}, true}),
    [](const auto &info) { return std::string(info.param.name); });

// The dashboard navigation sits inside the guarded part of the boot: when it throws, the error is
// logged and the login replaces the routes instead.
TEST_F(AccountSwitchTest, FailedNavigationEndsOnTheLogin) {
    world.identity = identityNamed("Nova");
    world.failAt = "navigate /dashboard";
    test::runTask(service.switchTo("acc-b"));
    EXPECT_EQ(world.calls.last(), "navigate /login");
    EXPECT_TRUE(errorLines().first().startsWith(kBootFailed));
}

TEST_F(AccountSwitchTest, BootWaitsForTheLocalKeysNotForTheSynchronisation) {
    world.identity = identityNamed("Nova");
    auto keys = std::make_shared<Deferred<void>>();
    auto sync = std::make_shared<Deferred<void>>();
    AccountSwitchHooks hooks = world.hooks();
    hooks.ensureLocalKeys = [keys] { return awaitDeferred(keys); };
    hooks.synchronizeKeysWithServer = [sync] { return awaitDeferred(sync); };
    AccountSwitchService slow(hooks);

    bool done = false;
    auto run = [](AccountSwitchService *s, bool *finished) -> QCoro::Task<void> {
        co_await s->switchTo("acc-b");
        *finished = true;
    };
    // The task runs at once up to its first real suspension, here the unresolved `keys`. The
    // identity has already been requested by then, so that fetch does not wait for the keys, but
    // the navigation does.
    auto task = run(&slow, &done);
    EXPECT_TRUE(world.calls.contains("identity.getIdentity"));
    EXPECT_FALSE(done);
    EXPECT_EQ(world.navigations, 0);
    // Resolving resumes the waiting coroutines inside this call, so `done` can be checked without
    // an event loop. `sync` is still pending, which shows that the boot does not wait for it.
    keys->resolve();
    EXPECT_TRUE(done);
    EXPECT_EQ(world.route, "/dashboard");
    // The switch has finished, so this late failure can only be logged; it must not reach a caller
    // or change the route.
    sync->reject(std::make_exception_ptr(std::runtime_error("offline")));
    EXPECT_EQ(errorLines().size(), 1);
    EXPECT_TRUE(errorLines().first().startsWith(kSyncFailed));
}

TEST_F(AccountSwitchTest, AddAccountBootsIntoTheSignedInAccount) {
    world.identity = identityNamed("New");
    // Leaves acc-c active with a token, as a finished sign-in would. Without the token the boot
    // would end on /login, as in the NoToken case.
    world.signInEffect = [this] {
        world.tokens["acc-c"] = "tok-c";
        world.active = "acc-c";
        world.accounts << "acc-c";
    };
    test::runTask(service.addAccount());
    EXPECT_EQ(world.calls.first(), "auth.signIn");
    EXPECT_EQ(world.route, "/dashboard");
    EXPECT_TRUE(world.snackbars.isEmpty());
}

TEST_F(AccountSwitchTest, CancelledSignInShowsNothing) {
    world.signInResult = false;
    test::runTask(service.addAccount());
    // Sign-in comes before the teardown, so cancelling it leaves the current account running
    // untouched.
    EXPECT_EQ(world.calls, QStringList{"auth.signIn"});
    EXPECT_EQ(world.navigations, 0);
    EXPECT_TRUE(world.snackbars.isEmpty());
}

TEST_F(AccountSwitchTest, AddAccountFailuresEndInASnackbar) {
    struct Case {
        const char *name;
        std::exception_ptr error;
        QString snackbar;
        bool logged;
    };
    // exception_ptr lets one table hold unrelated exception types. The two connection problems
    // share a message and are not logged as errors; anything unexpected, like the runtime_error
    // here, is.
    const Case cases[] = {
        {"unreachable", std::make_exception_ptr(TransportError("Connection refused")),
         AccountSwitchService::kUnreachableMessage, false},
        {"timeout", std::make_exception_ptr(TimeoutError("late")), AccountSwitchService::kUnreachableMessage, false},
        {"other", std::make_exception_ptr(std::runtime_error("bad answer")), AccountSwitchService::kSignInFailedMessage,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture clears the log once per test, so each round clears it again; otherwise an
        // error from an earlier case could decide a later one.
        Logger::resetForTests();
        FakeWorld fresh;
        AccountSwitchHooks hooks = fresh.hooks();
        hooks.signInWithGoogle = [error = c.error] { return signInRaising(error); };
        AccountSwitchService adding(hooks);
        test::runTask(adding.addAccount());
        EXPECT_EQ(fresh.snackbars, QStringList{c.snackbar});
        EXPECT_EQ(fresh.active, QString("acc-a")); // the failure came before the backend login
        EXPECT_EQ(fresh.navigations, 0);
        EXPECT_EQ(!errorLines().isEmpty() && errorLines().first().startsWith("Add account failed."), c.logged);
    }
}

TEST_F(AccountSwitchTest, RemovingTheOnlyAccountEndsOnTheLogin) {
    world.accounts = {"acc-a"};
    test::runTask(service.removeAccount("acc-a"));
    // Sign-out precedes the teardown, and with no account left the service goes straight to the
    // login without activating or booting anything.
    QStringList expected{"auth.logout", "images.deleteCache scope-acc-a"};
    expected << kTeardown << "navigate /login";
    EXPECT_EQ(world.calls, expected);
    EXPECT_TRUE(world.accounts.isEmpty());
}

TEST_F(AccountSwitchTest, RemovingTheActiveAccountSwitchesToTheFirstRemaining) {
    world.accounts = {"acc-a", "acc-b", "acc-c"};
    test::runTask(service.removeAccount("acc-a"));
    // Signing out leaves acc-b and acc-c in that order, so acc-b is the one activated.
    EXPECT_EQ(world.calls.mid(0, 2), (QStringList{"auth.logout", "images.deleteCache scope-acc-a"}));
    EXPECT_TRUE(world.calls.contains("activate acc-b"));
    EXPECT_EQ(world.active, QString("acc-b"));
    EXPECT_EQ(world.route, "/onboarding"); // acc-b has no identity
    // For the active account the service relies on auth.logout and deletes just the image cache
    // itself; the direct scope deletions belong to removing an inactive account.
    EXPECT_FALSE(world.calls.contains("secure.deleteOwnScope scope-acc-a"));
    EXPECT_FALSE(world.calls.contains("store.deleteScopeDir scope-acc-a"));
}

TEST_F(AccountSwitchTest, RemovingAnotherAccountDeletesOnlyItsStoredData) {
    test::runTask(service.removeAccount("acc-b"));
    // The list entry goes last, after the stored data, so a deletion that fails leaves the account
    // visible and the removal can be tried again. No teardown runs, since the active account is
    // not involved.
    EXPECT_EQ(world.calls, (QStringList{"secure.deleteOwnScope scope-acc-b", "prefs.remove cr_chats_cache scope-acc-b",
                                        "store.deleteScopeDir scope-acc-b", "images.deleteCache scope-acc-b",
                                        "removeFromList acc-b"}));
    EXPECT_EQ(world.active, QString("acc-a"));
    EXPECT_EQ(world.accounts, QStringList{"acc-a"});
    EXPECT_EQ(world.navigations, 0);
}

TEST_F(AccountSwitchTest, AnAccountWhoseKeysCannotBeDeletedStaysListed) {
    world.failAt = "secure.deleteOwnScope scope-acc-b";
    // Unlike a failed boot, this error is passed on to the caller. It is raised by the first
    // deletion, so removeFromList is never reached.
    EXPECT_THROW(test::runTask(service.removeAccount("acc-b")), std::runtime_error);
    EXPECT_EQ(world.accounts, (QStringList{"acc-a", "acc-b"}));
}

TEST_F(AccountSwitchTest, TeardownRunsInOrderWithMissingHooksSkipped) {
    test::runTask(service.teardownInMemory());
    EXPECT_EQ(world.calls, kTeardown);
    world.calls.clear();
    // A copy whose remaining hooks still log into `world`. The static runTeardown needs no
    // service, and an empty hook is skipped without disturbing the order of the others.
    InMemoryTeardownHooks partial = world.hooks().teardown;
    partial.resetChatList = nullptr;
    partial.resetSessionRecovery = nullptr;
    test::runTask(AccountSwitchService::runTeardown(partial));
    EXPECT_EQ(world.calls, (QStringList{"inbox.reset", "ws.disconnect", "encryption.reset", "auth.clearCachedToken",
                                        "identity.clearCaches", "device.clearCachedId", "preferences.clearCache"}));
    EXPECT_EQ(world.navigations, 0);
}

} // namespace
} // namespace cv

/*
 * Feeds raw queue frames to a NotificationService through a test connection and checks what comes
 * out at the fake notifications, window and navigator, in the log and in an in-memory preference
 * store. The fixture registers the fakes and activates "account-a" before it builds the service. A
 * test then has to run init(), because frames delivered earlier show nothing. The account active
 * in the shared AccountManager decides whose nicknames are read and written, so the order of
 * account switches and cache calls matters.
 */
#include <gtest/gtest.h>

#include "data/services/core/logger.h"
#include "data/services/notifications/notification_service.h"
#include "fake_notifications.h"
#include "support/fake_window_manager.h"
#include "support/live/live_test_connection.h"
#include "support/task_runner.h"

namespace cv {
namespace {

using test::runTask;

class FakeIdentity : public CurrentIdentitySource {
public:
    std::optional<CurrentIdentity> currentIdentity() const override { return identity; }
    // "me-1" is the sender id that marks a message as one's own, and "Nova" is the name put before
    // titles once two accounts exist. Reset it to test without an identity.
    std::optional<CurrentIdentity> identity = CurrentIdentity{"me-1", "Nova"};
};

class FakeNavigator : public NotificationNavigator {
public:
    void push(const QString &route) override { routes << route; }
    QStringList routes;
};

// The bare name. Each account's cache lives under scopeFor(account).key(kCacheKey); a value stored
// under the bare name itself belongs to no account.
const QString kCacheKey = QStringLiteral("notif_nickname_cache");

class NotificationServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log buffer is static, so lines left by an earlier test could satisfy the log checks
        // here.
        Logger::resetForTests();
        registry.registerPlugin(notifications);
        registry.registerPlugin(window);
        // Hands out a plain pointer to a fixture member. TearDown sets it back to null because the
        // registry dies with the fixture soon after.
        platform::setPlugins(&registry);
        live.open();
        runTask(accounts->activate("account-a"));
        service = std::make_unique<NotificationService>(live.service, identity, accounts, store, navigator);
    }
    void TearDown() override {
        // The service goes first, while the plugins and the connection it was built on still
        // exist.
        service.reset();
        platform::setPlugins(nullptr);
    }

    void message(const QByteArray &body) { live.deliver("/user/queue/messages", body); }
    void like(const QByteArray &body) { live.deliver("/user/queue/like", body); }
    // Also switches: afterwards "account-b" is the active one, and "account-a" stays in the list,
    // which makes two.
    void addSecondAccount() { runTask(accounts->activate("account-b")); }
    void cache(const QString &id, const QString &nickname) { runTask(service->cacheNicknames({{id, nickname}})); }

    platform::PluginRegistry registry;
    std::shared_ptr<test::FakeNotifications> notifications = std::make_shared<test::FakeNotifications>();
    std::shared_ptr<test::FakeWindowManager> window = std::make_shared<test::FakeWindowManager>();
    test::LiveTestConnection live;
    // Declared before accounts, whose initializer uses it. The service gets the same store, so
    // tests can read what it wrote and plant values for it to find.
    std::shared_ptr<PreferencesStore> store = PreferencesStore::inMemory();
    std::shared_ptr<AccountManager> accounts =
        std::make_shared<AccountManager>(std::make_shared<StorageScope>(), store);
    std::shared_ptr<FakeIdentity> identity = std::make_shared<FakeIdentity>();
    std::shared_ptr<FakeNavigator> navigator = std::make_shared<FakeNavigator>();
    std::unique_ptr<NotificationService> service;
};

// ---- Set-up ----

TEST_F(NotificationServiceTest, InitSetsUpOnceAndListensOnce) {
    message(R"({"sender_id":"p1"})");
    EXPECT_TRUE(notifications->shown.empty()); // nothing before init
    runTask(service->init());
    runTask(service->init());
    ASSERT_EQ(notifications->setups.size(), 1u);
    EXPECT_EQ(notifications->setups[0].appName, "Corvantis");
    EXPECT_EQ(notifications->setups[0].shortcutPolicy, "requireCreate");
    EXPECT_EQ(live.client().subscribeCount("/user/queue/messages"), 1);
    EXPECT_EQ(live.client().subscribeCount("/user/queue/like"), 1);
    message(R"({"sender_id":"p1"})");
    // Counts the second frame alone. A listener registered twice would have shown it twice.
    EXPECT_EQ(notifications->shown.size(), 1u);
}

TEST_F(NotificationServiceTest, WithoutTheSystemNotificationsFramesShowNothingAndFailNothing) {
    // Takes the place of the fake registered in SetUp. The fixture still holds that fake, so its
    // empty list shows that nothing reached it.
    registry.registerPlugin(std::make_shared<platform::UnavailablePlugin>("local_notifications"));
    runTask(service->init());
    EXPECT_NO_THROW(message(R"({"sender_id":"p1"})"));
    EXPECT_NO_THROW(like(R"({"sender_id":"p1"})"));
    EXPECT_TRUE(notifications->shown.empty());
}

// ---- Texts ----

struct TextCase {
    const char *name;
    bool isLike;
    bool senderCached;
    bool twoAccounts;
    bool hasIdentity;
    const char *expected; // "title | body"
};

class NotificationTextTest : public NotificationServiceTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(NotificationTextTest, WordsTheNotification) {
    const auto &c = GetParam();
    runTask(service->init());
    // Has to come before cache(), since it changes the active account. In the other order "Alice"
    // would be stored for account-a, and a message arriving under account-b would be titled
    // "Corvantis".
    if (c.twoAccounts) addSecondAccount();
    if (c.senderCached) cache("p1", "Alice"); // for the account active when the message comes
    if (!c.hasIdentity) identity->identity.reset();
    if (c.isLike)
        like(R"({"sender_id":"p1","content":"LIKE"})");
    else
        message(R"({"sender_id":"p1","envelopes":[]})");
    ASSERT_EQ(notifications->shown.size(), 1u);
    EXPECT_EQ(notifications->titles().at(0), QString::fromUtf8(c.expected));
    EXPECT_FALSE(notifications->shown[0].notification.silent);
}

// A title is an optional prefix plus a name. Two accounts and an identity give "Nova · "; the name
// is the cached nickname or else "Corvantis". KnownSenderTwoAccounts thus yields "Nova · Alice",
// while TwoAccountsWithoutIdentity loses the prefix and keeps "Corvantis".
INSTANTIATE_TEST_SUITE_P(
    Texts, NotificationTextTest,
    ::testing::Values(
        TextCase{"UnknownSender", false, false, false, true, "Corvantis | You have a new message"},
        TextCase{"KnownSender", false, true, false, true, "Alice | New message"},
        TextCase{"KnownSenderTwoAccounts", false, true, true, true, "Nova · Alice | New message"},
        TextCase{"UnknownSenderTwoAccounts", false, false, true, true, "Nova · Corvantis | You have a new message"},
        TextCase{"Like", true, false, false, true, "Corvantis | Someone liked you"},
        TextCase{"LikeTwoAccounts", true, false, true, true, "Nova · Corvantis | Someone liked you"},
        TextCase{"TwoAccountsWithoutIdentity", true, false, true, false, "Corvantis | Someone liked you"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Messages ----

TEST_F(NotificationServiceTest, MessagesThatAreNotAnnounced) {
    runTask(service->init());
    struct Case {
        const char *name;
        QByteArray body;
        bool focused;
    };
    const Case cases[] = {
        {"no body", "", false},
        {"typing signal", R"({"type":"TYPING","sender_id":"p1"})", false},
        {"read receipt", R"({"type":"READ","sender_id":"p1"})", false},
        {"like signal in the message queue", R"({"type":"LIKE_RECEIVED","sender_id":"p1"})", false},
        {"no sender", R"({"recipient_id":"me-1"})", false},
        {"own message from another device", R"({"sender_id":"me-1"})", false},
        {"window focused", R"({"sender_id":"p1"})", true},
    };
    // The rows share one service and the list is not cleared between them, so if several rows
    // fail, the first one named is the cause. The last row's body would be announced without
    // focus, which leaves the focus as the sole reason for silence.
    for (const auto &c : cases) {
        window->focused = c.focused;
        message(c.body);
        EXPECT_TRUE(notifications->shown.empty()) << c.name;
    }
}

TEST_F(NotificationServiceTest, FocusedWindowHidesMessagesAlsoFromPartnersWhoseChatIsClosed) {
    runTask(service->init());
    // The open chat is p2's and the message is from p1, so the user can't be reading it; the focus
    // alone still hides it.
    service->activeChatPartnerId = "p2";
    window->focused = true;
    message(R"({"sender_id":"p1"})");
    EXPECT_TRUE(notifications->shown.empty());
}

TEST_F(NotificationServiceTest, AFocusQueryThatFailsCountsAsUnfocused) {
    runTask(service->init());
    window->focusFails = true;
    message(R"({"sender_id":"p1"})");
    EXPECT_EQ(notifications->shown.size(), 1u);
}

TEST_F(NotificationServiceTest, NumericSenderIdsFindTheirNickname) {
    runTask(service->init());
    cache("42", "Bo");
    // The id is a JSON number while the cache is keyed by text. It must become "42" for the lookup
    // to find "Bo".
    message(R"({"sender_id":42})");
    EXPECT_EQ(notifications->titles(), QStringList{"Bo | New message"});
}

TEST_F(NotificationServiceTest, TheOpenChatsPartnerIsAnnouncedForMessagesButNotForLikes) {
    runTask(service->init());
    // The same partner gets opposite results: the like is held back because the chat is open, the
    // message is not.
    service->activeChatPartnerId = "p1";
    like(R"({"sender_id":"p1"})");
    EXPECT_TRUE(notifications->shown.empty());
    message(R"({"sender_id":"p1"})");
    EXPECT_EQ(notifications->shown.size(), 1u);
}

TEST_F(NotificationServiceTest, AMalformedBodyShowsNothingAndIsLogged) {
    runTask(service->init());
    message("not json");
    // Valid JSON, but an array where an object is needed. Like the unparsable body above, it must
    // end as a log line naming its queue, without an exception leaving deliver().
    like("[1,2]");
    EXPECT_TRUE(notifications->shown.empty());
    const QString log = Logger::buffer().join('\n');
    EXPECT_TRUE(log.contains("WS listener failed for /user/queue/messages"));
    EXPECT_TRUE(log.contains("WS listener failed for /user/queue/like"));
}

// ---- Likes ----

TEST_F(NotificationServiceTest, EachSendersLikeIsAnnouncedOnce) {
    runTask(service->init());
    for (int i = 0; i < 3; ++i)
        like(R"({"sender_id":"p1"})");
    // p1's three likes, which carry no content and still count as likes, add one notification and
    // this UNLIKE adds none, so the total stays at 1.
    like(R"({"sender_id":"p2","content":"UNLIKE"})");
    EXPECT_EQ(notifications->shown.size(), 1u);
    // An UNLIKE does not use up the sender's announcement.
    like(R"({"sender_id":"p2"})");
    EXPECT_EQ(notifications->shown.size(), 2u);
}

TEST_F(NotificationServiceTest, ALikeHiddenByTheFocusedWindowIsAnnouncedLater) {
    runTask(service->init());
    window->focused = true;
    // Dropping this like must leave p1 unmarked. Were the sender remembered before the focus
    // check, the next like would pass for a repeat and the count would stay 0.
    like(R"({"sender_id":"p1"})");
    window->focused = false;
    like(R"({"sender_id":"p1"})");
    EXPECT_EQ(notifications->shown.size(), 1u);
}

// Without a sender there is nothing to recognise a repeat by, so both identical frames are shown.
TEST_F(NotificationServiceTest, LikesWithoutSenderAreEachAnnounced) {
    runTask(service->init());
    like(R"({"content":"LIKE"})");
    like(R"({"content":"LIKE"})");
    EXPECT_EQ(notifications->shown.size(), 2u);
}

// ---- Showing ----

TEST_F(NotificationServiceTest, EachNotificationHasItsOwnIdAndAClickOpensTheChatList) {
    runTask(service->init());
    message(R"({"sender_id":"p1"})");
    message(R"({"sender_id":"p2"})");
    ASSERT_EQ(notifications->shown.size(), 2u);
    const QString id = notifications->shown[0].notification.id;
    // 32 hex digits and 4 hyphens, without braces. Index 14 opens the third group: 8 digits, a
    // hyphen, 4 digits and a hyphen come before it.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id.at(14), QChar('4')); // version 4
    EXPECT_NE(id, notifications->shown[1].notification.id);

    window->minimized = true;
    ASSERT_TRUE(notifications->shown[0].onClick);
    notifications->shown[0].onClick();
    EXPECT_EQ(navigator->routes, QStringList{"/roulette-chats"});
    // The order counts: a minimized window is restored before it is shown and focused.
    EXPECT_EQ(window->calls, (QStringList{"restore", "show", "focus"}));
}

TEST_F(NotificationServiceTest, AFailureToShowIsLogged) {
    runTask(service->init());
    notifications->failShow = true;
    // The fake's show() throws here. The error has to stop at the service's log, as it would
    // otherwise escape into the code that delivers frames.
    message(R"({"sender_id":"p1"})");
    EXPECT_TRUE(Logger::buffer().join('\n').contains("ERROR] Desktop notification failed"));
}

// ---- Nickname cache ----

TEST_F(NotificationServiceTest, CacheNicknamesMergesIntoTheActiveAccountsPreference) {
    const QString keyA = accounts->scopeFor("account-a").key(kCacheKey);
    runTask(service->cacheNicknames({}));
    EXPECT_FALSE(store->getString(keyA).has_value()); // empty map, no key: still none

    runTask(service->cacheNicknames({{"p1", "Alice"}, {"p2", "Bo"}}));
    runTask(service->cacheNicknames({{"p2", "Bob"}, {"p3", "Cy"}}));
    // Both calls survive: p1 from the first, p3 from the second, and for p2 the later "Bob"
    // replaces "Bo". Comparing parsed JSON keeps key order and spacing out of the check.
    EXPECT_EQ(parseJson(store->getString(keyA)->toUtf8()), parseJson(R"({"p1":"Alice","p2":"Bob","p3":"Cy"})"));
    EXPECT_FALSE(store->getString(kCacheKey).has_value()) << "nothing shared by all accounts";

    const QString before = *store->getString(keyA);
    runTask(service->cacheNicknames({}));
    EXPECT_EQ(store->getString(keyA), before);
}

TEST_F(NotificationServiceTest, NicknamesOfOneAccountNeverNameSendersUnderAnother) {
    runTask(service->init());
    // An old cache shared by every account: whose names these are is unknown.
    runTask(store->setString(kCacheKey, QStringLiteral(R"({"p9":"Shared"})")));
    // Besides storing Cy for account-a, this call removes the shared value planted above.
    cache("p3", "Cy");
    EXPECT_FALSE(store->getString(kCacheKey).has_value()) << "the shared cache is dropped";

    addSecondAccount(); // switch: account-b is active now
    message(R"({"sender_id":"p3"})");
    // p9 had a name in the shared cache alone. The plain title shows that it was not carried over
    // into an account.
    message(R"({"sender_id":"p9"})");
    EXPECT_EQ(notifications->titles(),
              (QStringList{"Nova · Corvantis | You have a new message", "Nova · Corvantis | You have a new message"}));

    // Back to the first account: its own names again.
    notifications->shown.clear();
    runTask(accounts->activate("account-a"));
    message(R"({"sender_id":"p3"})");
    // The prefix stays after switching back, because it depends on two accounts being known and
    // not on which one is active.
    EXPECT_EQ(notifications->titles(), QStringList{"Nova · Cy | New message"});

    // Signed out: nothing is read or written.
    notifications->shown.clear();
    // With no active account there is no cache to use: "Dee" is not stored, p3 loses the name
    // "Cy", and the account prefix goes too.
    runTask(accounts->deactivate());
    cache("p4", "Dee");
    message(R"({"sender_id":"p3"})");
    EXPECT_EQ(notifications->titles(), QStringList{"Corvantis | You have a new message"});
    for (const char *account : {"account-a", "account-b"})
        EXPECT_FALSE(store->getString(accounts->scopeFor(account).key(kCacheKey)).value_or("").contains("Dee"))
            << account;
}

TEST_F(NotificationServiceTest, ADamagedCacheReadsAsEmptyAndIsReplacedByTheNextMerge) {
    runTask(service->init());
    const QString key = accounts->scopeFor("account-a").key(kCacheKey);
    // Three kinds of damage: text that does not parse, JSON that is not an object, and an object
    // whose value for p1 is not a string. Each must fall back to the title for an unknown sender.
    for (const char *damaged : {"not json", "[1]", R"({"p1":7})"}) {
        runTask(store->setString(key, QString::fromLatin1(damaged)));
        notifications->shown.clear();
        message(R"({"sender_id":"p1"})");
        EXPECT_EQ(notifications->titles(), QStringList{"Corvantis | You have a new message"}) << damaged;
    }
    // The store still holds the loop's last value, {"p1":7}. As that is an object, the merge adds
    // p2 beside it and leaves the 7 in place.
    cache("p2", "Bo");
    EXPECT_EQ(parseJson(store->getString(key)->toUtf8()), parseJson(R"({"p1":7,"p2":"Bo"})"));
}

} // namespace
} // namespace cv

#include <gtest/gtest.h>

#include <QUuid>

#include "config/app_config.h"
#include "data/services/account/account_switch_service.h"
#include "data/services/notifications/notification_service.h"
#include "data/services/storage/account_manager.h"
#include "support/e2e/app_instance.h"

namespace cv {
namespace {

using e2e::finish;
using e2e::waitFor;

class NotificationsAgainstLocalBackend : public e2e::AppE2eTest {
protected:
    void SetUp() override {
        e2e::AppE2eTest::SetUp();
        if (HasFatalFailure()) return;
        ada = app->addAccount("ada@example.test");
        expectKeysSettled(ada);
        adaIdentity = app->createIdentity("Ada", e2e::writePhoto(files(), "ada.png", Qt::red));
        bea = std::make_unique<e2e::Peer>(*server, "bea");
        bea->createIdentity("Bea", e2e::writePhoto(files(), "bea.png", Qt::blue));
        pairInRoulette(*app->get<IdentityService>(), *bea->identities);
        bea->connectLive();

        // As the root application does when it comes to the foreground with a
        // session; the window is not focused.
        notifications = app->get<NotificationService>();
        finish(notifications->init());
        // Registered after the service's own listeners, so a recorded frame
        // has been through the service.
        messages = std::make_unique<e2e::FrameRecorder>(*live(), NotificationService::kMessagesQueue);
        likes = std::make_unique<e2e::FrameRecorder>(*live(), NotificationService::kLikesQueue);
        ASSERT_EQ(e2e::accountBehind(*server, *live(), {ada}), ada);
    }
    void TearDown() override {
        messages.reset();
        likes.reset();
        bea.reset();
        e2e::AppE2eTest::TearDown();
    }

    std::shared_ptr<WebSocketService> live() { return app->get<WebSocketService>(); }

    // A chat message as the client sends it: the server stores and forwards
    // only its envelopes.
    static Json chatMessage(const QString &deviceId) {
        return {{"type", "TEXT"}, {"envelopes", Json::array({{{"device_id", deviceId}, {"ciphertext", "opaque"}}})}};
    }
    // Bea sends to the identity and waits until Ada's connection has handed
    // the frame on.
    void beaSendsMessage(const QString &to) {
        const auto before = messages->frames().size();
        bea->send(AppConfig::wsRouletteChat(to), chatMessage(app->deviceId()));
        ASSERT_TRUE(waitFor([&] { return messages->frames().size() == before + 1; }));
    }
    void beaLikes(const QString &to, const char *content = "LIKE") {
        const auto before = likes->frames().size();
        bea->send(AppConfig::wsRouletteChat(to), {{"type", "LIKE"}, {"content", content}});
        ASSERT_TRUE(waitFor([&] { return likes->frames().size() == before + 1; }));
    }
    QStringList shown() const { return app->notifications->titles(); }

    QString ada;
    Identity adaIdentity;
    std::unique_ptr<e2e::Peer> bea;
    std::shared_ptr<NotificationService> notifications;
    std::unique_ptr<e2e::FrameRecorder> messages;
    std::unique_ptr<e2e::FrameRecorder> likes;
};

TEST_F(NotificationsAgainstLocalBackend, APartnersMessagesAndLikesShowWhileTheWindowIsNotFocused) {
    const QString to = *adaIdentity.id;
    ASSERT_EQ(app->notifications->setups.size(), 1u);
    EXPECT_EQ(app->notifications->setups[0].appName, "Corvantis");
    EXPECT_EQ(app->notifications->setups[0].shortcutPolicy, "requireCreate");

    // Nobody has told the service Bea's nickname yet.
    beaSendsMessage(to);
    EXPECT_EQ(shown(), QStringList{"Corvantis | You have a new message"});

    // Nothing while the window has the focus.
    app->window->focused = true;
    beaSendsMessage(to);
    app->window->focused = false;
    EXPECT_EQ(shown().size(), 1);

    // With the nickname from the chat list.
    finish(notifications->cacheNicknames({{bea->identityId(), "Bea"}}));
    beaSendsMessage(to);
    EXPECT_EQ(shown().last(), "Bea | New message");

    // Ada's own message comes back on her queue: no notification.
    const auto before = messages->frames().size();
    live()->send(AppConfig::wsRouletteChat(bea->identityId()), QString::fromUtf8(dumpJson(chatMessage(bea->deviceId))));
    ASSERT_TRUE(waitFor([&] { return messages->frames().size() == before + 1; }));
    EXPECT_EQ(json::string(messages->frames().last(), "sender_id"), to);
    EXPECT_EQ(shown().size(), 2);

    // A like shows once per sender; taking it back shows nothing.
    beaLikes(to);
    EXPECT_EQ(shown().last(), "Corvantis | Someone liked you");
    beaLikes(to, "UNLIKE");
    beaLikes(to);
    EXPECT_EQ(shown().size(), 3);

    for (const auto &entry : app->notifications->shown) {
        EXPECT_FALSE(QUuid::fromString(entry.notification.id).isNull());
        EXPECT_FALSE(entry.notification.silent);
    }

    // A click brings the window forward and opens the conversation list on
    // top of what is shown.
    const QStringList routes = app->routes();
    app->notifications->shown.front().onClick();
    EXPECT_EQ(app->routes(), routes + QStringList{"/roulette-chats"});
    EXPECT_TRUE(app->window->calls.contains("show") && app->window->calls.contains("focus"));
}

TEST_F(NotificationsAgainstLocalBackend, WithTwoAccountsTheTitleNamesTheActiveIdentityAcrossSwitches) {
    finish(notifications->cacheNicknames({{bea->identityId(), "Bea"}}));
    // A second account, with an identity Bea has met too. Its sign-in tears
    // Ada's connection down; the service's listeners stay for the next one.
    const QString cy = app->addAccount("cy@example.test");
    expectKeysSettled(cy);
    const Identity cyIdentity = app->createIdentity("Cy", e2e::writePhoto(files(), "cy.png", Qt::green));
    pairInRoulette(*app->get<IdentityService>(), *bea->identities);
    ASSERT_EQ(e2e::accountBehind(*server, *live(), {ada, cy}), cy);
    ASSERT_EQ(app->get<AccountManager>()->accounts().size(), 2);

    // Nicknames are kept per account: Cy's chats name Bea for Cy.
    finish(notifications->cacheNicknames({{bea->identityId(), "Bea"}}));
    beaLikes(*cyIdentity.id);
    beaSendsMessage(*cyIdentity.id);
    EXPECT_EQ(shown(), (QStringList{"Cy · Corvantis | Someone liked you", "Cy · Bea | New message"}));

    finish(app->get<AccountSwitchService>()->switchTo(ada));
    ASSERT_EQ(e2e::accountBehind(*server, *live(), {ada, cy}), ada);
    beaSendsMessage(*adaIdentity.id);
    EXPECT_EQ(shown().last(), "Ada · Bea | New message");
    EXPECT_TRUE(notifications->isInitialized());
    EXPECT_EQ(app->notifications->setups.size(), 1u) << "set up once for the process";
}

} // namespace
} // namespace cv

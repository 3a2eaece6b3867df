// Roulette controllers of several signed-in clients against the local backend
// in-process: the server pairs them, and they chat, react, edit, delete, type,
// read and like each other through real encrypted frames. One manual clock
// serves clients and backend; the polls run when a test moves it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/presence/presence_service.h"
#include "support/e2e/chat_e2e.h"
#include "ui/roulette/roulette_controller.h"

namespace cv::chat {
namespace {

using e2e::ChatInstallation;
using e2e::finish;
using e2e::waitFor;

class RouletteE2eTest : public e2e::ChatE2eTest {
protected:
    void TearDown() override {
        for (const auto &controller : controllers)
            controller->dispose();
        controllers.clear();
        ChatE2eTest::TearDown();
    }

    std::shared_ptr<RouletteController> roulette(ChatInstallation &owner) {
        auto controller = makeController<RouletteController>(owner.rouletteServices(), owner.identity());
        controllers.push_back(controller);
        return controller;
    }
    // Moves the clock a poll interval at a time until `condition` holds.
    bool pollUntil(const std::function<bool()> &condition, int polls = 8) {
        for (int i = 0; i < polls; ++i) {
            clock->advance(RouletteController::kPollIntervalMs);
            if (waitFor(condition, 1500)) return true;
        }
        return false;
    }
    static bool pairedWith(const RouletteController &controller, const ChatInstallation &partner) {
        return controller.state() == RouletteState::found && controller.partnerIdentityId() == partner.identityId();
    }
    // Polls until the two are paired, then until both sides' channels are in
    // place at the broker (before that a partner's frame may pass them by).
    bool pairUp(const RouletteController &first, ChatInstallation &firstOwner, const RouletteController &second,
                ChatInstallation &secondOwner) {
        if (!pollUntil([&] { return pairedWith(first, secondOwner) && pairedWith(second, firstOwner); })) return false;
        firstOwner.awaitSubscriptions();
        secondOwner.awaitSubscriptions();
        return true;
    }
    static const ChatMessage *withContent(const RouletteController &controller, const QString &content) {
        for (const ChatMessage &message : controller.messages())
            if (message.content == content) return &message;
        return nullptr;
    }
    static const ChatMessage *withId(const RouletteController &controller, const QString &id) {
        return controller.messageById(id);
    }

    std::vector<std::shared_ptr<RouletteController>> controllers;
};

TEST_F(RouletteE2eTest, PairedStrangersChatAndLikeEachOtherUntilTheMatch) {
    ChatInstallation &ada = addClient(QStringLiteral("ada"), QStringLiteral("Ada"));
    ChatInstallation &bob = addClient(QStringLiteral("bob"), QStringLiteral("Bob"));
    auto atAda = roulette(ada);
    auto atBob = roulette(bob);
    EXPECT_EQ(atAda->state(), RouletteState::searching) << "searching before the factory returns";
    EXPECT_TRUE(atAda->isPolling());

    ASSERT_TRUE(pairUp(*atAda, ada, *atBob, bob));
    EXPECT_FALSE(atAda->isPolling()) << "no further poll once a partner is shown";
    EXPECT_EQ(atAda->partner()->nickname, QStringLiteral("Bob"));
    EXPECT_TRUE(atAda->messages().isEmpty());
    EXPECT_TRUE(waitFor([&] { return atAda->partnerOnline(); })) << "Bob's live session";

    // Text both ways: the sender's copy is sent once the server echoes it,
    // and the reader's receipt marks it read.
    const SendResult sent = finish(atAda->sendMessage(QStringLiteral("hi bob")));
    ASSERT_TRUE(sent.handed()) << sent.error.toStdString();
    ASSERT_TRUE(waitFor([&] { return withContent(*atBob, QStringLiteral("hi bob")); }));
    const ChatMessage *mine = withContent(*atAda, QStringLiteral("hi bob"));
    ASSERT_TRUE(mine);
    EXPECT_TRUE(waitFor([&] {
        const ChatMessage *m = withContent(*atAda, QStringLiteral("hi bob"));
        return m && m->sendStatus == SendStatus::sent && !m->isTemporary() && m->isRead;
    })) << "echoed, then read by Bob";
    const QString hiId = withContent(*atAda, QStringLiteral("hi bob"))->id;
    EXPECT_EQ(withContent(*atBob, QStringLiteral("hi bob"))->id, hiId);

    // A reply, a reaction, an edit.
    atBob->setReply(*withContent(*atBob, QStringLiteral("hi bob")));
    ASSERT_TRUE(finish(atBob->sendMessage(QStringLiteral("hello ada"))).handed());
    ASSERT_TRUE(waitFor([&] { return withContent(*atAda, QStringLiteral("hello ada")); }));
    const QString helloId = withContent(*atAda, QStringLiteral("hello ada"))->id;
    EXPECT_EQ(withContent(*atAda, QStringLiteral("hello ada"))->replyToId, hiId);
    ASSERT_TRUE(waitFor([&] { return !ChatMessage::isTemporaryId(helloId) && withId(*atBob, helloId); }));

    atAda->sendReaction(helloId, QStringLiteral("🔥"));
    EXPECT_TRUE(waitFor([&] {
        const ChatMessage *m = withId(*atBob, helloId);
        return m && m->reactions.size() == 1 && m->reactions[0].emoji == QStringLiteral("🔥") && !m->reactions[0].isMine;
    }));
    EXPECT_TRUE(waitFor([&] {
        const ChatMessage *m = withId(*atAda, helloId);
        return m && m->reactions.size() == 1 && m->reactions[0].isMine;
    }));

    ASSERT_TRUE(finish(atBob->editMessage(helloId, QStringLiteral("hello, ada!"))));
    EXPECT_TRUE(waitFor([&] {
        const ChatMessage *m = withId(*atAda, helloId);
        return m && m->content == QStringLiteral("hello, ada!") && m->editedAt.has_value();
    }));

    // Typing shows and ends two seconds after the last keystroke.
    atAda->handleTyping(QStringLiteral("h"));
    ASSERT_TRUE(waitFor([&] { return atBob->isPartnerTyping(); }));
    clock->advance(BaseChatController::kTypingIdleMs);
    EXPECT_TRUE(waitFor([&] { return !atBob->isPartnerTyping(); }));

    // Deleted for everyone on both sides.
    atAda->deleteForEveryone(hiId);
    EXPECT_TRUE(waitFor([&] {
        const ChatMessage *m = withId(*atBob, hiId);
        return m && m->deletedForAll;
    }));

    // Likes: one side, then both; each side's match signal rises once.
    atAda->toggleLike();
    ASSERT_TRUE(waitFor([&] { return atBob->likedByPartner(); }));
    EXPECT_EQ(atBob->matchSignal().value(), 0);
    atBob->toggleLike();
    EXPECT_EQ(atBob->matchSignal().value(), 1);
    ASSERT_TRUE(waitFor([&] { return atAda->matchSignal().value() == 1; }));
    EXPECT_TRUE(atAda->likedByMe() && atAda->likedByPartner());
    // Taken back and given again: the match signal rises again.
    atBob->toggleLike();
    ASSERT_TRUE(waitFor([&] { return !atAda->likedByPartner(); }));
    atBob->toggleLike();
    EXPECT_TRUE(waitFor([&] { return atAda->matchSignal().value() == 2; }));
    EXPECT_EQ(atAda->state(), RouletteState::found) << "the roulette keeps showing the partner";
}

TEST_F(RouletteE2eTest, ForgedChangesOfAnotherAuthorsMessageChangeNothing) {
    ChatInstallation &ada = addClient(QStringLiteral("ada"), QStringLiteral("Ada"));
    ChatInstallation &bob = addClient(QStringLiteral("bob"), QStringLiteral("Bob"));
    auto atAda = roulette(ada);
    auto atBob = roulette(bob);
    ASSERT_TRUE(pairUp(*atAda, ada, *atBob, bob));
    ASSERT_TRUE(finish(atAda->sendMessage(QStringLiteral("mine"))).handed());
    ASSERT_TRUE(finish(atBob->sendMessage(QStringLiteral("his"))).handed());
    ASSERT_TRUE(waitFor([&] {
        const ChatMessage *m = withContent(*atAda, QStringLiteral("mine"));
        return m && !m->isTemporary() && withContent(*atAda, QStringLiteral("his"));
    }));
    const std::string mineId = withContent(*atAda, QStringLiteral("mine"))->id.toStdString();
    const std::string hisId = withContent(*atAda, QStringLiteral("his"))->id.toStdString();
    const std::string bobId = bob.identityId().toStdString();

    // Frames the server would never pass on, delivered to Ada's queue directly.
    struct Case {
        const char *name;
        Json frame;
    };
    const Case cases[] = {
        {"partner deletes my message",
         {{"type", "DELETE"}, {"message_id", mineId}, {"scope", "ALL"}, {"sender_id", bobId}}},
        {"partner edits my message",
         {{"type", "EDIT"}, {"id", mineId}, {"sender_id", bobId}, {"edited_at", "2026-01-01T00:00:00Z"}}},
        {"a stranger deletes the partner's message",
         {{"type", "DELETE"}, {"message_id", hisId}, {"scope", "ALL"}, {"sender_id", "stranger"}}},
        {"deletion without author", {{"type", "DELETE"}, {"message_id", hisId}, {"scope", "ALL"}}},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server->broker().sendToUser(ada.uuid, QStringLiteral("/user/queue/messages"), c.frame);
        // A real message after it: once it shows, the frame was handled.
        const QString marker = QStringLiteral("marker %1").arg(++round);
        ASSERT_TRUE(finish(atBob->sendMessage(marker)).handed());
        ASSERT_TRUE(waitFor([&] { return withContent(*atAda, marker); }));
        const ChatMessage *mine = withId(*atAda, QString::fromStdString(mineId));
        const ChatMessage *his = withId(*atAda, QString::fromStdString(hisId));
        ASSERT_TRUE(mine && his);
        EXPECT_EQ(mine->content, QStringLiteral("mine"));
        EXPECT_FALSE(mine->deletedForAll || mine->editedAt);
        EXPECT_EQ(his->content, QStringLiteral("his"));
        EXPECT_FALSE(his->deletedForAll);
    }
}

TEST_F(RouletteE2eTest, TheNextPartnerStartsCleanAndTheOldOneNoLongerReachesTheConversation) {
    ChatInstallation &ada = addClient(QStringLiteral("ada"), QStringLiteral("Ada"));
    ChatInstallation &bob = addClient(QStringLiteral("bob"), QStringLiteral("Bob"));
    auto atAda = roulette(ada);
    auto atBob = roulette(bob);
    ASSERT_TRUE(pairUp(*atAda, ada, *atBob, bob));
    ASSERT_TRUE(finish(atBob->sendMessage(QStringLiteral("from bob"))).handed());
    ASSERT_TRUE(waitFor([&] { return withContent(*atAda, QStringLiteral("from bob")); }));
    atAda->toggleLike();
    ASSERT_TRUE(waitFor([&] { return atBob->likedByPartner(); }));
    // Bob is typing, and Ada's last words wait for her connection (so no
    // echo can come back before she leaves).
    atBob->handleTyping(QStringLiteral("w"));
    ASSERT_TRUE(waitFor([&] { return atAda->isPartnerTyping(); }));
    ada.disconnectLive();
    ASSERT_TRUE(finish(atAda->sendMessage(QStringLiteral("bye bob"))).handed());
    ASSERT_EQ(atAda->pendingEchoes().size(), 1U);

    // Ada swipes on: everything of Bob goes at once, and the search runs again.
    finish(atAda->startSearch());
    EXPECT_EQ(atAda->state(), RouletteState::searching);
    EXPECT_FALSE(atAda->partner().has_value());
    EXPECT_TRUE(atAda->messages().isEmpty());
    EXPECT_FALSE(atAda->likedByMe());
    EXPECT_FALSE(atAda->partnerOnline());
    EXPECT_FALSE(atAda->isPartnerTyping()) << "Bob's typing left with him";
    EXPECT_TRUE(atAda->pendingEchoes().empty()) << "an echo to Bob replaces nothing of the next partner";
    EXPECT_TRUE(atAda->isPolling());

    ada.connectLive();
    ChatInstallation &cid = addClient(QStringLiteral("cid"), QStringLiteral("Cid"));
    auto atCid = roulette(cid);
    ASSERT_TRUE(pairUp(*atAda, ada, *atCid, cid));

    // Bob, still on his side of the old pairing, writes, types and likes:
    // none of it touches Ada's conversation with Cid.
    ASSERT_TRUE(finish(atBob->sendMessage(QStringLiteral("still there?"))).handed());
    atBob->handleTyping(QStringLiteral("s"));
    atBob->toggleLike();
    ASSERT_TRUE(finish(atCid->sendMessage(QStringLiteral("hi, I am cid"))).handed());
    ASSERT_TRUE(waitFor([&] { return withContent(*atAda, QStringLiteral("hi, I am cid")); }));
    EXPECT_EQ(atAda->messages().size(), 1);
    EXPECT_FALSE(atAda->isPartnerTyping());
    EXPECT_FALSE(atAda->likedByPartner());
    EXPECT_EQ(atAda->matchSignal().value(), 0);
}

TEST_F(RouletteE2eTest, MeetingAgainShowsTheEarlierConversationAndTheLikeState) {
    ChatInstallation &ada = addClient(QStringLiteral("ada"), QStringLiteral("Ada"));
    ChatInstallation &bob = addClient(QStringLiteral("bob"), QStringLiteral("Bob"));
    auto atAda = roulette(ada);
    auto atBob = roulette(bob);
    ASSERT_TRUE(pairUp(*atAda, ada, *atBob, bob));
    // More than a page; every live message stays visible.
    QStringList conversation;
    for (int i = 1; i <= 24; ++i) {
        const QString text = QStringLiteral("message %1").arg(i);
        clock->advance(10);
        ASSERT_TRUE(finish(atBob->sendMessage(text)).handed());
        ASSERT_TRUE(waitFor([&] { return withContent(*atAda, text); }));
        conversation.prepend(text);
    }
    clock->advance(10);
    ASSERT_TRUE(finish(atAda->sendMessage(QStringLiteral("mine"))).handed());
    ASSERT_TRUE(waitFor([&] {
        const ChatMessage *m = withContent(*atAda, QStringLiteral("mine"));
        return m && m->sendStatus == SendStatus::sent;
    }));
    conversation.prepend(QStringLiteral("mine"));
    EXPECT_EQ(atAda->visibleMessages().size(), 25);
    atBob->toggleLike();
    ASSERT_TRUE(waitFor([&] { return atAda->likedByPartner(); }));
    atAda->toggleLike();
    ASSERT_EQ(atAda->matchSignal().value(), 1);
    QStringList held;
    for (const ChatMessage &m : atAda->messages())
        held << m.content;
    ASSERT_EQ(held, conversation);

    // Both leave; a new visit of Ada's roulette meets Bob again.
    atAda->dispose();
    finish(atBob->startSearch());
    auto again = roulette(ada);
    ASSERT_TRUE(pairUp(*again, ada, *atBob, bob));
    QStringList shown;
    for (const ChatMessage &m : again->messages())
        shown << m.content;
    EXPECT_EQ(shown, conversation) << "the readable local copies, not placeholders of the server's";
    EXPECT_TRUE(again->likedByPartner() && again->likedByMe()) << "shown as matched";
    EXPECT_EQ(again->matchSignal().value(), 0) << "an earlier match is no new one";

    // A page at a time, as far as there are messages.
    EXPECT_EQ(again->visibleMessages().size(), RouletteController::kPageSize);
    EXPECT_EQ(again->visibleMessages().first().content, QStringLiteral("mine")) << "the newest";
    // An own message joins the window, and the oldest shown one stays in view.
    const std::string oldestShown = again->visibleMessages().last().content.toStdString();
    ASSERT_TRUE(finish(again->sendMessage(QStringLiteral("back again"))).handed());
    EXPECT_EQ(again->visibleMessages().size(), RouletteController::kPageSize + 1);
    EXPECT_EQ(again->visibleMessages().first().content, QStringLiteral("back again"));
    EXPECT_EQ(again->visibleMessages().last().content.toStdString(), oldestShown);
    again->loadMore();
    EXPECT_EQ(again->visibleMessages().size(), 26);
    again->loadMore();
    EXPECT_EQ(again->visibleCount(), 26);

    // Pausing while a partner is shown stops nothing and resuming starts no poll.
    again->pauseSearch();
    again->resumeSearch();
    EXPECT_FALSE(again->isPolling());
    EXPECT_EQ(again->state(), RouletteState::found);
}

TEST_F(RouletteE2eTest, AMessageDeletedForEveryoneWhileADeviceWasOfflineLeavesItAtTheNextLoad) {
    ChatInstallation &ada = addClient(QStringLiteral("ada"), QStringLiteral("Ada"));
    ChatInstallation &bob = addClient(QStringLiteral("bob"), QStringLiteral("Bob"));
    auto atAda = roulette(ada);
    auto atBob = roulette(bob);
    ASSERT_TRUE(pairUp(*atAda, ada, *atBob, bob));
    for (const QString &text : {QStringLiteral("doomed"), QStringLiteral("kept")}) {
        clock->advance(10);
        ASSERT_TRUE(finish(atBob->sendMessage(text)).handed());
        ASSERT_TRUE(waitFor([&] {
            const ChatMessage *m = withContent(*atAda, text);
            return m && !ChatMessage::isTemporaryId(m->id);
        }));
    }
    const QString doomed = withContent(*atAda, QStringLiteral("doomed"))->id;

    // Ada's program is offline while Bob deletes it: she misses the frame.
    atAda->dispose();
    ada.disconnectLive();
    atBob->deleteForEveryone(doomed);
    ASSERT_TRUE(waitFor([&] {
        const ChatMessage *m = withId(*atBob, doomed);
        return m && m->deletedForAll;
    }));

    ada.connectLive();
    finish(atBob->startSearch());
    auto again = roulette(ada);
    ASSERT_TRUE(pairUp(*again, ada, *atBob, bob));
    EXPECT_TRUE(withContent(*again, QStringLiteral("kept")));
    EXPECT_FALSE(withId(*again, doomed)) << "the server's deleted ids prune it";
}

TEST_F(RouletteE2eTest, TheFirstRequestGoesOutThreeSecondsAfterTheStart) {
    ChatInstallation &ada = addClient(QStringLiteral("ada"), QStringLiteral("Ada"));
    ChatInstallation &bob = addClient(QStringLiteral("bob"), QStringLiteral("Bob"));
    auto atAda = roulette(ada);
    clock->advance(RouletteController::kPollIntervalMs - 1);
    // Nobody waits yet: Ada has not asked. Bob now waits in the pool ...
    EXPECT_FALSE(finish(bob.identities->findRouletteMatch()).has_value());
    // ... and Ada's first request finds him.
    clock->advance(1);
    EXPECT_TRUE(waitFor([&] { return pairedWith(*atAda, bob); }));
}

TEST_F(RouletteE2eTest, APausedSearchDoesNotPollUntilResumed) {
    ChatInstallation &ada = addClient(QStringLiteral("ada"), QStringLiteral("Ada"));
    ChatInstallation &bob = addClient(QStringLiteral("bob"), QStringLiteral("Bob"));
    auto atAda = roulette(ada);
    atAda->pauseSearch();
    EXPECT_FALSE(atAda->isPolling());
    EXPECT_EQ(atAda->state(), RouletteState::searching);
    auto atBob = roulette(bob);
    // Bob polls and waits; Ada, paused, never asks, so nobody is paired.
    EXPECT_FALSE(pollUntil([&] { return atBob->state() == RouletteState::found; }, 3));
    atAda->resumeSearch();
    EXPECT_TRUE(atAda->isPolling());
    EXPECT_TRUE(pairUp(*atAda, ada, *atBob, bob));
}

TEST_F(RouletteE2eTest, DisposedWhileThePartnerLoadsItLeavesNoListenerOrWatchBehind) {
    ChatInstallation &ada = addClient(QStringLiteral("ada"), QStringLiteral("Ada"));
    ChatInstallation &bob = addClient(QStringLiteral("bob"), QStringLiteral("Bob"));
    const int destinationsBefore = bob.live->destinationCount();
    auto atAda = roulette(ada);
    auto atBob = roulette(bob);
    // Bob's screen goes away the moment his first request about the named
    // partner (history or likes) reaches the server.
    const QByteArray bobsToken = "Bearer " + bob.accessToken.toUtf8();
    bool loadingWhenDisposed = false;
    server->setRequestObserver([&](const backend::HttpRequest &request) {
        if (atBob->isDisposed() || request.header("authorization") != bobsToken) return;
        if (!QString::fromUtf8(request.target).contains(ada.identityId())) return;
        loadingWhenDisposed = atBob->partner().has_value() && atBob->state() == RouletteState::searching;
        atBob->dispose();
    });
    ASSERT_TRUE(pollUntil([&] { return atBob->isDisposed(); }));
    server->setRequestObserver({});
    EXPECT_TRUE(loadingWhenDisposed);
    ASSERT_TRUE(pollUntil([&] { return pairedWith(*atAda, bob); }));
    EXPECT_FALSE(waitFor([&] { return atBob->state() == RouletteState::found; }, 500));
    EXPECT_EQ(bob.live->destinationCount(), destinationsBefore);
    EXPECT_FALSE(bob.presence->isWatching(ada.identityId()));
    EXPECT_FALSE(atBob->isPolling());
}

// The screen's controller goes (disposed and freed) while its poll waits
// for the server: the answer that comes later touches nothing of it (the
// sanitizers report any access to the freed controller).
TEST_F(RouletteE2eTest, FreedWhileItsPollIsInFlightTheLateAnswerTouchesNothing) {
    ChatInstallation &ada = addClient(QStringLiteral("ada"), QStringLiteral("Ada"));
    bool polled = false;
    server->setRequestObserver([&](const backend::HttpRequest &request) {
        if (request.target.contains("roulette")) polled = true;
    });
    auto atAda = makeController<RouletteController>(ada.rouletteServices(), ada.identity());
    clock->advance(RouletteController::kPollIntervalMs);
    ASSERT_TRUE(waitFor([&] { return polled; }));
    atAda->dispose();
    atAda.reset();
    server->setRequestObserver({});
    // The answer and whatever it schedules run out.
    const int pending = ada.live->destinationCount();
    EXPECT_FALSE(waitFor([] { return false; }, 300));
    EXPECT_EQ(ada.live->destinationCount(), pending);
}

} // namespace
} // namespace cv::chat

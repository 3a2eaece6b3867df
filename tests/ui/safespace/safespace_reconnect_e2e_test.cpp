// An open Safespace chat across a lost live connection: what the partner
// sent while it was down comes after each reconnect, once each, and every
// message, a late one or an own echo, stands in its place by time.

#include "safespace_e2e.h"

namespace cv::chat::test {
namespace {

using e2e::finish;
using e2e::waitFor;

const QString kSafespace = QString::fromLatin1(SafespaceInboxController::kDestination);

QStringList contents(const QList<SafeSpaceMessage> &messages) {
    QStringList out;
    for (const SafeSpaceMessage &message : messages)
        out << message.content;
    return out;
}

bool newestFirst(const QList<SafeSpaceMessage> &messages) {
    for (int i = 1; i < messages.size(); ++i)
        if (messages[i - 1].timestamp < messages[i].timestamp) return false;
    return true;
}

bool allConfirmed(const SafeSpaceChatController &chat) {
    for (const SafeSpaceMessage &message : chat.messages())
        if (ChatMessage::isTemporaryId(message.id)) return false;
    return true;
}

class SafespaceReconnectE2e : public SafespaceE2eTest {
protected:
    void SetUp() override {
        SafespaceE2eTest::SetUp();
        likeEachOther();
    }
    void send(SafeSpaceChatController &from, const QString &text) {
        clock->advance(1000); // one timestamp per message
        ASSERT_TRUE(finish(from.sendMessage(text)).handed());
    }
    // The broker drops the installation's sessions, as a lost network would.
    void dropConnection(e2e::ChatInstallation &at) {
        ASSERT_GT(server->broker().dropSessions(at.uuid, at.deviceId()), 0);
        ASSERT_TRUE(waitFor([&] { return server->broker().subscriberCount(at.uuid, kSafespace) == 0; }));
    }
    // It reconnects by itself after its delay on the clock.
    void awaitReconnect(e2e::ChatInstallation &at) {
        ASSERT_TRUE(waitFor([&] {
            clock->advance(250);
            return server->broker().subscriberCount(at.uuid, kSafespace) >= 1;
        }));
    }
};

// Bob's chat stays open while his connection is down, twice: Ada's messages
// of those times show after each reconnect, once each, in order, and are stored.
TEST_F(SafespaceReconnectE2e, AnOpenChatCatchesUpOnWhatItMissedWhileOffline) {
    auto a = open(*adaSide);
    auto b = open(*bobSide);
    exchange(*a, *b, QStringLiteral("before"));
    QStringList expected = {"before"};
    for (const QString &round : {QStringLiteral("first loss"), QStringLiteral("second loss")}) {
        SCOPED_TRACE(round.toStdString());
        dropConnection(*bob);
        send(*a, round + QStringLiteral(": missed one"));
        send(*a, round + QStringLiteral(": missed two"));
        ASSERT_TRUE(waitFor([&] { return allConfirmed(*a) && a->messages().size() == expected.size() + 2; }));
        awaitReconnect(*bob);
        expected = QStringList{round + ": missed two", round + ": missed one"} + expected;
        EXPECT_TRUE(waitFor([&] { return contents(b->messages()) == expected; }))
            << contents(b->messages()).join(" | ").toStdString();
    }
    clock->advance(SafeSpaceChatController::kPersistDebounceMs + 1);
    EXPECT_TRUE(waitFor([&] { return contents(stored(*bobSide, ada->uuid)) == expected; }))
        << contents(stored(*bobSide, ada->uuid)).join(" | ").toStdString();
}

// Bob writes while offline, before or after Ada's messages he misses: his
// message is sent and echoed once he is back, so it is the newest; Ada's
// come late. At no time does the chat show an older message above a newer one.
TEST_F(SafespaceReconnectE2e, LateMessagesAndOwnEchoesTakeTheirPlaceByTime) {
    struct Case {
        const char *name;
        bool writtenFirst; // Bob writes before Ada's messages
    };
    for (const Case &c : {Case{"written before the missed ones", true}, Case{"written after the missed ones", false}}) {
        SCOPED_TRACE(c.name);
        const QString tag = QString::fromLatin1(c.name);
        auto a = open(*adaSide);
        auto b = open(*bobSide);
        exchange(*a, *b, QStringLiteral("before, ") + tag);
        bool alwaysInOrder = true;
        b->addListener([&] { alwaysInOrder = alwaysInOrder && newestFirst(b->messages()); });

        dropConnection(*bob);
        const QString mine = QStringLiteral("mine, ") + tag;
        if (c.writtenFirst) send(*b, mine);
        send(*a, QStringLiteral("missed one, ") + tag);
        send(*a, QStringLiteral("missed two, ") + tag);
        ASSERT_TRUE(waitFor([&] { return allConfirmed(*a) && withContent(*a, "missed two, " + tag) != nullptr; }));
        if (!c.writtenFirst) send(*b, mine);
        awaitReconnect(*bob);

        const QStringList expected = {mine, "missed two, " + tag, "missed one, " + tag, "before, " + tag};
        EXPECT_TRUE(waitFor([&] { return contents(b->messages()).mid(0, 4) == expected && allConfirmed(*b); }))
            << contents(b->messages()).join(" | ").toStdString();
        EXPECT_TRUE(newestFirst(b->messages()));
        EXPECT_TRUE(alwaysInOrder) << "an older message showed above a newer one";
        EXPECT_TRUE(waitFor([&] { return contents(a->messages()).mid(0, 4) == expected; }))
            << contents(a->messages()).join(" | ").toStdString();
        b->dispose();
        a->dispose();
    }
}

} // namespace
} // namespace cv::chat::test

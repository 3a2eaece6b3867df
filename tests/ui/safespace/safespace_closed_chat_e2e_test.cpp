// The Safespace conversation while its chat is closed or opening: what the
// inbox does not store is still shown at the next opening, frames that
// arrive while the chat loads are applied after the merge, the partner's
// edits and reactions reach the stored copy, a local deletion stays deleted,
// and a save after an account switch never lands in the next account's store.

#include <QCoreApplication>
#include <algorithm>

#include "data/services/history/message_store.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/storage/storage_scope.h"
#include "platform/memory_secure_storage.h"
#include "safespace_e2e.h"
#include "util/chat_markers.h"

namespace cv::chat::test {
namespace {

using e2e::finish;
using e2e::waitFor;

const QString kSafespace = QString::fromLatin1(SafespaceInboxController::kDestination);

QStringList contents(const QList<SafeSpaceMessage> &messages) {
    QStringList out;
    for (const SafeSpaceMessage &message : messages)
        out << (message.deletedForAll ? QStringLiteral("<deleted>") : message.content);
    return out;
}

const SafeSpaceMessage *storedById(const QList<SafeSpaceMessage> &list, const QString &id) {
    const auto found =
        std::find_if(list.begin(), list.end(), [&id](const SafeSpaceMessage &message) { return message.id == id; });
    return found == list.end() ? nullptr : &*found;
}

class SafespaceClosedChatE2e : public SafespaceE2eTest {
protected:
    void SetUp() override {
        SafespaceE2eTest::SetUp();
        likeEachOther();
    }
    // Lets the debounced saves run and waits until `s` stored what `accept` takes.
    template <typename Accept> bool storedWhen(SafespaceSide &s, const QString &partnerUuid, Accept accept) {
        clock->advance(SafeSpaceChatController::kPersistDebounceMs + 1);
        return waitFor([&] { return accept(stored(s, partnerUuid)); });
    }
    // The server's messages of the conversation as `reader` fetches them.
    QList<SafeSpaceMessage> onServer(SafespaceSide &reader, const QString &partnerUuid) {
        return finish(reader.safespace->getMessages(partnerUuid, std::nullopt));
    }
    void restartBob() {
        bob->restart();
        bob->connectLive();
        rebuild(*bobSide);
        bob->awaitSubscriptions();
        finish(bobSide->safespace->getMatches()); // the inbox knows the match again
    }
};

// The inbox stores only the partner's texts. A photo before such a text, and
// a text from the account's other device, still show when the chat opens,
// and stay after a restart.
TEST_F(SafespaceClosedChatE2e, WhatTheInboxDoesNotStoreShowsWhenTheChatOpens) {
    auto a = open(*adaSide);
    e2e::ChatInstallation &laptop = addDevice(*bob, "bob-laptop");
    auto l = open(side(laptop));

    clock->advance(1000);
    const PickedFile photo{.name = QStringLiteral("photo.png"), .bytes = QByteArrayLiteral("a photo of the sea")};
    ASSERT_TRUE(finish(a->sendImage(photo, false)).handed());
    clock->advance(1000);
    ASSERT_TRUE(finish(l->sendMessage(QStringLiteral("from my laptop"))).handed());
    clock->advance(1000);
    ASSERT_TRUE(finish(a->sendMessage(QStringLiteral("after the photo"))).handed());
    ASSERT_TRUE(waitFor([&] { return contents(stored(*bobSide, ada->uuid)).contains("after the photo"); }));
    ASSERT_TRUE(waitFor([&] { return onServer(*bobSide, ada->uuid).size() == 3; }));

    const auto showsAll = [](const SafeSpaceChatController &chat) {
        const QList<SafeSpaceMessage> &list = chat.messages();
        const auto image = std::find_if(list.begin(), list.end(), [](const SafeSpaceMessage &message) {
            return message.messageType == QLatin1String("IMAGE");
        });
        EXPECT_NE(image, list.end()) << "the photo is missing";
        if (image != list.end()) {
            EXPECT_FALSE(image->isMine);
            EXPECT_FALSE(ChatMarkers::isPlaceholder(image->content)) << image->content.toStdString();
            EXPECT_TRUE(image->fileKey.has_value());
        }
        const SafeSpaceMessage *own = withContent(chat, QStringLiteral("from my laptop"));
        EXPECT_NE(own, nullptr) << "the text of the other device is missing";
        if (own) EXPECT_TRUE(own->isMine);
        EXPECT_NE(withContent(chat, QStringLiteral("after the photo")), nullptr);
        EXPECT_EQ(list.size(), 3);
    };
    auto b = open(*bobSide);
    showsAll(*b);
    ASSERT_TRUE(storedWhen(*bobSide, ada->uuid, [](const QList<SafeSpaceMessage> &list) { return list.size() == 3; }));

    b->dispose();
    restartBob();
    auto again = open(*bobSide);
    showsAll(*again);
}

// A deletion for everyone and a new message that arrive while the chat is
// still loading its history are applied once it has merged, and stored.
TEST_F(SafespaceClosedChatE2e, FramesArrivingWhileTheChatOpensAreAppliedAfterTheMerge) {
    auto a = open(*adaSide);
    clock->advance(1000);
    ASSERT_TRUE(finish(a->sendMessage(QStringLiteral("soon deleted"))).handed());
    ASSERT_TRUE(waitFor([&] { return stored(*bobSide, ada->uuid).size() == 1; }));
    const QString gone = stored(*bobSide, ada->uuid).first().id;
    ASSERT_TRUE(waitFor([&] { return byId(*a, gone) != nullptr; }));
    open(*bobSide)->dispose(); // Bob has seen the conversation up to here

    // A photo Bob's next opening has to decrypt, which waits on his key store.
    clock->advance(1000);
    const PickedFile photo{.name = QStringLiteral("photo.png"), .bytes = QByteArrayLiteral("a photo")};
    ASSERT_TRUE(finish(a->sendImage(photo, false)).handed());
    ASSERT_TRUE(waitFor([&] { return onServer(*bobSide, ada->uuid).size() == 2; }));
    const Match match = matchOf(*bobSide);
    int frames = 0;
    const auto unsubscribe = bob->live->subscribe(kSafespace, [&](const StompFrame &) { ++frames; });

    bob->secureStorage().hold();
    auto b = SafeSpaceChatController::create(bobSide->chatServices(), match);
    chats.push_back(b);
    a->deleteForEveryone(gone);
    clock->advance(1000);
    ASSERT_TRUE(finish(a->sendMessage(QStringLiteral("while you opened"))).handed());
    ASSERT_TRUE(waitFor([&] { return frames >= 2; }));
    ASSERT_FALSE(b->isListening()) << "the opening waits on the key store";
    bob->secureStorage().release();

    ASSERT_TRUE(waitFor([&] { return b->isListening(); }));
    ASSERT_TRUE(waitFor([&] { return byId(*b, gone) && byId(*b, gone)->deletedForAll; }))
        << "the deletion was lost: " << contents(b->messages()).join('|').toStdString();
    EXPECT_TRUE(byId(*b, gone)->content.isEmpty());
    ASSERT_TRUE(waitFor([&] { return withContent(*b, QStringLiteral("while you opened")) != nullptr; }));
    EXPECT_TRUE(storedWhen(*bobSide, ada->uuid, [&](const QList<SafeSpaceMessage> &list) {
        const SafeSpaceMessage *tombstone = storedById(list, gone);
        return tombstone && tombstone->deletedForAll && tombstone->content.isEmpty() &&
               contents(list).contains("while you opened");
    })) << contents(stored(*bobSide, ada->uuid)).join('|').toStdString();
    unsubscribe();
}

// The partner edits and reacts to a message of a closed conversation: the
// inbox changes the stored copy at once, and the chat shows it when it opens
// (in the same run, and after a restart with only the known match to go by).
TEST_F(SafespaceClosedChatE2e, EditsAndReactionsInAClosedConversationReachTheStoredCopy) {
    for (const bool restartFirst : {false, true}) {
        SCOPED_TRACE(restartFirst ? "after a restart" : "in the same run");
        const QString text = restartFirst ? QStringLiteral("second words") : QStringLiteral("first words");
        const QString edited = text + QStringLiteral(", better");
        auto a = open(*adaSide);
        clock->advance(1000);
        ASSERT_TRUE(finish(a->sendMessage(text)).handed());
        ASSERT_TRUE(waitFor([&] { return contents(stored(*bobSide, ada->uuid)).contains(text); }));
        const QString id = stored(*bobSide, ada->uuid).first().id;
        ASSERT_TRUE(waitFor([&] { return byId(*a, id) != nullptr; }));
        open(*bobSide)->dispose(); // what Bob holds counts as received
        if (restartFirst) restartBob();

        clock->advance(1000);
        finish(a->editMessage(id, edited));
        a->sendReaction(id, QStringLiteral("👍"));
        ASSERT_TRUE(waitFor([&] {
            const QList<SafeSpaceMessage> list = stored(*bobSide, ada->uuid);
            const SafeSpaceMessage *copy = storedById(list, id);
            return copy && copy->content == edited && copy->editedAt && copy->reactions.size() == 1;
        })) << contents(stored(*bobSide, ada->uuid)).join('|').toStdString();

        auto b = open(*bobSide);
        ASSERT_NE(byId(*b, id), nullptr);
        EXPECT_EQ(byId(*b, id)->content, edited);
        EXPECT_TRUE(byId(*b, id)->editedAt.has_value());
        ASSERT_EQ(byId(*b, id)->reactions.size(), 1);
        EXPECT_FALSE(byId(*b, id)->reactions[0].isMine);
        b->dispose();
        a->dispose();
    }
}

// A message deleted on this device stays deleted when the chat opens again,
// also when it was the newest one (the server still holds it).
TEST_F(SafespaceClosedChatE2e, AMessageDeletedOnThisDeviceNeverComesBack) {
    for (const bool restartFirst : {false, true}) {
        SCOPED_TRACE(restartFirst ? "after a restart" : "in the same run");
        const QString tag = restartFirst ? QStringLiteral(" (2)") : QStringLiteral(" (1)");
        auto a = open(*adaSide);
        auto b = open(*bobSide);
        const QString kept = exchange(*a, *b, QStringLiteral("kept") + tag);
        const QString gone = exchange(*a, *b, QStringLiteral("deleted here") + tag);
        b->deleteMessageLocally(gone);
        ASSERT_TRUE(storedWhen(*bobSide, ada->uuid, [&](const QList<SafeSpaceMessage> &list) {
            return storedById(list, kept) && !storedById(list, gone);
        }));
        b->dispose();
        a->dispose();
        if (restartFirst) restartBob();

        auto again = open(*bobSide);
        EXPECT_EQ(again->messageById(gone), nullptr)
            << "came back as: " << again->messageById(gone)->content.toStdString();
        EXPECT_NE(again->messageById(kept), nullptr);
        EXPECT_TRUE(storedWhen(*bobSide, ada->uuid, [&](const QList<SafeSpaceMessage> &list) {
            return storedById(list, kept) && !storedById(list, gone);
        }));
        again->dispose();
    }
}

// A change made before an account switch is saved for its own account or
// not at all: neither the debounced save nor the save at close writes the
// conversation into the next account's store.
TEST_F(SafespaceClosedChatE2e, ASaveAfterAnAccountSwitchNeverLandsInTheNextAccount) {
    struct Case {
        const char *name;
        bool closeAfterSwitch;
    };
    const Case cases[] = {{"the debounced save", false}, {"the save at close", true}};
    const QString ownToken = bob->storageScope().token();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto a = open(*adaSide);
        auto b = open(*bobSide);
        exchange(*a, *b, QStringLiteral("before the switch, ") + QString::fromLatin1(c.name));
        // A change the chat has not saved yet (its debounce runs).
        exchange(*a, *b, QStringLiteral("just before the switch"));

        // The switch: the inbox lets go, another account's folder becomes the active one.
        finish(bobSide->inbox->reset());
        bob->storageScope().setToken(ownToken + QStringLiteral("-next"));
        Identity next = bob->identity();
        next.userUuid = QStringLiteral("the-next-account");
        finish(bobSide->inbox->bind(next));
        if (c.closeAfterSwitch)
            b->dispose();
        else
            clock->advance(SafeSpaceChatController::kPersistDebounceMs + 1);

        // A load waits behind every write of the conversation queued before it.
        EXPECT_TRUE(stored(*bobSide, ada->uuid).isEmpty()) << "written into the next account's store";
        EXPECT_FALSE(finish(bobSide->inbox->history().localState(ada->uuid)).hasMark);
        EXPECT_FALSE(bobSide->inbox->cachedConversation(ada->uuid).has_value());

        b->dispose();
        a->dispose();
        bob->storageScope().setToken(ownToken);
        finish(bobSide->inbox->bind(bob->identity()));
        bob->awaitSubscriptions();
    }
}

} // namespace
} // namespace cv::chat::test

/*
 * Sets up two connected accounts for the Safespace tests and hides the waiting that asynchronous
 * delivery needs. SetUp pairs ada with bob and builds a side for each; a test can then make the
 * match with likeEachOther(), open a chat per side with open() and pass messages with exchange().
 * The match has to exist before matchOf() or open() is called. The fixture owns the sides and
 * chats until TearDown, so the pointers and references it hands out stay valid for the whole test.
 */
#include "safespace_e2e.h"

#include "data/services/history/message_store.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/storage/device_identity.h"
#include "ui/chatkit/engine/chat_frames.h"

namespace cv::chat::test {

using e2e::finish;
using e2e::waitFor;

namespace {
const QString kSafespace = QString::fromLatin1(SafespaceInboxController::kDestination);
}

SafespaceChatServices SafespaceSide::chatServices() const {
    SafespaceChatServices services;
    services.chat = at->services();
    services.safespace = safespace;
    services.inbox = inbox;
    return services;
}

void SafespaceE2eTest::SetUp() {
    ChatE2eTest::SetUp();
    ada = &addClient(QStringLiteral("ada"));
    bob = &addClient(QStringLiteral("bob"));
    std::tie(bobForAda, adaForBob) = pair(*ada, *bob);
    adaSide = &side(*ada);
    bobSide = &side(*bob);
}

void SafespaceE2eTest::TearDown() {
    // Chats go first, then the sides whose services they were given, and the base class's
    // installations last, so no object outlives what it works with.
    for (auto &chat : chats)
        chat->dispose();
    chats.clear();
    sides.clear();
    ChatE2eTest::TearDown();
}

SafespaceSide &SafespaceE2eTest::side(e2e::ChatInstallation &at) {
    // Each side is a heap object of its own because rebuild() ties a callback to its address: a
    // later push_back may move the vector's storage, but not the sides.
    sides.push_back(std::make_unique<SafespaceSide>());
    SafespaceSide &s = *sides.back();
    s.at = &at;
    rebuild(s);
    return s;
}

void SafespaceE2eTest::rebuild(SafespaceSide &s) {
    // Counted before bind(), since the installation may already have subscribers here; the wait
    // below expects exactly one more as its target.
    const int before = server->broker().subscriberCount(s.at->uuid, kSafespace);
    s.safespace = std::make_shared<SafeSpaceService>(s.at->api);
    SafespaceInboxServices services;
    services.live = s.at->live;
    services.encryption = s.at->encryption;
    services.history = std::make_shared<SafespaceHistory>(s.at->store, s.at->archive);
    services.safespace = s.safespace;
    const std::shared_ptr<DeviceIdentity> device = s.at->device;
    services.deviceId = [device] { return device->cachedId(); };
    s.inbox = std::make_shared<SafespaceInboxController>(std::move(services));
    // The counter is not reset here, so after a rebuild it goes on from the changes seen before.
    QObject::connect(s.inbox.get(), &SafespaceInboxController::changed, [&s] { ++s.inboxChanges; });
    finish(s.inbox->bind(s.at->identity()));
    EXPECT_TRUE(waitSubscribed(*s.at, kSafespace, before + 1));
}

void SafespaceE2eTest::likeEachOther() {
    const QString bobId = bob->identityId();
    const QString adaId = ada->identityId();
    ada->live->send(QStringLiteral("/app/chat/") + bobId, QString::fromUtf8(dumpJson(frames::like(bobId, true))));
    bob->live->send(QStringLiteral("/app/chat/") + adaId, QString::fromUtf8(dumpJson(frames::like(adaId, true))));
    ASSERT_TRUE(waitFor([&] {
        return !finish(adaSide->safespace->getMatches()).isEmpty() &&
               !finish(bobSide->safespace->getMatches()).isEmpty();
    }));
}

Match SafespaceE2eTest::matchOf(SafespaceSide &s) {
    const QList<Match> matches = finish(s.safespace->getMatches());
    // The ASSERT macros of gtest need a void function; throwing ends the test before first() is
    // called on an empty list.
    if (matches.isEmpty()) throw std::runtime_error("no match");
    return matches.first();
}

std::shared_ptr<SafeSpaceChatController> SafespaceE2eTest::open(SafespaceSide &s) {
    const int before = server->broker().subscriberCount(s.at->uuid, kSafespace);
    auto chat = SafeSpaceChatController::create(s.chatServices(), matchOf(s));
    chats.push_back(chat);
    EXPECT_TRUE(waitFor([&] { return chat->isLoaded() && chat->isListening(); }));
    // The target is the count from before opening, without the extra one that rebuild() expects
    // for a new inbox.
    EXPECT_TRUE(waitSubscribed(*s.at, kSafespace, before));
    return chat;
}

QList<SafeSpaceMessage> SafespaceE2eTest::stored(SafespaceSide &s, const QString &partnerUuid) {
    return finish(s.inbox->history().load(partnerUuid));
}

const SafeSpaceMessage *SafespaceE2eTest::withContent(const SafeSpaceChatController &chat, const QString &content) {
    for (const SafeSpaceMessage &message : chat.messages())
        if (message.content == content) return &message;
    return nullptr;
}

const SafeSpaceMessage *SafespaceE2eTest::byId(const SafeSpaceChatController &chat, const QString &id) {
    return chat.messageById(id);
}

QString SafespaceE2eTest::exchange(SafeSpaceChatController &from, SafeSpaceChatController &to, const QString &text) {
    clock->advance(1000); // one timestamp per message, so the order is plain
    const SendResult sent = finish(from.sendMessage(text));
    EXPECT_TRUE(sent.handed()) << sent.error.toStdString();
    const QString trimmed = text.trimmed();
    // The sender must have swapped its temporary id for a final one. Messages are found by trimmed
    // text, so each text should be new to the chat: an older message with the same text could end
    // this wait too early.
    EXPECT_TRUE(waitFor([&] {
        const SafeSpaceMessage *mine = withContent(from, trimmed);
        return withContent(to, trimmed) && mine && !ChatMessage::isTemporaryId(mine->id);
    })) << trimmed.toStdString();
    const SafeSpaceMessage *seen = withContent(to, trimmed);
    return seen ? seen->id : QString();
}

} // namespace cv::chat::test

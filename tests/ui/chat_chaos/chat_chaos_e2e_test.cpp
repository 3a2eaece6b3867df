// The chats under chaos, end to end. Two accounts (one of them on two
// devices) write to each other in the private chat and in the Safespace:
// texts, photos, voice messages, edits, deletions for everyone and on one
// device, reactions; meanwhile the broker drops connections, chats open and
// close, and one installation quits and starts again twice. At the end every
// open screen, every stored history and every freshly opened screen holds
// exactly what was sent: nothing lost, duplicated, reordered, left stale or
// brought back.
//
// The run is seeded: CORVANTIS_CHAOS_SEED=<n> replays a run (the failure
// prints its seed; "random" picks a new one), CORVANTIS_CHAOS_MESSAGES=<n>
// sets the messages per chat.
//
// The test keeps its own oracle exact without looking at timing: a drop
// comes only after the server has read everything the device handed over
// (a subscription it makes last reaches the broker after them), so what was
// handed over reaches the server; a quit comes once the installation's own
// sends are echoed. Everything else (frames lost with a connection, opening
// while frames arrive, quitting while saves are due) is left to chance.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdlib>
#include <iostream>
#include <random>

#include "chaos_ledger.h"
#include "chaos_rows.h"
#include "data/services/history/message_store.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/safespace/safe_space_service.h"
#include "data/services/storage/device_identity.h"
#include "support/e2e/chat_e2e.h"
#include "ui/chat/private_chat_controller.h"
#include "ui/chatkit/engine/chat_frames.h"
#include "ui/safespace/safe_space_chat_controller.h"
#include "ui/safespace/safespace_history.h"
#include "ui/safespace/safespace_inbox_controller.h"

namespace cv::chat {
namespace {

using e2e::ChatInstallation;
using e2e::finish;
using e2e::waitFor;

// Sized to take about a minute under the sanitizer build with sixteen tests
// running at once; CORVANTIS_CHAOS_MESSAGES runs bigger ones locally.
constexpr int kDefaultMessagesPerChat = 250;
// The digit separator has no effect on the value, 242026. Being fixed, it gives runs without the
// environment variable the same sequence of random choices.
constexpr std::uint32_t kDefaultSeed = 24'2026;
// Manual time per step: distinct server timestamps, and due timers run.
constexpr qint64 kStepMs = 25;
// Ten times the ordinary step, since reconnectAll only needs to get past the clients' reconnect
// delay.
constexpr qint64 kReconnectStepMs = 250;
const QStringList kEmoji = {QStringLiteral("👍"), QStringLiteral("❤"), QStringLiteral("😂")};

// The values are used as indexes into ledgers, sent and the arrays in quitAndRestart, and `1 -
// channel` switches to the other chat, so they must stay 0 and 1.
enum Channel { kPrivate = 0, kSafespace = 1 };
const char *channelName(int channel) { return channel == kPrivate ? "private chat" : "Safespace"; }

// An unset, unreadable, zero or negative value falls back to the default.
int messagesPerChat() {
    const QByteArray value = qgetenv("CORVANTIS_CHAOS_MESSAGES");
    bool ok = false;
    const int count = value.toInt(&ok);
    return ok && count > 0 ? count : kDefaultMessagesPerChat;
}

// Zero is accepted as a seed. Text that is not an unsigned number, an unset variable included,
// selects the default seed.
std::uint32_t chosenSeed() {
    const QByteArray value = qgetenv("CORVANTIS_CHAOS_SEED");
    if (value == "random") return std::random_device{}();
    bool ok = false;
    const uint seed = value.toUInt(&ok);
    return ok ? seed : kDefaultSeed;
}

// One installation and what its screens hold open.
struct Device {
    // Not owned here: the pointer refers to an installation the fixture created, and it stays the
    // same across a restart.
    ChatInstallation *at = nullptr;
    // Must be unique, because it forms the probe destination and is also the key under which the
    // ledger files removals on this installation.
    QString label;
    Identity partner;
    QString partnerUuid;
    std::shared_ptr<SafeSpaceService> safespace;
    std::shared_ptr<SafespaceInboxController> inbox;
    std::shared_ptr<PrivateChatController> privateChat;
    std::shared_ptr<SafeSpaceChatController> safespaceChat;
    // Calling it ends the probe subscription. It is exchanged for null when called, so it cannot
    // run twice.
    WebSocketService::Unsubscribe probeListener;
    // The test's own note, not the client's state: cleared by drop() and set again once
    // reconnectAll() or a restart has seen the installation up.
    bool online = true;

    // A destination only this installation subscribes: the broker counts it
    // while the installation's session is up with its subscriptions.
    QString probe() const { return QStringLiteral("/user/queue/chaos-") + label; }
    // An open chat is simply a controller that is not null; closeChat resets the pointer.
    bool isOpen(int channel) const { return channel == kPrivate ? bool(privateChat) : bool(safespaceChat); }
};

class ChatChaosE2e : public e2e::ChatE2eTest {
protected:
    // The installations come first, then their Safespace services and probes, and the likes last,
    // since likeEachOther sends over the live connections and asks each device's Safespace service
    // for the match. The phone belongs to Ada's account, so it tracks the same partner as her
    // first device.
    void SetUp() override {
        ChatE2eTest::SetUp();
        // The run moves the manual clock far; sign-ins outlive it.
        server->context().options.accessTokenTtlSeconds = 24 * 3600;
        ada = &addClient(QStringLiteral("ada"));
        bob = &addClient(QStringLiteral("bob"));
        std::tie(bobForAda, adaForBob) = pair(*ada, *bob);
        phone = &addDevice(*ada, QStringLiteral("ada-phone"));
        track(*ada, QStringLiteral("ada"), bobForAda, bob->uuid);
        track(*phone, QStringLiteral("ada-phone"), bobForAda, bob->uuid);
        track(*bob, QStringLiteral("bob"), adaForBob, ada->uuid);
        // Starts only after all three are tracked. The vector does not grow after this, so
        // references to its elements, such as the test's `quitter`, stay valid until TearDown.
        for (Device &d : devices) {
            bindSafespace(d);
            listenProbe(d);
        }
        likeEachOther();
    }

    // Takes things down in the reverse of their dependence: chats before the inbox the Safespace
    // chat was given, and both before the base class ends the installations.
    void TearDown() override {
        for (Device &d : devices) {
            closeChat(d, kPrivate);
            closeChat(d, kSafespace);
            if (d.probeListener) std::exchange(d.probeListener, nullptr)();
            d.inbox.reset();
        }
        devices.clear();
        ChatE2eTest::TearDown();
    }

    // ---- Installations ----

    void track(ChatInstallation &at, const QString &label, const Identity &partner, const QString &partnerUuid) {
        Device d;
        d.at = &at;
        d.label = label;
        d.partner = partner;
        d.partnerUuid = partnerUuid;
        devices.push_back(std::move(d));
    }

    // Builds the Safespace side from the installation's present services. It runs at set-up and
    // again after each restart, when the earlier inbox has been released and a new one must be
    // bound.
    void bindSafespace(Device &d) {
        d.safespace = std::make_shared<SafeSpaceService>(d.at->api);
        SafespaceInboxServices services;
        services.live = d.at->live;
        services.encryption = d.at->encryption;
        services.history = std::make_shared<SafespaceHistory>(d.at->store, d.at->archive);
        services.safespace = d.safespace;
        const std::shared_ptr<DeviceIdentity> device = d.at->device;
        // The callback holds its own shared pointer to the device identity, so it does not refer
        // back to `d`, whose address or contents may change.
        services.deviceId = [device] { return device->cachedId(); };
        d.inbox = std::make_shared<SafespaceInboxController>(std::move(services));
        finish(d.inbox->bind(d.at->identity()));
    }

    // The handler is empty because nothing is ever delivered here; the subscription exists to be
    // counted by the broker.
    void listenProbe(Device &d) {
        d.probeListener = d.at->live->subscribe(d.probe(), [](const StompFrame &) {});
        if (!waitFor([&] { return isUp(d); })) fatal(d.label + QStringLiteral(": the live connection did not come up"));
    }

    // Asks both ends. The client's flag alone does not show that its subscriptions have reached
    // the broker, and a count of exactly one also rules out an old session still lingering beside
    // the new one.
    bool isUp(const Device &d) const {
        return d.at->live->isConnected() && server->broker().subscriberCount(d.at->uuid, d.probe()) == 1;
    }

    // A Safespace chat is opened from a match, so both sides like each other and the helper waits
    // until all three devices are given one. The phone sends nothing itself: it shares Ada's
    // account.
    void likeEachOther() {
        const QString bobId = bob->identityId();
        const QString adaId = ada->identityId();
        ada->live->send(QStringLiteral("/app/chat/") + bobId, QString::fromUtf8(dumpJson(frames::like(bobId, true))));
        bob->live->send(QStringLiteral("/app/chat/") + adaId, QString::fromUtf8(dumpJson(frames::like(adaId, true))));
        ASSERT_TRUE(waitFor([&] {
            for (Device &d : devices)
                if (finish(d.safespace->getMatches()).isEmpty()) return false;
            return true;
        }));
    }

    // Runs until the server has read every frame the installation handed
    // over: a subscription made now reaches the broker after all of them.
    void flushOutgoing(Device &d) {
        // An installation noted as offline has no session on which the marker subscription could
        // arrive, so waiting for it would only end in a failure.
        if (!d.online) return;
        // The counter gives each flush a destination of its own, so a subscription left from an
        // earlier flush cannot satisfy the wait.
        const QString destination = QStringLiteral("/user/queue/chaos-flush-%1").arg(++flushes);
        const auto unsubscribe = d.at->live->subscribe(destination, [](const StompFrame &) {});
        if (!waitFor([&] { return server->broker().subscriberCount(d.at->uuid, destination) >= 1; }))
            fatal(d.label + QStringLiteral(": the server never read what the installation sent"));
        unsubscribe();
    }

    // Flushing before the cut is what lets the ledger count each recorded send as one the server
    // must hold. Without it, a frame lost with the connection would look like a lost message.
    void drop(Device &d) {
        flushOutgoing(d);
        // No session was found to drop, so the installation keeps its state and the drop is not
        // counted.
        if (server->broker().dropSessions(d.at->uuid, d.at->deviceId()) == 0) return;
        d.online = false;
        ++drops;
        // Gone at the broker once the client has answered the close.
        if (!waitFor([&] { return server->broker().subscriberCount(d.at->uuid, d.probe()) == 0; }))
            fatal(d.label + QStringLiteral(": the dropped session stayed"));
    }

    // Every installation whose connection dropped reconnects on its own
    // after its delay on the clock.
    void reconnectAll() {
        // Looks only at installations noted as dropped; the others are taken to be up.
        const auto allUp = [&] {
            for (const Device &d : devices)
                if (!d.online && !isUp(d)) return false;
            return true;
        };
        // When nobody is down, or everyone has already returned, the clock is left where it is.
        if (allUp()) {
            for (Device &d : devices)
                d.online = true;
            return;
        }
        // The condition moves the manual clock by 250 ms each time it is polled, since the
        // reconnect delay would not run out by waiting alone.
        if (!waitFor([&] {
                clock->advance(kReconnectStepMs);
                return allUp();
            }))
            fatal(QStringLiteral("an installation did not reconnect"));
        for (Device &d : devices)
            d.online = true;
    }

    // The program quits (its screens close first) and starts again.
    void quitAndRestart(Device &d) {
        // Comes first because an installation that is offline cannot receive the echoes awaited
        // next.
        reconnectAll();
        // Own sends cut by quitting are the interrupted-send tests' subject:
        // here they are all echoed first.
        if (!waitFor([&] { return d.at->live->pendingSendCount() == 0 && ownSendsEchoed(d); }))
            findings << d.label + QStringLiteral(": own sends never echoed before quitting");
        // Taken before closing, because the controllers that hold these rows are gone afterwards.
        // They are later compared with what the closing left in the store.
        const QList<chaos::Row> shown[2] = {d.privateChat ? viewRows(d, kPrivate) : QList<chaos::Row>(),
                                            d.safespaceChat ? viewRows(d, kSafespace) : QList<chaos::Row>()};
        const bool wasOpen[2] = {d.isOpen(kPrivate), d.isOpen(kSafespace)};
        closeChat(d, kPrivate);
        closeChat(d, kSafespace);
        for (int channel : {kPrivate, kSafespace}) {
            // A chat that was closed has no screen to compare the store with; its history is
            // covered by checkStored at the end.
            if (!wasOpen[channel]) continue;
            // Saves that closing started finish while the event loop runs.
            if (!waitFor([&] { return storedRows(d, channel) == shown[channel]; }))
                findings << QStringLiteral("[quit] %1 %2: the stored history is not what the screen showed: %3")
                                .arg(d.label, channelName(channel),
                                     chaos::compare(storedRows(d, channel),
                                                    {.rows = shown[channel], .optional = {}, .removedHere = {}})
                                         .join(QStringLiteral(" | ")));
        }
        // The probe and the inbox belong to the program that is quitting, so they are released
        // before restart(). Afterwards the steps of SetUp are repeated in the same order: connect,
        // bind, listen.
        if (d.probeListener) std::exchange(d.probeListener, nullptr)();
        d.inbox.reset();
        d.at->restart();
        d.at->connectLive();
        bindSafespace(d);
        listenProbe(d);
        d.online = true;
        ++restarts;
    }

    // A message keeps a temporary id until its echo brings the server's. A closed chat has nothing
    // to look through and counts as echoed, which is why the caller also asks for
    // pendingSendCount().
    bool ownSendsEchoed(const Device &d) const {
        if (d.privateChat)
            for (const ChatMessage &m : d.privateChat->messages())
                if (m.isTemporary()) return false;
        if (d.safespaceChat)
            for (const SafeSpaceMessage &m : d.safespaceChat->messages())
                if (ChatMessage::isTemporaryId(m.id)) return false;
        return true;
    }

    // ---- Screens ----

    void openChat(Device &d, int channel) {
        // Makes the call harmless on an open chat, so the run can make it before every action.
        if (d.isOpen(channel)) return;
        if (channel == kPrivate) {
            d.privateChat = PrivateChatController::create(d.at->privateChatServices(), d.partner);
            if (!waitFor([&] { return d.privateChat->initialized(); }))
                fatal(d.label + QStringLiteral(": the private chat never loaded"));
            return;
        }
        // Asked for afresh at each opening. The first match is enough, because each account here
        // has liked only one other.
        const QList<Match> matches = finish(d.safespace->getMatches());
        if (matches.isEmpty()) fatal(d.label + QStringLiteral(": the match is gone"));
        d.safespaceChat = SafeSpaceChatController::create(
            {.chat = d.at->services(), .safespace = d.safespace, .inbox = d.inbox}, matches.first());
        if (!waitFor([&] { return d.safespaceChat->isLoaded() && d.safespaceChat->isListening(); }))
            fatal(d.label + QStringLiteral(": the Safespace chat never loaded"));
    }

    // std::exchange clears the member before dispose() runs, so anything that looks at the device
    // meanwhile already finds the chat closed. On a closed chat nothing happens.
    void closeChat(Device &d, int channel) {
        if (channel == kPrivate && d.privateChat) std::exchange(d.privateChat, nullptr)->dispose();
        if (channel == kSafespace && d.safespaceChat) std::exchange(d.safespaceChat, nullptr)->dispose();
    }

    // The chat must be open: the controller is dereferenced unchecked.
    QList<chaos::Row> viewRows(const Device &d, int channel) const {
        if (channel == kPrivate) return chaos::rowsOf(d.privateChat->messages(), d.at->identityId());
        return chaos::rowsOf(d.safespaceChat->messages());
    }

    // Reads the stored history without going through a chat controller, so it also works while the
    // chat is closed. The Safespace side still needs a bound inbox. A private conversation that
    // yields no objects gives an empty list.
    QList<chaos::Row> storedRows(const Device &d, int channel) const {
        if (channel == kSafespace) return chaos::rowsOf(finish(d.inbox->history().load(d.partnerUuid)));
        QList<ChatMessage> messages;
        if (const auto objects =
                finish(d.at->store->load(ChatListService::conversationKey(d.partner.id.value_or(QString())))))
            for (const Json &object : *objects)
                messages << ChatMessage::fromStoreJson(object);
        return chaos::rowsOf(messages, d.at->identityId());
    }

    // ---- What the people do ----

    // A message with a server id that `accept` takes, picked at random.
    template <typename Message, typename Accept> const Message *pick(const QList<Message> &messages, Accept accept) {
        // The candidates point into the caller's list, so a result is good only while that list is
        // unchanged; the edit and delete helpers copy the id before they act. Temporary ids are
        // left out because ledger and server can only be matched by the server's id.
        std::vector<const Message *> candidates;
        for (const Message &m : messages)
            if (!ChatMessage::isTemporaryId(m.id) && accept(m)) candidates.push_back(&m);
        // Null means nothing qualifies, and no random number is drawn in that case.
        if (candidates.empty()) return nullptr;
        return candidates[std::uniform_int_distribution<std::size_t>(0, candidates.size() - 1)(rng)];
    }

    bool isMine(const Device &d, const ChatMessage &m) const { return m.senderId == d.at->identityId(); }
    static bool isMine(const Device &, const SafeSpaceMessage &m) { return m.isMine; }

    void send(Device &d, int channel, const QString &type) {
        // Counted per channel over all devices, and also when the send fails, so each tag is
        // unique: the seventh private message might read "p7 from ada-phone". Unique bodies let a
        // swapped or misplaced message show up as stale.
        const int n = ++sent[channel];
        const QString tag = QStringLiteral("%1%2 from %3").arg(channel == kPrivate ? 'p' : 's').arg(n).arg(d.label);
        SendResult result;
        if (type == QLatin1String("TEXT")) {
            result = channel == kPrivate ? finish(d.privateChat->sendMessage(tag))
                                         : finish(d.safespaceChat->sendMessage(tag));
        } else if (type == QLatin1String("IMAGE")) {
            // The tag goes into the bytes too, so no two photos have the same content.
            PickedFile photo{.name = QStringLiteral("photo-%1.png").arg(n), .bytes = ("photo " + tag).toUtf8()};
            result = channel == kPrivate ? finish(d.privateChat->sendImage(photo, false))
                                         : finish(d.safespaceChat->sendImage(photo, false));
        } else {
            // sendVoice takes a path, so a real file is written. Channel and number together keep
            // the names apart, since each channel counts from one.
            const QString path = files().filePath(QStringLiteral("voice-%1-%2.m4a").arg(channel).arg(n));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(("voice " + tag).toUtf8()) < 0)
                fatal(QStringLiteral("cannot write ") + path);
            file.close();
            result =
                channel == kPrivate ? finish(d.privateChat->sendVoice(path)) : finish(d.safespaceChat->sendVoice(path));
        }
        // A refused send is a finding and stays out of the ledger, because an entry the server
        // never receives would shift the pairing of all later sends from this device.
        if (!result.handed()) {
            findings << QStringLiteral("[send] %1 %2: \"%3\" was not handed over: %4")
                            .arg(d.label, channelName(channel), tag, result.error);
            return;
        }
        QString body = tag;
        if (type != QLatin1String("TEXT")) {
            // What a media message shows as its content is the address of the upload, which is
            // known only after the send, so it is read back from the screen.
            body = mediaAddress(d, channel, result.messageId);
            if (body.isEmpty()) {
                findings << QStringLiteral("[send] %1 %2: the %3 sent shows no address")
                                .arg(d.label, channelName(channel), type);
                return;
            }
            // Marks the address as taken, so a later search that has to fall back on own media
            // does not return this one again.
            usedAddresses.insert(body);
        }
        // Filed under the device id, since expectedFor looks sends up by the sender_device_id in
        // the server's records.
        ledgers[channel].sent(d.at->deviceId(), type, body);
    }

    // The uploaded address of a media send: on its temporary copy, or on the
    // newest own media message when the echo has replaced that already.
    QString mediaAddress(const Device &d, int channel, const QString &temporaryId) {
        // Generic so that one search serves both message types. The temporary id is tried first
        // because it is exact; the fallback takes the first own media message whose address no
        // earlier send has claimed, and an empty string means neither was found.
        const auto find = [&](const auto &messages) {
            for (const auto &m : messages)
                if (m.id == temporaryId) return m.content;
            for (const auto &m : messages)
                if (isMine(d, m) && m.messageType != QLatin1String("TEXT") && !usedAddresses.contains(m.content))
                    return m.content;
            return QString();
        };
        return channel == kPrivate ? find(d.privateChat->messages()) : find(d.safespaceChat->messages());
    }

    void edit(Device &d, int channel) {
        // Raised even when nothing can be edited, so no two edits share a text and the last one
        // can be told from those before it.
        const int n = ++edits;
        if (channel == kPrivate) {
            const ChatMessage *m = pick(d.privateChat->messages(), [&](const ChatMessage &c) {
                return isMine(d, c) && c.messageType == QLatin1String("TEXT") && !c.deletedForAll &&
                       d.privateChat->canEdit(c);
            });
            if (!m) return;
            const QString id = m->id;
            const QString text = QStringLiteral("edit %1 by %2").arg(n).arg(d.label);
            // Recorded only when the controller reports success, so a refused edit leaves the
            // earlier text as the expected one.
            if (finish(d.privateChat->editMessage(id, text))) ledgers[kPrivate].edited(id, text);
            return;
        }
        const SafeSpaceMessage *m = pick(d.safespaceChat->messages(), [&](const SafeSpaceMessage &c) {
            return c.isMine && c.messageType == QLatin1String("TEXT") && !c.deletedForAll &&
                   d.safespaceChat->canEdit(c);
        });
        if (!m) return;
        const QString id = m->id;
        const QString text = QStringLiteral("edit %1 by %2").arg(n).arg(d.label);
        finish(d.safespaceChat->editMessage(id, text));
        // Recorded without looking at a result. An edit that did not reach the server therefore
        // appears as an "edited" disagreement in expectedFor.
        ledgers[kSafespace].edited(id, text);
    }

    void deleteForEveryone(Device &d, int channel) {
        QString id;
        if (channel == kPrivate) {
            if (const ChatMessage *m = pick(d.privateChat->messages(), [&](const ChatMessage &c) {
                    return isMine(d, c) && !c.deletedForAll && d.privateChat->canDeleteForEveryone(c);
                }))
                id = m->id;
            if (!id.isEmpty()) d.privateChat->deleteForEveryone(id);
        } else {
            if (const SafeSpaceMessage *m = pick(d.safespaceChat->messages(), [&](const SafeSpaceMessage &c) {
                    return c.isMine && !c.deletedForAll && d.safespaceChat->canDeleteForEveryone(c);
                }))
                id = m->id;
            if (!id.isEmpty()) d.safespaceChat->deleteForEveryone(id);
        }
        // Recorded as soon as it is asked for, without waiting for the server. The flush before a
        // drop and at the end of the run makes sure the request has been read by the time the
        // records are compared. An empty id means no message qualified.
        if (!id.isEmpty()) ledgers[channel].deletedForAll(id);
    }

    void deleteHere(Device &d, int channel) {
        QString id;
        if (channel == kPrivate) {
            // Accepts tombstones and the partner's messages too: a removal on one device is not
            // limited to own messages.
            if (const ChatMessage *m = pick(d.privateChat->messages(), [](const ChatMessage &) { return true; }))
                id = m->id;
            if (!id.isEmpty()) d.privateChat->deleteMessageLocally(id);
        } else {
            if (const SafeSpaceMessage *m =
                    pick(d.safespaceChat->messages(), [](const SafeSpaceMessage &) { return true; }))
                id = m->id;
            if (!id.isEmpty()) d.safespaceChat->deleteMessageLocally(id);
        }
        // Filed under the label, the same name expectedFor uses for the reader and its siblings.
        // That makes the message forbidden on this device and optional on the account's other one.
        if (!id.isEmpty()) ledgers[channel].removedOn(d.label, id);
    }

    // Nothing goes into the ledger: the expected reactions are taken from the server's records.
    // The emoji is drawn before a message is looked for, so one random number is used even when
    // there is none to react to.
    void react(Device &d, int channel) {
        const QString emoji = kEmoji[std::uniform_int_distribution<int>(0, int(kEmoji.size()) - 1)(rng)];
        if (channel == kPrivate) {
            if (const ChatMessage *m =
                    pick(d.privateChat->messages(), [](const ChatMessage &c) { return !c.deletedForAll; }))
                d.privateChat->sendReaction(m->id, emoji);
        } else if (const SafeSpaceMessage *m =
                       pick(d.safespaceChat->messages(), [](const SafeSpaceMessage &c) { return !c.deletedForAll; })) {
            d.safespaceChat->sendReaction(m->id, emoji);
        }
    }

    // ---- The expected end ----

    QList<chaos::ServerMessage> serverMessages(int channel) {
        QList<chaos::ServerMessage> out;
        const auto read = [&](const backend::MessageRecord &record) {
            // Fields come from the form the server holds. A timestamp that does not parse falls
            // back to the record's own time, a missing type counts as TEXT, and an `edited_at`
            // that is present but null counts as not edited.
            const Json &form = record.serverForm;
            const auto at = DateTime::parse(QString::fromStdString(form.value("timestamp", std::string())));
            out << chaos::ServerMessage{.id = record.id,
                                        .sender = record.senderIdentityId,
                                        .senderDevice =
                                            QString::fromStdString(form.value("sender_device_id", std::string())),
                                        .type = QString::fromStdString(form.value("message_type", std::string("TEXT"))),
                                        .timestampMs = at ? at->ms() : record.atMs,
                                        .deleted = form.value("deleted_for_all", false),
                                        .edited = form.contains("edited_at") && !form["edited_at"].is_null(),
                                        .form = form};
        };
        if (channel == kPrivate) {
            // No conversation yields a null pointer and so an empty list, which the ledger then
            // reports as sends the server does not hold.
            if (const backend::Conversation *c = server->state().conversation(ada->identityId(), bob->identityId()))
                for (const backend::MessageRecord &record : c->messages)
                    read(record);
        } else {
            for (const backend::MessageRecord &record :
                 server->state().safespaceMessages.value(backend::BackendState::pairKey(ada->uuid, bob->uuid)))
                read(record);
        }
        return out;
    }

    chaos::Expected expectedFor(const Device &d, int channel, QStringList *problems) {
        QStringList siblings;
        // Siblings are the other installations with the same account uuid: Ada's two devices name
        // each other, and Bob has none.
        for (const Device &other : devices)
            if (&other != &d && other.at->uuid == d.at->uuid) siblings << other.label;
        // The server names a sender by identity id in the private chat and by account uuid in the
        // Safespace. With the wrong key, own messages would be expected as the partner's.
        const chaos::Reader reader{.senderKey = channel == kPrivate ? d.at->identityId() : d.at->uuid,
                                   .installation = d.label,
                                   .siblings = siblings,
                                   .ownStatus = channel == kPrivate};
        return ledgers[channel].expectedFor(serverMessages(channel), reader, problems);
    }

    // Waits until every screen of `channel` open now shows what is expected;
    // notes what still differs when it does not.
    void checkScreens(const QString &phase) {
        std::vector<std::pair<Device *, int>> open;
        for (Device &d : devices)
            for (int channel : {kPrivate, kSafespace})
                if (d.isOpen(channel)) open.emplace_back(&d, channel);
        // Worked out once, before waiting: nobody acts any more and the server has read
        // everything, so only the screens can still change. The null `problems` avoids repeating
        // disagreements the test body reports itself.
        std::vector<chaos::Expected> expected;
        for (const auto &[d, channel] : open)
            expected.push_back(expectedFor(*d, channel, nullptr));
        const auto agree = [&] {
            for (std::size_t i = 0; i < open.size(); ++i)
                if (!chaos::compare(viewRows(*open[i].first, open[i].second), expected[i]).isEmpty()) return false;
            return true;
        };
        // Agreement at any moment within the wait is enough, since frames and loads may still be
        // arriving.
        if (waitFor(agree)) return;
        // Compared again after the wait, so the findings describe the screens as they finally
        // stand.
        for (std::size_t i = 0; i < open.size(); ++i)
            for (const QString &difference : chaos::compare(viewRows(*open[i].first, open[i].second), expected[i]))
                findings << QStringLiteral("[%1] %2 %3: %4")
                                .arg(phase, open[i].first->label, channelName(open[i].second), difference);
    }

    // Covers both chats on every device, whether or not a screen was open. It is meant to run
    // after the chats are closed, when the saves that closing starts have only to finish.
    void checkStored() {
        const auto agree = [&] {
            for (Device &d : devices)
                for (int channel : {kPrivate, kSafespace})
                    if (!chaos::compare(storedRows(d, channel), expectedFor(d, channel, nullptr)).isEmpty())
                        return false;
            return true;
        };
        if (waitFor(agree)) return;
        for (Device &d : devices)
            for (int channel : {kPrivate, kSafespace})
                for (const QString &difference :
                     chaos::compare(storedRows(d, channel), expectedFor(d, channel, nullptr)))
                    findings << QStringLiteral("[stored] %1 %2: %3").arg(d.label, channelName(channel), difference);
    }

    // For states in which the run cannot continue. The test body catches the exception and turns
    // it into a finding, so the earlier findings, the seed and the statistics are still printed.
    [[noreturn]] void fatal(const QString &why) { throw std::runtime_error(why.toStdString()); }

    ChatInstallation *ada = nullptr;
    ChatInstallation *bob = nullptr;
    ChatInstallation *phone = nullptr;
    Identity bobForAda;
    Identity adaForBob;
    std::vector<Device> devices;
    // The choices of step, device, chat, message and emoji all draw from this one generator, so
    // adding or moving a draw changes what a given seed plays.
    std::mt19937 rng;
    chaos::Ledger ledgers[2];
    int sent[2] = {0, 0};
    int edits = 0;
    int flushes = 0;
    int drops = 0;
    int restarts = 0;
    QSet<QString> usedAddresses;
    // Differences are gathered here instead of failing at once, so a single run reports all that
    // it found.
    QStringList findings;
};

// Plays random steps until both chats have their number of sends, lets everything settle, then
// checks in turn the server's records, the screens left open, all screens, the stored histories
// and the screens opened again.
TEST_F(ChatChaosE2e, EverySideEndsWithExactlyWhatWasSent) {
    const std::uint32_t seed = chosenSeed();
    const int perChat = messagesPerChat();
    rng.seed(seed);
    SCOPED_TRACE(QStringLiteral("seed %1 (CORVANTIS_CHAOS_SEED=%1 replays it)").arg(seed).toStdString());

    // The order carries meaning: each value is the index of its weight below, and the three kinds
    // of send come first so that `op <= voice` recognizes them.
    enum Op { text, photo, voice, edit, deleteAll, deleteHere, react, toggle, dropOne, reconnect };
    // Relative weights with a sum of 99: 66 of them are sends, so about two steps in three add a
    // message, and about one in fifty drops a connection.
    const std::vector<double> weights = {60, 3, 3, 8, 4, 3, 8, 6, 2, 2};
    std::discrete_distribution<int> nextOp(weights.begin(), weights.end());
    std::uniform_int_distribution<int> anyDevice(0, int(devices.size()) - 1);
    std::uniform_int_distribution<int> anyChannel(0, 1);
    // Bob quits twice: after a fifth to a third of the run, and after three
    // fifths to two thirds.
    std::uniform_int_distribution<int> early(perChat * 2 / 5, perChat * 2 / 3);
    // Measured against the sends of both chats together. With 250 per chat, 500 in all, the first
    // quit falls at 100 to 166 sends and the second at 300 to 333.
    std::uniform_int_distribution<int> late(perChat * 6 / 5, perChat * 4 / 3);
    const int quits[2] = {early(rng), late(rng)};
    int quitsDone = 0;
    // Bob is the third installation tracked in SetUp.
    Device &quitter = devices[2];

    QElapsedTimer elapsed;
    elapsed.start();
    qint64 runMs = 0;
    try {
        // Counts recorded sends, not attempts, so a send that was refused is made up for by
        // another.
        while (ledgers[kPrivate].sendCount() < perChat || ledgers[kSafespace].sendCount() < perChat) {
            clock->advance(kStepMs);
            // Lets arriving frames and due timers run between two steps, so that chats change
            // while people act in them.
            QCoreApplication::processEvents();
            const int total = ledgers[kPrivate].sendCount() + ledgers[kSafespace].sendCount();
            if (quitsDone < 2 && total >= quits[quitsDone]) {
                quitAndRestart(quitter);
                ++quitsDone;
                continue;
            }
            Device &d = devices[anyDevice(rng)];
            int channel = anyChannel(rng);
            const int op = nextOp(rng);
            // Sends a message meant for a full chat to the other one. The loop condition
            // guarantees that the other still has room, so neither chat goes past its number.
            if (op <= voice && ledgers[channel].sendCount() >= perChat) channel = 1 - channel;
            // Toggle, drop and reconnect are handled before openChat below, because they must not
            // open a chat as a side effect.
            if (op == toggle) {
                if (d.isOpen(channel))
                    closeChat(d, channel);
                else
                    openChat(d, channel);
                continue;
            }
            if (op == dropOne) {
                drop(d);
                continue;
            }
            if (op == reconnect) {
                reconnectAll();
                continue;
            }
            // Whoever does something has the chat open.
            openChat(d, channel);
            switch (op) {
            case text:
                send(d, channel, QStringLiteral("TEXT"));
                break;
            case photo:
                send(d, channel, QStringLiteral("IMAGE"));
                break;
            case voice:
                send(d, channel, QStringLiteral("VOICE"));
                break;
            case edit:
                // Inside this function the enumerators hide the methods of the same name, so edit,
                // deleteHere and react need `this->`.
                this->edit(d, channel);
                break;
            case deleteAll:
                deleteForEveryone(d, channel);
                break;
            case deleteHere:
                this->deleteHere(d, channel);
                break;
            default:
                this->react(d, channel);
                break;
            }
        }

        // Stays 0 in the printed line if the run was stopped before this point.
        runMs = elapsed.elapsed();
        // Everyone comes back online and the server has read everything.
        reconnectAll();
        // Needs everyone online, since flushOutgoing returns at once for an installation noted as
        // offline. Only after this may the server's records be taken as final.
        for (Device &d : devices)
            flushOutgoing(d);
        QStringList problems;
        // The reader is left empty because only the disagreements are wanted and the returned rows
        // are dropped. Those checks do not depend on who reads, so one pass per chat is enough.
        for (int channel : {kPrivate, kSafespace})
            ledgers[channel].expectedFor(serverMessages(channel),
                                         {.senderKey = {}, .installation = {}, .siblings = {}, .ownStatus = false},
                                         &problems);
        for (const QString &problem : problems)
            findings << QStringLiteral("[server] ") + problem;

        // Checked before any other chat is opened, so this phase judges only the controllers that
        // lived through the run and had to catch up by themselves.
        checkScreens(QStringLiteral("screen open through the run"));
        for (Device &d : devices)
            for (int channel : {kPrivate, kSafespace})
                openChat(d, channel);
        checkScreens(QStringLiteral("screen after the run"));
        // One millisecond past the debounce makes a delayed Safespace save due before the chats
        // are closed.
        clock->advance(SafeSpaceChatController::kPersistDebounceMs + 1);
        for (Device &d : devices) {
            closeChat(d, kPrivate);
            closeChat(d, kSafespace);
        }
        // Follows the closing, so it sees the final saves, and comes before the chats are opened
        // again, which could alter the store.
        checkStored();
        // These controllers are new, so they have to rebuild the same lists without anything the
        // closed ones held in memory.
        for (Device &d : devices)
            for (int channel : {kPrivate, kSafespace})
                openChat(d, channel);
        checkScreens(QStringLiteral("screen opened again"));
    } catch (const std::exception &e) {
        // Being stopped counts as a finding, so the expectation at the end fails even if nothing
        // else was noted.
        findings << QStringLiteral("[run stopped] ") + QString::fromUtf8(e.what());
    }

    // Printed for passing runs too, which shows the seed and how many drops and restarts the run
    // really contained.
    std::cout << "chaos run: seed " << seed << ", " << ledgers[kPrivate].sendCount() << " private and "
              << ledgers[kSafespace].sendCount() << " Safespace messages, " << drops << " dropped connections, "
              << restarts << " restarts; " << runMs << " ms of chaos, " << elapsed.elapsed() << " ms in all"
              << std::endl;
    EXPECT_TRUE(findings.isEmpty()) << "seed " << seed << " (CORVANTIS_CHAOS_SEED=" << seed << " replays it):\n"
                                    << findings.join(u'\n').toStdString();
}

} // namespace
} // namespace cv::chat

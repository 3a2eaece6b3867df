// Two engines, each with its own store, talking through a bundle server that
// hands out every one-time prekey once: sessions start by X3DH, survive
// restarts, settle simultaneous initiation, adopt new initial messages and
// report missing sessions; what a session read makes repeated deliveries free.

#include <QSet>

#include <gtest/gtest.h>

#include "data/services/crypto/crypto_error.h"
#include "data/services/crypto/session_layer.h"
#include "data/services/crypto/session_read_log.h"
#include "protocol_fixture.h"
#include "util/async.h"

namespace cv::crypto {
namespace {

using test::Device;
using test::failureOf;
using test::runTask;

using test::BundleServer;
using test::FixedIdentity;

struct Engine {
    Device device;
    std::shared_ptr<KeyStore> store;
    std::unique_ptr<SessionLayer> sessions;
    QList<QPair<QString, QString>> resetRequests;

    // A fresh layer over the same store, as after a restart of the program.
    void start(const std::shared_ptr<BundleServer> &server) {
        auto signal = std::make_shared<SignalProtocolService>(store ? store : device.store, server);
        sessions = std::make_unique<SessionLayer>(signal, std::make_shared<FixedIdentity>(device.identity));
        sessions->sessionResetHook = [this](const QString &uuid, const QString &deviceId) {
            resetRequests.append({uuid, deviceId});
        };
    }

    EncryptResult send(const Engine &to, const QString &text) {
        return runTask(sessions->encryptMessage(text, to.device.uuid, to.device.deviceId));
    }
    QString receive(const Engine &from, const EncryptResult &message) {
        return runTask(
            sessions->decryptMessage(message.ciphertext, message.header, from.device.uuid, from.device.deviceId));
    }
    QString storedState(const Engine &peer) const {
        return device.store->entries().value("ratchet_" + peer.device.uuid + "_" + peer.device.deviceId);
    }
    int oneTimePreKeysLeft() const { return int(parseJson(device.otpkMapText().toUtf8()).size()); }
};

class SessionLayerTest : public ::testing::Test {
protected:
    std::shared_ptr<BundleServer> server = std::make_shared<BundleServer>();
    Engine alice{test::makeDevice("alice", "a-pc", {1, 2, 3}), nullptr, nullptr, {}};
    Engine bob{test::makeDevice("bob", "b-pc", {4, 5, 6}), nullptr, nullptr, {}};

    void SetUp() override {
        server->publish(&alice.device);
        server->publish(&bob.device);
        alice.start(server);
        bob.start(server);
    }
};

TEST_F(SessionLayerTest, TwoEnginesBothWaysOutOfOrderAndAfterRestart) {
    const EncryptResult m0 = alice.send(bob, "one"), m1 = alice.send(bob, "two"), m2 = alice.send(bob, "three");
    EXPECT_EQ(bob.receive(alice, m2), "three");
    EXPECT_EQ(bob.receive(alice, m0), "one");
    EXPECT_EQ(bob.oneTimePreKeysLeft(), 2);
    EXPECT_EQ(alice.receive(bob, bob.send(alice, "reply")), "reply");

    alice.start(server);
    bob.start(server);
    EXPECT_EQ(bob.receive(alice, m1), "two");
    EXPECT_EQ(bob.receive(alice, alice.send(bob, "after restart")), "after restart");
    EXPECT_EQ(alice.receive(bob, bob.send(alice, "still here")), "still here");
    EXPECT_EQ(bob.oneTimePreKeysLeft(), 2);

    // A new session after a reset takes the next one-time prekey.
    runTask(alice.sessions->resetSession(bob.device.uuid, bob.device.deviceId));
    EXPECT_FALSE(runTask(alice.sessions->hasSession(bob.device.uuid, bob.device.deviceId)));
    EXPECT_EQ(bob.receive(alice, alice.send(bob, "new session")), "new session");
    EXPECT_EQ(bob.oneTimePreKeysLeft(), 1);
}

TEST_F(SessionLayerTest, SameEnvelopeTwiceAdvancesTheSessionOnce) {
    const EncryptResult message = alice.send(bob, "hello");
    EXPECT_EQ(bob.receive(alice, message), "hello");
    const QString stored = bob.storedState(alice);
    EXPECT_EQ(bob.receive(alice, message), "hello");
    EXPECT_EQ(bob.storedState(alice), stored);
}

TEST_F(SessionLayerTest, ConcurrentDeliveriesOfOneCiphertextRunTheRatchetOnce) {
    EXPECT_EQ(bob.receive(alice, alice.send(bob, "first")), "first");
    // Bob's store now pauses on every access, so both deliveries are queued
    // on the session's lock before the first has finished.
    bob.store = std::make_shared<test::YieldingStore>(bob.device.store);
    bob.start(server);
    const EncryptResult message = alice.send(bob, "second");
    auto first = bob.sessions->decryptMessage(message.ciphertext, message.header, "alice", "a-pc");
    auto second = bob.sessions->decryptMessage(message.ciphertext, message.header, "alice", "a-pc");
    EXPECT_EQ(runTask(std::move(first)), "second");
    EXPECT_EQ(runTask(std::move(second)), "second");
}

TEST_F(SessionLayerTest, MissingSessionCallsHookOnceAndFails) {
    EXPECT_EQ(bob.receive(alice, alice.send(bob, "first")), "first");
    EXPECT_EQ(alice.receive(bob, bob.send(alice, "reply")), "reply"); // Alice's headers lose "ek"
    const EncryptResult later = alice.send(bob, "later");
    runTask(bob.sessions->resetSession(alice.device.uuid, alice.device.deviceId));
    EXPECT_EQ(failureOf([&] { bob.receive(alice, later); }),
              "No ratchet state and message is not an X3DH initial message");
    ASSERT_EQ(bob.resetRequests.size(), 1);
    EXPECT_EQ(bob.resetRequests.first(), qMakePair(QString("alice"), QString("a-pc")));
}

TEST_F(SessionLayerTest, ResetForgetsCachedPlaintextsOfThatSessionOnly) {
    Engine carol{test::makeDevice("carol", "c-pc"), nullptr, nullptr, {}};
    server->publish(&carol.device);
    carol.start(server);
    const EncryptResult fromAlice = alice.send(bob, "a");
    const EncryptResult fromCarol = carol.send(bob, "c");
    EXPECT_EQ(bob.receive(alice, fromAlice), "a");
    EXPECT_EQ(bob.receive(carol, fromCarol), "c");
    EXPECT_EQ(bob.receive(alice, alice.send(bob, "a2")), "a2");

    runTask(bob.sessions->resetSessionsForPartner("alice"));
    EXPECT_FALSE(runTask(bob.sessions->hasSession("alice", "a-pc")));
    EXPECT_TRUE(runTask(bob.sessions->hasSession("carol", "c-pc")));
    EXPECT_EQ(bob.receive(carol, fromCarol), "c"); // still cached
    // The initial message of the old session is read afresh: its one-time
    // prekey is gone, so it no longer decrypts.
    EXPECT_THROW(bob.receive(alice, fromAlice), CryptoError);
}

TEST_F(SessionLayerTest, FailedDecryptionKeepsTheStoredSession) {
    EXPECT_EQ(bob.receive(alice, alice.send(bob, "first")), "first");
    EncryptResult tampered = alice.send(bob, "second");
    QByteArray raw = fromBase64(tampered.ciphertext).value();
    raw[20] = char(raw[20] ^ 1);
    const EncryptResult original = tampered;
    tampered.ciphertext = toBase64(raw);
    const QString stored = bob.storedState(alice);
    EXPECT_THROW(bob.receive(alice, tampered), AuthenticationError);
    EXPECT_EQ(bob.storedState(alice), stored);
    EXPECT_EQ(bob.receive(alice, original), "second");
}

TEST_F(SessionLayerTest, SimultaneousInitiationKeepsTheGreaterIdentitysSession) {
    const EncryptResult fromAlice = alice.send(bob, "hi bob");
    const EncryptResult fromBob = bob.send(alice, "hi alice");
    const bool aliceGreater =
        SessionLayer::compareBytes(alice.device.identity.publicKey, bob.device.identity.publicKey) > 0;
    Engine &greater = aliceGreater ? alice : bob;
    Engine &smaller = aliceGreater ? bob : alice;
    const EncryptResult &fromGreater = aliceGreater ? fromAlice : fromBob;
    const EncryptResult &fromSmaller = aliceGreater ? fromBob : fromAlice;

    // The greater side keeps its own session and still reads the other's
    // first message.
    const QString greaterState = greater.storedState(smaller);
    EXPECT_EQ(greater.receive(smaller, fromSmaller), aliceGreater ? "hi alice" : "hi bob");
    EXPECT_EQ(greater.storedState(smaller), greaterState);
    // The smaller side adopts the greater side's session.
    EXPECT_EQ(smaller.receive(greater, fromGreater), aliceGreater ? "hi bob" : "hi alice");

    EXPECT_EQ(greater.receive(smaller, smaller.send(greater, "settled")), "settled");
    EXPECT_EQ(smaller.receive(greater, greater.send(smaller, "agreed")), "agreed");
}

TEST_F(SessionLayerTest, EstablishedSessionIsReplacedByANewInitialMessage) {
    EXPECT_EQ(bob.receive(alice, alice.send(bob, "first")), "first");
    EXPECT_EQ(alice.receive(bob, bob.send(alice, "reply")), "reply");
    // Alice lost her session (say, a reset) and starts again.
    runTask(alice.sessions->resetSession("bob", "b-pc"));
    const QString oldState = bob.storedState(alice);
    EXPECT_EQ(bob.receive(alice, alice.send(bob, "fresh start")), "fresh start");
    EXPECT_NE(bob.storedState(alice), oldState);
    EXPECT_EQ(alice.receive(bob, bob.send(alice, "welcome back")), "welcome back");
}

// A message read once is read again from what the session kept, not by the
// ratchet (whose key for it is used up), also after a restart emptied the
// cache in memory: a history fetch after a restart delivers it again.
TEST_F(SessionLayerTest, EnvelopeDeliveredAgainAfterARestartIsReadFromTheSession) {
    const EncryptResult initial = alice.send(bob, "hello");
    EXPECT_EQ(bob.receive(alice, initial), "hello");
    EXPECT_EQ(alice.receive(bob, bob.send(alice, "hi")), "hi");
    const EncryptResult later = alice.send(bob, "later");
    EXPECT_EQ(bob.receive(alice, later), "later");

    bob.start(server);
    const QString stored = bob.storedState(alice);
    for (const auto &[message, text] : {std::pair{initial, "hello"}, std::pair{later, "later"}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(bob.receive(alice, message), text);
        EXPECT_EQ(bob.storedState(alice), stored);
    }
    EXPECT_EQ(bob.receive(alice, alice.send(bob, "still in step")), "still in step");
    EXPECT_EQ(alice.receive(bob, bob.send(alice, "so am I")), "so am I");
}

// What the losing side of a simultaneous initiation sent before it switched
// over is read beside the settled session; delivered again once the session
// is settled (from history, after a restart), it must not replace the
// settled session with the one it started, or both sides fall out of step
// for good.
TEST_F(SessionLayerTest, DeclinedHandshakeIsReadBesideTheSettledSessionAndNeverReplacesIt) {
    const EncryptResult fromAlice = alice.send(bob, "hi bob");
    const EncryptResult fromBob = bob.send(alice, "hi alice");
    const bool aliceGreater =
        SessionLayer::compareBytes(alice.device.identity.publicKey, bob.device.identity.publicKey) > 0;
    Engine &greater = aliceGreater ? alice : bob;
    Engine &smaller = aliceGreater ? bob : alice;
    const EncryptResult &fromGreater = aliceGreater ? fromAlice : fromBob;
    const EncryptResult &fromSmaller = aliceGreater ? fromBob : fromAlice;
    const QString firstText = aliceGreater ? "hi alice" : "hi bob";
    const EncryptResult secondFromSmaller = smaller.send(greater, "before switching over");

    const QString greaterState = greater.storedState(smaller);
    EXPECT_EQ(greater.receive(smaller, secondFromSmaller), "before switching over");
    EXPECT_EQ(greater.receive(smaller, fromSmaller), firstText);
    EXPECT_EQ(greater.storedState(smaller), greaterState);
    smaller.receive(greater, fromGreater);
    EXPECT_EQ(greater.receive(smaller, smaller.send(greater, "settled")), "settled");

    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "after a restart" : "in the same run");
        if (restarted) greater.start(server);
        const QString settled = greater.storedState(smaller);
        EXPECT_EQ(greater.receive(smaller, fromSmaller), firstText);
        EXPECT_EQ(greater.storedState(smaller), settled);
        EXPECT_EQ(greater.receive(smaller, smaller.send(greater, "still settled")), "still settled");
        EXPECT_EQ(smaller.receive(greater, greater.send(smaller, "agreed")), "agreed");
    }
}

// The smaller side's opening of a simultaneous initiation reaches the greater
// side only after the two settled on the greater side's session (it was in a
// conversation opened later): the greater side takes it up as a new session,
// so the two now send on different sessions. Each still reads the other with
// the session it kept beside its own.
TEST_F(SessionLayerTest, AnOpeningReadLateLeavesBothSidesReadingEachOther) {
    const EncryptResult fromAlice = alice.send(bob, "hi bob");
    const EncryptResult fromBob = bob.send(alice, "hi alice");
    const bool aliceGreater =
        SessionLayer::compareBytes(alice.device.identity.publicKey, bob.device.identity.publicKey) > 0;
    Engine &greater = aliceGreater ? alice : bob;
    Engine &smaller = aliceGreater ? bob : alice;
    const EncryptResult &fromGreater = aliceGreater ? fromAlice : fromBob;
    const EncryptResult &fromSmaller = aliceGreater ? fromBob : fromAlice;
    smaller.receive(greater, fromGreater);
    EXPECT_EQ(greater.receive(smaller, smaller.send(greater, "answer")), "answer");
    EXPECT_EQ(smaller.receive(greater, greater.send(smaller, "reply")), "reply");

    EXPECT_EQ(greater.receive(smaller, fromSmaller), aliceGreater ? "hi alice" : "hi bob");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(greater.receive(smaller, smaller.send(greater, "from the smaller")), "from the smaller");
        EXPECT_EQ(smaller.receive(greater, greater.send(smaller, "from the greater")), "from the greater");
        if (round == 1) {
            greater.start(server);
            smaller.start(server);
        }
    }
}

TEST_F(SessionLayerTest, PlaintextCacheKeepsTheLast500) {
    std::vector<EncryptResult> messages;
    for (int i = 0; i < 501; ++i)
        messages.push_back(alice.send(bob, QString::number(i)));
    for (const EncryptResult &message : messages)
        bob.receive(alice, message);
    EXPECT_EQ(bob.receive(alice, messages[1]), "1");            // cached
    EXPECT_THROW(bob.receive(alice, messages[0]), CryptoError); // evicted: a replay now
}

// Counts the reads of session read logs, and can move to another account.
class CountingLogReads : public KeyStore {
public:
    explicit CountingLogReads(std::shared_ptr<MemoryKeyStore> inner) : _inner(std::move(inner)) {}
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (key.startsWith(SessionReadLog::storeKey(QString()))) ++logReads;
        return _inner->read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override { return _inner->write(key, value); }
    QCoro::Task<void> remove(QString key) override { return _inner->remove(key); }
    QCoro::Task<QStringList> keys() override { return _inner->keys(); }
    QCoro::Task<void> deleteOwnScope() override { return _inner->deleteOwnScope(); }
    QString scopeToken() const override { return token; }

    int logReads = 0;
    QString token = QStringLiteral("account-1");

private:
    std::shared_ptr<MemoryKeyStore> _inner;
};

// A decryption reads its session's log from the secure store only the first
// time; an account switch (the caches cleared, or the store on another
// account) reads it anew, so no account is answered from another's log.
TEST_F(SessionLayerTest, ASessionsReadLogIsReadFromTheStoreOnceUntilTheAccountChanges) {
    auto counting = std::make_shared<CountingLogReads>(bob.device.store);
    bob.store = counting;
    bob.start(server);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bob.receive(alice, alice.send(bob, QString::number(i))), QString::number(i));
    EXPECT_EQ(counting->logReads, 1);

    counting->token = QStringLiteral("account-2");
    EXPECT_EQ(bob.receive(alice, alice.send(bob, "other account")), "other account");
    EXPECT_EQ(counting->logReads, 2);

    bob.sessions->clearPlaintextCache();
    EXPECT_EQ(bob.receive(alice, alice.send(bob, "after a switch")), "after a switch");
    EXPECT_EQ(counting->logReads, 3);

    // What the cache holds is what was stored: a restart reads the same.
    const EncryptResult again = alice.send(bob, "again");
    EXPECT_EQ(bob.receive(alice, again), "again");
    bob.start(server);
    EXPECT_EQ(bob.receive(alice, again), "again");
}

TEST(SessionLayerCompare, UnsignedBytesThenLength) {
    struct Case {
        QByteArray a, b;
        int sign;
    };
    const std::vector<Case> cases = {{"\x01", "\x02", -1}, {"\xff", "\x01", 1}, {"ab", "ab", 0},
                                     {"ab", "abc", -1},    {"b", "abc", 1},     {"", "", 0}};
    for (const Case &c : cases) {
        const int result = SessionLayer::compareBytes(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a.toHex().constData() << " " << c.b.toHex().constData();
    }
    EXPECT_EQ(SessionLayer::compareBytes("\xff", "\x01"), 254);
    EXPECT_EQ(SessionLayer::compareBytes("ab", "abcd"), -2);
}

} // namespace
} // namespace cv::crypto

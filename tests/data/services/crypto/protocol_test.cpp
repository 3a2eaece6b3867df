// X3DH and the double ratchet between two devices with their own stores:
// ordering, skipped keys at their limit, DH steps, one-time prekeys, failed
// decryptions that change nothing, and restarts from stored state.

#include <gtest/gtest.h>

#include "data/services/crypto/aes_gcm.h"
#include "data/services/crypto/crypto_error.h"
#include "data/services/crypto/double_ratchet.h"
#include "protocol_fixture.h"
#include "util/async.h"

namespace cv::crypto {
namespace {

using ratchet::kMaxSkip;
using ratchet::kMaxStoredSkippedKeys;
using test::decrypt;
using test::failureOf;

// GoogleTest builds a new fixture for each test, so keys consumed in one are back in the next. The
// two devices use different one-time ids, 1 to 3 and 11 to 13, which keeps them apart in
// assertions.
class ProtocolTest : public ::testing::Test {
protected:
    test::Device alice = test::makeDevice("alice-uuid", "alice-pc");
    test::Device bob = test::makeDevice("bob-uuid", "bob-pc", {11, 12, 13});

    // Alice starts a session with Bob (one-time prekey 11); Bob reads the
    // first message and replies; Alice reads the reply.
    std::pair<RatchetState, RatchetState> establish() {
        RatchetState a = test::initiate(alice, bob, 11);
        RatchetState b = test::receiverState(bob);
        EXPECT_EQ(decrypt(bob, b, SignalProtocolService::ratchetEncrypt(a, "hello")), "hello");
        EXPECT_EQ(decrypt(alice, a, SignalProtocolService::ratchetEncrypt(b, "hi")), "hi");
        // Both sides can now send and receive, and prekey 11 is gone from Bob's store. Reading the
        // reply moved Alice to a new ratchet key, so her next message is number 0 of a new chain.
        return {a, b};
    }

    // Encrypts without delivering, so the caller chooses what arrives and in which order. The
    // number in each text starts at 0 on every call; it equals the message number only when the
    // chain is new.
    static std::vector<EncryptResult> send(RatchetState &state, int count, const QString &prefix = "m") {
        std::vector<EncryptResult> out;
        for (int i = 0; i < count; ++i)
            out.push_back(SignalProtocolService::ratchetEncrypt(state, prefix + QString::number(i)));
        return out;
    }
};

TEST_F(ProtocolTest, OutOfOrderWithinOneChain) {
    auto [a, b] = establish();
    const auto messages = send(a, 5);
    // Reading 3 first stores the keys for 0, 1 and 2. Then 1 and 0 use up theirs, 4 is simply the
    // next in the chain, and 2 takes the last stored key.
    const int order[] = {3, 1, 0, 4, 2};
    for (int index : order) {
        EXPECT_EQ(decrypt(bob, b, messages[index]), "m" + QString::number(index));
        if (index == 3) {
            EXPECT_EQ(b.skippedMessageKeys.size(), 3);
            // Stored keys are named by the sender's ratchet key together with the message number,
            // since numbers start again in each chain.
            for (int skipped : {0, 1, 2})
                EXPECT_TRUE(b.skippedMessageKeys.contains(skippedKeyId(a.ourRatchetPublicKey, skipped)));
        }
    }
    // A stored key is deleted once used, so nothing may remain after all five.
    EXPECT_TRUE(b.skippedMessageKeys.isEmpty());
}

TEST_F(ProtocolTest, GapOfExactlyThousandWorksAndThousandOneFails) {
    // No one-time prekey here: both halves of the test set up the session from the same fresh
    // state, and the first would consume the key that the second needs.
    RatchetState a = test::initiate(alice, bob, std::nullopt);
    const auto messages = send(a, 1002);
    const RatchetState fresh = test::receiverState(bob);

    RatchetState b = fresh;
    // Message 1000 leaves 0 to 999 unread, exactly 1,000 keys, which is still allowed.
    EXPECT_EQ(decrypt(bob, b, messages[1000]), "m1000");
    EXPECT_EQ(b.skippedMessageKeys.size(), 1000);
    EXPECT_EQ(decrypt(bob, b, messages[0]), "m0");
    // The chain stands at 1001 after message 1000, so this one skips nothing.
    EXPECT_EQ(decrypt(bob, b, messages[1001]), "m1001");

    RatchetState tooFar = fresh;
    // From a fresh state message 1001 would skip 0 to 1001 exclusive, 1,001 keys and one too many.
    EXPECT_EQ(failureOf([&] { decrypt(bob, tooFar, messages[1001]); }), "Too many skipped messages");
    EXPECT_EQ(tooFar, fresh);
}

TEST_F(ProtocolTest, StoredSkippedKeysKeepOnlyTheNewestTwoThousand) {
    auto [a, b] = establish();
    // Three chains of Alice's, each read at its 1001st message only: 1,000
    // skipped keys each, and the first chain's are the oldest.
    std::vector<std::vector<EncryptResult>> chains;
    for (int chain = 0; chain < 3; ++chain) {
        // Reading a reply from Bob gives Alice a new ratchet key and so a new chain. The first
        // round needs none, because establish() has just done this.
        if (chain > 0) decrypt(alice, a, SignalProtocolService::ratchetEncrypt(b, "turn"));
        chains.push_back(send(a, 1001, QString::number(chain) + "-"));
        // Each chain is read at its last message, so the switch to the next chain finds nothing
        // further to store. Every round adds 1,000 keys.
        EXPECT_EQ(decrypt(bob, b, chains.back()[1000]), QString::number(chain) + "-1000");
        EXPECT_LE(b.skippedMessageKeys.size(), kMaxStoredSkippedKeys);
    }
    // The third round would bring the total to 3,000, so the 1,000 oldest are dropped, which is
    // the whole first chain.
    EXPECT_EQ(b.skippedMessageKeys.size(), 2000);
    const RatchetState before = b;
    RatchetState working = b;
    // Even the newest key of the first chain is gone, and the failed lookup must leave the state
    // as it was.
    EXPECT_ANY_THROW(decrypt(bob, working, chains[0][999]));
    EXPECT_EQ(working, before);
    // These two are the oldest and the newest key that survive, the edges of what is kept.
    EXPECT_EQ(decrypt(bob, b, chains[1][0]), "1-0");
    EXPECT_EQ(decrypt(bob, b, chains[2][999]), "2-999");
}

TEST_F(ProtocolTest, NewRatchetKeyStoresRestOfPreviousChainFirst) {
    auto [a, b] = establish();
    const auto oldChain = send(a, 5, "old");
    EXPECT_EQ(decrypt(bob, b, oldChain[0]), "old0");
    EXPECT_EQ(decrypt(bob, b, oldChain[1]), "old1");
    // Saved now, because reading the next reply replaces Alice's ratchet key.
    const QByteArray oldRatchetKey = a.ourRatchetPublicKey;
    EXPECT_EQ(decrypt(alice, a, SignalProtocolService::ratchetEncrypt(b, "turn")), "turn");

    const EncryptResult newChain = SignalProtocolService::ratchetEncrypt(a, "new0");
    // pn is the length of the sender's previous chain. Bob has read 2 of those 5 messages, so he
    // knows to store keys 2, 3 and 4 before he moves to the new chain; afterwards he could no
    // longer derive them.
    EXPECT_EQ(RatchetHeader::fromBase64(newChain.header).pn, 5);
    EXPECT_EQ(decrypt(bob, b, newChain), "new0");
    ASSERT_EQ(b.skippedMessageKeys.size(), 3);
    for (int n : {2, 3, 4})
        EXPECT_TRUE(b.skippedMessageKeys.contains(skippedKeyId(oldRatchetKey, n)));
    for (int n : {4, 2, 3})
        EXPECT_EQ(decrypt(bob, b, oldChain[n]), "old" + QString::number(n));
    EXPECT_TRUE(b.skippedMessageKeys.isEmpty());
}

TEST_F(ProtocolTest, ManyDhStepsBothWaysWithInterleavedDelays) {
    auto [a, b] = establish();
    std::vector<EncryptResult> delayedFromAlice;
    for (int round = 0; round < 6; ++round) {
        auto fromAlice = send(a, 3, "a" + QString::number(round) + "-");
        // The first message of each round is held back. Bob reads number 2, which stores 0 and 1,
        // then 1, so one key per round stays behind.
        delayedFromAlice.push_back(fromAlice[0]);
        EXPECT_EQ(decrypt(bob, b, fromAlice[2]), "a" + QString::number(round) + "-2");
        EXPECT_EQ(decrypt(bob, b, fromAlice[1]), "a" + QString::number(round) + "-1");
        // Each side sends only after it has read the other, so every round brings a new ratchet
        // key in both directions.
        auto fromBob = send(b, 2, "b");
        EXPECT_EQ(decrypt(alice, a, fromBob[1]), "b1");
        EXPECT_EQ(decrypt(alice, a, fromBob[0]), "b0");
    }
    // By now the held-back messages belong to six different chains, and the oldest key has
    // outlived many DH steps.
    for (size_t round = 0; round < delayedFromAlice.size(); ++round)
        EXPECT_EQ(decrypt(bob, b, delayedFromAlice[round]), "a" + QString::number(round) + "-0");
    EXPECT_TRUE(b.skippedMessageKeys.isEmpty());
}

TEST_F(ProtocolTest, InitiatorHeadersCarryInitFieldsUntilFirstReply) {
    RatchetState a = test::initiate(alice, bob, 12);
    RatchetState b = test::receiverState(bob);
    // Alice has had no reply, so she repeats the fields in each message; any one of them could be
    // the first to arrive.
    for (const EncryptResult &message : send(a, 3)) {
        const RatchetHeader header = RatchetHeader::fromBase64(message.header);
        EXPECT_EQ(header.ek, a.initEphemeralPublicKey);
        EXPECT_EQ(header.ikA, alice.identity.publicKey);
        EXPECT_EQ(header.opkId, 12);
        // All three must decrypt although the first consumes prekey 12. A second key agreement on
        // the repeated fields would lack that key and fail.
        decrypt(bob, b, message);
    }
    // The init fields belong to the initiator alone; Bob's state does not take them over.
    EXPECT_FALSE(b.initEphemeralPublicKey.has_value());
    // Reading the reply proves to Alice that Bob has the session, and her state drops the fields.
    decrypt(alice, a, SignalProtocolService::ratchetEncrypt(b, "reply"));
    EXPECT_FALSE(a.initEphemeralPublicKey || a.initSenderIdentityKey || a.initOnetimePreKeyId);
    const RatchetHeader after = RatchetHeader::fromBase64(SignalProtocolService::ratchetEncrypt(a, "x").header);
    EXPECT_FALSE(after.ek || after.ikA || after.opkId);
}

TEST_F(ProtocolTest, OneTimePreKeyIsConsumedOnceAndMissingOneFailsAuthentication) {
    const QString mapBefore = bob.otpkMapText();
    RatchetState a = test::initiate(alice, bob, 13);
    const EncryptResult first = SignalProtocolService::ratchetEncrypt(a, "first");

    RatchetState b = test::receiverState(bob);
    EXPECT_EQ(decrypt(bob, b, first), "first");
    // The stored entry is read directly, as device.oneTimePreKeys does not follow the store.
    const Json map = parseJson(bob.otpkMapText().toUtf8());
    EXPECT_FALSE(map.contains("13"));
    EXPECT_TRUE(map.contains("11") && map.contains("12"));

    // The same initial message again on a fresh state: the key is gone, so the
    // secret lacks its fourth term and authentication fails; the map stays.
    const QString mapAfterUse = bob.otpkMapText();
    RatchetState again = test::receiverState(bob);
    const RatchetState untouched = again;
    EXPECT_THROW(decrypt(bob, again, first), AuthenticationError);
    EXPECT_EQ(again, untouched);
    EXPECT_EQ(bob.otpkMapText(), mapAfterUse);
    // Shows that the first read did change the map; without this the comparison above would prove
    // little.
    EXPECT_NE(mapBefore, mapAfterUse);
}

TEST_F(ProtocolTest, FoundOneTimePreKeyIsConsumedEvenWhenDecryptionFails) {
    RatchetState a = test::initiate(alice, bob, 11);
    EncryptResult message = SignalProtocolService::ratchetEncrypt(a, "first");
    QByteArray raw = fromBase64(message.ciphertext).value();
    // The nonce ends at byte 11, so this alters the second encrypted letter and the tag no longer
    // fits.
    raw[13] = char(raw[13] ^ 0x40);
    message.ciphertext = toBase64(raw);
    RatchetState b = test::receiverState(bob);
    EXPECT_THROW(decrypt(bob, b, message), AuthenticationError);
    // The prekey leaves the store even though authentication failed. The unchanged-on-failure rule
    // covers the ratchet state, not this entry.
    EXPECT_FALSE(parseJson(bob.otpkMapText().toUtf8()).contains("11"));
}

TEST_F(ProtocolTest, BundleWithoutOneTimePreKeyUsesThreeTerms) {
    RatchetState a = test::initiate(alice, bob, std::nullopt);
    EXPECT_FALSE(a.initOnetimePreKeyId.has_value());
    const QString mapBefore = bob.otpkMapText();
    RatchetState b = test::receiverState(bob);
    EXPECT_EQ(decrypt(bob, b, SignalProtocolService::ratchetEncrypt(a, "spk only")), "spk only");
    // Without a prekey id in the header there is nothing to consume, so the stored text stays the
    // same to the letter.
    EXPECT_EQ(bob.otpkMapText(), mapBefore);
}

TEST_F(ProtocolTest, FailedDecryptionChangesNothingIncludingSkippedKeys) {
    auto [a, b] = establish();
    const auto messages = send(a, 3);
    // Leaves stored keys for 0 and 1, which the cases below try to use or lose.
    EXPECT_EQ(decrypt(bob, b, messages[2]), "m2");
    const RatchetState before = b;

    struct Case {
        const char *name;
        EncryptResult message;
    };
    auto tampered = [](EncryptResult message) {
        QByteArray raw = fromBase64(message.ciphertext).value();
        // The last byte belongs to the tag.
        raw[raw.size() - 1] = char(raw[raw.size() - 1] ^ 1);
        message.ciphertext = toBase64(raw);
        return message;
    };
    const RatchetHeader original = RatchetHeader::fromBase64(messages[0].header);
    RatchetHeader otherNumber = original;
    // Points the ciphertext of message 0 at the key of message 1. That key exists, so the lookup
    // succeeds and only the authentication fails; key 1 must still be there afterwards.
    otherNumber.n = 1;
    // The fourth entry is also used by its index below, so new cases belong at the end.
    const std::vector<Case> cases = {
        {"tampered skipped message", tampered(messages[0])},
        {"header of another skipped message", {messages[0].ciphertext, otherNumber.toBase64()}},
        {"replayed message", messages[2]},
        {"too short", {toBase64(QByteArray(27, 'x')), messages[1].header}},
        {"not base64", {"***", messages[1].header}},
        {"header does not parse", {messages[1].ciphertext, "e30="}},
    };
    for (const Case &c : cases) {
        // Each case starts from its own copy, so one failure cannot hide or cause another.
        RatchetState working = b;
        EXPECT_ANY_THROW(decrypt(bob, working, c.message)) << c.name;
        EXPECT_EQ(working, before) << c.name;
    }
    RatchetState shortCase = b;
    EXPECT_EQ(failureOf([&] { decrypt(bob, shortCase, cases[3].message); }), "Ciphertext too short");
    // The failed attempts went through the same service, and both skipped messages can still be
    // read.
    EXPECT_EQ(decrypt(bob, b, messages[0]), "m0");
    EXPECT_EQ(decrypt(bob, b, messages[1]), "m1");
}

// Before Alice reads a reply her state names Bob's signed prekey as the
// peer's ratchet key but has no receiving chain; a frame under that key
// (from anyone who knows the prekey) must fail like any bad message.
TEST_F(ProtocolTest, FrameUnderThePeersSignedPreKeyBeforeAnyReplyFails) {
    RatchetState a = test::initiate(alice, bob, 11);
    SignalProtocolService::ratchetEncrypt(a, "first");
    // These two checks pin down the situation under test: the peer's key is known but there is no
    // receiving chain. If either stopped holding, the cases would test something else.
    ASSERT_EQ(a.theirRatchetPublicKey, bob.signedPreKey.publicKey);
    ASSERT_FALSE(a.recvChainKey.has_value());
    const RatchetState before = a;

    struct Case {
        const char *name;
        RatchetHeader header;
    };
    const QByteArray spk = bob.signedPreKey.publicKey;
    // The values are ratchet key, message number and previous chain length, followed by empty init
    // fields. Because the key equals the one Alice already holds, the header does not look like a
    // new DH step.
    const std::vector<Case> cases = {
        {"first number", {spk, 0, 0, {}, {}, {}}},
        {"later number", {spk, 5, 0, {}, {}, {}}},
        {"beyond the skip limit", {spk, kMaxSkip + 5, 0, {}, {}, {}}},
        {"with a previous chain", {spk, 0, 3, {}, {}, {}}},
    };
    // Forty bytes are more than the 28 of nonce and tag, so the frame is not refused merely for
    // its length.
    const QString cipherText = toBase64(QByteArray(40, 'c'));
    for (const Case &c : cases) {
        RatchetState working = a;
        // The exception type matters: an error from reading an empty optional would not be a
        // CryptoError and would fail here.
        EXPECT_THROW(decrypt(alice, working, {cipherText, c.header.toBase64()}), CryptoError) << c.name;
        EXPECT_EQ(working, before) << c.name;
    }
}

TEST_F(ProtocolTest, RestartFromStoredStateContinuesTheSession) {
    auto [a, b] = establish();
    // Each side files the session under the other side's address, so the two keys differ.
    const QString aliceKey = SignalProtocolService::stateKey(bob.uuid, bob.deviceId);
    const QString bobKey = SignalProtocolService::stateKey(alice.uuid, alice.deviceId);
    const auto pending = send(a, 2);
    // Leaves the key of message 0 in Bob's state, so the save has to carry skipped keys as well.
    EXPECT_EQ(decrypt(bob, b, pending[1]), "m1");
    test::runTask(alice.service->saveState(aliceKey, a));
    test::runTask(bob.service->saveState(bobKey, b));
    EXPECT_TRUE(bob.store->entries().contains("ratchet_alice-uuid_alice-pc"));

    // Only the service objects are replaced; the stores with the saved states stay.
    alice.restart();
    bob.restart();
    RatchetState a2 = test::runTask(alice.service->loadState(aliceKey)).value();
    RatchetState b2 = test::runTask(bob.service->loadState(bobKey)).value();
    EXPECT_EQ(a2, a);
    EXPECT_EQ(b2, b);
    // Readable only through the skipped key that went through the store.
    EXPECT_EQ(decrypt(bob, b2, pending[0]), "m0");
    EXPECT_EQ(decrypt(alice, a2, SignalProtocolService::ratchetEncrypt(b2, "after restart")), "after restart");
    // A session that was never saved is an empty optional, not an error.
    EXPECT_FALSE(test::runTask(bob.service->loadState("nobody_nothing")).has_value());
}

TEST_F(ProtocolTest, DeleteSessionsForPartnerTouchesOnlyThatAccount) {
    const RatchetState state = test::receiverState(bob);
    // "carolyn" begins with the account name and "dave_carol" ends with it, so neither a bare
    // prefix match nor a substring search would pass.
    for (const char *key : {"carol_d1", "carol_d2", "carolyn_d1", "dave_carol"})
        test::runTask(bob.service->saveState(key, state));
    test::runTask(bob.service->deleteSessionsForPartner("carol"));
    QStringList left;
    for (const QString &key : bob.store->entries().keys())
        if (key.startsWith("ratchet_")) left << key;
    EXPECT_EQ(left, (QStringList{"ratchet_carolyn_d1", "ratchet_dave_carol"}));
    // The caller passes the key without "ratchet_"; the service adds it.
    test::runTask(bob.service->deleteState("carolyn_d1"));
    EXPECT_FALSE(bob.store->entries().contains("ratchet_carolyn_d1"));
}

TEST_F(ProtocolTest, BundleFailuresHaveFixedMessages) {
    // Every call starts from a correct bundle, applies one defect and replaces the published
    // reply. That ties each message to its defect alone.
    auto initiateWith = [&](const std::function<void(Json &)> &spoil) {
        Json bundle = test::bundleJson(bob, 11);
        spoil(bundle);
        test::publishBundle(alice, bob, bundle);
        return failureOf([&] {
            test::runTask(alice.service->initiateSession(bob.uuid, bob.deviceId, alice.identity.privateKey,
                                                         alice.identity.publicKey));
        });
    };
    const std::string missing = "Prekey bundle is missing Ed25519 signing key or signature — aborting to prevent MITM";
    // A field that is absent and one that is null must give the same message.
    EXPECT_EQ(initiateWith([](Json &b) { b.erase("signing_public_key"); }), missing);
    EXPECT_EQ(initiateWith([](Json &b) { b["signed_prekey_signature"] = nullptr; }), missing);
    EXPECT_EQ(initiateWith([&](Json &b) {
                  // Signed over the base64 text instead of the raw 32 bytes.
                  b["signed_prekey_signature"] =
                      toBase64(Ed25519::sign(bob.signing.privateKey, toBase64(bob.signedPreKey.publicKey).toUtf8()));
              }),
              "Invalid signed prekey signature");
    // An X25519 public key has the 32 bytes of a signing key, so the field counts as present and
    // the signature check is what fails.
    EXPECT_EQ(initiateWith([&](Json &b) { b["signing_public_key"] = toBase64(alice.identity.publicKey); }),
              "Invalid signed prekey signature");

    // With no reply stored the source answers 404, and the status becomes part of the message.
    alice.bundles->replies.clear();
    EXPECT_EQ(failureOf([&] {
                  test::runTask(alice.service->initiateSession(bob.uuid, bob.deviceId, alice.identity.privateKey,
                                                               alice.identity.publicKey));
              }),
              "Failed to fetch prekey bundle: 404");
}

TEST_F(ProtocolTest, MissingOwnKeysHaveFixedMessages) {
    RatchetState a = test::initiate(alice, bob, std::nullopt);
    const EncryptResult initial = SignalProtocolService::ratchetEncrypt(a, "x");
    // Made while all keys are present, because creating a receiver state needs the signed prekey
    // that is removed below.
    RatchetState b = test::receiverState(bob);

    // The first message of a session needs Bob's private identity key for the key agreement, so
    // its absence shows up on decryption.
    test::runTask(bob.store->remove(store_keys::kIdentityPrivate));
    EXPECT_EQ(failureOf([&] { decrypt(bob, b, initial); }),
              "Identity key not found in secure storage — call initialize() first");
    test::runTask(bob.store->remove(store_keys::kSignedPreKeyPublic));
    EXPECT_EQ(failureOf([&] { test::receiverState(bob); }),
              "SPK not found in secure storage — call initialize() first");
    // Both keys are missing now, and the signed prekey is the one reported.
    EXPECT_EQ(failureOf([&] { decrypt(bob, b, initial); }),
              "SPK not found in secure storage — call initialize() first");

    // A state without a sending chain cannot encrypt.
    EXPECT_THROW(SignalProtocolService::ratchetEncrypt(b, "x"), CryptoError);
}

TEST_F(ProtocolTest, ConcurrentInitialMessagesBothConsumeTheirOneTimePreKeys) {
    test::Device carol = test::makeDevice("carol-uuid", "carol-pc");
    RatchetState fromAlice = test::initiate(alice, bob, 11);
    RatchetState fromCarol = test::initiate(carol, bob, 12);
    const EncryptResult m1 = SignalProtocolService::ratchetEncrypt(fromAlice, "from alice");
    const EncryptResult m2 = SignalProtocolService::ratchetEncrypt(fromCarol, "from carol");

    // A second service over Bob's own store, wrapped so that reads and writes yield.
    SignalProtocolService service(std::make_shared<test::YieldingStore>(bob.store), bob.bundles);
    RatchetState s1 = test::runTask(service.createReceiverState());
    RatchetState s2 = s1;
    // QCoro tasks start running when called, so both decryptions are under way before either is
    // awaited. If their updates of the prekey map were not serialised, both could read 11, 12 and
    // 13, and the later write, removing only 12, would bring 11 back.
    auto first = service.ratchetDecrypt(s1, m1.ciphertext, m1.header);
    auto second = service.ratchetDecrypt(s2, m2.ciphertext, m2.header);
    EXPECT_EQ(test::runTask(std::move(first)), "from alice");
    EXPECT_EQ(test::runTask(std::move(second)), "from carol");
    const Json map = parseJson(bob.otpkMapText().toUtf8());
    EXPECT_EQ(map.size(), 1u);
    EXPECT_TRUE(map.contains("13"));
}

TEST(PreKeyBundlePath, EncodesIdsAsPathSegments) {
    // The slash inside the id becomes %2F, so the id stays a single segment and its dots cannot
    // act as a step up in the path.
    EXPECT_EQ(preKeyBundlePath("u-1", "d 2/../x"), "/api/v1/keys/u-1/d%202%2F..%2Fx/prekey-bundle");
}

} // namespace
} // namespace cv::crypto

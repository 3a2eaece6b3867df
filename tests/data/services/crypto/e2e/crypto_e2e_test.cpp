// Real encryption engines of several installations, each over its own secure
// store and REST client, talking through the local stand-in backend: keys are
// registered, prekey bundles handed out and device lists answered over
// loopback HTTP exactly as in the running program.

#include <QSet>

#include "backend_fixture.h"
#include "config/app_config.h"
#include "data/services/api/api_client.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/storage/account_manager.h"
#include "data/services/storage/device_identity.h"
#include "data/services/storage/scoped_secure_storage.h"
#include "platform/memory_secure_storage.h"
#include "signed_in_api_client.h"
#include "support/task_runner.h"

namespace cv {
namespace {

using test::runTask;

// An account without a cloud backup: key set-up makes new keys.
class NoBackup : public crypto::KeyBackup {
public:
    QCoro::Task<std::optional<crypto::KeyBundle>> restoreBundle() override { co_return std::nullopt; }
    QCoro::Task<bool> backupBundle(crypto::KeyBundle) override { co_return true; }
};

// One installation of the program, signed in to one account.
struct Device {
    backend::test::Session account;
    std::shared_ptr<platform::MemorySecureStorage> secure = std::make_shared<platform::MemorySecureStorage>();
    std::shared_ptr<ScopedSecureStorage> storage;
    std::shared_ptr<DeviceIdentity> identity;
    std::shared_ptr<ApiClient> api;
    std::unique_ptr<EncryptionService> engine;
    QString deviceId;

    const QString &uuid() const { return account.accountUuid; }
    // A secure-store entry of the account, as stored (nothing when absent).
    std::optional<QString> entry(const QString &key) const {
        const auto entries = secure->entries();
        const QString stored = storage->scope()->key(key);
        if (!entries.contains(stored)) return std::nullopt;
        return entries.value(stored);
    }
};

class CryptoEndToEnd : public backend::test::BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        AppConfig::setHost(QStringLiteral("127.0.0.1:%1").arg(server->port()));
    }
    void TearDown() override {
        devices.clear();
        BackendFixture::TearDown();
    }

    backend::test::Session account(const QString &name) { return signIn(name + QStringLiteral("@example.com")); }

    // A new installation of `account` after its first start: keys made and
    // registered, signed prekey and ten one-time prekeys on the server.
    Device &addDevice(const backend::test::Session &account) {
        auto device = std::make_unique<Device>();
        device->account = account;
        device->storage = std::make_shared<ScopedSecureStorage>(
            std::make_shared<StorageScope>(AccountManager::scopeTokenFor(account.accountUuid)), device->secure);
        startEngine(*device);
        runTask(device->engine->synchronizeWithServer());
        devices.push_back(std::move(device));
        return *devices.back();
    }

    // The program starts (again) over the device's secure store: a new
    // engine, REST client and device identity, nothing kept in memory.
    static void startEngine(Device &device) {
        device.engine.reset();
        device.api.reset();
        device.identity = std::make_shared<DeviceIdentity>(device.storage);
        device.api = backend::test::signedInApiClient(device.account,
                                                      [identity = device.identity] { return identity->ensure(); });
        device.engine = std::make_unique<EncryptionService>(device.api, device.storage, device.identity,
                                                            std::make_shared<NoBackup>());
        runTask(device.engine->ensureLocalKeys());
        device.deviceId = runTask(device.identity->ensure());
    }

    static EncryptResult encrypt(Device &from, const Device &to, const QString &text) {
        return runTask(from.engine->encryptMessage(text, to.uuid(), to.deviceId));
    }
    static QString decrypt(Device &at, const Device &from, const EncryptResult &message) {
        return runTask(at.engine->decryptMessage(message.ciphertext, message.header, from.uuid(), from.deviceId));
    }
    static std::string failureOf(Device &at, const Device &from, const EncryptResult &message) {
        try {
            decrypt(at, from, message);
        } catch (const std::exception &error) {
            return error.what();
        }
        return "<decrypted>";
    }
    static RatchetHeader header(const EncryptResult &message) { return RatchetHeader::fromBase64(message.header); }

    // The session `at` keeps with `peer`, as stored.
    static std::optional<RatchetState> session(const Device &at, const Device &peer) {
        const auto text = at.entry(QStringLiteral("ratchet_") + peer.uuid() + QLatin1Char('_') + peer.deviceId);
        if (!text) return std::nullopt;
        return RatchetState::fromJsonString(*text);
    }
    // Ids of the one-time prekeys whose private halves the device holds.
    static QSet<qint64> localPreKeyIds(const Device &device) {
        QSet<qint64> ids;
        const auto text = device.entry(QStringLiteral("signal_otpk_map"));
        if (!text) return ids;
        const Json map = parseJson(text->toUtf8());
        for (const auto &[id, key] : map.items())
            ids.insert(std::stoll(id));
        return ids;
    }
    qsizetype serverPreKeyCount(const Device &device) {
        return server->state().device(device.uuid(), device.deviceId)->oneTimePreKeys.size();
    }

    std::vector<std::unique_ptr<Device>> devices;
};

TEST_F(CryptoEndToEnd, BothWaysOutOfOrderAndAcrossDhSteps) {
    Device &alice = addDevice(account("alice"));
    Device &bob = addDevice(account("bob"));

    // Alice opens the session; Bob reads her first chain out of order.
    QList<EncryptResult> opening;
    for (int i = 0; i < 3; ++i)
        opening << encrypt(alice, bob, QStringLiteral("a%1").arg(i));
    for (const EncryptResult &message : opening)
        EXPECT_TRUE(header(message).isInitial());
    for (int i : {2, 0, 1})
        EXPECT_EQ(decrypt(bob, alice, opening[i]), QStringLiteral("a%1").arg(i));

    // Bob answers twice and Alice reads the answers backwards.
    const EncryptResult b0 = encrypt(bob, alice, "b0");
    const EncryptResult b1 = encrypt(bob, alice, "b1");
    EXPECT_FALSE(header(b0).isInitial());
    EXPECT_EQ(decrypt(alice, bob, b1), "b1");
    EXPECT_EQ(decrypt(alice, bob, b0), "b0");

    // A message of Alice's previous chain arrives after the first one of her
    // next chain: its key is kept from the DH step.
    const EncryptResult a3 = encrypt(alice, bob, "a3");
    const EncryptResult a4 = encrypt(alice, bob, "a4");
    EXPECT_FALSE(header(a3).isInitial()) << "no X3DH fields once a reply was read";
    EXPECT_EQ(decrypt(bob, alice, a3), "a3");
    EXPECT_EQ(decrypt(alice, bob, encrypt(bob, alice, "b2")), "b2");
    const EncryptResult a5 = encrypt(alice, bob, "a5");
    EXPECT_EQ(header(a5).pn, 2);
    EXPECT_EQ(decrypt(bob, alice, a5), "a5");
    EXPECT_EQ(session(bob, alice)->skippedMessageKeys.size(), 1);
    EXPECT_EQ(decrypt(bob, alice, a4), "a4");

    // More turns, each side's messages of a turn arriving in reverse.
    for (int turn = 0; turn < 4; ++turn) {
        for (auto [from, to] : {std::pair(&alice, &bob), std::pair(&bob, &alice)}) {
            QList<EncryptResult> sent;
            for (int i = 0; i < 3; ++i)
                sent << encrypt(*from, *to, QStringLiteral("turn %1 message %2").arg(turn).arg(i));
            for (int i = 2; i >= 0; --i)
                EXPECT_EQ(decrypt(*to, *from, sent[i]), QStringLiteral("turn %1 message %2").arg(turn).arg(i));
        }
    }

    // Both sides end established: both chains, no X3DH fields, nothing skipped.
    for (auto [at, peer] : {std::pair(&alice, &bob), std::pair(&bob, &alice)}) {
        const auto state = session(*at, *peer);
        ASSERT_TRUE(state);
        EXPECT_TRUE(state->sendChainKey && state->recvChainKey);
        EXPECT_FALSE(state->initEphemeralPublicKey || state->initSenderIdentityKey || state->initOnetimePreKeyId);
        EXPECT_TRUE(state->skippedMessageKeys.isEmpty());
    }
}

TEST_F(CryptoEndToEnd, GapOfThousandDecryptsAndThousandOneFailsWithoutChangingTheStore) {
    struct Case {
        const char *name;
        // Whether Bob has read the chain's first message before the gap.
        bool firstRead;
    };
    // A chain new to Bob (the gap message also brings a DH step) and one he
    // has already started reading.
    for (const Case &c : {Case{"new chain", false}, Case{"chain already read", true}}) {
        SCOPED_TRACE(c.name);
        Device &alice = addDevice(account(QStringLiteral("alice-%1").arg(c.firstRead)));
        Device &bob = addDevice(account(QStringLiteral("bob-%1").arg(c.firstRead)));
        // An answered session, so that Alice's next messages open a new chain.
        EXPECT_EQ(decrypt(bob, alice, encrypt(alice, bob, "hello")), "hello");
        EXPECT_EQ(decrypt(alice, bob, encrypt(bob, alice, "hi")), "hi");

        const int next = c.firstRead ? 1 : 0;
        QList<EncryptResult> chain;
        for (int i = 0; i <= next + 1001; ++i)
            chain << encrypt(alice, bob, QString::number(i));
        if (c.firstRead) EXPECT_EQ(decrypt(bob, alice, chain[0]), "0");

        const auto before = bob.secure->entries();
        EXPECT_EQ(failureOf(bob, alice, chain[next + 1001]), "Too many skipped messages");
        EXPECT_EQ(bob.secure->entries(), before) << "a refused message stores nothing";

        EXPECT_EQ(decrypt(bob, alice, chain[next + 1000]), QString::number(next + 1000));
        EXPECT_EQ(session(bob, alice)->skippedMessageKeys.size(), 1000);
        // The kept keys read the gap's messages, and the message refused
        // before is now the next one expected.
        for (int i : {next, next + 500, next + 999, next + 1001})
            EXPECT_EQ(decrypt(bob, alice, chain[i]), QString::number(i));
        EXPECT_EQ(session(bob, alice)->skippedMessageKeys.size(), 997);
    }
}

TEST_F(CryptoEndToEnd, EitherSideRestartsFromItsStoredState) {
    Device &alice = addDevice(account("alice"));
    Device &bob = addDevice(account("bob"));

    const EncryptResult a0 = encrypt(alice, bob, "a0");
    const EncryptResult a1 = encrypt(alice, bob, "a1");
    // Restarted before any answer, Alice is still the initiator of her session.
    startEngine(alice);
    const EncryptResult a2 = encrypt(alice, bob, "a2");
    EXPECT_TRUE(header(a2).isInitial());
    EXPECT_EQ(header(a2).opkId, header(a0).opkId);

    EXPECT_EQ(decrypt(bob, alice, a0), "a0");
    startEngine(bob);
    EXPECT_EQ(decrypt(bob, alice, a2), "a2");
    startEngine(bob);
    EXPECT_EQ(decrypt(bob, alice, a1), "a1") << "the skipped key survives the restart";

    const EncryptResult b0 = encrypt(bob, alice, "b0");
    startEngine(alice);
    EXPECT_EQ(decrypt(alice, bob, b0), "b0");
    const EncryptResult a3 = encrypt(alice, bob, "a3");
    EXPECT_FALSE(header(a3).isInitial());
    startEngine(bob);
    EXPECT_EQ(decrypt(bob, alice, a3), "a3");

    // What the session read is kept with it across a restart: the opening
    // message delivered again reads as before without the ratchet (its
    // one-time prekey is spent), and nothing stored changes.
    const auto before = bob.secure->entries();
    EXPECT_EQ(decrypt(bob, alice, a0), "a0");
    EXPECT_EQ(bob.secure->entries(), before);
    EXPECT_EQ(decrypt(alice, bob, encrypt(bob, alice, "b1")), "b1");
    EXPECT_EQ(decrypt(bob, alice, encrypt(alice, bob, "a4")), "a4");
}

TEST_F(CryptoEndToEnd, OneTimePreKeysAreHandedOutOnceAndUsedOnce) {
    const backend::test::Session aliceAccount = account("alice");
    Device &bob = addDevice(account("bob"));
    Device &alice1 = addDevice(aliceAccount);
    Device &alice2 = addDevice(aliceAccount);
    Device &carol = addDevice(account("carol"));
    ASSERT_EQ(serverPreKeyCount(bob), 10);
    const QSet<qint64> stock = localPreKeyIds(bob);
    ASSERT_EQ(stock.size(), 10);

    // Three devices open sessions with Bob: three different prekeys of his.
    QList<std::pair<Device *, EncryptResult>> openings;
    QSet<qint64> used;
    for (Device *from : {&alice1, &alice2, &carol}) {
        const EncryptResult message = encrypt(*from, bob, "hello bob");
        const auto id = header(message).opkId;
        ASSERT_TRUE(id);
        EXPECT_TRUE(stock.contains(*id));
        used.insert(*id);
        openings.append({from, message});
    }
    EXPECT_EQ(used.size(), 3);
    EXPECT_EQ(serverPreKeyCount(bob), 7);
    for (const auto &[from, message] : openings)
        EXPECT_EQ(decrypt(bob, *from, message), "hello bob");
    const QSet<qint64> left = localPreKeyIds(bob);
    EXPECT_EQ(left, stock - used);

    // Once Bob has dropped the session, the same opening message cannot
    // start another one.
    runTask(bob.engine->resetSession(alice1.uuid(), alice1.deviceId));
    EXPECT_EQ(failureOf(bob, alice1, openings[0].second), "Message authentication failed");
    EXPECT_FALSE(runTask(bob.engine->hasSession(alice1.uuid(), alice1.deviceId)));
    EXPECT_EQ(localPreKeyIds(bob), left);

    // Alice's first device starts over until the server has no prekey of Bob
    // left; the session then rests on the signed prekey alone. Each new
    // opening replaces Bob's session with her.
    for (qsizetype remaining = serverPreKeyCount(bob); remaining >= 0; --remaining) {
        runTask(alice1.engine->resetSession(bob.uuid(), bob.deviceId));
        const EncryptResult message = encrypt(alice1, bob, QStringLiteral("again %1").arg(remaining));
        EXPECT_EQ(header(message).opkId.has_value(), remaining > 0);
        EXPECT_EQ(decrypt(bob, alice1, message), QStringLiteral("again %1").arg(remaining));
    }
    EXPECT_EQ(serverPreKeyCount(bob), 0);
    EXPECT_TRUE(localPreKeyIds(bob).isEmpty());

    // Bob's next synchronisation restocks the server.
    runTask(bob.engine->synchronizeWithServer());
    EXPECT_EQ(serverPreKeyCount(bob), 10);
    runTask(carol.engine->resetSession(bob.uuid(), bob.deviceId));
    const EncryptResult restocked = encrypt(carol, bob, "restocked");
    ASSERT_TRUE(header(restocked).opkId);
    EXPECT_TRUE(localPreKeyIds(bob).contains(*header(restocked).opkId));
    EXPECT_EQ(decrypt(bob, carol, restocked), "restocked");
    EXPECT_FALSE(localPreKeyIds(bob).contains(*header(restocked).opkId));
}

TEST_F(CryptoEndToEnd, SimultaneousInitiationKeepsTheSessionOfTheGreaterIdentityKey) {
    for (bool greaterReadsFirst : {true, false}) {
        SCOPED_TRACE(greaterReadsFirst ? "greater key reads first" : "smaller key reads first");
        Device &alice = addDevice(account(QStringLiteral("alice-%1").arg(greaterReadsFirst)));
        Device &bob = addDevice(account(QStringLiteral("bob-%1").arg(greaterReadsFirst)));
        // Both write before either has read anything.
        const EncryptResult fromAlice = encrypt(alice, bob, "alice opens");
        const EncryptResult fromBob = encrypt(bob, alice, "bob opens");

        const bool aliceGreater = crypto::SessionLayer::compareBytes(runTask(alice.engine->getPublicKeyBytes()),
                                                                     runTask(bob.engine->getPublicKeyBytes())) > 0;
        Device &greater = aliceGreater ? alice : bob;
        Device &smaller = aliceGreater ? bob : alice;
        const EncryptResult &greaterOpening = aliceGreater ? fromAlice : fromBob;
        const EncryptResult &smallerOpening = aliceGreater ? fromBob : fromAlice;
        const QString greaterText = aliceGreater ? "alice opens" : "bob opens";

        const auto greaterSession = greater.entry("ratchet_" + smaller.uuid() + "_" + smaller.deviceId);
        const QString smallerText = aliceGreater ? "bob opens" : "alice opens";
        const auto readByGreater = [&] {
            EXPECT_EQ(decrypt(greater, smaller, smallerOpening), smallerText) << "read beside its own session";
            EXPECT_EQ(greater.entry("ratchet_" + smaller.uuid() + "_" + smaller.deviceId), greaterSession)
                << "the side with the greater key keeps its own session";
        };
        const auto readBySmaller = [&] { EXPECT_EQ(decrypt(smaller, greater, greaterOpening), greaterText); };
        if (greaterReadsFirst) {
            readByGreater();
            readBySmaller();
        } else {
            readBySmaller();
            readByGreater();
        }

        // One session on both sides from here on.
        EXPECT_EQ(decrypt(greater, smaller, encrypt(smaller, greater, "answer")), "answer");
        EXPECT_EQ(decrypt(smaller, greater, encrypt(greater, smaller, "and back")), "and back");
        for (auto [at, peer] : {std::pair(&greater, &smaller), std::pair(&smaller, &greater)}) {
            const auto state = session(*at, *peer);
            ASSERT_TRUE(state);
            EXPECT_TRUE(state->sendChainKey && state->recvChainKey);
            EXPECT_FALSE(state->initEphemeralPublicKey);
        }
    }
}

TEST_F(CryptoEndToEnd, EnvelopesReachThePartnersAndTheSendersOtherDevices) {
    const backend::test::Session aliceAccount = account("alice");
    Device &alice1 = addDevice(aliceAccount);
    Device &alice2 = addDevice(aliceAccount);
    Device &bob = addDevice(account("bob"));

    // A chat frame as the live connection carries it, and its reading on one
    // device through that device's own envelope.
    const auto send = [](Device &from, const Device &partner, const QString &text) {
        Json frame = Json::object();
        frame["envelopes"] = Json::array();
        for (const Json &envelope : runTask(from.engine->envelopes().encryptEnvelopesJson(text, partner.uuid())))
            frame["envelopes"].push_back(envelope);
        return frame;
    };
    const auto recipients = [](const Json &frame) {
        QStringList ids;
        for (const Json &envelope : frame["envelopes"])
            ids << QString::fromStdString(envelope["device_id"].get<std::string>());
        return ids;
    };
    const auto read = [](Device &at, const Json &frame, bool isMine, const Device &sender) {
        const auto own = pickOwnEnvelope(frame, at.deviceId);
        const QString content = own ? own->ciphertext : QString();
        const std::optional<QString> headerText = own ? own->ratchetHeader : std::nullopt;
        return runTask(at.engine->envelopes().decryptIncoming(content, true, isMine, "TEXT", headerText, sender.uuid(),
                                                              sender.deviceId));
    };

    for (Device *sender : {&alice1, &alice2, &alice1}) {
        Device &other = sender == &alice1 ? alice2 : alice1;
        const Json fromAlice = send(*sender, bob, "from alice");
        EXPECT_EQ(recipients(fromAlice), QStringList({bob.deviceId, other.deviceId}));
        EXPECT_EQ(read(bob, fromAlice, false, *sender).content, "from alice");
        const auto onOtherDevice = read(other, fromAlice, true, *sender);
        EXPECT_TRUE(onOtherDevice.decrypted);
        EXPECT_EQ(onOtherDevice.content, "from alice");
        // The sending device never encrypts for itself.
        const auto onSender = read(*sender, fromAlice, true, *sender);
        EXPECT_FALSE(onSender.decrypted);
        EXPECT_EQ(onSender.content, QStringLiteral("🔒"));

        const Json fromBob = send(bob, alice1, "from bob");
        EXPECT_EQ(recipients(fromBob), QStringList({alice1.deviceId, alice2.deviceId}));
        for (Device *at : {&alice1, &alice2})
            EXPECT_EQ(read(*at, fromBob, false, bob).content, "from bob");
    }
}

TEST_F(CryptoEndToEnd, MediaFilesTravelEncryptedAndOpenWithTheKeyFromTheEnvelope) {
    Device &alice = addDevice(account("alice"));
    Device &bob = addDevice(account("bob"));
    const QByteArray photo = QByteArray("\xFF\xD8 a small photo ").repeated(64);

    const MediaUpload upload = runTask(alice.engine->encryptAndUploadFile(photo, "photo.jpg"));
    EXPECT_TRUE(alice.engine->envelopes().hasFileKey(upload.url));
    const HttpResponse stored = runTask(bob.api->get(QUrl(upload.url)));
    ASSERT_EQ(stored.status, 200);
    EXPECT_FALSE(stored.body.contains("a small photo")) << "the server only ever holds the ciphertext";
    // The sender shows its own upload from the remembered key.
    EXPECT_EQ(alice.engine->envelopes().decryptFileBytes(stored.body, upload.url), photo);

    // The reader gets the key through its envelope of the IMAGE frame, and
    // reading the message remembers it for the address.
    EXPECT_FALSE(bob.engine->envelopes().hasFileKey(upload.url));
    Json media = Json::object();
    media["url"] = upload.url.toStdString();
    media["file_key"] = upload.fileKey.toStdString();
    const auto envelopes = runTask(alice.engine->envelopes().encryptEnvelopesJson(dumpJson(media), bob.uuid()));
    ASSERT_EQ(envelopes.size(), 1u);
    Json frame = Json::object();
    frame["envelopes"] = Json::array({envelopes[0]});
    const auto own = pickOwnEnvelope(frame, bob.deviceId);
    ASSERT_TRUE(own);
    const auto incoming = runTask(bob.engine->envelopes().decryptIncoming(
        own->ciphertext, true, false, "IMAGE", own->ratchetHeader, alice.uuid(), alice.deviceId));
    ASSERT_TRUE(incoming.fileKey);
    EXPECT_EQ(*incoming.fileKey, upload.fileKey);
    EXPECT_EQ(incoming.content, upload.url);
    EXPECT_EQ(bob.engine->envelopes().decryptFileBytes(stored.body, upload.url), photo);
}

} // namespace
} // namespace cv

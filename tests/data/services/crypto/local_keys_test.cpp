// This device's signing key, signed prekey and one-time prekeys: created once,
// registered, replenished when the server runs low, never regenerated over a
// store that cannot be read.

#include <gtest/gtest.h>

#include "data/services/crypto/crypto_error.h"
#include "data/services/crypto/local_keys.h"
#include "data/services/crypto/scoped_key_store.h"
#include "platform/memory_secure_storage.h"
#include "protocol_fixture.h"

namespace cv::crypto {
namespace {

using test::runTask;

// Checks how LocalKeys creates, uploads, replenishes and moves a device's keys by comparing two
// records: what landed in the key store and what reached a fake server. The fake keeps the
// uploaded bodies in vectors and answers the prekey count from plain fields, so a test sets those
// fields first, runs a call through runTask and then inspects both sides. Most tests share a
// fixture with one in-memory store and one server. Others swap in a store that is unavailable,
// that yields, or that changes account in the middle of a read, to show what happens when storage
// misbehaves.
class FakeKeyServer : public KeyServer {
public:
    QCoro::Task<void> putSignedPreKey(Json body) override {
        signedPreKeyUploads.push_back(body);
        co_return;
    }
    QCoro::Task<std::optional<qint64>> preKeyCount() override {
        // Thrown inside a coroutine, so the exception travels in the task and reaches the caller
        // when it awaits the result. This stands for a failed request, as opposed to an answer
        // that holds no count.
        if (countFails) throw std::runtime_error("timed out");
        std::optional<qint64> answer = count;
        co_return answer;
    }
    QCoro::Task<void> postPreKeys(Json body) override {
        preKeyUploads.push_back(body);
        co_return;
    }
    std::vector<Json> signedPreKeyUploads;
    std::vector<Json> preKeyUploads;
    std::optional<qint64> count;
    bool countFails = false;
};

struct LocalKeysFixture : ::testing::Test {
    std::shared_ptr<MemoryKeyStore> store = std::make_shared<MemoryKeyStore>();
    std::shared_ptr<FakeKeyServer> server = std::make_shared<FakeKeyServer>();
    // Built from the two members above, which therefore have to be declared first. Tests that need
    // a second LocalKeys reuse the same store and server with a new chain.
    LocalKeys keys{store, server, std::make_shared<SerialChain>()};

    // A store without the entry reads as an empty object, so size() is 0 before the first prekeys
    // are made.
    Json otpkMap() const { return parseJson(store->entries().value(store_keys::kOneTimePreKeyMap, "{}").toUtf8()); }
};

TEST_F(LocalKeysFixture, CreatesAndRegistersOnceThenLoads) {
    runTask(keys.ensureLocalKeys());
    ASSERT_EQ(server->signedPreKeyUploads.size(), 1u);
    const Json upload = server->signedPreKeyUploads[0];
    const QByteArray signingPublic = fromBase64(QString::fromStdString(upload["signing_public_key"])).value();
    const QByteArray spkPublic = fromBase64(QString::fromStdString(upload["signed_prekey_public"])).value();
    // The signature covers the decoded prekey bytes, not their base64 text, and must verify with
    // the signing key sent in the same upload.
    EXPECT_TRUE(Ed25519::verify(signingPublic, spkPublic,
                                fromBase64(QString::fromStdString(upload["signed_prekey_signature"])).value()));
    EXPECT_EQ(store->entries().value("signal_spk_pub"), toBase64(spkPublic));
    EXPECT_EQ(store->entries().value("signal_signing_pub"), toBase64(signingPublic));

    // A second instance over the same store acts like a restart of the application. It has to find
    // the stored pairs, so the upload count stays at 1 and both public keys equal those of the
    // first upload.
    LocalKeys again(store, server, std::make_shared<SerialChain>());
    runTask(again.ensureLocalKeys());
    EXPECT_EQ(server->signedPreKeyUploads.size(), 1u);
    EXPECT_EQ(again.signedPreKeyPair()->publicKey, spkPublic);
    EXPECT_EQ(again.signingKeyPair()->publicKey, signingPublic);

    // Unlike ensureLocalKeys, this sends the signed prekey again although it is already
    // registered. The count goes from 1 to 2, and the public key must be the old one.
    runTask(again.reuploadSignedPreKey());
    ASSERT_EQ(server->signedPreKeyUploads.size(), 2u);
    EXPECT_EQ(server->signedPreKeyUploads[1]["signed_prekey_public"], upload["signed_prekey_public"]);
    // After reset the same call finishes without an error and sends nothing, so the count stays at
    // 2.
    again.reset();
    runTask(again.reuploadSignedPreKey());
    EXPECT_EQ(server->signedPreKeyUploads.size(), 2u);
}

TEST_F(LocalKeysFixture, UnreadableStoreMakesNoNewKeys) {
    auto backend = std::make_shared<platform::MemorySecureStorage>();
    backend->setUnavailable(true);
    auto storage = std::make_shared<ScopedSecureStorage>(std::make_shared<StorageScope>("acct"), backend);
    LocalKeys locked(std::make_shared<ScopedKeyStore>(storage), server, std::make_shared<SerialChain>());
    // The storage error has to reach the caller. If it were taken for "no keys yet", new keys
    // would be made over an account whose real ones are only unreadable for the moment.
    EXPECT_THROW(runTask(locked.ensureLocalKeys()), platform::SecureStoreUnavailable);
    EXPECT_THROW(runTask(locked.generateAndUploadPreKeys()), platform::SecureStoreUnavailable);
    EXPECT_TRUE(server->signedPreKeyUploads.empty());
    EXPECT_TRUE(server->preKeyUploads.empty());
    // With the backend available again, an empty entry list shows that neither failed call wrote
    // anything.
    backend->setUnavailable(false);
    EXPECT_TRUE(backend->entries().isEmpty());
}

TEST_F(LocalKeysFixture, ReplenishesBelowThreeOrWhenTheCountIsUnknown) {
    struct Case {
        const char *name;
        std::optional<qint64> count;
        bool countFails;
        bool uploads;
    };
    // The limit lies between 3, which is enough, and 2, which is not. A missing count and a failed
    // request are both treated as too few, so an unanswered question leads to an upload and not to
    // an error.
    const std::vector<Case> cases = {{"three left", 3, false, false},
                                     {"many left", 40, false, false},
                                     {"two left", 2, false, true},
                                     {"none left", 0, false, true},
                                     {"no answer", std::nullopt, false, true},
                                     {"timed out", std::nullopt, true, true}};
    for (const Case &c : cases) {
        server->count = c.count;
        server->countFails = c.countFails;
        // All cases run on the same store and server, so each compares against the sizes just
        // before its call. The first case that uploads takes the map from 0 to 10 entries, and the
        // four such cases together leave 40.
        const size_t uploadsBefore = server->preKeyUploads.size();
        const size_t entriesBefore = otpkMap().size();
        EXPECT_EQ(runTask(keys.replenishPreKeysIfNeeded()), c.uploads) << c.name;
        EXPECT_EQ(server->preKeyUploads.size(), uploadsBefore + (c.uploads ? 1 : 0)) << c.name;
        // Growth by exactly 10 also shows that the new ids did not replace older entries in the
        // map.
        EXPECT_EQ(otpkMap().size(), entriesBefore + (c.uploads ? 10 : 0)) << c.name;
    }

    // Every uploaded public key belongs to a stored private key under its id.
    const Json map = otpkMap();
    for (const Json &upload : server->preKeyUploads) {
        ASSERT_EQ(upload["prekeys"].size(), 10u);
        for (const Json &entry : upload["prekeys"]) {
            const qint64 id = entry["id"];
            EXPECT_GE(id, 0);
            // Ids stay below 2^48 = 281474976710656, well under the 2^53 up to which a double
            // holds every integer exactly.
            EXPECT_LT(id, qint64(1) << 48);
            const QString privateText = QString::fromStdString(map.at(std::to_string(id)));
            // Derives the public key from the stored private one, as a message that names this id
            // could not be answered with a private key that does not match.
            EXPECT_EQ(toBase64(X25519::keyPairFromPrivateKey(fromBase64(privateText).value()).publicKey),
                      QString::fromStdString(entry["public_key"]));
        }
    }
}

TEST_F(LocalKeysFixture, ReplenishmentAndX3dhTakeDoNotLoseEachOthersWrites) {
    test::Device bob = test::makeDevice("bob", "b-pc", {1, 2});
    test::Device alice = test::makeDevice("alice", "a-pc");
    RatchetState initiator = test::initiate(alice, bob, 1);
    const EncryptResult initial = SignalProtocolService::ratchetEncrypt(initiator, "hi");

    auto yielding = std::make_shared<test::YieldingStore>(bob.store);
    SignalProtocolService signal(yielding, bob.bundles);
    // LocalKeys gets the lock of the protocol service, since both read the whole map, change it
    // and write it back. With separate locks both could read {1, 2}: the later write would then
    // either bring back prekey 1 or drop the ten new ones.
    LocalKeys bobKeys(yielding, server, signal.oneTimePreKeyLock());
    RatchetState responder = runTask(signal.createReceiverState());
    // QCoro tasks start when they are called, so both operations are under way before either is
    // run to its end, and their store accesses can interleave.
    auto replenish = bobKeys.generateAndUploadPreKeys();
    auto decrypt = signal.ratchetDecrypt(responder, initial.ciphertext, initial.header);
    runTask(std::move(replenish));
    EXPECT_EQ(runTask(std::move(decrypt)), "hi");
    const Json map = parseJson(bob.otpkMapText().toUtf8());
    // Two prekeys at the start, plus ten new ones, minus the one used by the initial message,
    // makes 11.
    EXPECT_EQ(map.size(), 11u);
    EXPECT_FALSE(map.contains("1"));
    EXPECT_TRUE(map.contains("2"));
}

// The account changes (switch or logout) while the one-time prekey map is
// being read.
class ScopeMovesDuringMapRead : public KeyStore {
public:
    ScopeMovesDuringMapRead(std::shared_ptr<StorageScope> scope, std::shared_ptr<KeyStore> inner)
        : _scope(std::move(scope)), _inner(std::move(inner)) {}
    QCoro::Task<std::optional<QString>> read(QString key) override {
        std::optional<QString> value = co_await _inner->read(key);
        // Moves the scope after the inner read has its value. The caller thus holds the map of the
        // old account while its next write would go to the new one.
        if (key == store_keys::kOneTimePreKeyMap) _scope->setToken(QStringLiteral("acct-b"));
        co_return value;
    }
    QCoro::Task<void> write(QString key, QString value) override { co_await _inner->write(key, value); }
    QCoro::Task<void> remove(QString key) override { co_await _inner->remove(key); }
    QCoro::Task<QStringList> keys() override { co_return co_await _inner->keys(); }
    QCoro::Task<void> deleteOwnScope() override { co_await _inner->deleteOwnScope(); }
    // Asks the inner store on each call and remembers no token of its own.
    QString scopeToken() const override { return _inner->scopeToken(); }

private:
    std::shared_ptr<StorageScope> _scope;
    std::shared_ptr<KeyStore> _inner;
};

TEST(LocalKeysScope, PreKeysMadeForOneAccountNeverLandInTheNext) {
    auto secure = std::make_shared<platform::MemorySecureStorage>();
    auto scope = std::make_shared<StorageScope>(QStringLiteral("acct-a"));
    auto scoped = std::make_shared<ScopedKeyStore>(std::make_shared<ScopedSecureStorage>(scope, secure));
    // Both accounts use the same key name, and the scope token alone decides whose entry is meant.
    // The two maps differ so that a mix-up would show.
    runTask(scoped->write(store_keys::kOneTimePreKeyMap, QStringLiteral(R"({"1":"a-key"})")));
    scope->setToken(QStringLiteral("acct-b"));
    runTask(scoped->write(store_keys::kOneTimePreKeyMap, QStringLiteral(R"({"7":"b-key"})")));
    scope->setToken(QStringLiteral("acct-a"));

    auto server = std::make_shared<FakeKeyServer>();
    LocalKeys keys(std::make_shared<ScopeMovesDuringMapRead>(scope, scoped), server, std::make_shared<SerialChain>());
    // The call has to fail before the upload as well: otherwise the server would offer prekeys
    // whose private halves were stored nowhere.
    EXPECT_THROW(runTask(keys.generateAndUploadPreKeys()), CryptoError);
    EXPECT_TRUE(server->preKeyUploads.empty());
    // Reads through the inner store, not the wrapper, so this read does not move the scope. The
    // token is acct-b at this point, set during the failed call.
    EXPECT_EQ(runTask(scoped->read(store_keys::kOneTimePreKeyMap)), QStringLiteral(R"({"7":"b-key"})"));
    scope->setToken(QStringLiteral("acct-a"));
    EXPECT_EQ(runTask(scoped->read(store_keys::kOneTimePreKeyMap)), QStringLiteral(R"({"1":"a-key"})"));
}

TEST_F(LocalKeysFixture, ExportsTheFiveEntriesInOrderAndImportsThem) {
    runTask(keys.ensureLocalKeys());
    runTask(keys.generateAndUploadPreKeys());
    const KeyMaterial material = runTask(keys.exportKeyMaterial());
    QStringList names;
    for (const auto &[name, value] : material)
        names << name;
    // Compared as a list, so the order of the entries counts as well as their names.
    EXPECT_EQ(names, (QStringList{"signal_signing_priv", "signal_signing_pub", "signal_spk_priv", "signal_spk_pub",
                                  "signal_otpk_map"}));

    auto restored = std::make_shared<MemoryKeyStore>();
    LocalKeys onNewDevice(restored, server, std::make_shared<SerialChain>());
    runTask(onNewDevice.importKeyMaterial(material));
    EXPECT_EQ(runTask(onNewDevice.exportKeyMaterial()), material);
    // The server is shared with the first device, so the single upload expected below is the one
    // made at the start of the test.
    runTask(onNewDevice.ensureLocalKeys());
    EXPECT_EQ(server->signedPreKeyUploads.size(), 1u); // loaded, nothing new registered
}

} // namespace
} // namespace cv::crypto

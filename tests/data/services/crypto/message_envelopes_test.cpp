// One message for every device of the partner and every other device of the
// user; reading it back with placeholders for what cannot be read; media keys.

#include <gtest/gtest.h>

#include "data/services/crypto/aes_gcm.h"
#include "data/services/crypto/crypto_error.h"
#include "data/services/crypto/message_envelopes.h"
#include "protocol_fixture.h"

namespace cv::crypto {
namespace {

using test::Device;
using test::failureOf;
using test::runTask;

// Runs messages from one device to several others and checks who can read them, what is shown when
// reading fails, and how media keys are kept. Each Node is one device with its own store, sessions
// and directory, while a shared bundle server lets the nodes find each other's keys. A typical
// test encrypts on one node, hands the whole envelope list to another node's read, and checks the
// result. The fake directory answers from plain fields, so a test can add, remove or hide devices
// between two calls.
class FakeDirectory : public DeviceDirectory {
public:
    QCoro::Task<QStringList> fetchDeviceIds(QString userUuid) override {
        // A user that is not in the table gives an empty list, not an error.
        QStringList ids = lists.value(userUuid);
        co_return ids;
    }
    QCoro::Task<std::optional<QString>> ownUserUuid() override {
        std::optional<QString> uuid = ownUuid;
        co_return uuid;
    }
    QCoro::Task<QString> ownDeviceId() override {
        QString id = deviceId;
        co_return id;
    }
    std::optional<QString> cachedDeviceId() const override { return deviceId; }

    QHash<QString, QStringList> lists;
    std::optional<QString> ownUuid;
    QString deviceId;
};

// One device of an account with its session layer and envelopes.
struct Node {
    Device device;
    std::shared_ptr<FakeDirectory> directory = std::make_shared<FakeDirectory>();
    // Shared with the envelopes built on top, so a test can ask for or disturb the same sessions
    // that encryption uses.
    std::shared_ptr<SessionLayer> sessions;
    std::unique_ptr<MessageEnvelopes> envelopes;

    Node(const QString &uuid, const QString &deviceId, const std::shared_ptr<test::BundleServer> &server)
        : device(test::makeDevice(uuid, deviceId)) {
        // Publishes before any message is sent, because other nodes need this device's bundle to
        // start a session. The address passed is that of a member, and it stays fixed because the
        // fixture holds its nodes by unique_ptr.
        server->publish(&device);
        sessions = std::make_shared<SessionLayer>(std::make_shared<SignalProtocolService>(device.store, server),
                                                  std::make_shared<test::FixedIdentity>(device.identity));
        envelopes = std::make_unique<MessageEnvelopes>(sessions, directory);
        directory->ownUuid = uuid;
        directory->deviceId = deviceId;
    }

    IncomingResult read(const QList<MessageEnvelope> &all, const Node &sender, const QString &type = "TEXT",
                        bool isMine = false) {
        // Picks the envelope addressed to this device and decrypts it as coming from the sender's
        // user and device. When no envelope carries this id, the default result comes back, so a
        // missing recipient shows up as wrong content in the caller's check.
        for (const MessageEnvelope &envelope : all)
            if (envelope.deviceId == device.deviceId)
                return runTask(envelopes->decryptIncoming(envelope.ciphertext, true, isMine, type,
                                                          envelope.ratchetHeader, sender.device.uuid,
                                                          sender.device.deviceId));
        return {};
    }
};

struct EnvelopesTest : ::testing::Test {
    std::shared_ptr<test::BundleServer> server = std::make_shared<test::BundleServer>();
    std::unique_ptr<Node> me = std::make_unique<Node>("me", "pc1", server);
    std::unique_ptr<Node> myLaptop = std::make_unique<Node>("me", "laptop", server);
    std::unique_ptr<Node> myTablet = std::make_unique<Node>("me", "tablet", server);
    std::unique_ptr<Node> partnerPc = std::make_unique<Node>("partner", "p1", server);
    std::unique_ptr<Node> partnerPhone = std::make_unique<Node>("partner", "p2", server);

    void SetUp() override {
        for (Node *node : {me.get(), myLaptop.get(), myTablet.get(), partnerPc.get(), partnerPhone.get()}) {
            // Every node sees the same full lists, its own id included. Leaving out the sending
            // device is therefore up to the envelope code.
            node->directory->lists["me"] = {"pc1", "laptop", "tablet"};
            node->directory->lists["partner"] = {"p1", "p2"};
        }
    }
};

TEST_F(EnvelopesTest, PartnerDevicesThenOwnOtherDevicesAndEveryOneReads) {
    const QList<MessageEnvelope> all = runTask(me->envelopes->encryptForAllDevices("hello", "partner"));
    QStringList order;
    for (const MessageEnvelope &envelope : all)
        order << envelope.deviceId;
    // Five devices are listed in all, and the sender pc1 gets no envelope, which leaves four. The
    // partner's come first, and each group keeps the order of the directory.
    EXPECT_EQ(order, (QStringList{"p1", "p2", "laptop", "tablet"}));
    EXPECT_EQ(partnerPc->read(all, *me).content, "hello");
    EXPECT_EQ(partnerPhone->read(all, *me).content, "hello");
    // isMine is true here, yet the text is decrypted: a message written on another device of the
    // same user is readable, unlike one sent from this very device.
    const IncomingResult onLaptop = myLaptop->read(all, *me, "TEXT", true);
    EXPECT_TRUE(onLaptop.changed && onLaptop.decrypted);
    EXPECT_EQ(onLaptop.content, "hello");

    const QList<Json> objects = runTask(me->envelopes->encryptEnvelopesJson("again", "partner"));
    ASSERT_EQ(objects.size(), 4);
    EXPECT_EQ(objects[0]["device_id"], "p1");
}

TEST_F(EnvelopesTest, FailingDeviceIsLeftOutAndItsSessionDeleted) {
    // No bundle was ever published for "gone", so no session can be started with it. The other
    // four devices must still get their envelopes.
    me->directory->lists["partner"] = {"p1", "gone", "p2"};
    runTask(me->envelopes->encryptForAllDevices("first", "partner"));
    EXPECT_FALSE(runTask(me->sessions->hasSession("partner", "gone")));
    // The failing device is still listed, so the second round meets it again and must give the
    // same four envelopes.
    const QList<MessageEnvelope> all = runTask(me->envelopes->encryptForAllDevices("second", "partner"));
    EXPECT_EQ(all.size(), 4);

    me->directory->lists["partner"] = {};
    // With no partner devices and no known own user there is nobody left to encrypt for. Leaving
    // out single devices is tolerated, but an empty result is an error.
    me->directory->ownUuid.reset();
    EXPECT_EQ(failureOf([&] { runTask(me->envelopes->encryptForAllDevices("x", "partner")); }),
              "No recipient device could be encrypted for partner");
}

TEST_F(EnvelopesTest, FailingDeviceKeepsWhatWasAlreadyReadFromIt) {
    const QList<MessageEnvelope> fromPartner = runTask(partnerPc->envelopes->encryptForAllDevices("hi", "me"));
    // This first read sets up the session with p1 and is the state that the later failure must not
    // destroy.
    ASSERT_EQ(me->read(fromPartner, *partnerPc).content, "hi");
    int resetCalls = 0;
    // Counts the reset notices. The count has to stay at 0, as a local encryption failure must not
    // be reported as a session reset, nor may the repeated read cause one.
    me->sessions->sessionResetHook = [&](const QString &, const QString &) { ++resetCalls; };

    // A stored session that no longer parses: encrypting for that device fails.
    runTask(me->device.store->write(store_keys::kRatchetPrefix + "partner_p1", "{"));
    // Of p1, p2, laptop and tablet only p1 fails, so three envelopes remain. Its unreadable
    // session entry is then removed, as the next check shows.
    EXPECT_EQ(runTask(me->envelopes->encryptForAllDevices("x", "partner")).size(), 3);
    EXPECT_FALSE(runTask(me->sessions->hasSession("partner", "p1")));

    // Its message, delivered again to another listener, still reads.
    const IncomingResult again = me->read(fromPartner, *partnerPc);
    EXPECT_TRUE(again.decrypted);
    EXPECT_EQ(again.content, "hi");
    EXPECT_EQ(resetCalls, 0);
}

TEST_F(EnvelopesTest, IncomingPlaceholdersAndUnchangedContent) {
    struct Case {
        const char *name;
        QString content;
        bool encrypted;
        bool isMine;
        std::optional<QString> header, uuid, device;
        IncomingResult expected;
    };
    // The expected values are changed, content, decrypted and file key, in this order. Own
    // messages from this device, or without a device id, get the own placeholder. Empty content
    // gets a placeholder even when it is not marked as encrypted. A partner message without a
    // sender device keeps its text and reports no change, whereas one that fails to decrypt is
    // replaced: changed is true, decrypted false.
    const std::vector<Case> cases = {
        {"own from this device", "x", true, true, "h", "me", "pc1", {true, kOwnPlaceholder, false, {}}},
        {"own without device id", "x", true, true, "h", "me", std::nullopt, {true, kOwnPlaceholder, false, {}}},
        {"partner empty, no header",
         "",
         true,
         false,
         std::nullopt,
         "partner",
         "p1",
         {true, kPartnerPlaceholder, false, {}}},
        {"own other device empty", "", false, true, std::nullopt, "me", "laptop", {true, kOwnPlaceholder, false, {}}},
        {"plain content", "hi", false, false, std::nullopt, "partner", "p1", {false, "hi", false, {}}},
        {"no sender device", "abc", true, false, "h", "partner", std::nullopt, {false, "abc", false, {}}},
        {"undecryptable", "abc", true, false, "e30=", "partner", "p1", {true, kPartnerPlaceholder, false, {}}},
    };
    for (const Case &c : cases) {
        const IncomingResult result = runTask(
            me->envelopes->decryptIncoming(c.content, c.encrypted, c.isMine, "TEXT", c.header, c.uuid, c.device));
        EXPECT_EQ(result.changed, c.expected.changed) << c.name;
        EXPECT_EQ(result.content, c.expected.content) << c.name;
        EXPECT_EQ(result.decrypted, c.expected.decrypted) << c.name;
    }
}

TEST_F(EnvelopesTest, MediaMessageCachesItsKeyAndDecryptsTheFile) {
    const QString fileKey = MessageEnvelopes::generateFileKey();
    const QByteArray file = MessageEnvelopes::encryptFileBytes("image bytes", fileKey);
    // The message carries the address and the file key together as JSON, while the file itself is
    // encrypted separately with that key.
    const QString plain = QString::fromUtf8(dumpJson({{"url", "https://x/f1"}, {"file_key", fileKey.toStdString()}}));
    const QList<MessageEnvelope> all = runTask(me->envelopes->encryptForAllDevices(plain, "partner"));
    const IncomingResult result = partnerPc->read(all, *me, "IMAGE");
    EXPECT_TRUE(result.decrypted);
    // Only the address is left as visible content. The key is returned beside it and cached under
    // that address, which is why the file can be decrypted below from its bytes and the address
    // alone.
    EXPECT_EQ(result.content, "https://x/f1");
    EXPECT_EQ(result.fileKey, fileKey);
    EXPECT_TRUE(partnerPc->envelopes->hasFileKey("https://x/f1"));
    EXPECT_EQ(partnerPc->envelopes->decryptFileBytes(file, "https://x/f1"), "image bytes");

    // A media plaintext without "file_key" is unreadable.
    const QList<MessageEnvelope> broken = runTask(me->envelopes->encryptForAllDevices(R"({"url":"u"})", "partner"));
    // The envelope itself decrypts, but its JSON lacks the key, so the result is the same
    // placeholder as for a message that cannot be decrypted.
    EXPECT_EQ(partnerPc->read(broken, *me, "VOICE").content, kPartnerPlaceholder);
}

TEST_F(EnvelopesTest, MediaKeyCacheAndFileDecryptionLimits) {
    MessageEnvelopes &cache = *me->envelopes;
    const QString key = MessageEnvelopes::generateFileKey();
    // 40 bytes is longer than the input refused for its size further down, so the missing key is
    // the reason reported here.
    EXPECT_EQ(failureOf([&] { cache.decryptFileBytes(QByteArray(40, 'x'), "nowhere"); }),
              "No file key cached for nowhere");
    // The text reaches log lines: a signed address loses its query.
    EXPECT_EQ(failureOf([&] { cache.decryptFileBytes(QByteArray(40, 'x'), "https://cdn.example/f?sig=secret"); }),
              "No file key cached for https://cdn.example/f");
    // Adds 201 keys, u0 to u200, to a cache that keeps 200. The oldest, u0, has to go, while u1
    // and the newest stay.
    for (int i = 0; i < 201; ++i)
        cache.cacheFileKey("u" + QString::number(i), key);
    EXPECT_FALSE(cache.hasFileKey("u0"));
    EXPECT_TRUE(cache.hasFileKey("u1"));
    EXPECT_TRUE(cache.hasFileKey("u200"));
    // u5 is still cached, so the length is what fails here. The limit must not shut out an empty
    // file, though: its encrypted form, checked next, has to decrypt to zero bytes.
    EXPECT_EQ(failureOf([&] { cache.decryptFileBytes(QByteArray(27, 'x'), "u5"); }), "Invalid encrypted data");
    EXPECT_EQ(cache.decryptFileBytes(MessageEnvelopes::encryptFileBytes({}, key), "u5"), QByteArray());
}

} // namespace
} // namespace cv::crypto

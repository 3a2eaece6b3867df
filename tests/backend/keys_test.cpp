// Key registration, signed prekeys, the one-time prekey stock, device lists
// and prekey bundles that hand out each one-time prekey once.

#include "backend_fixture.h"

#include <openssl/evp.h>

#include "core/crypto.h"

using namespace cv::backend;
using namespace cv::backend::test;

namespace {

// An Ed25519 key pair that lives as long as the struct: the constructor generates it, sign() uses
// the private half, and publicKey holds the raw bytes that go into requests. The struct owns the
// EVP_PKEY and frees it in the destructor.
struct SigningKey {
    QByteArray publicKey;
    EVP_PKEY *key = nullptr;
    SigningKey() {
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        // key is still null here, so EVP_PKEY_keygen allocates the object it stores there. The
        // context serves the generation alone and is freed right after.
        EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_CTX_free(ctx);
        // In and out: the capacity of the buffer before the call, the number of bytes written
        // after it. A raw Ed25519 public key takes 32.
        size_t length = 32;
        publicKey.resize(32);
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(publicKey.data()), &length);
    }
    ~SigningKey() { EVP_PKEY_free(key); }
    QByteArray sign(const QByteArray &message) const {
        QByteArray signature(64, 0);
        size_t length = 64;
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        // The digest argument stays null because Ed25519 does its own hashing. The message also
        // has to go through the one-shot EVP_DigestSign, since OpenSSL offers no update and final
        // steps for Ed25519.
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(message.constData()), message.size());
        EVP_MD_CTX_free(ctx);
        return signature;
    }
};

std::string b64(const QByteArray &bytes) { return bytes.toBase64().toStdString(); }

// Each test starts with Alice and Bob signed in and no keys uploaded. Alice publishes keys through
// registerDevice(), and Bob asks for them through bundlePath() with his own session.
class KeysTest : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        alice = signIn(QStringLiteral("alice@example.test"));
        bob = signIn(QStringLiteral("bob@example.test"));
    }
    // Registers a device the way the client does: identity key, signed prekey, prekeys.
    void registerDevice(const Session &session, const QByteArray &identityKey, const QList<qint64> &preKeyIds) {
        ASSERT_EQ(sendJson("PUT", QStringLiteral("/api/v1/keys"),
                           {{"public_key", b64(identityKey)}, {"platform", "windows"}, {"os_name", "Windows 11"}},
                           &session)
                      .status,
                  204);
        // Random bytes do for a prekey, since no test here runs a key agreement. What counts is
        // the signature, made over the 32 raw bytes and not over their base64 text.
        const QByteArray preKey = randomBytes(32);
        ASSERT_EQ(sendJson("PUT", QStringLiteral("/api/v1/keys/signed-prekey"),
                           {{"signing_public_key", b64(signing.publicKey)},
                            {"signed_prekey_public", b64(preKey)},
                            {"signed_prekey_signature", b64(signing.sign(preKey))}},
                           &session)
                      .status,
                  204);
        Json list = Json::array();
        for (qint64 id : preKeyIds)
            list.push_back({{"id", id}, {"public_key", b64(randomBytes(32))}});
        // Without ids this posts an empty list, which must be accepted as well. An ASSERT leaves
        // the function with a plain return, so it has to stay void.
        ASSERT_EQ(sendJson("POST", QStringLiteral("/api/v1/keys/prekeys"), {{"prekeys", list}}, &session).status, 204);
    }
    QString bundlePath(const Session &owner) {
        return QStringLiteral("/api/v1/keys/%1/%2/prekey-bundle").arg(owner.accountUuid, owner.deviceId);
    }
    // The path names no account or device: the stock counted is that of the session that asks.
    qint64 count(const Session &session) {
        return get(QStringLiteral("/api/v1/keys/prekeys/count"), &session).json()["count"].get<qint64>();
    }

    // Shared by the devices of one test. GoogleTest builds a new fixture, and so a new key, for
    // each test.
    SigningKey signing;
    Session alice, bob;
};

TEST_F(KeysTest, BundlesHandOutEachOneTimePreKeyOnce) {
    const QByteArray identityKey = randomBytes(32);
    // The ids are out of order on purpose, and the middle one does not fit in 32 bits. The
    // comparison of handedOut below therefore fails if the server sorts the stock or truncates an
    // id.
    registerDevice(alice, identityKey, {7, 281474976710655ll, 3});
    EXPECT_EQ(count(alice), 3);

    QList<qint64> handedOut;
    for (int i = 0; i < 3; ++i) {
        Reply reply = get(bundlePath(alice), &bob);
        ASSERT_EQ(reply.status, 200);
        const Json bundle = reply.json();
        EXPECT_EQ(bundle["identity_key"], b64(identityKey));
        EXPECT_EQ(bundle["signing_public_key"], b64(signing.publicKey));
        auto preKey = base64Decode(qstr(bundle["signed_prekey_public"].get<std::string>()));
        auto signature = base64Decode(qstr(bundle["signed_prekey_signature"].get<std::string>()));
        ASSERT_TRUE(preKey && signature);
        // Checked over the decoded bytes, as a client would do before it uses the prekey.
        EXPECT_TRUE(verifyEd25519(signing.publicKey, *preKey, *signature));
        ASSERT_TRUE(bundle["onetime_prekey_id"].is_number_integer());
        EXPECT_EQ(base64Decode(qstr(bundle["onetime_prekey"].get<std::string>()))->size(), 32);
        handedOut.append(bundle["onetime_prekey_id"].get<qint64>());
    }
    EXPECT_EQ(handedOut, (QList<qint64>{7, 281474976710655ll, 3}));
    EXPECT_EQ(count(alice), 0);

    // The fourth request finds the stock empty. The answer is still a bundle, with both one-time
    // fields present and null.
    const Json exhausted = get(bundlePath(alice), &bob).json();
    EXPECT_TRUE(exhausted["onetime_prekey"].is_null());
    EXPECT_TRUE(exhausted["onetime_prekey_id"].is_null());
}

TEST_F(KeysTest, DeviceListsAndOwnUserUuid) {
    registerDevice(alice, randomBytes(32), {});
    // The copy keeps Alice's token and changes the device id, so the server sees a second device
    // of the same account.
    Session secondDevice = alice;
    secondDevice.deviceId = QStringLiteral("alice-laptop");
    registerDevice(secondDevice, randomBytes(32), {});
    get(QStringLiteral("/api/v1/profile"), &bob); // a device seen but without keys is no target

    const Json devices = get(QStringLiteral("/api/v1/keys/%1/devices").arg(alice.accountUuid), &bob).json();
    EXPECT_EQ(devices, Json({str(alice.deviceId), "alice-laptop"}));
    // Bob exists but has uploaded no keys, which gives an empty list; an account that does not
    // exist gives 404 instead.
    EXPECT_TRUE(get(QStringLiteral("/api/v1/keys/%1/devices").arg(bob.accountUuid), &alice).json().empty());
    EXPECT_EQ(get(QStringLiteral("/api/v1/keys/unknown/devices"), &alice).status, 404);
    EXPECT_EQ(get(QStringLiteral("/api/v1/keys"), &alice).json()["user_uuid"], str(alice.accountUuid));
}

TEST_F(KeysTest, InvalidKeyMaterialIsRefused) {
    const QByteArray preKey = randomBytes(32);
    struct Case {
        const char *name;
        const char *path;
        Json body;
    } cases[] = {
        {"short identity key", "/api/v1/keys", {{"public_key", b64(randomBytes(31))}}},
        {"identity key not base64", "/api/v1/keys", {{"public_key", "***"}}},
        {"signature over other bytes",
         "/api/v1/keys/signed-prekey",
         {{"signing_public_key", b64(signing.publicKey)},
          {"signed_prekey_public", b64(preKey)},
          {"signed_prekey_signature", b64(signing.sign(preKey.toBase64()))}}},
        {"missing signature",
         "/api/v1/keys/signed-prekey",
         {{"signing_public_key", b64(signing.publicKey)}, {"signed_prekey_public", b64(preKey)}}},
        {"prekey without id", "/api/v1/keys/prekeys", {{"prekeys", {{{"public_key", b64(randomBytes(32))}}}}}},
        {"prekeys not a list", "/api/v1/keys/prekeys", {{"prekeys", "none"}}},
    };
    for (const Case &c : cases) {
        // "/keys/prekeys" is the one path here that ends in "prekeys" and takes POST.
        // "/keys/signed-prekey" lacks the final "s" and gets PUT, like "/keys".
        const QByteArray method = QByteArray(c.path).endsWith("prekeys") ? "POST" : "PUT";
        EXPECT_EQ(sendJson(method, QString::fromLatin1(c.path), c.body, &alice).status, 400) << c.name;
    }
    // Looks at the state after all refusals: a request answered with 400 must not leave half a
    // registration behind.
    EXPECT_EQ(get(bundlePath(alice), &bob).status, 404) << "nothing was registered";
}

TEST_F(KeysTest, ANewIdentityKeyDropsPreKeysMadeForTheOldOne) {
    registerDevice(alice, randomBytes(32), {1, 2});
    // Platform and system name are left out here, so they are optional. The change of key empties
    // the stock of two and also takes the signed prekey, hence the 404 for the bundle.
    ASSERT_EQ(sendJson("PUT", QStringLiteral("/api/v1/keys"), {{"public_key", b64(randomBytes(32))}}, &alice).status,
              204);
    EXPECT_EQ(count(alice), 0);
    EXPECT_EQ(get(bundlePath(alice), &bob).status, 404) << "no signed prekey for the new key yet";

    // Registering the same key again keeps everything.
    const QByteArray key = randomBytes(32);
    registerDevice(alice, key, {5});
    ASSERT_EQ(sendJson("PUT", QStringLiteral("/api/v1/keys"), {{"public_key", b64(key)}}, &alice).status, 204);
    EXPECT_EQ(count(alice), 1);
}

} // namespace

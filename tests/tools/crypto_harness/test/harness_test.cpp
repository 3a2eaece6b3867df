// crypto-harness as another implementation would drive it: one JSON request
// per process, answers checked and fed back in.

#include <QProcess>

#include <gtest/gtest.h>

#include "data/services/crypto/aes_gcm.h"
#include "data/services/crypto/ed25519.h"
#include "data/services/crypto/x25519.h"
#include "util/encoding.h"
#include "util/json.h"

namespace cv {
namespace {

// The outcome of one harness process. `body` is filled on failure too, since the harness then
// prints an error object.
struct Answer {
    int exitCode;
    Json body;
};

// Starts a new process for each request, so nothing carries over between calls except what a test
// passes back in.
Answer ask(const Json &request) {
    QProcess process;
    process.start(QStringLiteral(CV_CRYPTO_HARNESS), {});
    EXPECT_TRUE(process.waitForStarted());
    process.write(dumpJson(request));
    // The harness reads to the end of its input before it answers; without this it would keep
    // waiting and the time limit below would run out.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(10000));
    return {process.exitCode(), parseJson(process.readAllStandardOutput())};
}

std::string b64(const QByteArray &bytes) { return toBase64(bytes).toStdString(); }
QByteArray bytes(const Json &value) { return fromBase64(QString::fromStdString(value.get<std::string>())).value(); }

TEST(CryptoHarness, SignSealAndOpen) {
    const QByteArray seed = QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    const Answer signature = ask({{"op", "sign"}, {"signing_priv", b64(seed)}, {"message", ""}});
    ASSERT_EQ(signature.exitCode, 0);
    // Ed25519 signing is deterministic, so signing with the same seed in this process must give
    // the same bytes.
    EXPECT_EQ(bytes(signature.body["signature"]), crypto::Ed25519::sign(seed, {}));

    const QByteArray key(32, 'k');
    const Answer sealed = ask({{"op", "seal"}, {"key", b64(key)}, {"plaintext", b64("secret")}, {"ad", b64("ad")}});
    ASSERT_EQ(sealed.exitCode, 0);
    // Opened in this process, so that sealing is checked apart from the harness's own "open",
    // which follows.
    EXPECT_EQ(crypto::AesGcm::open(key, bytes(sealed.body["combined"]), "ad"), "secret");

    const Answer opened =
        ask({{"op", "open"}, {"key", b64(key)}, {"combined", sealed.body["combined"]}, {"ad", b64("ad")}});
    ASSERT_EQ(opened.exitCode, 0);
    EXPECT_EQ(bytes(opened.body["plaintext"]), "secret");

    // Leaving out "ad" means empty associated data to the harness. That differs from what was
    // sealed, so authentication fails and the answer holds the error alone, without any plaintext.
    const Answer wrongAd = ask({{"op", "open"}, {"key", b64(key)}, {"combined", sealed.body["combined"]}});
    EXPECT_EQ(wrongAd.exitCode, 1);
    EXPECT_EQ(wrongAd.body, Json({{"error", "Message authentication failed"}}));
}

// Plays a whole exchange in which the test carries the states: Alice initiates from Bob's bundle,
// Bob decrypts without a state and replies, and Alice reads the reply with the state from her
// first answer.
TEST(CryptoHarness, TwoPartiesThroughInitiateDecryptAndEncrypt) {
    const auto aliceIdentity = crypto::X25519::generateKeyPair();
    const auto bobIdentity = crypto::X25519::generateKeyPair();
    const auto bobSigning = crypto::Ed25519::generateKeyPair();
    const auto bobSpk = crypto::X25519::generateKeyPair();
    const auto bobOtpk = crypto::X25519::generateKeyPair();
    // The public halves of Bob's keys, as Alice sees them. The signature covers the raw bytes of
    // the signed prekey and is made with the key whose public half is "signing_public_key".
    const Json bundle = {
        {"identity_key", b64(bobIdentity.publicKey)},
        {"signing_public_key", b64(bobSigning.publicKey)},
        {"signed_prekey_public", b64(bobSpk.publicKey)},
        {"signed_prekey_signature", b64(crypto::Ed25519::sign(bobSigning.privateKey, bobSpk.publicKey))},
        {"onetime_prekey", b64(bobOtpk.publicKey)},
        {"onetime_prekey_id", 77}};
    const Answer first = ask({{"op", "initiate"},
                              {"ik_priv", b64(aliceIdentity.privateKey)},
                              {"ik_pub", b64(aliceIdentity.publicKey)},
                              {"bundle", bundle},
                              {"text", "hello from alice"}});
    ASSERT_EQ(first.exitCode, 0) << first.body.dump();
    // Present right after initiating; the end of Alice's reading below checks that the first reply
    // from Bob removes it.
    EXPECT_TRUE(first.body["state"].contains("ek"));

    // The bundle names id 77, so the decryption must pick that key out of the two and leave 76
    // alone.
    const Json otpkMap = {{"76", b64(crypto::X25519::generateKeyPair().privateKey)}, {"77", b64(bobOtpk.privateKey)}};
    const Json bobStore = {{"e2e_private_key", b64(bobIdentity.privateKey)},
                           {"e2e_public_key", b64(bobIdentity.publicKey)},
                           {"signal_spk_priv", b64(bobSpk.privateKey)},
                           {"signal_spk_pub", b64(bobSpk.publicKey)},
                           {"signal_otpk_map", dumpJson(otpkMap).toStdString()}};
    const Answer received = ask({{"op", "decrypt"},
                                 {"state", nullptr},
                                 {"store", bobStore},
                                 {"header", first.body["header"]},
                                 {"ciphertext", first.body["ciphertext"]}});
    ASSERT_EQ(received.exitCode, 0) << received.body.dump();
    EXPECT_EQ(received.body["plaintext"], "hello from alice");
    // The map went in as text and so comes back as text; it is parsed here to compare its content.
    // Id 77 was used and removed, 76 is left.
    EXPECT_EQ(parseJson(QByteArray::fromStdString(received.body["store"]["signal_otpk_map"])),
              Json({{"76", otpkMap["76"]}}));

    const Answer reply = ask({{"op", "encrypt"}, {"state", received.body["state"]}, {"text", "hi alice ✓"}});
    ASSERT_EQ(reply.exitCode, 0);
    // Alice continues from a state of her own, so an empty store is enough: no identity or prekey
    // has to be looked up.
    const Answer aliceReads = ask({{"op", "decrypt"},
                                   {"state", first.body["state"]},
                                   {"store", Json::object()},
                                   {"header", reply.body["header"]},
                                   {"ciphertext", reply.body["ciphertext"]}});
    ASSERT_EQ(aliceReads.exitCode, 0) << aliceReads.body.dump();
    EXPECT_EQ(aliceReads.body["plaintext"], "hi alice ✓");
    EXPECT_FALSE(aliceReads.body["state"].contains("ek"));

    // The same initial message again: its one-time prekey is gone.
    const Answer replay = ask({{"op", "decrypt"},
                               {"state", nullptr},
                               {"store", received.body["store"]},
                               {"header", first.body["header"]},
                               {"ciphertext", first.body["ciphertext"]}});
    // The store passed in is the one answered after the first reading, which lacks id 77. The lost
    // prekey shows as an authentication failure, not as an error of its own.
    EXPECT_EQ(replay.exitCode, 1);
    EXPECT_EQ(replay.body, Json({{"error", "Message authentication failed"}}));
}

// A session on the signed prekey alone, read out of order by passing the
// answered state back in; a one-time prekey map given as an object comes
// back as an object.
TEST(CryptoHarness, OutOfOrderReadingAndTheOneTimePreKeyMapAsAnObject) {
    const auto aliceIdentity = crypto::X25519::generateKeyPair();
    const auto bobIdentity = crypto::X25519::generateKeyPair();
    const auto bobSigning = crypto::Ed25519::generateKeyPair();
    const auto bobSpk = crypto::X25519::generateKeyPair();
    const auto bobOtpk = crypto::X25519::generateKeyPair();
    // Not const: the last part of the test fills in the one-time prekey fields, and `initiate`
    // sees the change because it captures by reference.
    Json bundle = {{"identity_key", b64(bobIdentity.publicKey)},
                   {"signing_public_key", b64(bobSigning.publicKey)},
                   {"signed_prekey_public", b64(bobSpk.publicKey)},
                   {"signed_prekey_signature", b64(crypto::Ed25519::sign(bobSigning.privateKey, bobSpk.publicKey))},
                   {"onetime_prekey", nullptr},
                   {"onetime_prekey_id", nullptr}};
    const Json bobStore = {{"e2e_private_key", b64(bobIdentity.privateKey)},
                           {"e2e_public_key", b64(bobIdentity.publicKey)},
                           {"signal_spk_priv", b64(bobSpk.privateKey)},
                           {"signal_spk_pub", b64(bobSpk.publicKey)},
                           {"signal_otpk_map", {{"5", b64(bobOtpk.privateKey)}}}};
    const auto initiate = [&](const std::string &text) {
        return ask({{"op", "initiate"},
                    {"ik_priv", b64(aliceIdentity.privateKey)},
                    {"ik_pub", b64(aliceIdentity.publicKey)},
                    {"bundle", bundle},
                    {"text", text}});
    };
    // Passes the original store each time; only the state is carried from one reading to the next.
    const auto decrypt = [&](const Json &state, const Json &message) {
        return ask({{"op", "decrypt"},
                    {"state", state},
                    {"store", bobStore},
                    {"header", message["header"]},
                    {"ciphertext", message["ciphertext"]}});
    };

    // Only the body is kept here, so a failed start is noticed by its "error" key instead of the
    // exit code.
    std::vector<Json> sent = {initiate("0").body};
    ASSERT_FALSE(sent[0].contains("error")) << sent[0].dump();
    // The bundle offered no one-time prekey, so the state must not name one.
    EXPECT_FALSE(sent[0]["state"].contains("opk_id"));
    for (const char *text : {"1", "2"}) {
        // Each message is encrypted from the state answered with the one before, so all three
        // belong to one session. Each text equals its index in `sent`, which lets the loop below
        // expect std::to_string(i).
        const Answer next = ask({{"op", "encrypt"}, {"state", sent.back()["state"]}, {"text", text}});
        ASSERT_EQ(next.exitCode, 0) << next.body.dump();
        sent.push_back(next.body);
    }
    Json bobState = nullptr;
    // Message 2 comes first and without a state, so it has to set up the session as well. The keys
    // for 0 and 1 are then set aside in the state, and the next two readings take them from there.
    // This works only if `bobState` is replaced after every reading.
    for (size_t i : {2, 0, 1}) {
        const Answer read = decrypt(bobState, sent[i]);
        ASSERT_EQ(read.exitCode, 0) << read.body.dump();
        EXPECT_EQ(read.body["plaintext"], std::to_string(i));
        EXPECT_EQ(read.body["store"]["signal_otpk_map"], bobStore["signal_otpk_map"]) << "no one-time prekey used";
        bobState = read.body["state"];
    }
    // Reading message 2 skipped two messages, and both have been read since, so nothing may be
    // left over.
    EXPECT_TRUE(bobState["skip"].empty());

    bundle["onetime_prekey"] = b64(bobOtpk.publicKey);
    bundle["onetime_prekey_id"] = 5;
    const Answer withPreKey = initiate("with prekey");
    // A null state again: this message starts a second session, independent of `bobState`.
    const Answer read = decrypt(nullptr, withPreKey.body);
    ASSERT_EQ(read.exitCode, 0) << read.body.dump();
    EXPECT_EQ(read.body["plaintext"], "with prekey");
    // Id 5 was the sole entry and is used up. The emptied map is still answered, and as an object,
    // since it was given as one.
    EXPECT_EQ(read.body["store"]["signal_otpk_map"], Json::object());
}

TEST(CryptoHarness, BadRequestsAnswerAnError) {
    // Each request trips a different check: the choice of operation, the reading of a state
    // without its fields, the base64 decoding, and the search for the signed prekey in an empty
    // store. The last one carries a header with all its fields, so that the absent prekey is what
    // gets reported.
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"op", "dance"}}, "Unknown op: dance"},
        {{{"op", "encrypt"}, {"state", Json::object()}, {"text", "x"}}, "Missing \"rk\""},
        {{{"op", "seal"}, {"key", "***"}, {"plaintext", ""}}, "Invalid base64"},
        {{{"op", "decrypt"},
          {"state", nullptr},
          {"store", Json::object()},
          {"header", toBase64(dumpJson({{"dh", b64(QByteArray(32, 'd'))}, {"n", 0}, {"pn", 0}})).toStdString()},
          {"ciphertext", ""}},
         "SPK not found in secure storage — call initialize() first"},
    };
    // The answer must equal the error object exactly, so an extra field fails as well. EXPECT lets
    // the remaining cases run after a failure, and the dumped request tells which case it was.
    for (const auto &[request, error] : cases) {
        const Answer answer = ask(request);
        EXPECT_EQ(answer.exitCode, 1) << request.dump();
        EXPECT_EQ(answer.body, Json({{"error", error}})) << request.dump();
    }
}

} // namespace
} // namespace cv

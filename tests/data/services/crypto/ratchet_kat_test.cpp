// Known answers with fixed keys and nonces, computed independently by
// reference/ratchet_reference.py: the chain step, the root step, the X3DH
// secret and a three-message exchange whose headers and ciphertexts must
// match byte for byte.

#include <gtest/gtest.h>

#include "data/services/crypto/double_ratchet.h"
#include "protocol_fixture.h"

namespace cv::crypto {
namespace {

using test::Device;

// Pins the key derivation and a full conversation to fixed bytes, so that a change in derivation,
// header layout or encryption shows even where both ends would still understand each other. The
// first two tests check single derivation steps. The third runs two devices through three messages
// with scripted randomness. Every draw comes from one queue, so the order of the calls is part of
// the expected result.
QByteArray fill(char value, int size = 32) { return QByteArray(size, value); }
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

TEST(RatchetKnownAnswers, ChainStepUsesOneForChainAndTwoForMessage) {
    QByteArray chainKey;
    // The bytes run from 0 to 31, all different, so a reversed or shifted input would not pass
    // unnoticed.
    for (int i = 0; i < 32; ++i)
        chainKey.append(char(i));
    const ratchet::ChainStep step = ratchet::kdfCk(chainKey);
    EXPECT_EQ(step.nextChainKey, hex("9b4c8120a4823a95f47cde17a244f4507244ee6e3957d1fab9fa29b44d3829b7"));
    EXPECT_EQ(step.messageKey, hex("4304c22c84a53755ab08ead8d97a8d429be5efa480682d7ad1da27f73e1fbe1d"));
}

TEST(RatchetKnownAnswers, RootStep) {
    // The two inputs have different fills, so mixing them up gives other keys.
    const ratchet::RootStep step = ratchet::kdfRk(fill('\x11'), fill('\x22'));
    EXPECT_EQ(step.rootKey, hex("9daeaa1e8c7e8b788d4bc90ec8c2a5b992b4b505d14e74ca049ddb4f9e8ed91b"));
    EXPECT_EQ(step.chainKey, hex("1b31f67b64b589df27b980ffa916bb940f0e47fbc13569bf1fd0622d04725dca"));
}

TEST(RatchetKnownAnswers, X3dhAndThreeMessageTranscript) {
    Device alice, bob;
    alice.uuid = "alice";
    alice.deviceId = "a1";
    alice.identity = X25519::keyPairFromPrivateKey(fill('\xA1'));
    bob.uuid = "bob";
    bob.deviceId = "b1";
    bob.identity = X25519::keyPairFromPrivateKey(fill('\xB1'));
    bob.signedPreKey = X25519::keyPairFromPrivateKey(fill('\xB2'));
    // Id 7 is the one-time prekey that the bundle and initiate() below both name.
    bob.oneTimePreKeys[7] = X25519::keyPairFromPrivateKey(fill('\xB3'));
    bob.signing = Ed25519::keyPairFromSeed(fill('\xB4'));
    test::storeKeys(alice);
    test::storeKeys(bob);

    const Json bundle = test::bundleJson(bob, 7);
    // Ed25519 signatures are deterministic, so this one can be pinned without any scripted
    // randomness.
    EXPECT_EQ(fromBase64(QString::fromStdString(bundle["signed_prekey_signature"])).value(),
              hex("8d183b69310188647c644a8e3bc258953d4effc9b7a4d852673174b857673c4f"
                  "d8fd0641d14f003aef77fc04f2330c06a3e12d766a08d1a108820fe0a235f807"));

    // Draw order: Alice's ephemeral and first ratchet key, nonce 1; Bob's new
    // ratchet key, nonce 2; Alice's new ratchet key, nonce 3; Bob's next
    // ratchet key when he reads message 3.
    ScopedRandomSource script(std::make_shared<test::ScriptedRandom>(
        std::deque<QByteArray>{fill('\xA2'), fill('\xA3'), fill('\x01', 12), fill('\xB5'), fill('\x02', 12),
                               fill('\xA4'), fill('\x03', 12), fill('\xB6')}));

    // Takes the first two keys from the queue. Nonce 1 is next, so nothing else that draws may
    // come before the encryption.
    RatchetState aliceState = test::initiate(alice, bob, 7);
    EXPECT_EQ(aliceState.rootKey, hex("66280ded3967ef8c54c4b6273f0d4b08689c04a2a1e3443890c98d0f702bba3d"));
    EXPECT_EQ(aliceState.sendChainKey, hex("e91346814d3bec1a94066d6d4be286ff035b136a9cdcf9dae5a730b045970062"));

    const EncryptResult first = SignalProtocolService::ratchetEncrypt(aliceState, "Hello Bob");
    EXPECT_EQ(first.header,
              "eyJkaCI6Ilg4TDRvU1JEZXZ6dWZVVm4vakhnTEMwRUtUbmVsdkI3QnVLTURFdzY5MEE9IiwibiI6MCwicG4iOjAsImVr"
              "IjoiUEZ4czR0Mlo0UTBzUGVCZGR6cWhYajV0bHg3VTVCT0p5VHRMdmRvWGNoST0iLCJpa19hIjoid3diN0R2Sy9pMytU"
              "dXRtQlZmbzMydXgwMnd4TXZ0cHNieDI2blRaVmdsST0iLCJvcGtfaWQiOjd9");
    EXPECT_EQ(first.ciphertext, "AQEBAQEBAQEBAQEBhFaggyK5dvlJabRogTQmUzbOKl79HhWbbQ==");

    // Bob starts without a session; what he needs to derive it arrives in the header of Alice's
    // first message.
    RatchetState bobState = test::receiverState(bob);
    EXPECT_EQ(test::decrypt(bob, bobState, first), "Hello Bob");
    // Reading the initial message used up one-time prekey 7, the only one Bob had.
    EXPECT_EQ(bob.otpkMapText(), "{}");

    const EncryptResult second = SignalProtocolService::ratchetEncrypt(bobState, "Hi Alice");
    EXPECT_EQ(second.header,
              "eyJkaCI6Ilp4V0dPZ2FCTnIzK0Jld1NVc3ltTStQS0I4aUk4TFkzTDRpcVMydVNPUUU9IiwibiI6MCwicG4iOjB9");
    EXPECT_EQ(second.ciphertext, "AgICAgICAgICAgICgd+Nd32TT4+ooM2Emxl1VP1Jvm3L7Ik8");
    // Alice must read this before she writes again: reading draws her new ratchet key, which
    // message 3 carries and which comes before nonce 3 in the queue.
    EXPECT_EQ(test::decrypt(alice, aliceState, second), "Hi Alice");

    // Letters outside ASCII and an emoji also pin the bytes that the text becomes before
    // encryption.
    const EncryptResult third = SignalProtocolService::ratchetEncrypt(aliceState, "Third: äöü 🔒");
    EXPECT_EQ(third.header, "eyJkaCI6IjFxSlNmQUdOL09DRnBLVUsxbTRBRU4wMEU3NlV5N0NuVWpNcG1tcitHQUE9IiwibiI6MCwicG4iOjF9");
    EXPECT_EQ(third.ciphertext, "AwMDAwMDAwMDAwMD5228uQMXDYWsJ8wIKhH20ajVHCJufDXq2n2vuOwslZlh0A==");
    // The root key differs from the one after initiate() because reading Bob's reply moved it on.
    EXPECT_EQ(aliceState.rootKey, hex("559b870e317ab406eb208217749dafdf779eb8fd1b5c8336bcce0336e10aa0a1"));
    // Bob's reading draws the eighth and last entry of the queue.
    EXPECT_EQ(test::decrypt(bob, bobState, third), "Third: äöü 🔒");
}

} // namespace
} // namespace cv::crypto

/*
 * Turns plaintext into header and ciphertext, and back, by advancing a RatchetState that the
 * caller owns. Sending takes one step on the sending chain per message. Receiving first looks for
 * a key stored for a late message; otherwise a new ratchet key in the header finishes the old
 * receiving chain and starts new ones through dhRatchetStep, after which the receiving chain is
 * stepped up to the message's number. Both directions take their message keys from kdfCk and
 * authenticate the header text as associated data.
 */
#include "data/services/crypto/double_ratchet.h"

#include <QStringDecoder>

#include "data/services/crypto/aes_gcm.h"
#include "data/services/crypto/crypto_error.h"
#include "data/services/crypto/kdf.h"
#include "data/services/crypto/x25519.h"
#include "util/encoding.h"

namespace cv::crypto::ratchet {

namespace {

const QByteArray kRootInfo = QByteArrayLiteral("WhisperRatchet");
const QByteArray kX3dhInfo = QByteArrayLiteral("WhisperText");
const QByteArray kChainByte(1, '\x01');
const QByteArray kMessageByte(1, '\x02');

} // namespace

ChainStep kdfCk(const QByteArray &chainKey) {
    // Chain key from 0x01 and message key from 0x02: peers derive them in
    // exactly this assignment.
    auto [next, message] = hmacSha256Pair(chainKey, kChainByte, kMessageByte);
    return {std::move(next), std::move(message)};
}

RootStep kdfRk(const QByteArray &rootKey, const QByteArray &dhOutput) {
    // The current root key is the HKDF salt and the DH output the input key material, so the new
    // root depends on every earlier step. The 64 bytes split into the next root key and a chain
    // key.
    const QByteArray output = hkdfSha256(dhOutput, rootKey, kRootInfo, 64);
    return {output.first(32), output.sliced(32)};
}

QByteArray x3dhSecret(const QByteArray &dhOutputs) {
    return hkdfSha256(QByteArray(32, '\xff') + dhOutputs, QByteArray(32, '\0'), kX3dhInfo, 32);
}

EncryptResult encrypt(RatchetState &state, const QString &plainText) {
    if (!state.sendChainKey) throw CryptoError("No sending chain key in ratchet state");
    const ChainStep step = kdfCk(*state.sendChainKey);
    // Chain key and message number both advance before sealing. If sealing throws, that number is
    // used up, not its key reused, and the receiver bridges the gap in skipMessageKeys.
    state.sendChainKey = step.nextChainKey;

    RatchetHeader header;
    header.dh = state.ourRatchetPublicKey;
    header.n = state.sendMessageNumber;
    header.pn = state.prevSendChainLength;
    // These three stay set until decrypt clears them, so each message sent before then repeats
    // them.
    header.ek = state.initEphemeralPublicKey;
    header.ikA = state.initSenderIdentityKey;
    header.opkId = state.initOnetimePreKeyId;
    state.sendMessageNumber += 1;

    // This exact string is both authenticated and returned; decrypt must be given it unchanged,
    // since a re-serialised header could differ in its bytes.
    const QString headerText = header.toBase64();
    const QByteArray sealed = AesGcm::seal(step.messageKey, plainText.toUtf8(), headerText.toUtf8());
    return {toBase64(sealed), headerText};
}

QString decryptText(const QByteArray &messageKey, const QString &cipherText, const QByteArray &associatedData) {
    const auto combined = fromBase64(cipherText);
    if (!combined) throw CryptoError("Invalid ciphertext encoding");
    if (combined->size() < AesGcm::kMinCombinedLength) throw CryptoError("Ciphertext too short");
    const QByteArray plain = AesGcm::open(messageKey, *combined, associatedData);
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(plain);
    if (utf8.hasError()) throw CryptoError("Decrypted message is not valid UTF-8");
    return text;
}

void skipMessageKeys(RatchetState &state, qint64 until) {
    if (!state.recvChainKey) return;
    // With recvMessageNumber at 5, a target of 1005 is accepted and 1006 throws, before any key is
    // derived.
    if (until > state.recvMessageNumber + kMaxSkip) throw CryptoError("Too many skipped messages");
    const QByteArray ratchetKey = state.theirRatchetPublicKey.value_or(QByteArray());
    while (state.recvMessageNumber < until) {
        const ChainStep step = kdfCk(*state.recvChainKey);
        state.recvChainKey = step.nextChainKey;
        // From 3 with a target of 5, the keys for 3 and 4 are stored and the chain is left ready
        // to derive 5.
        state.skippedMessageKeys.insert(skippedKeyId(ratchetKey, state.recvMessageNumber), step.messageKey);
        state.recvMessageNumber += 1;
    }
    state.skippedMessageKeys.keepNewest(kMaxStoredSkippedKeys);
}

void dhRatchetStep(RatchetState &state, const QByteArray &theirRatchetPublicKey) {
    state.prevSendChainLength = state.sendMessageNumber;
    state.sendMessageNumber = 0;
    state.recvMessageNumber = 0;
    state.theirRatchetPublicKey = theirRatchetPublicKey;

    // Uses our old private key, the one the peer's new key was combined with, so it must run
    // before the pair is replaced below.
    const RootStep receiving =
        kdfRk(state.rootKey,
              X25519::sharedSecret({state.ourRatchetPrivateKey, state.ourRatchetPublicKey}, theirRatchetPublicKey));
    state.rootKey = receiving.rootKey;
    state.recvChainKey = receiving.chainKey;

    const X25519KeyPair next = X25519::generateKeyPair();
    state.ourRatchetPrivateKey = next.privateKey;
    state.ourRatchetPublicKey = next.publicKey;

    // Builds on the root key just updated; the peer reaches the same chain once it sees our new
    // public key.
    const RootStep sending = kdfRk(state.rootKey, X25519::sharedSecret(next, theirRatchetPublicKey));
    state.rootKey = sending.rootKey;
    state.sendChainKey = sending.chainKey;
}

bool hasSkippedKey(const RatchetState &state, const RatchetHeader &header) {
    return !state.skippedMessageKeys.isEmpty() && state.skippedMessageKeys.contains(skippedKeyId(header.dh, header.n));
}

QString decrypt(RatchetState &state, const RatchetHeader &header, const QString &headerText,
                const QString &cipherText) {
    const QByteArray associatedData = headerText.toUtf8();
    if (!state.skippedMessageKeys.isEmpty()) {
        // Taking the key also removes it, so it opens one message only; the chains are not touched
        // on this path.
        if (const auto skipped = state.skippedMessageKeys.take(skippedKeyId(header.dh, header.n)))
            return decryptText(*skipped, cipherText, associatedData);
    }

    if (!state.theirRatchetPublicKey || *state.theirRatchetPublicKey != header.dh) {
        // Must precede the DH step, which overwrites the ratchet key and counter used here. With
        // pn 7 and 5 messages received, keys 5 and 6 are kept under the old ratchet key.
        skipMessageKeys(state, header.pn);
        dhRatchetStep(state, header.dh);
    }
    // An initiator that has not read a reply holds the peer's signed prekey
    // as its ratchet key but no receiving chain: nothing was sent under it.
    if (!state.recvChainKey) throw CryptoError("No receiving chain for this ratchet key");
    skipMessageKeys(state, header.n);
    const ChainStep step = kdfCk(*state.recvChainKey);
    state.recvChainKey = step.nextChainKey;
    state.recvMessageNumber += 1;

    const QString plainText = decryptText(step.messageKey, cipherText, associatedData);
    // Reached only after decryptText succeeded: the peer's reply shows that it holds the session,
    // so later headers can drop the set-up fields.
    state.initEphemeralPublicKey.reset();
    state.initSenderIdentityKey.reset();
    state.initOnetimePreKeyId.reset();
    return plainText;
}

} // namespace cv::crypto::ratchet

/*
 * Computes the X3DH secret for both sides by joining Diffie-Hellman outputs in one fixed order and
 * hashing them through ratchet::x3dhSecret. The initiator checks the signed prekey's signature,
 * makes its ephemeral key and also takes the first ratchet step, so its state can send at once.
 * The responder works in two calls: responderBaseOutputs gives the three outputs that need no
 * one-time prekey, and responderSecret adds the optional fourth.
 */
#include "data/services/crypto/x3dh.h"

#include "data/services/core/logger.h"
#include "data/services/crypto/crypto_error.h"
#include "data/services/crypto/double_ratchet.h"
#include "data/services/crypto/ed25519.h"
#include "util/encoding.h"

namespace cv::crypto::x3dh {

RatchetState initiate(const PreKeyBundle &bundle, const QByteArray &ownIdentityPrivateKey,
                      const QByteArray &ownIdentityPublicKey, const QString &peerLabel) {
    if (!bundle.signingPublicKey || !bundle.signedPrekeySignature)
        throw CryptoError("Prekey bundle is missing Ed25519 signing key or signature — aborting to prevent MITM");
    // The bundle's lengths were checked when it was read.
    const QByteArray signedPreKey = fromBase64OrThrow(bundle.signedPrekeyPublic);
    const QByteArray identityKey = fromBase64OrThrow(bundle.identityKey);
    // The signature covers the decoded key bytes, not their base64 text, and is checked before any
    // key is generated or agreed on.
    if (!Ed25519::verify(fromBase64OrThrow(*bundle.signingPublicKey), signedPreKey,
                         fromBase64OrThrow(*bundle.signedPrekeySignature)))
        throw CryptoError("Invalid signed prekey signature");

    const X25519KeyPair ephemeral = X25519::generateKeyPair();
    // The order of these outputs must match responderBaseOutputs: identity with signed prekey,
    // ephemeral with identity, ephemeral with signed prekey. That makes 96 bytes, or 128 with a
    // one-time prekey.
    QByteArray dhOutputs = X25519::sharedSecret({ownIdentityPrivateKey, ownIdentityPublicKey}, signedPreKey);
    dhOutputs += X25519::sharedSecret(ephemeral, identityKey);
    dhOutputs += X25519::sharedSecret(ephemeral, signedPreKey);
    std::optional<qint64> usedOneTimePreKeyId;
    // The key is used only together with its id, because the responder needs the id to find the
    // private half; otherwise it would hash 96 bytes against 128 here.
    if (bundle.onetimePrekey && bundle.onetimePrekeyId) {
        dhOutputs += X25519::sharedSecret(ephemeral, fromBase64OrThrow(*bundle.onetimePrekey));
        usedOneTimePreKeyId = bundle.onetimePrekeyId;
    }
    Logger::debug(QStringLiteral("X3DH sender: initiating to %1 bundleOpkId=%2 usedOpk=%3")
                      .arg(peerLabel,
                           bundle.onetimePrekeyId ? QString::number(*bundle.onetimePrekeyId) : QStringLiteral("null"),
                           usedOneTimePreKeyId ? QStringLiteral("true") : QStringLiteral("false")));

    const QByteArray secret = ratchet::x3dhSecret(dhOutputs);
    const X25519KeyPair ratchetPair = X25519::generateKeyPair();
    // The signed prekey stands in for the responder's first ratchet key, so a sending chain exists
    // before any reply.
    const ratchet::RootStep first = ratchet::kdfRk(secret, X25519::sharedSecret(ratchetPair, signedPreKey));

    RatchetState state(ratchetPair.privateKey, ratchetPair.publicKey, first.rootKey);
    state.sendChainKey = first.chainKey;
    state.theirRatchetPublicKey = signedPreKey;
    state.initEphemeralPublicKey = ephemeral.publicKey;
    state.initSenderIdentityKey = ownIdentityPublicKey;
    state.initOnetimePreKeyId = usedOneTimePreKeyId;
    return state;
}

QByteArray responderBaseOutputs(const RatchetHeader &header, const X25519KeyPair &signedPreKey,
                                const X25519KeyPair &identity) {
    // responderSecret reads ek without a check of its own, so this call must come first with the
    // same header.
    if (!header.ek || !header.ikA) throw CryptoError("Initial message header lacks the sender's X3DH keys");
    QByteArray dhOutputs = X25519::sharedSecret(signedPreKey, *header.ikA);
    dhOutputs += X25519::sharedSecret(identity, *header.ek);
    dhOutputs += X25519::sharedSecret(signedPreKey, *header.ek);
    return dhOutputs;
}

QByteArray responderSecret(const RatchetHeader &header, const QByteArray &baseOutputs,
                           const std::optional<QByteArray> &oneTimePreKeyPrivate) {
    QByteArray dhOutputs = baseOutputs;
    // With no private key given, the secret matches only an initiator that used no one-time
    // prekey.
    if (oneTimePreKeyPrivate) dhOutputs += X25519::sharedSecret(*oneTimePreKeyPrivate, *header.ek);
    return ratchet::x3dhSecret(dhOutputs);
}

} // namespace cv::crypto::x3dh

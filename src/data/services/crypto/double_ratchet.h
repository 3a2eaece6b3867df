#pragma once
// The double ratchet proper, as pure functions on a RatchetState: the three
// key derivations, encryption, and decryption of one message. Nothing here
// touches storage; the X3DH secret of a fresh responder state is computed by
// the caller beforehand (SignalProtocolService).

#include <QByteArray>
#include <QString>

#include "domain/models/ratchet_state.h"

namespace cv::crypto::ratchet {

// At most this many message keys are derived ahead within one chain.
constexpr qint64 kMaxSkip = 1000;
// At most this many skipped keys are kept per session, the oldest dropped
// first: a peer must not be able to grow the stored state without bound.
constexpr qsizetype kMaxStoredSkippedKeys = 2000;

struct ChainStep {
    QByteArray nextChainKey; // HMAC(chain key, 0x01)
    QByteArray messageKey;   // HMAC(chain key, 0x02)
};
struct RootStep {
    QByteArray rootKey;
    QByteArray chainKey;
};

ChainStep kdfCk(const QByteArray &chainKey);
RootStep kdfRk(const QByteArray &rootKey, const QByteArray &dhOutput);
// The X3DH shared secret over the concatenated DH outputs.
QByteArray x3dhSecret(const QByteArray &dhOutputs);

// Advances the sending chain of `state` and encrypts the UTF-8 plaintext.
EncryptResult encrypt(RatchetState &state, const QString &plainText);

// Decrypts one message into `state`, which the caller passes as a working
// copy: on failure it may be half-advanced and must be thrown away.
QString decrypt(RatchetState &state, const RatchetHeader &header, const QString &headerText, const QString &cipherText);

// True when the header names a stored skipped key, so decrypt takes that
// key instead of advancing the chains.
bool hasSkippedKey(const RatchetState &state, const RatchetHeader &header);

// AES-256-GCM under a message key: base64 text of the combined layout in,
// strict UTF-8 text out.
QString decryptText(const QByteArray &messageKey, const QString &cipherText, const QByteArray &associatedData);

// Exposed for tests.
void skipMessageKeys(RatchetState &state, qint64 until);
void dhRatchetStep(RatchetState &state, const QByteArray &theirRatchetPublicKey);

} // namespace cv::crypto::ratchet

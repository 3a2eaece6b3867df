#pragma once
// The X3DH key agreement of both sides, without storage or network: the
// initiator works on a fetched prekey bundle, the responder on its own key
// pairs and the initial message's header.

#include <QByteArray>
#include <QString>
#include <optional>

#include "data/services/crypto/x25519.h"
#include "domain/models/ratchet_state.h"

namespace cv::crypto::x3dh {

// Verifies the bundle's signed prekey and starts an initiator state: the
// first sending chain is ready and the init fields are set. `peerLabel`
// ("<uuid>/<device id>") only names the peer in the log.
RatchetState initiate(const PreKeyBundle &bundle, const QByteArray &ownIdentityPrivateKey,
                      const QByteArray &ownIdentityPublicKey, const QString &peerLabel);

// The responder's first three DH outputs (equal to the initiator's), computed
// before any one-time prekey is looked up.
QByteArray responderBaseOutputs(const RatchetHeader &header, const X25519KeyPair &signedPreKey,
                                const X25519KeyPair &identity);
// The shared secret from those outputs and, when the header's one-time prekey
// was found, its private half.
QByteArray responderSecret(const RatchetHeader &header, const QByteArray &baseOutputs,
                           const std::optional<QByteArray> &oneTimePreKeyPrivate);

} // namespace cv::crypto::x3dh

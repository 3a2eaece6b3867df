#pragma once
// This device's signing key, signed prekey and one-time prekeys: created
// when missing, uploaded to the key endpoints, replenished when the server
// runs low, and exported for the key backup.
//
// A secure store that cannot be read fails the operation: a key that merely
// could not be read is never replaced by a new one.

#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/crypto/ed25519.h"
#include "data/services/crypto/key_server.h"
#include "data/services/crypto/key_store.h"
#include "data/services/crypto/x25519.h"
#include "util/async.h"

namespace cv::crypto {

namespace store_keys {
inline const QString kSigningPrivate = QStringLiteral("signal_signing_priv");
inline const QString kSigningPublic = QStringLiteral("signal_signing_pub");
} // namespace store_keys

// The exported key material: entry name to stored text, in export order.
using KeyMaterial = QList<QPair<QString, QString>>;

class LocalKeys {
public:
    static constexpr int kPreKeyBatch = 10;
    static constexpr qint64 kPreKeyLowWater = 3;
    // Each id is a * 2^24 + b with a and b uniform below this bound.
    static constexpr quint64 kPreKeyIdPartBound = 16777215;

    // `oneTimePreKeyLock` is the lock the protocol core holds while it takes a
    // one-time prekey out of the same stored map.
    LocalKeys(std::shared_ptr<KeyStore> store, std::shared_ptr<KeyServer> server,
              std::shared_ptr<SerialChain> oneTimePreKeyLock);

    // The signing key, then the signed prekey (created and uploaded when missing).
    QCoro::Task<void> ensureLocalKeys();
    // Signs the signed prekey afresh and uploads it, when both pairs are loaded.
    QCoro::Task<void> reuploadSignedPreKey();
    // Ten new one-time prekeys when the server holds fewer than three (or
    // cannot tell); answers whether new keys were made.
    QCoro::Task<bool> replenishPreKeysIfNeeded();
    QCoro::Task<void> generateAndUploadPreKeys();

    QCoro::Task<KeyMaterial> exportKeyMaterial();
    // Writes the exported entries (others are skipped) into `into`, a store
    // bound to the account being restored; by default this one's, bound now.
    QCoro::Task<void> importKeyMaterial(KeyMaterial material, std::shared_ptr<KeyStore> into = nullptr);

    // Forgets the pairs held in memory (account switch, logout).
    void reset();

    const std::optional<Ed25519KeyPair> &signingKeyPair() const { return _state->signing; }
    const std::optional<X25519KeyPair> &signedPreKeyPair() const { return _state->signedPreKey; }

    struct State {
        std::shared_ptr<KeyStore> store;
        std::shared_ptr<KeyServer> server;
        std::shared_ptr<SerialChain> oneTimePreKeyLock;
        std::optional<Ed25519KeyPair> signing;
        std::optional<X25519KeyPair> signedPreKey;
    };

private:
    std::shared_ptr<State> _state;
};

} // namespace cv::crypto

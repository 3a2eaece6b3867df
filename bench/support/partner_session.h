#pragma once
// A partner device writing to this device, for the benchmarks that decrypt
// real traffic: this device's stored keys, and a partner whose session with
// it is opened and answered, so every message it then writes is ordinary
// ratchet traffic.

#include <QMap>
#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

#include "data/services/crypto/ed25519.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/crypto/key_store.h"
#include "data/services/crypto/random_source.h"
#include "data/services/crypto/signal_protocol_service.h"
#include "data/services/crypto/x25519.h"
#include "data/services/storage/storage_scope.h"
#include "support/crypto_bench_fakes.h"
#include "util/encoding.h"

namespace cv::bench {

class PartnerSession {
public:
    // This device's identity, database and signed prekeys under `scope`; the
    // partner fetches the matching prekey bundle.
    explicit PartnerSession(const QString &scope) {
        using namespace crypto;
        const X25519KeyPair identity = X25519::generateKeyPair();
        const Ed25519KeyPair signing = Ed25519::generateKeyPair();
        const X25519KeyPair signedPreKey = X25519::generateKeyPair();
        const StorageScope keyScope(scope);
        _deviceKeys[keyScope.key(store_keys::kIdentityPrivate)] = toBase64(identity.privateKey);
        _deviceKeys[keyScope.key(store_keys::kIdentityPublic)] = toBase64(identity.publicKey);
        _deviceKeys[keyScope.key(QStringLiteral("database_key"))] = toBase64(randomBytes(32));
        _deviceKeys[keyScope.key(store_keys::kSignedPreKeyPrivate)] = toBase64(signedPreKey.privateKey);
        _deviceKeys[keyScope.key(store_keys::kSignedPreKeyPublic)] = toBase64(signedPreKey.publicKey);

        _partnerIdentity = X25519::generateKeyPair();
        QMap<QString, QString> partnerKeys;
        partnerKeys[store_keys::kIdentityPrivate] = toBase64(_partnerIdentity.privateKey);
        partnerKeys[store_keys::kIdentityPublic] = toBase64(_partnerIdentity.publicKey);
        auto bundle = std::make_shared<StaticBundle>();
        Json bundleJson = Json::object();
        bundleJson["identity_key"] = toBase64(identity.publicKey);
        bundleJson["signing_public_key"] = toBase64(signing.publicKey);
        bundleJson["signed_prekey_public"] = toBase64(signedPreKey.publicKey);
        bundleJson["signed_prekey_signature"] = toBase64(Ed25519::sign(signing.privateKey, signedPreKey.publicKey));
        bundle->reply = {200, dumpJson(bundleJson)};
        _partner = std::make_unique<SignalProtocolService>(std::make_shared<MemoryKeyStore>(partnerKeys), bundle);
    }

    // What this device's secure store starts with.
    const QMap<QString, QString> &deviceKeys() const { return _deviceKeys; }

    // Opens the session (this device reads the opening and answers), then
    // writes `count` texts to this device.
    std::vector<EncryptResult> write(EncryptionService &device, const QString &partnerUuid,
                                     const QString &partnerDevice, int count) {
        using namespace crypto;
        RatchetState state = await(_partner->initiateSession(QStringLiteral("me"), QStringLiteral("this-device"),
                                                             _partnerIdentity.privateKey, _partnerIdentity.publicKey));
        const EncryptResult opening = SignalProtocolService::ratchetEncrypt(state, QStringLiteral("hello"));
        if (await(device.decryptMessage(opening.ciphertext, opening.header, partnerUuid, partnerDevice)) !=
            QLatin1String("hello"))
            throw std::runtime_error("opening not read");
        const EncryptResult answer = await(device.encryptMessage("hi", partnerUuid, partnerDevice));
        await(_partner->ratchetDecrypt(state, answer.ciphertext, answer.header));
        std::vector<EncryptResult> envelopes;
        for (int i = 0; i < count; ++i)
            envelopes.push_back(SignalProtocolService::ratchetEncrypt(
                state, QStringLiteral("Message number %1: how was your day? Mine was long but good.").arg(i)));
        return envelopes;
    }

private:
    QMap<QString, QString> _deviceKeys;
    crypto::X25519KeyPair _partnerIdentity;
    std::unique_ptr<crypto::SignalProtocolService> _partner;
};

} // namespace cv::bench

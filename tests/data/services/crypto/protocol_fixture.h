/*
 * Builds devices whose keys sit in an in-memory store and runs the real SignalProtocolService over
 * them with bundle sources that answer from memory. makeDevice draws the keys, and storeKeys
 * writes them to a new store and creates the service on top. From there initiate publishes the
 * peer's bundle and opens a session, receiverState gives the other side its starting state, and
 * decrypt runs the asynchronous call to its end. Store and bundle source are shared pointers, so a
 * restart replaces the service alone. The remaining classes each stand in for one dependency, such
 * as the random source or the identity.
 */
#pragma once
// Devices with in-memory secure stores and a scripted bundle server, for the
// protocol tests: each device holds its identity, signing key, signed prekey
// and one-time prekeys the way the key set-up stores them.

#include <QHash>
#include <QMap>
#include <QSet>
#include <deque>
#include <functional>

#include <gtest/gtest.h>

#include "data/services/crypto/ed25519.h"
#include "data/services/crypto/key_store.h"
#include "data/services/crypto/random_source.h"
#include "data/services/crypto/session_layer.h"
#include "data/services/crypto/signal_protocol_service.h"
#include "data/services/crypto/x25519.h"
#include "support/task_runner.h"
#include "util/async.h"
#include "util/encoding.h"
#include "util/json.h"

namespace cv::test {

// Hands out fixed byte strings in order (keys, then nonces, as drawn).
class ScriptedRandom : public crypto::RandomSource {
public:
    explicit ScriptedRandom(std::deque<QByteArray> script) : _script(std::move(script)) {}
    QByteArray bytes(int count) override {
        // Running out is an error, so code that draws more often than the script foresees fails at
        // the extra draw.
        if (_script.empty()) throw std::runtime_error("random script exhausted");
        QByteArray next = _script.front();
        _script.pop_front();
        // The size check catches draws made in another order: with a 32-byte key scripted before a
        // 12-byte nonce, asking for 12 bytes first throws. Two swapped draws of equal size pass
        // unnoticed.
        if (next.size() != count) throw std::runtime_error("random script out of step");
        return next;
    }
    // Lets a test assert at its end that no scripted value was left over.
    bool exhausted() const { return _script.empty(); }

private:
    std::deque<QByteArray> _script;
};

// Replies are looked up under "userUuid/deviceId", and an address with no entry gets a 404 with an
// empty body. The same reply is given as often as it is asked for, so a one-time prekey in it can
// be seen twice.
class FakeBundleSource : public crypto::PreKeyBundleSource {
public:
    QCoro::Task<crypto::BundleReply> fetchPreKeyBundle(QString userUuid, QString deviceId) override {
        // Counted before the lookup, so requests that end in a 404 are included.
        ++requests;
        co_return replies.value(userUuid + "/" + deviceId, crypto::BundleReply{404, {}});
    }
    QMap<QString, crypto::BundleReply> replies;
    int requests = 0;
};

// The key fields are the test's own copy. When the service consumes a one-time prekey only the
// store changes, and oneTimePreKeys still lists it. The unique_ptr makes a Device movable but not
// copyable.
struct Device {
    QString uuid;
    QString deviceId;
    crypto::X25519KeyPair identity;
    crypto::Ed25519KeyPair signing;
    crypto::X25519KeyPair signedPreKey;
    QMap<qint64, crypto::X25519KeyPair> oneTimePreKeys;
    std::shared_ptr<crypto::MemoryKeyStore> store = std::make_shared<crypto::MemoryKeyStore>();
    std::shared_ptr<FakeBundleSource> bundles = std::make_shared<FakeBundleSource>();
    std::unique_ptr<crypto::SignalProtocolService> service;

    // A service over the same store, as after a restart of the program.
    void restart() { service = std::make_unique<crypto::SignalProtocolService>(store, bundles); }

    // The raw JSON text, so comparing two results shows whether the entry changed at all.
    QString otpkMapText() const { return store->entries().value(crypto::store_keys::kOneTimePreKeyMap); }
};

// A store whose every operation yields to the event loop first, so that two
// read-modify-writes of the same entry would interleave if not serialised.
class YieldingStore : public crypto::KeyStore {
public:
    explicit YieldingStore(std::shared_ptr<crypto::KeyStore> inner) : _inner(std::move(inner)) {}
    QCoro::Task<std::optional<QString>> read(QString key) override {
        // Waiting before the inner read lets a second coroutine run between one caller's read and
        // its write.
        co_await delay(1);
        co_return co_await _inner->read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        co_await delay(1);
        co_await _inner->write(key, value);
    }
    // Passed on without a delay, as are keys and deleteOwnScope; the read and write calls are the
    // ones that yield.
    QCoro::Task<void> remove(QString key) override { co_await _inner->remove(key); }
    QCoro::Task<QStringList> keys() override { co_return co_await _inner->keys(); }
    QCoro::Task<void> deleteOwnScope() override { co_await _inner->deleteOwnScope(); }

private:
    std::shared_ptr<crypto::KeyStore> _inner;
};

// The signing pair is not written; it stays in the struct, where bundleJson uses it.
inline void storeKeys(Device &device) {
    QMap<QString, QString> entries;
    entries[crypto::store_keys::kIdentityPrivate] = toBase64(device.identity.privateKey);
    entries[crypto::store_keys::kIdentityPublic] = toBase64(device.identity.publicKey);
    entries[crypto::store_keys::kSignedPreKeyPrivate] = toBase64(device.signedPreKey.privateKey);
    entries[crypto::store_keys::kSignedPreKeyPublic] = toBase64(device.signedPreKey.publicKey);
    // One entry holds every one-time prekey as a JSON object from decimal id to private key, so
    // removing one key means rewriting the whole entry.
    Json map = Json::object();
    for (auto it = device.oneTimePreKeys.cbegin(); it != device.oneTimePreKeys.cend(); ++it)
        map[std::to_string(it.key())] = toBase64(it.value().privateKey);
    entries[crypto::store_keys::kOneTimePreKeyMap] = QString::fromUtf8(dumpJson(map));
    device.store = std::make_shared<crypto::MemoryKeyStore>(entries);
    // Must follow the new store: a service made earlier would go on using the old one.
    device.restart();
}

inline Device makeDevice(const QString &uuid, const QString &deviceId, const QList<qint64> &oneTimeIds = {1, 2, 3}) {
    Device device;
    device.uuid = uuid;
    device.deviceId = deviceId;
    // Under a fixed random source the order of these calls decides which bytes each pair gets.
    device.identity = crypto::X25519::generateKeyPair();
    device.signing = crypto::Ed25519::generateKeyPair();
    device.signedPreKey = crypto::X25519::generateKeyPair();
    for (qint64 id : oneTimeIds)
        device.oneTimePreKeys[id] = crypto::X25519::generateKeyPair();
    storeKeys(device);
    return device;
}

// The bundle the server would hand out for `device`, with the one-time prekey `id`.
inline Json bundleJson(const Device &device, std::optional<qint64> oneTimeId) {
    Json json = Json::object();
    json["identity_key"] = toBase64(device.identity.publicKey);
    json["signing_public_key"] = toBase64(device.signing.publicKey);
    json["signed_prekey_public"] = toBase64(device.signedPreKey.publicKey);
    // The signature covers the raw public key bytes, not their base64 text.
    json["signed_prekey_signature"] =
        toBase64(crypto::Ed25519::sign(device.signing.privateKey, device.signedPreKey.publicKey));
    // The id must be one the device holds, since value() answers an unknown id with a default pair
    // and not with an error. Without an id both fields are present but null.
    json["onetime_prekey"] = oneTimeId ? Json(toBase64(device.oneTimePreKeys.value(*oneTimeId).publicKey)) : Json();
    json["onetime_prekey_id"] = oneTimeId ? Json(*oneTimeId) : Json();
    return json;
}

// The bundle goes into the source of the device that will fetch it, under the peer's address, and
// replaces any earlier reply there.
inline void publishBundle(Device &from, const Device &to, const Json &bundle) {
    from.bundles->replies[to.uuid + "/" + to.deviceId] = {200, dumpJson(bundle)};
}

// Republishes a correct bundle each time, so a bundle spoiled on purpose has to go through
// initiateSession directly. Nothing in the store of `to` is touched.
inline RatchetState initiate(Device &from, Device &to, std::optional<qint64> oneTimeId) {
    publishBundle(from, to, bundleJson(to, oneTimeId));
    return runTask(
        from.service->initiateSession(to.uuid, to.deviceId, from.identity.privateKey, from.identity.publicKey));
}

// Advances `state` in place. An exception from the service passes through runTask to the caller,
// which the failure tests rely on.
inline QString decrypt(Device &device, RatchetState &state, const EncryptResult &message) {
    return runTask(device.service->ratchetDecrypt(state, message.ciphertext, message.header));
}

// Takes no peer, so one such state can be copied for messages from different senders.
inline RatchetState receiverState(Device &device) { return runTask(device.service->createReceiverState()); }

// Runs `action` and answers the message of the std::exception it throws.
inline std::string failureOf(const std::function<void()> &action) {
    try {
        action();
    } catch (const std::exception &error) {
        return error.what();
    }
    // A text no real error uses, so a comparison with the expected message fails and shows why.
    return "<no failure>";
}

// The server side of prekey bundles: each one-time prekey is handed out once.
class BundleServer : public crypto::PreKeyBundleSource {
public:
    // Keeps the bare pointer, so the device must outlive the server and must not be moved.
    void publish(const Device *device) { _devices[device->uuid + "/" + device->deviceId] = device; }

    QCoro::Task<crypto::BundleReply> fetchPreKeyBundle(QString userUuid, QString deviceId) override {
        const Device *device = _devices.value(userUuid + "/" + deviceId);
        if (!device) co_return crypto::BundleReply{404, {}};
        std::optional<qint64> oneTimeId;
        // QMap keys come in ascending order, so ids 11, 12 and 13 go out in that order. A fourth
        // request finds none left and gets a bundle without a one-time prekey.
        for (qint64 id : device->oneTimePreKeys.keys()) {
            if (_handedOut.contains(device->uuid + QString::number(id))) continue;
            // Marked at the fetch, whether or not a session follows.
            _handedOut.insert(device->uuid + QString::number(id));
            oneTimeId = id;
            break;
        }
        crypto::BundleReply reply{200, dumpJson(bundleJson(*device, oneTimeId))};
        co_return reply;
    }

private:
    QHash<QString, const Device *> _devices;
    QSet<QString> _handedOut;
};

class FixedIdentity : public crypto::IdentityKeySource {
public:
    explicit FixedIdentity(crypto::X25519KeyPair pair) : _pair(std::move(pair)) {}
    QCoro::Task<crypto::X25519KeyPair> identityKeyPair() override {
        // The member stays untouched, so each call gives the same pair.
        crypto::X25519KeyPair copy = _pair;
        co_return copy;
    }

private:
    crypto::X25519KeyPair _pair;
};

} // namespace cv::test

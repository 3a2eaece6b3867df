/*
 * Starts and advances ratchet sessions and keeps them, with their read logs, in the key store. A
 * sender fetches the peer's prekey bundle and runs X3DH in initiateSession; a receiver begins with
 * createReceiverState, and ratchetDecrypt derives the shared secret from the first initial header.
 * Encrypting and decrypting only change the state passed in, so the caller has to save it. Session
 * order is left to the caller as well; the one lock used here guards the one-time prekey map,
 * which all sessions share.
 */
#include "data/services/crypto/signal_protocol_service.h"

#include "data/services/core/logger.h"
#include "data/services/crypto/crypto_error.h"
#include "data/services/crypto/double_ratchet.h"
#include "data/services/crypto/x3dh.h"
#include "util/encoding.h"
#include "util/json.h"

namespace cv::crypto {

namespace {

const char *const kSpkMissing = "SPK not found in secure storage — call initialize() first";
const char *const kIdentityMissing = "Identity key not found in secure storage — call initialize() first";

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Rebuilds a stored X25519 pair; a stored key of the wrong size is an error.
X25519KeyPair storedPair(const QString &privateText, const QString &publicText, const char *what) {
    const auto privateKey = fromBase64(privateText);
    const auto publicKey = fromBase64(publicText);
    // Undecodable text and a wrong length end in the same error, so a returned pair has two halves
    // of exactly kKeyLength bytes.
    if (!privateKey || !publicKey || privateKey->size() != X25519::kKeyLength ||
        publicKey->size() != X25519::kKeyLength)
        throw CryptoError(std::string("Stored ") + what + " is damaged");
    return {*privateKey, *publicKey};
}

// Removes the key `id` from the stored map and returns its private half. With keys 7 and 9 stored,
// asking for 7 leaves only 9; asking for 7 again returns nothing and writes nothing. The caller
// must hold the one-time prekey lock, since this reads, changes and rewrites the whole map.
QCoro::Task<std::optional<QByteArray>> takeOneTimePreKeyUnlocked(std::shared_ptr<KeyStore> store, qint64 id) {
    const QString scope = store->scopeToken();
    const std::optional<QString> stored = co_await store->read(store_keys::kOneTimePreKeyMap);
    Json map = stored ? parseJson(stored->toUtf8()) : Json::object();
    if (!map.is_object()) throw CryptoError("Stored one-time prekey map is damaged");

    // JSON object keys are strings, so the id is looked up by its decimal text.
    const std::string idText = std::to_string(id);
    std::optional<QString> privateText;
    if (const auto it = map.find(idText); it != map.end()) {
        if (!it->is_string()) throw CryptoError("Stored one-time prekey map is damaged");
        privateText = QString::fromStdString(it->get<std::string>());
        map.erase(it);
    }
    // Only for the log line: with 100 keys left it lists 20 ids, while mapSize still says 100.
    QStringList remaining;
    for (const auto &[key, value] : map.items()) {
        if (remaining.size() == 20) break;
        remaining << QString::fromStdString(key);
    }
    Logger::debug(QStringLiteral("X3DH receiver: opk_id=%1 mapPresent=%2 mapSize=%3 otpkFound=%4 availableIds=[%5]")
                      .arg(QString::number(id), boolText(stored.has_value()), QString::number(map.size()),
                           boolText(privateText.has_value()), remaining.join(QStringLiteral(", "))));
    if (!privateText) co_return std::nullopt;

    // The account may change while the read is awaited. Comparing against the token taken before
    // it keeps one account's map from being written under another.
    ensureSameScope(*store, scope);
    // The smaller map is stored before the key is handed out. If the write throws, the key is not
    // used; once it succeeds, the key cannot be taken a second time.
    co_await store->write(store_keys::kOneTimePreKeyMap, QString::fromUtf8(dumpJson(map)));
    const auto privateKey = fromBase64(*privateText);
    if (!privateKey || privateKey->size() != X25519::kKeyLength) throw CryptoError("Stored one-time prekey is damaged");
    co_return *privateKey;
}

} // namespace

SignalProtocolService::SignalProtocolService(std::shared_ptr<KeyStore> store,
                                             std::shared_ptr<PreKeyBundleSource> bundles)
    : _store(std::move(store)), _bundles(std::move(bundles)) {}

QString SignalProtocolService::stateKey(const QString &userUuid, const QString &deviceId) {
    // User "u1" and device "3" give "u1_3". The separator also ends the user part for prefix
    // searches, so "u1_" does not match a session of user "u12".
    return userUuid + QLatin1Char('_') + deviceId;
}

// Stores nothing: the new state exists only in the result until the caller saves it, which
// encryptLocked does after encrypting the first message with it.
QCoro::Task<RatchetState> SignalProtocolService::initiateSession(QString peerUserUuid, QString peerDeviceId,
                                                                 QByteArray ownIdentityPrivateKey,
                                                                 QByteArray ownIdentityPublicKey) {
    auto bundles = _bundles;
    const BundleReply reply = co_await bundles->fetchPreKeyBundle(peerUserUuid, peerDeviceId);
    if (reply.status != 200) throw CryptoError("Failed to fetch prekey bundle: " + std::to_string(reply.status));
    const PreKeyBundle bundle = PreKeyBundle::fromJson(parseJson(reply.body));
    co_return x3dh::initiate(bundle, ownIdentityPrivateKey, ownIdentityPublicKey,
                             peerUserUuid + QLatin1Char('/') + peerDeviceId);
}

QCoro::Task<RatchetState> SignalProtocolService::createReceiverState() {
    const X25519KeyPair signedPreKey = co_await _loadSignedPreKey();
    // The shared secret depends on the sender's header, which is not known yet; ratchetDecrypt
    // sets the root key once that header arrives.
    co_return RatchetState(signedPreKey.privateKey, signedPreKey.publicKey, QByteArray(32, '\0'));
}

EncryptResult SignalProtocolService::ratchetEncrypt(RatchetState &state, const QString &plainText) {
    // Advances `state` in place. encryptLocked saves it before returning the ciphertext, as a
    // restart from the older state would use the same message key again.
    return ratchet::encrypt(state, plainText);
}

// `state` is advanced in place, so it is taken by reference; the callers keep
// it alive until the task completes.
QCoro::Task<QString> SignalProtocolService::ratchetDecrypt(
    RatchetState &state, // NOLINT(cppcoreguidelines-avoid-reference-coroutine-parameters): in-out, see above
    QString cipherText, QString headerText) {
    const RatchetHeader header = RatchetHeader::fromBase64(headerText);
    // Work on a copy: a failure anywhere leaves the caller's state as it was.
    RatchetState working = state;
    // Neither chain exists, so this side has not sent or received on the state.
    const bool freshResponder = !working.sendChainKey && !working.recvChainKey;
    // X3DH runs only for the first message of a new receiving state, because it uses up a one-time
    // prekey and replaces the root key. Later messages that still carry the initial header, and
    // those whose key was kept as skipped, go straight to the ratchet.
    if (header.isInitial() && freshResponder && !ratchet::hasSkippedKey(working, header))
        working.rootKey = co_await _computeX3dhReceiverSk(header);
    const QString plainText = ratchet::decrypt(working, header, headerText, cipherText);
    state = std::move(working);
    co_return plainText;
}

QCoro::Task<QByteArray> SignalProtocolService::_computeX3dhReceiverSk(RatchetHeader header) {
    if (!header.ikA) throw CryptoError("Initial message header lacks the sender's X3DH keys");
    const X25519KeyPair signedPreKey = co_await _loadSignedPreKey();
    const X25519KeyPair identity = co_await _loadIdentityKey();
    // Everything that can fail without the one-time prekey comes first. A header lacking keys or a
    // missing signed prekey throws here, while the one-time prekey is still in the store.
    const QByteArray baseOutputs = x3dh::responderBaseOutputs(header, signedPreKey, identity);

    std::optional<QByteArray> oneTimePreKey;
    if (!header.opkId) {
        Logger::debug(QStringLiteral("X3DH receiver: no opk_id in header (SPK-only handshake)"));
    } else {
        oneTimePreKey = co_await _takeOneTimePreKey(*header.opkId);
    }
    // The secret gets no one-time prekey in two cases: the header names none, or the named one is
    // no longer stored. The header is passed along, so the two can be told apart.
    co_return x3dh::responderSecret(header, baseOutputs, oneTimePreKey);
}

QCoro::Task<X25519KeyPair> SignalProtocolService::_loadSignedPreKey() {
    auto store = _store;
    const auto publicText = co_await store->read(store_keys::kSignedPreKeyPublic);
    const auto privateText = co_await store->read(store_keys::kSignedPreKeyPrivate);
    if (!publicText || !privateText) throw CryptoError(kSpkMissing);
    co_return storedPair(*privateText, *publicText, "signed prekey");
}

QCoro::Task<X25519KeyPair> SignalProtocolService::_loadIdentityKey() {
    auto store = _store;
    const auto privateText = co_await store->read(store_keys::kIdentityPrivate);
    const auto publicText = co_await store->read(store_keys::kIdentityPublic);
    if (!privateText || !publicText) throw CryptoError(kIdentityMissing);
    co_return storedPair(*privateText, *publicText, "identity key");
}

QCoro::Task<std::optional<QByteArray>> SignalProtocolService::_takeOneTimePreKey(qint64 id) {
    // Named locals rather than temporaries inside the co_await expression:
    // GCC 12 may destroy such temporaries twice.
    std::function<QCoro::Task<std::optional<QByteArray>>()> operation = [store = _store, id] {
        // The operation captures the store and the id, not this service, so it does not depend on
        // the service while it waits for its turn.
        return takeOneTimePreKeyUnlocked(store, id);
    };
    // Session locks do not cover the map: first messages from two devices run under different
    // state keys. Without this lock both could read the same map, and the later write would put
    // back the key the other had just removed.
    const auto lock = _oneTimePreKeyLock;
    std::optional<QByteArray> privateKey = co_await lock->run<std::optional<QByteArray>>(std::move(operation));
    co_return privateKey;
}

QCoro::Task<std::optional<RatchetState>> SignalProtocolService::loadState(QString stateKey) {
    auto store = _store;
    const auto text = co_await store->read(store_keys::kRatchetPrefix + stateKey);
    // No entry is an ordinary answer, not an error: encryptLocked then initiates a session, and
    // decryptLocked accepts only an initial message.
    if (!text) co_return std::nullopt;
    co_return RatchetState::fromJsonString(*text);
}

QCoro::Task<void> SignalProtocolService::saveState(QString stateKey, RatchetState state) {
    auto store = _store;
    co_await store->write(store_keys::kRatchetPrefix + stateKey, state.toJsonString());
}

QCoro::Task<void> SignalProtocolService::deleteState(QString stateKey) {
    auto store = _store;
    co_await store->remove(store_keys::kRatchetPrefix + stateKey);
}

QCoro::Task<SessionReadLog> SignalProtocolService::loadReadLog(QString stateKey) {
    auto store = _store;
    const std::optional<QString> text = co_await store->read(SessionReadLog::storeKey(stateKey));
    // A missing or damaged log comes back empty, so it does not block decryption.
    co_return SessionReadLog::fromText(text);
}

QCoro::Task<void> SignalProtocolService::saveReadLog(QString stateKey, SessionReadLog log) {
    auto store = _store;
    co_await store->write(SessionReadLog::storeKey(stateKey), log.toText());
}

QCoro::Task<void> SignalProtocolService::deleteReadLog(QString stateKey) {
    auto store = _store;
    co_await store->remove(SessionReadLog::storeKey(stateKey));
}

QCoro::Task<void> SignalProtocolService::deleteSessionsForPartner(QString userUuid) {
    auto store = _store;
    // A session and its read log are separate entries under different prefixes, so both are
    // matched. For user "u1" the second one is "session_read_u1_".
    const QString prefix = store_keys::kRatchetPrefix + userUuid + QLatin1Char('_');
    const QString readPrefix = SessionReadLog::storeKey(userUuid + QLatin1Char('_'));
    const QStringList keys = co_await store->keys();
    for (const QString &key : keys)
        if (key.startsWith(prefix) || key.startsWith(readPrefix)) co_await store->remove(key);
}

QCoro::Task<QStringList> SignalProtocolService::storedStateKeys() {
    auto store = _store;
    const QStringList keys = co_await store->keys();
    QStringList stateKeys;
    // Strips the prefix, so the results can be passed directly to loadState or deleteState, which
    // add it again. Read logs lie outside this prefix and are left out.
    for (const QString &key : keys)
        if (key.startsWith(store_keys::kRatchetPrefix)) stateKeys << key.mid(store_keys::kRatchetPrefix.size());
    co_return stateKeys;
}

} // namespace cv::crypto

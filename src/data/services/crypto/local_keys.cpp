/*
 * Loads or creates the signing pair and the signed prekey, tops up the one-time prekeys, and
 * copies the stored entries out to and in from a backup. The loaded pairs live in one State that
 * the operations share. The signing pair must be set first, since it signs the upload of the
 * signed prekey. New private keys reach the store before their public halves go to the server, so
 * a failed upload loses no key.
 */
#include "data/services/crypto/local_keys.h"

#include "data/services/core/logger.h"
#include "data/services/crypto/crypto_error.h"
#include "data/services/crypto/random_source.h"
#include "util/encoding.h"

namespace cv::crypto {

namespace {

using State = LocalKeys::State;

// The entries handed to the key backup, in this order.
const QStringList kExportedEntries = {store_keys::kSigningPrivate, store_keys::kSigningPublic,
                                      store_keys::kSignedPreKeyPrivate, store_keys::kSignedPreKeyPublic,
                                      store_keys::kOneTimePreKeyMap};

// An absent entry gives nullopt, which lets the caller create a key. Text that is not base64 or
// does not decode to 32 bytes raises instead, so a damaged key is reported and not overwritten.
std::optional<QByteArray> storedKey(const std::optional<QString> &text, const char *what) {
    if (!text) return std::nullopt;
    const auto bytes = fromBase64(*text);
    if (!bytes || bytes->size() != 32) throw CryptoError(std::string("Stored ") + what + " is damaged");
    return bytes;
}

// The signature covers the raw 32 bytes of the prekey, not the base64 text placed beside it in the
// body.
Json signedPreKeyBody(const Ed25519KeyPair &signing, const X25519KeyPair &signedPreKey) {
    Json body = Json::object();
    body["signing_public_key"] = toBase64(signing.publicKey);
    body["signed_prekey_public"] = toBase64(signedPreKey.publicKey);
    body["signed_prekey_signature"] = toBase64(Ed25519::sign(signing.privateKey, signedPreKey.publicKey));
    return body;
}

// Keys made for an account that was left meanwhile stay stored for it; they
// are neither held in memory nor registered in the next account's name.
bool accountLeft(const KeyStore &bound, const State &state) { return bound.scopeToken() != state.store->scopeToken(); }

// Reads and writes go through a store bound at the start, so a switch during a suspension cannot
// mix two accounts' entries.
QCoro::Task<void> ensureSigningKey(std::shared_ptr<State> state) {
    const auto store = boundToCurrentScope(state->store);
    const auto privateKey = storedKey(co_await store->read(store_keys::kSigningPrivate), "signing key");
    std::optional<QByteArray> publicKey;
    if (privateKey) publicKey = storedKey(co_await store->read(store_keys::kSigningPublic), "signing key");
    // Checked before the shared state is touched: the keys just read belong to the account bound
    // above.
    if (accountLeft(*store, *state)) throw CryptoError("The account changed while its keys were being set up");
    if (privateKey && publicKey) {
        state->signing = Ed25519KeyPair{*privateKey, *publicKey};
        co_return;
    }
    // Also reached when just one half is stored; both halves are then replaced, so the stored pair
    // matches.
    const Ed25519KeyPair pair = Ed25519::generateKeyPair();
    co_await store->write(store_keys::kSigningPrivate, toBase64(pair.privateKey));
    co_await store->write(store_keys::kSigningPublic, toBase64(pair.publicKey));
    // The writes went to the bound account and stay there; raising here keeps the pair out of
    // memory, and ensureLocalKeys stops before the signed prekey.
    if (accountLeft(*store, *state)) throw CryptoError("The account changed while its keys were being set up");
    state->signing = pair;
}

// Requires state->signing, which ensureSigningKey sets, because a new prekey is signed for its
// upload. A pair found in the store is loaded without being uploaded; reuploadSignedPreKey does
// that.
QCoro::Task<void> ensureSignedPreKey(std::shared_ptr<State> state) {
    const auto store = boundToCurrentScope(state->store);
    const auto privateKey = storedKey(co_await store->read(store_keys::kSignedPreKeyPrivate), "signed prekey");
    std::optional<QByteArray> publicKey;
    if (privateKey) publicKey = storedKey(co_await store->read(store_keys::kSignedPreKeyPublic), "signed prekey");
    if (accountLeft(*store, *state)) throw CryptoError("The account changed while its keys were being set up");
    if (privateKey && publicKey) {
        state->signedPreKey = X25519KeyPair{*privateKey, *publicKey};
        co_return;
    }
    // Stored before it is registered: a failed upload keeps the key, and the
    // next synchronisation registers it.
    const X25519KeyPair pair = X25519::generateKeyPair();
    co_await store->write(store_keys::kSignedPreKeyPrivate, toBase64(pair.privateKey));
    co_await store->write(store_keys::kSignedPreKeyPublic, toBase64(pair.publicKey));
    if (accountLeft(*store, *state)) throw CryptoError("The account changed while its keys were being set up");
    state->signedPreKey = pair;
    co_await state->server->putSignedPreKey(signedPreKeyBody(*state->signing, pair));
}

// Adds `count` new one-time prekeys to the stored map; answers the upload list.
QCoro::Task<Json> addOneTimePreKeys(std::shared_ptr<State> state, int count) {
    // Taken before the first suspension, so the check ahead of the write notices a switch that
    // happened during the read.
    const QString scope = state->store->scopeToken();
    const auto stored = co_await state->store->read(store_keys::kOneTimePreKeyMap);
    Json map = stored ? parseJson(stored->toUtf8()) : Json::object();
    if (!map.is_object()) throw CryptoError("Stored one-time prekey map is damaged");
    Json uploads = Json::array();
    for (int i = 0; i < count; ++i) {
        const quint64 high = randomUniform(LocalKeys::kPreKeyIdPartBound);
        const quint64 low = randomUniform(LocalKeys::kPreKeyIdPartBound);
        // Since low stays below 2^24, different (high, low) pairs give different ids: high 1 and
        // low 5 make 16777221. The largest id is below 2^48, so the conversion to qint64 cannot
        // overflow.
        const qint64 id = qint64(high * 16777216 + low);
        const X25519KeyPair pair = X25519::keyPairFromPrivateKey(randomBytes(32));
        map[std::to_string(id)] = toBase64(pair.privateKey);
        Json entry = Json::object();
        entry["id"] = id;
        entry["public_key"] = toBase64(pair.publicKey);
        uploads.push_back(std::move(entry));
    }
    // Without this check, the old account's whole map could replace the map of the next one.
    ensureSameScope(*state->store, scope);
    co_await state->store->write(store_keys::kOneTimePreKeyMap, QString::fromUtf8(dumpJson(map)));
    co_return uploads;
}

} // namespace

LocalKeys::LocalKeys(std::shared_ptr<KeyStore> store, std::shared_ptr<KeyServer> server,
                     std::shared_ptr<SerialChain> oneTimePreKeyLock)
    : _state(std::make_shared<State>()) {
    _state->store = std::move(store);
    _state->server = std::move(server);
    _state->oneTimePreKeyLock = std::move(oneTimePreKeyLock);
}

QCoro::Task<void> LocalKeys::ensureLocalKeys() {
    auto state = _state;
    co_await ensureSigningKey(state);
    co_await ensureSignedPreKey(state);
}

QCoro::Task<void> LocalKeys::reuploadSignedPreKey() {
    auto state = _state;
    if (!state->signing || !state->signedPreKey) co_return;
    co_await state->server->putSignedPreKey(signedPreKeyBody(*state->signing, *state->signedPreKey));
}

QCoro::Task<bool> LocalKeys::replenishPreKeysIfNeeded() {
    auto state = _state;
    std::optional<qint64> count;
    try {
        count = co_await state->server->preKeyCount();
    } catch (const std::exception &error) {
        // Cannot tell how many are left: upload a batch rather than run dry.
        Logger::debug(QStringLiteral("EncryptionService: prekey count unknown, uploading a batch: ") +
                      QString::fromUtf8(error.what()));
    }
    // A count of 2 leads to an upload and a count of 3 does not. An empty count, from a failed
    // request or an unusable answer, also leads to an upload.
    if (count && *count >= kPreKeyLowWater) co_return false;
    co_await generateAndUploadPreKeys();
    co_return true;
}

QCoro::Task<void> LocalKeys::generateAndUploadPreKeys() {
    auto state = _state;
    // The read, change and write of the map run under the lock that the protocol core holds while
    // taking a prekey out. Otherwise one side's write could bring back a used key or drop a new
    // one.
    std::function<QCoro::Task<Json>()> operation = [state] { return addOneTimePreKeys(state, kPreKeyBatch); };
    const auto lock = state->oneTimePreKeyLock;
    Json uploads = co_await lock->run<Json>(std::move(operation));
    Json body = Json::object();
    body["prekeys"] = std::move(uploads);
    // Posted after the lock is released, so a slow request does not hold up prekey use, and after
    // the map is stored, so the private halves are already there when a peer gets a public one.
    co_await state->server->postPreKeys(std::move(body));
}

QCoro::Task<KeyMaterial> LocalKeys::exportKeyMaterial() {
    auto state = _state;
    KeyMaterial material;
    for (const QString &entry : kExportedEntries) {
        const auto value = co_await state->store->read(entry);
        // Missing entries are left out, so the result can be shorter than the export list; a
        // failed read ends the export.
        if (value) material.append({entry, *value});
    }
    co_return material;
}

// Replaces stored entries of the same name and leaves those the material lacks. Pairs already in
// memory stay as they are until ensureLocalKeys reads the store again.
QCoro::Task<void> LocalKeys::importKeyMaterial(KeyMaterial material, std::shared_ptr<KeyStore> into) {
    const auto store = into ? into : boundToCurrentScope(_state->store);
    // Only the entries an export holds: a backup file names no other key.
    for (const auto &[entry, value] : material)
        if (kExportedEntries.contains(entry)) co_await store->write(entry, value);
}

// Stored entries are untouched. Until ensureLocalKeys has loaded both pairs again,
// reuploadSignedPreKey returns without sending.
void LocalKeys::reset() {
    _state->signing.reset();
    _state->signedPreKey.reset();
}

} // namespace cv::crypto

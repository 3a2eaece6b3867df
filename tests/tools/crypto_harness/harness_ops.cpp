/*
 * Maps one JSON request to one crypto operation and its JSON answer. `run` picks the function by
 * "op"; the helpers for required fields throw on missing or malformed input, and such exceptions
 * pass up to the caller. Nothing is kept between requests: ratchet state and store entries come in
 * with a request and go back out in the answer, so a caller continues a session by passing them in
 * again. The service's coroutines are run to their end by `finish`, whose event loop needs a Qt
 * application object.
 */
#include "harness_ops.h"

#include <QEventLoop>
#include <exception>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/crypto/aes_gcm.h"
#include "data/services/crypto/double_ratchet.h"
#include "data/services/crypto/ed25519.h"
#include "data/services/crypto/key_store.h"
#include "data/services/crypto/signal_protocol_service.h"
#include "data/services/crypto/x3dh.h"
#include "util/encoding.h"

namespace cv::harness {

namespace {

using namespace crypto;

// Secure-store entries that a decryption may read, in answer order.
const QStringList kStoreKeys = {store_keys::kIdentityPrivate, store_keys::kIdentityPublic,
                                store_keys::kSignedPreKeyPrivate, store_keys::kSignedPreKeyPublic,
                                store_keys::kOneTimePreKeyMap};

// Runs a task to its end and rethrows its failure (QCoro::waitFor would
// wait forever on a failed task).
template <typename T> T finish(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<T> value;
    // The outputs live on this frame, which waits for the body to finish.
    auto body = [](QCoro::Task<T> inner, QEventLoop *l, bool *finished, std::exception_ptr *err,
                   std::optional<T> *out) -> QCoro::Task<void> {
        try {
            *out = co_await inner;
        } catch (...) {
            *err = std::current_exception();
        }
        *finished = true;
        l->quit();
    };
    body(std::move(task), &loop, &done, &error, &value);
    // A task that never suspends has finished by now, and its quit() came before any exec();
    // starting the loop then would block for good.
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    // Without an error the body has assigned `*out`, so the optional holds a value here.
    return std::move(*value);
}

// Fills the bundle source that the service's constructor takes. The co_return is never reached,
// but its presence makes the function a coroutine, so the exception surfaces when the task is
// awaited and not at the call.
class NoBundles : public PreKeyBundleSource {
public:
    QCoro::Task<BundleReply> fetchPreKeyBundle(QString, QString) override {
        const bool noServer = true;
        if (noServer) throw std::runtime_error("The harness has no bundle server");
        co_return {};
    }
};

QString requiredText(const Json &request, const char *key) {
    if (json::isMissing(request, key)) throw std::invalid_argument(std::string("Missing \"") + key + "\"");
    return json::string(request, key);
}

QByteArray requiredBytes(const Json &request, const char *key) {
    return fromBase64OrThrow(requiredText(request, key), "Invalid base64");
}

Json requiredObject(const Json &request, const char *key) {
    const auto value = json::object(request, key);
    if (!value || !value->is_object()) throw std::invalid_argument(std::string("Missing object \"") + key + "\"");
    return *value;
}

Json encrypted(const RatchetState &state, const EncryptResult &result) {
    Json out = Json::object();
    // The state is written out after the encryption, so that the next request can carry on from
    // it.
    out["state"] = state.toJson();
    out["header"] = result.header;
    out["ciphertext"] = result.ciphertext;
    return out;
}

Json initiate(const Json &request) {
    const PreKeyBundle bundle = PreKeyBundle::fromJson(requiredObject(request, "bundle"));
    RatchetState state = x3dh::initiate(bundle, requiredBytes(request, "ik_priv"), requiredBytes(request, "ik_pub"),
                                        QStringLiteral("harness/peer"));
    // The first text is encrypted with the state just set up, so this answer already holds the
    // header that a receiver without a state needs.
    const EncryptResult result = ratchet::encrypt(state, requiredText(request, "text"));
    return encrypted(state, result);
}

Json encrypt(const Json &request) {
    RatchetState state = RatchetState::fromJson(requiredObject(request, "state"));
    const EncryptResult result = ratchet::encrypt(state, requiredText(request, "text"));
    return encrypted(state, result);
}

Json decrypt(const Json &request) {
    // The store's entries are texts; the one-time prekey map may also be
    // given as a JSON object and is then answered in the same form.
    QMap<QString, QString> entries;
    bool mapAsObject = false;
    if (const auto store = json::object(request, "store")) {
        for (const QString &key : kStoreKeys) {
            const auto it = store->find(key.toStdString());
            // Absent and null entries are left out, so the key store is built without them.
            if (it == store->end() || it->is_null()) continue;
            if (it->is_object()) {
                // Each entry given as an object assigns the flag anew. The result holds because
                // the map comes last in kStoreKeys: a key listed after it and also given as an
                // object would clear the flag.
                mapAsObject = key == store_keys::kOneTimePreKeyMap;
                entries[key] = QString::fromUtf8(dumpJson(*it));
            } else {
                entries[key] = json::string(*store, key.toStdString().c_str());
            }
        }
    }
    auto keyStore = std::make_shared<MemoryKeyStore>(entries);
    SignalProtocolService service(keyStore, std::make_shared<NoBundles>());

    const auto stateJson = json::object(request, "state");
    // A missing or null state starts a session as the receiver; the service then builds the state
    // itself, from the key store filled above.
    RatchetState state = stateJson ? RatchetState::fromJson(*stateJson) : finish(service.createReceiverState());
    const QString plainText =
        finish(service.ratchetDecrypt(state, requiredText(request, "ciphertext"), requiredText(request, "header")));

    Json store = Json::object();
    // Read back from the key store after the decryption, which can change it: a one-time prekey
    // that was used is gone from the map.
    for (const QString &key : kStoreKeys) {
        if (!keyStore->entries().contains(key)) continue;
        const QString value = keyStore->entries().value(key);
        store[key.toStdString()] = (mapAsObject && key == store_keys::kOneTimePreKeyMap) ? parseJson(value.toUtf8())
                                                                                         : Json(value.toStdString());
    }
    Json out = Json::object();
    out["state"] = state.toJson();
    out["plaintext"] = plainText;
    out["store"] = std::move(store);
    return out;
}

Json sign(const Json &request) {
    Json out = Json::object();
    out["signature"] =
        toBase64(Ed25519::sign(requiredBytes(request, "signing_priv"), requiredBytes(request, "message")));
    return out;
}

QByteArray associatedData(const Json &request) {
    const auto ad = json::optionalString(request, "ad");
    // A request without "ad" gets empty associated data. Sealing and opening must agree on it, or
    // opening fails authentication.
    return ad ? fromBase64OrThrow(*ad, "Invalid base64") : QByteArray();
}

Json seal(const Json &request) {
    Json out = Json::object();
    out["combined"] = toBase64(
        AesGcm::seal(requiredBytes(request, "key"), requiredBytes(request, "plaintext"), associatedData(request)));
    return out;
}

Json open(const Json &request) {
    Json out = Json::object();
    out["plaintext"] = toBase64(
        AesGcm::open(requiredBytes(request, "key"), requiredBytes(request, "combined"), associatedData(request)));
    return out;
}

} // namespace

Json run(const Json &request) {
    if (!request.is_object()) throw std::invalid_argument("Request must be a JSON object");
    const QString op = requiredText(request, "op");
    if (op == "initiate") return initiate(request);
    if (op == "encrypt") return encrypt(request);
    if (op == "decrypt") return decrypt(request);
    if (op == "sign") return sign(request);
    if (op == "seal") return seal(request);
    if (op == "open") return open(request);
    throw std::invalid_argument("Unknown op: " + op.toStdString());
}

} // namespace cv::harness

// Raw primitive cost of one message step (two HMAC-SHA-256 and AES-256-GCM
// over 200 bytes) against the ratchet's own encrypt and decrypt, with and
// without a DH step, an X3DH initiation and a fan-out to ten devices.

#include <deque>

#include <benchmark/benchmark.h>

#include "data/services/crypto/aes_gcm.h"
#include "data/services/crypto/ed25519.h"
#include "data/services/crypto/kdf.h"
#include "data/services/crypto/key_store.h"
#include "data/services/crypto/random_source.h"
#include "data/services/crypto/signal_protocol_service.h"
#include "data/services/crypto/x25519.h"
#include "domain/models/message_envelope.h"
#include "util/encoding.h"

namespace cv::crypto {
namespace {

const QString kText = QString(200, QLatin1Char('x'));

// Completes a task that never suspends (in-memory store, no network).
template <typename T> T now(QCoro::Task<T> task) {
    std::optional<T> result;
    std::exception_ptr error;
    // The task never suspends, so the body is done before this frame ends.
    auto capture = [](QCoro::Task<T> inner, std::optional<T> *out, std::exception_ptr *err) -> QCoro::Task<void> {
        try {
            *out = co_await inner;
        } catch (...) {
            *err = std::current_exception();
        }
    };
    capture(std::move(task), &result, &error);
    if (error) std::rethrow_exception(error);
    if (!result) throw std::runtime_error("task suspended");
    return std::move(*result);
}

class StaticBundles : public PreKeyBundleSource {
public:
    QCoro::Task<BundleReply> fetchPreKeyBundle(QString, QString) override {
        BundleReply copy = reply; // GCC 12 may move from a member named in co_return
        co_return copy;
    }
    BundleReply reply;
};

// One device with its keys in an in-memory store.
struct Peer {
    X25519KeyPair identity = X25519::generateKeyPair();
    Ed25519KeyPair signing = Ed25519::generateKeyPair();
    X25519KeyPair signedPreKey = X25519::generateKeyPair();
    std::shared_ptr<MemoryKeyStore> store;
    std::shared_ptr<StaticBundles> bundles = std::make_shared<StaticBundles>();
    std::unique_ptr<SignalProtocolService> service;

    Peer() {
        QMap<QString, QString> entries;
        entries[store_keys::kIdentityPrivate] = toBase64(identity.privateKey);
        entries[store_keys::kIdentityPublic] = toBase64(identity.publicKey);
        entries[store_keys::kSignedPreKeyPrivate] = toBase64(signedPreKey.privateKey);
        entries[store_keys::kSignedPreKeyPublic] = toBase64(signedPreKey.publicKey);
        store = std::make_shared<MemoryKeyStore>(entries);
        service = std::make_unique<SignalProtocolService>(store, bundles);
    }

    QByteArray bundle() const {
        Json json = Json::object();
        json["identity_key"] = toBase64(identity.publicKey);
        json["signing_public_key"] = toBase64(signing.publicKey);
        json["signed_prekey_public"] = toBase64(signedPreKey.publicKey);
        json["signed_prekey_signature"] = toBase64(Ed25519::sign(signing.privateKey, signedPreKey.publicKey));
        return dumpJson(json);
    }
};

QString decrypt(Peer &peer, RatchetState &state, const EncryptResult &message) {
    return now(peer.service->ratchetDecrypt(state, message.ciphertext, message.header));
}

// An established session: both sides have sent and read one message.
struct Session {
    Peer alice, bob;
    RatchetState a, b;

    Session() {
        alice.bundles->reply = {200, bob.bundle()};
        a = now(alice.service->initiateSession("bob", "pc", alice.identity.privateKey, alice.identity.publicKey));
        b = now(bob.service->createReceiverState());
        decrypt(bob, b, SignalProtocolService::ratchetEncrypt(a, "hello"));
        decrypt(alice, a, SignalProtocolService::ratchetEncrypt(b, "hi"));
    }
};

void BM_RawMessageStep(benchmark::State &run) {
    QByteArray chainKey = randomBytes(32);
    const QByteArray plain = kText.toUtf8();
    for (auto _ : run) {
        const QByteArray next = hmacSha256(chainKey, QByteArray(1, '\x01'));
        const QByteArray messageKey = hmacSha256(chainKey, QByteArray(1, '\x02'));
        benchmark::DoNotOptimize(AesGcm::seal(messageKey, plain));
        chainKey = next;
    }
}
BENCHMARK(BM_RawMessageStep);

void BM_RatchetEncrypt(benchmark::State &run) {
    Session session;
    for (auto _ : run)
        benchmark::DoNotOptimize(SignalProtocolService::ratchetEncrypt(session.a, kText));
}
BENCHMARK(BM_RatchetEncrypt);

void BM_RatchetDecrypt(benchmark::State &run) {
    Session session;
    std::deque<EncryptResult> pending;
    for (auto _ : run) {
        if (pending.empty()) {
            run.PauseTiming();
            for (int i = 0; i < 4096; ++i)
                pending.push_back(SignalProtocolService::ratchetEncrypt(session.a, kText));
            run.ResumeTiming();
        }
        benchmark::DoNotOptimize(decrypt(session.bob, session.b, pending.front()));
        pending.pop_front();
    }
}
BENCHMARK(BM_RatchetDecrypt);

// Every message answers the other side's last one, so each decryption runs a
// DH ratchet step (two X25519 agreements, a new key pair, two root steps).
void BM_RatchetDecryptWithDhStep(benchmark::State &run) {
    Session session;
    for (auto _ : run) {
        run.PauseTiming();
        decrypt(session.bob, session.b, SignalProtocolService::ratchetEncrypt(session.a, kText));
        const EncryptResult reply = SignalProtocolService::ratchetEncrypt(session.b, kText);
        run.ResumeTiming();
        benchmark::DoNotOptimize(decrypt(session.alice, session.a, reply));
    }
}
BENCHMARK(BM_RatchetDecryptWithDhStep)->Iterations(2000);

// The first encryption after a DH step runs on the fresh sending chain.
void BM_RatchetEncryptAfterDhStep(benchmark::State &run) {
    Session session;
    for (auto _ : run) {
        run.PauseTiming();
        decrypt(session.bob, session.b, SignalProtocolService::ratchetEncrypt(session.a, kText));
        decrypt(session.alice, session.a, SignalProtocolService::ratchetEncrypt(session.b, kText));
        run.ResumeTiming();
        benchmark::DoNotOptimize(SignalProtocolService::ratchetEncrypt(session.a, kText));
    }
}
BENCHMARK(BM_RatchetEncryptAfterDhStep)->Iterations(2000);

void BM_X3dhInitiation(benchmark::State &run) {
    Peer alice, bob;
    alice.bundles->reply = {200, bob.bundle()};
    for (auto _ : run)
        benchmark::DoNotOptimize(
            now(alice.service->initiateSession("bob", "pc", alice.identity.privateKey, alice.identity.publicKey)));
}
BENCHMARK(BM_X3dhInitiation);

// One message for ten devices: a ratchet step and an envelope per device.
// With `withFrameText` the compact JSON text of the ten envelopes is made too
// (the live connection's share of the work).
void fanOutToTenDevices(benchmark::State &run, bool withFrameText) {
    std::vector<std::unique_ptr<Session>> sessions;
    for (int i = 0; i < 10; ++i)
        sessions.push_back(std::make_unique<Session>());
    for (auto _ : run) {
        Json envelopes = Json::array();
        for (size_t i = 0; i < sessions.size(); ++i) {
            const EncryptResult result = SignalProtocolService::ratchetEncrypt(sessions[i]->a, kText);
            envelopes.push_back(MessageEnvelope{QString::number(i), result.ciphertext, result.header}.toJson());
        }
        if (withFrameText) benchmark::DoNotOptimize(dumpJson(envelopes));
        benchmark::DoNotOptimize(envelopes);
    }
}
void BM_EnvelopeFanOut10(benchmark::State &run) { fanOutToTenDevices(run, false); }
BENCHMARK(BM_EnvelopeFanOut10)->Unit(benchmark::kMicrosecond);
void BM_EnvelopeFanOut10WithFrameText(benchmark::State &run) { fanOutToTenDevices(run, true); }
BENCHMARK(BM_EnvelopeFanOut10WithFrameText)->Unit(benchmark::kMicrosecond);

// The same with each session loaded from and saved to its stored JSON, as
// the session layer does around every operation.
void BM_EnvelopeFanOut10WithStateStorage(benchmark::State &run) {
    std::vector<std::unique_ptr<Session>> sessions;
    std::vector<QString> stored;
    for (int i = 0; i < 10; ++i) {
        sessions.push_back(std::make_unique<Session>());
        stored.push_back(sessions.back()->a.toJsonString());
    }
    for (auto _ : run) {
        Json envelopes = Json::array();
        for (size_t i = 0; i < sessions.size(); ++i) {
            RatchetState state = RatchetState::fromJsonString(stored[i]);
            const EncryptResult result = SignalProtocolService::ratchetEncrypt(state, kText);
            stored[i] = state.toJsonString();
            envelopes.push_back(MessageEnvelope{QString::number(i), result.ciphertext, result.header}.toJson());
        }
        benchmark::DoNotOptimize(dumpJson(envelopes));
    }
}
BENCHMARK(BM_EnvelopeFanOut10WithStateStorage)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace cv::crypto

// A backlog of incoming messages read at once, as when a conversation opens
// after a time offline: 2,000 envelopes of one partner device, each through
// the encryption service (its session lock, the ratchet state read from and
// written to the secure store around every message, the real double ratchet,
// the plaintext cache), then the decrypted conversation saved in the message
// store. Target: 2,000 messages per second per core or better, so the rates
// below are per second of the whole process's CPU time (the worker included).
//
// The secure store is the in-memory one: the desktop keychain's own round
// trips are not part of this figure.

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTemporaryDir>

#include "data/services/crypto/encryption_service.h"
#include "data/services/crypto/signal_protocol_service.h"
#include "data/services/history/message_store.h"
#include "domain/models/chat_message.h"
#include "platform/memory_secure_storage.h"
#include "support/crypto_bench_fakes.h"
#include "support/partner_session.h"
#include "util/encoding.h"

namespace cv {
namespace {

using namespace crypto;
using namespace bench;

constexpr int kBacklog = 2000;
const QString kPartnerUuid = QStringLiteral("5b2f7c1e-1d2a-4c1b-9a57-0c1e2d3f4a5b");
const QString kPartnerDevice = QStringLiteral("0d9c8b7a-6f5e-4d3c-2b1a-0f9e8d7c6b5a");
const QString kScope = QStringLiteral("bench");

// This device: the encryption service and the message store over an
// in-memory secure store that starts with the given entries.
struct Device {
    explicit Device(const QMap<QString, QString> &entries) {
        for (auto it = entries.begin(); it != entries.end(); ++it)
            secure->setEntry(it.key(), it.value());
        auto storage = std::make_shared<ScopedSecureStorage>(scope, secure);
        auto identity = std::make_shared<DeviceIdentity>(storage);
        auto api = std::make_shared<ApiClient>(std::make_shared<NoSession>(), ApiClientHooks{});
        encryption = std::make_shared<EncryptionService>(api, storage, identity, std::make_shared<NoBackup>());
        await(identity->ensure());
    }

    std::shared_ptr<platform::MemorySecureStorage> secure = std::make_shared<platform::MemorySecureStorage>();
    std::shared_ptr<StorageScope> scope = std::make_shared<StorageScope>(kScope);
    std::shared_ptr<EncryptionService> encryption;
};

// The partner's 2,000 messages, written after an answered opening, so the
// first of them also brings a DH step; and this device's stored keys and
// session at that moment.
struct Backlog {
    QMap<QString, QString> deviceEntries;
    std::vector<EncryptResult> envelopes;

    Backlog() {
        PartnerSession partner(kScope);
        Device device(partner.deviceKeys());
        envelopes = partner.write(*device.encryption, kPartnerUuid, kPartnerDevice, kBacklog);
        deviceEntries = device.secure->entries();
    }
};

const Backlog &backlog() {
    static const Backlog instance;
    return instance;
}

// The server form of message i, as the chat history answer gives it.
ChatMessage serverMessage(int i, const EncryptResult &envelope) {
    ChatMessage message;
    message.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
    message.senderId = QStringLiteral("8e1d2c3b-4a59-4687-9a0b-1c2d3e4f5a6b");
    message.recipientId = QStringLiteral("2a3b4c5d-6e7f-4081-9a2b-3c4d5e6f7a8b");
    message.content = envelope.ciphertext;
    message.ratchetHeader = envelope.header;
    message.encrypted = true;
    message.senderDeviceId = kPartnerDevice;
    message.timestamp = DateTime::fromMs(1'780'000'000'000 + i * 1000LL, true);
    return message;
}

// Every message started at once and read in order, as a chat reads a loaded
// history; then, with `store`, the conversation saved newest first.
QCoro::Task<int> readBacklog(std::shared_ptr<EncryptionService> encryption, std::vector<ChatMessage> messages,
                             MessageStore *store) {
    std::vector<QCoro::Task<IncomingResult>> running;
    running.reserve(messages.size());
    for (const ChatMessage &message : messages)
        running.push_back(encryption->envelopes().decryptIncoming(message.content, message.encrypted, false,
                                                                  message.messageType, message.ratchetHeader,
                                                                  kPartnerUuid, message.senderDeviceId));
    int read = 0;
    for (size_t i = 0; i < running.size(); ++i) {
        const IncomingResult result = co_await std::move(running[i]);
        if (result.decrypted) ++read;
        messages[i] = messages[i].copyWith({.content = result.content, .encrypted = false});
    }
    if (store) {
        std::vector<Json> stored;
        stored.reserve(messages.size());
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            stored.push_back(it->toJson());
        co_await store->save(QStringLiteral("roulette_8e1d2c3b-4a59-4687-9a0b-1c2d3e4f5a6b"), std::move(stored));
    }
    co_return read;
}

void runBacklog(benchmark::State &state, bool store) {
    const Backlog &input = backlog();
    std::vector<ChatMessage> messages;
    for (int i = 0; i < kBacklog; ++i)
        messages.push_back(serverMessage(i, input.envelopes[size_t(i)]));
    QTemporaryDir folder;
    for (auto _ : state) {
        state.PauseTiming();
        auto device = std::make_unique<Device>(input.deviceEntries);
        MessageStore messageStore(std::make_shared<EncryptionKey>(device->encryption), device->scope,
                                  [&folder] { return std::optional<QString>(folder.path()); });
        state.ResumeTiming();
        const int read = await(readBacklog(device->encryption, messages, store ? &messageStore : nullptr));
        if (read != kBacklog) state.SkipWithError("not every message was read");
        state.PauseTiming();
        device.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBacklog);
}

void BM_Backlog2000DecryptAndStore(benchmark::State &state) { runBacklog(state, true); }
BENCHMARK(BM_Backlog2000DecryptAndStore)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The decryptions alone.
void BM_Backlog2000Decrypt(benchmark::State &state) { runBacklog(state, false); }
BENCHMARK(BM_Backlog2000Decrypt)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
} // namespace cv

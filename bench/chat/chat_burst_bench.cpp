// A chat controller that receives a burst of 1,000 text frames of its
// partner at once, as after a reconnect: each frame decoded, decrypted
// through the encryption service (session lock, ratchet state read from and
// written to the secure store, the double ratchet), put at the front of the
// conversation and the conversation saved; listeners notified. Target: 2,000
// messages per second per core or better, so the rate is per second of the
// whole process's CPU time (the background worker included). The time ends
// when the stored conversation has been read back (reads wait for the
// save before them), so the save is counted in full.
//
// The secure store is the in-memory one: the desktop keychain's round trips
// are not part of this figure.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include "data/services/crypto/encryption_service.h"
#include "data/services/crypto/signal_protocol_service.h"
#include "data/services/history/archive_service.h"
#include "data/services/history/message_store.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/storage/preferences_store.h"
#include "data/services/storage/scoped_prefs.h"
#include "platform/memory_secure_storage.h"
#include "support/crypto_bench_fakes.h"
#include "support/partner_session.h"
#include "ui/chatkit/engine/base_chat_controller.h"
#include "util/encoding.h"

namespace cv {
namespace {

using namespace crypto;
using namespace bench;

constexpr int kBurst = 1000;
const QString kPartnerUuid = QStringLiteral("5b2f7c1e-1d2a-4c1b-9a57-0c1e2d3f4a5b");
const QString kPartnerDevice = QStringLiteral("0d9c8b7a-6f5e-4d3c-2b1a-0f9e8d7c6b5a");
const QString kPartnerId = QStringLiteral("8e1d2c3b-4a59-4687-9a0b-1c2d3e4f5a6b");
const QString kMyId = QStringLiteral("2a3b4c5d-6e7f-4081-9a2b-3c4d5e6f7a8b");
const QString kScope = QStringLiteral("bench");

class NoTokens : public LiveTokenSource {
public:
    QCoro::Task<std::optional<QString>> ensureValidToken() override { co_return std::nullopt; }
    std::optional<qint64> timeUntilExpiryMs(const QString &) override { return std::nullopt; }
};

class FixedDevice : public LiveDeviceIdSource {
public:
    QCoro::Task<QString> ensureDeviceId() override { co_return QStringLiteral("bench-device"); }
};

class NoNavigator : public LiveNavigator {
public:
    void replaceStack(const QString &) override {}
};

// The chat of the benchmark: the partner is fixed and nothing is subscribed
// (the frames are handed in as the subscription would hand them).
class BurstChat final : public chat::BaseChatController {
public:
    template <typename T, typename... Args> friend std::shared_ptr<T> chat::makeController(Args &&...args);
    QString myId() const override { return kMyId; }
    std::optional<QString> partnerIdentityId() const override { return kPartnerId; }
    std::optional<QString> partnerUserUuid() const override { return kPartnerUuid; }

private:
    explicit BurstChat(chat::ChatServices services) : BaseChatController(std::move(services)) {}
    void subscribeToChannels() override {}
};

// This installation: encryption, message store, archive and chat histories
// over an in-memory secure store that starts with the given entries.
struct Installation {
    Installation(const QMap<QString, QString> &entries, const QString &folder) {
        for (auto it = entries.begin(); it != entries.end(); ++it)
            secure->setEntry(it.key(), it.value());
        auto storage = std::make_shared<ScopedSecureStorage>(scope, secure);
        services.device = std::make_shared<DeviceIdentity>(storage);
        auto api = std::make_shared<ApiClient>(std::make_shared<NoSession>(), ApiClientHooks{});
        services.encryption =
            std::make_shared<EncryptionService>(api, storage, services.device, std::make_shared<NoBackup>());
        await(services.device->ensure());
        auto keys = std::make_shared<EncryptionKey>(services.encryption);
        auto prefs = std::make_shared<ScopedPrefs>(scope, PreferencesStore::inMemory());
        store = std::make_shared<MessageStore>(keys, scope, [folder] { return std::optional<QString>(folder); });
        services.chats =
            std::make_shared<ChatListService>(api, prefs, store, std::make_shared<ArchiveService>(api, keys, prefs));
        services.live = std::make_shared<WebSocketService>(
            std::make_shared<NoTokens>(), std::make_shared<FixedDevice>(), std::make_shared<NoNavigator>());
    }

    std::shared_ptr<platform::MemorySecureStorage> secure = std::make_shared<platform::MemorySecureStorage>();
    std::shared_ptr<StorageScope> scope = std::make_shared<StorageScope>(kScope);
    std::shared_ptr<MessageStore> store;
    chat::ChatServices services;
};

// The partner's 1,000 messages, written after an answered opening, and this
// installation's stored keys and session at that moment.
struct Burst {
    QMap<QString, QString> entries;
    std::vector<EncryptResult> envelopes;

    Burst() {
        PartnerSession partner(kScope);
        QTemporaryDir folder;
        Installation device(partner.deviceKeys(), folder.path());
        envelopes = partner.write(*device.services.encryption, kPartnerUuid, kPartnerDevice, kBurst);
        entries = device.secure->entries();
    }
};

const Burst &burst() {
    static const Burst instance;
    return instance;
}

// Frame i as "/user/queue/messages" delivers it.
Json frameOf(int i, const EncryptResult &envelope, const QString &deviceId) {
    return {{"id", QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')).toStdString()},
            {"sender_id", kPartnerId.toStdString()},
            {"recipient_id", kMyId.toStdString()},
            {"timestamp", DateTime::fromMs(1'780'000'000'000 + i * 1000LL, true).toIso8601().toStdString()},
            {"is_read", false},
            {"message_type", "TEXT"},
            {"reactions", Json::array()},
            {"envelopes", Json::array({{{"device_id", deviceId.toStdString()},
                                        {"ciphertext", envelope.ciphertext.toStdString()},
                                        {"ratchet_header", envelope.header.toStdString()}}})},
            {"sender_device_id", kPartnerDevice.toStdString()},
            {"deleted_for_all", false}};
}

void BM_ChatBurst1000IncomingTextFrames(benchmark::State &state) {
    const Burst &input = burst();
    QTemporaryDir folder;
    quint64 notifications = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto device = std::make_unique<Installation>(input.entries, folder.path());
        const QString deviceId = *device->services.device->cachedId();
        std::vector<Json> frames;
        frames.reserve(kBurst);
        for (int i = 0; i < kBurst; ++i)
            frames.push_back(frameOf(i, input.envelopes[size_t(i)], deviceId));
        auto chat = chat::makeController<BurstChat>(device->services);
        int heard = 0;
        chat->addListener([&heard] { ++heard; });
        state.ResumeTiming();

        for (const Json &frame : frames)
            chat->receiveMessagesFrame(frame);
        while (chat->messages().size() < kBurst || chat->hasPendingNotification())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const auto stored = await(device->store->load(ChatListService::conversationKey(kPartnerId)));
        if (!stored || stored->size() != size_t(kBurst)) state.SkipWithError("the conversation was not stored whole");
        if (chat->messages().front().content != QLatin1String("Message number 999: how was your day? Mine was "
                                                              "long but good."))
            state.SkipWithError("the newest message was not read");

        state.PauseTiming();
        notifications += quint64(heard);
        chat->dispose();
        chat.reset();
        device.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
    state.counters["notifications_per_burst"] = double(notifications) / double(state.iterations());
}
BENCHMARK(BM_ChatBurst1000IncomingTextFrames)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
} // namespace cv

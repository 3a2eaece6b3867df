/*
 * Assembles what a chat page needs for media: bubble services with key handling, a voice recorder
 * factory and an image picker. Missing pieces are left out instead of failing, so a page gets a
 * null media service, a null recorder or no picked file. Plugins are looked up at each use, while
 * the encryption service and the fetcher are fixed when the bubble services are built.
 */
#include "app/wiring/chat_screen_wiring.h"

#include "data/services/core/injector.h"
#include "data/services/core/logger.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/media/media_fetcher.h"
#include "platform/audio_recorder_plugin.h"
#include "platform/file_selector_plugin.h"
#include "platform/plugin_registry.h"
#include "ui/chatkit/widgets/platform_chat_media.h"
#include "ui/chatkit/widgets/rich_bubble_body.h"

namespace cv {

namespace {

// No plugin and an empty selection both give nullopt, so the caller cannot tell them apart. Of
// several files only the first is used.
QCoro::Task<std::optional<QString>> pickOne(std::shared_ptr<platform::FileSelectorPlugin> plugin) {
    if (!plugin) co_return std::nullopt;
    const QStringList files = co_await plugin->pickImages(false);
    if (files.isEmpty()) co_return std::nullopt;
    co_return files.first();
}

} // namespace

ui::ChatBubbleServices chatBubbleServicesFrom(Injector &locator) {
    ui::ChatBubbleServices services;
    std::shared_ptr<EncryptionService> encryption =
        locator.isRegistered<EncryptionService>() ? locator.get<EncryptionService>() : nullptr;
    ui::chat::MediaKeyHooks keys;
    // Without an encryption service the three key hooks stay empty functions, and the media object
    // is still built with them.
    if (encryption) {
        keys.cacheFileKey = [encryption](const QString &url, const QString &key) {
            // Failures end here in the log, so a key that cannot be stored does not throw into the
            // code that shows the bubble.
            try {
                encryption->envelopes().cacheFileKey(url, key);
            } catch (const std::exception &error) {
                Logger::error(QStringLiteral("Media key not kept"), QString::fromUtf8(error.what()));
            }
        };
        keys.hasFileKey = [encryption](const QString &url) { return encryption->envelopes().hasFileKey(url); };
        // An exception during decryption becomes nullopt, which is how the caller learns that
        // there are no readable bytes for this address.
        keys.decrypt = [encryption](const QByteArray &bytes, const QString &url) -> std::optional<QByteArray> {
            try {
                return encryption->envelopes().decryptFileBytes(bytes, url);
            } catch (const std::exception &error) {
                Logger::error(QStringLiteral("Media could not be decrypted"), QString::fromUtf8(error.what()));
                return std::nullopt;
            }
        };
    }
    if (locator.isRegistered<media::MediaFetcher>())
        services.media =
            std::make_shared<ui::chat::PlatformChatMedia>(locator.get<media::MediaFetcher>(), std::move(keys));
    services.newPlayer = ui::chat::platformPlayerFactory();
    services.richBody = ui::messageContentBody;
    return services;
}

std::function<std::unique_ptr<ui::VoiceRecorder>()> voiceRecorderFactory() {
    // The factory itself is always valid; it is the recorder it returns that may be null, so
    // callers must test each result.
    return []() -> std::unique_ptr<ui::VoiceRecorder> {
        auto plugin = platform::plugins().find<platform::AudioRecorderPlugin>();
        if (!plugin) return nullptr;
        return std::make_unique<ui::chat::PlatformVoiceRecorder>(std::move(plugin));
    };
}

std::function<QCoro::Task<std::optional<QString>>()> chatImagePicker() {
    return [] { return pickOne(platform::plugins().find<platform::FileSelectorPlugin>()); };
}

} // namespace cv

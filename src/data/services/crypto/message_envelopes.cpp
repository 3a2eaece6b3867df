/*
 * Encrypts one text separately for each target device, turns incoming messages into displayable
 * content, and seals and opens media files. Sending collects the device lists, starts one
 * encryption per device and gathers the results; a device that fails is dropped and its session
 * reset. Receiving a media message yields a url and a file key, and the key is cached under that
 * url for decryptFileBytes to find later. Both directions use the same session layer, held with
 * the key cache in Shared.
 */
#include "data/services/crypto/message_envelopes.h"

#include <QHash>

#include "data/services/core/logger.h"
#include "data/services/crypto/aes_gcm.h"
#include "data/services/crypto/crypto_error.h"
#include "data/services/crypto/random_source.h"
#include "data/services/media/media_url_policy.h"
#include "util/encoding.h"

namespace cv::crypto {

// fileKeys and fileKeyOrder hold the same urls, each once in the order list with the oldest in
// front. Change them together, or eviction misses entries.
struct MessageEnvelopes::Shared {
    std::shared_ptr<SessionLayer> sessions;
    std::shared_ptr<DeviceDirectory> devices;
    QHash<QString, QByteArray> fileKeys;
    std::deque<QString> fileKeyOrder;
};

namespace {

using Shared = MessageEnvelopes::Shared;

struct Target {
    QString userUuid;
    QString deviceId;
};

// One of the two is set: the envelope on success, the error text on failure.
struct Outcome {
    std::optional<MessageEnvelope> envelope;
    std::optional<QString> failure;
};

// Turns an exception into an Outcome, so one unreachable device does not abort the others. The
// parameters are taken by value because the coroutine outlives the loop that starts it.
QCoro::Task<Outcome> encryptForTarget(std::shared_ptr<Shared> shared, QString plainText, Target target) {
    Outcome outcome;
    try {
        const EncryptResult result =
            co_await shared->sessions->encryptMessage(plainText, target.userUuid, target.deviceId);
        outcome.envelope = MessageEnvelope{target.deviceId, result.ciphertext, result.header};
    } catch (const std::exception &error) {
        outcome.failure = QString::fromUtf8(error.what());
    }
    co_return outcome;
}

// Evicts by age of first insertion, not by last use. With 200 urls cached, a new one pushes out
// the oldest, while a known url gets its new key and keeps its place, which avoids a second entry
// in the order list.
void rememberFileKey(Shared &shared, const QString &url, const QByteArray &key) {
    if (shared.fileKeys.contains(url)) {
        shared.fileKeys[url] = key;
        return;
    }
    while (int(shared.fileKeys.size()) >= MessageEnvelopes::kMediaKeyCacheLimit && !shared.fileKeyOrder.empty()) {
        shared.fileKeys.remove(shared.fileKeyOrder.front());
        shared.fileKeyOrder.pop_front();
    }
    shared.fileKeys.insert(url, key);
    shared.fileKeyOrder.push_back(url);
}

} // namespace

MessageEnvelopes::MessageEnvelopes(std::shared_ptr<SessionLayer> sessions, std::shared_ptr<DeviceDirectory> devices)
    : _shared(std::make_shared<Shared>()) {
    _shared->sessions = std::move(sessions);
    _shared->devices = std::move(devices);
}

QCoro::Task<QList<MessageEnvelope>> MessageEnvelopes::encryptForAllDevices(QString plainText, QString partnerUuid) {
    auto shared = _shared;
    // The three lookups run at the same time.
    auto ownUuidTask = shared->devices->ownUserUuid();
    auto deviceIdTask = shared->devices->ownDeviceId();
    auto partnerDevicesTask = shared->devices->fetchDeviceIds(partnerUuid);
    const std::optional<QString> ownUuid = co_await std::move(ownUuidTask);
    const QString ownDeviceId = co_await std::move(deviceIdTask);
    const QStringList partnerDevices = co_await std::move(partnerDevicesTask);

    QList<Target> targets;
    for (const QString &deviceId : partnerDevices)
        targets.append({partnerUuid, deviceId});
    Logger::debug(QStringLiteral("encryptForAllDevices: partner=%1 devices=%2")
                      .arg(partnerUuid, QString::number(partnerDevices.size())));
    // Without the own uuid the message still goes to the partner's devices; the user's other
    // devices get no envelope.
    if (ownUuid) {
        const QStringList ownDevices = co_await shared->devices->fetchDeviceIds(*ownUuid);
        for (const QString &deviceId : ownDevices)
            if (deviceId != ownDeviceId) targets.append({*ownUuid, deviceId});
    }

    // The tasks start as they are created, so the encryptions overlap. Entry i belongs to
    // targets[i], which the loop below relies on to name the failed device.
    std::vector<QCoro::Task<Outcome>> running;
    for (const Target &target : targets)
        running.push_back(encryptForTarget(shared, plainText, target));
    QList<MessageEnvelope> envelopes;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const Outcome outcome = co_await std::move(running[size_t(i)]);
        if (outcome.envelope) {
            envelopes.append(*outcome.envelope);
            continue;
        }
        Logger::error(QStringLiteral("encryptForAllDevices: failed for device=%1 uuid=%2")
                          .arg(targets[i].deviceId, targets[i].userUuid),
                      outcome.failure);
        // The next message to that device starts a new session.
        try {
            // A failed reset is logged and passed over, so the results of the remaining devices
            // are still collected.
            co_await shared->sessions->deleteState(targets[i].userUuid, targets[i].deviceId);
        } catch (const std::exception &error) {
            Logger::error(QStringLiteral("encryptForAllDevices: session reset failed"),
                          QString::fromUtf8(error.what()));
        }
    }
    // One success is enough to return. An empty target list raises just as a failure on every
    // device does.
    if (envelopes.isEmpty())
        throw CryptoError("No recipient device could be encrypted for " + partnerUuid.toStdString());
    co_return envelopes;
}

QCoro::Task<QList<Json>> MessageEnvelopes::encryptEnvelopesJson(QString plainText, QString partnerUuid) {
    const QList<MessageEnvelope> envelopes = co_await encryptForAllDevices(plainText, partnerUuid);
    QList<Json> objects;
    for (const MessageEnvelope &envelope : envelopes)
        objects.append(envelope.toJson());
    co_return objects;
}

// In the result, changed tells whether content differs in kind from what came in, and decrypted
// whether it was really read. Errors raised while decrypting or parsing end in a placeholder, not
// in an exception.
QCoro::Task<IncomingResult> MessageEnvelopes::decryptIncoming(QString content, bool encrypted, bool isMine,
                                                              QString messageType, std::optional<QString> headerText,
                                                              std::optional<QString> senderUuid,
                                                              std::optional<QString> senderDeviceId) {
    auto shared = _shared;
    const std::optional<QString> thisDevice = shared->devices->cachedDeviceId();
    // A message without a sender device id counts as this device's own. Own messages from here
    // cannot be read back, since encryptForAllDevices makes no envelope for the sending device.
    const bool fromThisDevice = !senderDeviceId || (thisDevice && *senderDeviceId == *thisDevice);
    if (isMine && fromThisDevice) co_return IncomingResult{true, kOwnPlaceholder, false, std::nullopt};
    const QString placeholder = isMine ? kOwnPlaceholder : kPartnerPlaceholder;
    // Without the flag or the header there is nothing to decrypt, so the content passes through
    // unchanged, except that empty content shows the placeholder.
    if (!encrypted || !headerText) {
        if (content.isEmpty()) co_return IncomingResult{true, placeholder, false, std::nullopt};
        co_return IncomingResult{false, content, false, std::nullopt};
    }
    if (!senderUuid || !senderDeviceId) co_return IncomingResult{false, content, false, std::nullopt};

    std::optional<QString> failure;
    try {
        const QString plainText =
            co_await shared->sessions->decryptMessage(content, *headerText, *senderUuid, *senderDeviceId);
        if (messageType == QLatin1String("TEXT")) co_return IncomingResult{true, plainText, true, std::nullopt};
        // Types other than TEXT carry a JSON object as their plain text; its url becomes the
        // content.
        const Json media = parseJson(plainText.toUtf8());
        if (!media.is_object() || json::isMissing(media, "url") || json::isMissing(media, "file_key"))
            throw CryptoError("Media message without url or file_key");
        const QString url = json::string(media, "url");
        const QString fileKey = json::string(media, "file_key");
        // Checked before caching, so a key of the wrong length is refused here and not when the
        // file is opened.
        if (!fromBase64(fileKey) || fromBase64(fileKey)->size() != 32) throw CryptoError("Invalid file key");
        rememberFileKey(*shared, url, *fromBase64(fileKey));
        co_return IncomingResult{true, url, true, fileKey};
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    Logger::error(QStringLiteral("decryptIncoming failed"), failure);
    co_return IncomingResult{true, placeholder, false, std::nullopt};
}

QString MessageEnvelopes::generateFileKey() { return toBase64(randomBytes(32)); }

QByteArray MessageEnvelopes::encryptFileBytes(const QByteArray &bytes, const QString &base64Key) {
    return AesGcm::seal(fromBase64OrThrow(base64Key, "Invalid file key"), bytes);
}

// For a key known without decrypting a message, such as one from generateFileKey. Text that is not
// base64 or has the wrong length raises and leaves the cache as it was.
void MessageEnvelopes::cacheFileKey(const QString &url, const QString &base64Key) {
    const QByteArray key = fromBase64OrThrow(base64Key, "Invalid file key");
    if (key.size() != AesGcm::kKeyLength) throw CryptoError("Invalid file key");
    rememberFileKey(*_shared, url, key);
}

bool MessageEnvelopes::hasFileKey(const QString &url) const { return _shared->fileKeys.contains(url); }

// A url whose key was evicted or cleared raises until its key is cached again. Input too short for
// the combined form is refused before decryption.
QByteArray MessageEnvelopes::decryptFileBytes(const QByteArray &bytes, const QString &url) const {
    const auto it = _shared->fileKeys.constFind(url);
    if (it == _shared->fileKeys.constEnd())
        throw CryptoError("No file key cached for " + media::urlForLog(QUrl(url)).toStdString());
    if (bytes.size() < AesGcm::kMinCombinedLength) throw CryptoError("Invalid encrypted data");
    return AesGcm::open(*it, bytes);
}

void MessageEnvelopes::clearFileKeys() {
    _shared->fileKeys.clear();
    _shared->fileKeyOrder.clear();
}

} // namespace cv::crypto

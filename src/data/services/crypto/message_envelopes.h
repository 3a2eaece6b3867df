#pragma once
// Envelopes of one message for every device of the partner and every other
// device of the user, message-level decryption with the placeholders of
// unreadable messages, and the keys of encrypted media files.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/crypto/session_layer.h"
#include "domain/models/message_envelope.h"

namespace cv::crypto {

// Who the devices are: the key server's device lists, the own account's uuid
// and this device's id.
class DeviceDirectory {
public:
    virtual ~DeviceDirectory() = default;
    // Any status but 200 gives an empty list; network failures and a body
    // that is not a list are raised.
    virtual QCoro::Task<QStringList> fetchDeviceIds(QString userUuid) = 0;
    // Nothing when it cannot be found (the next call asks again).
    virtual QCoro::Task<std::optional<QString>> ownUserUuid() = 0;
    virtual QCoro::Task<QString> ownDeviceId() = 0;
    // This device's id as currently held in memory, if any.
    virtual std::optional<QString> cachedDeviceId() const = 0;
};

struct IncomingResult {
    bool changed = false;
    QString content;
    bool decrypted = false;
    std::optional<QString> fileKey;
};

inline const QString kOwnPlaceholder = QStringLiteral("🔒");
inline const QString kPartnerPlaceholder = QStringLiteral("[Message could not be decrypted]");

class MessageEnvelopes {
public:
    static constexpr int kMediaKeyCacheLimit = 200;

    MessageEnvelopes(std::shared_ptr<SessionLayer> sessions, std::shared_ptr<DeviceDirectory> devices);

    QCoro::Task<QList<MessageEnvelope>> encryptForAllDevices(QString plainText, QString partnerUuid);
    QCoro::Task<QList<Json>> encryptEnvelopesJson(QString plainText, QString partnerUuid);

    QCoro::Task<IncomingResult> decryptIncoming(QString content, bool encrypted, bool isMine, QString messageType,
                                                std::optional<QString> headerText, std::optional<QString> senderUuid,
                                                std::optional<QString> senderDeviceId);

    static QString generateFileKey();
    static QByteArray encryptFileBytes(const QByteArray &bytes, const QString &base64Key);
    void cacheFileKey(const QString &url, const QString &base64Key);
    bool hasFileKey(const QString &url) const;
    // Throws "No file key cached for <url>" or "Invalid encrypted data".
    QByteArray decryptFileBytes(const QByteArray &bytes, const QString &url) const;
    // Empties the media-key cache (account switch, logout).
    void clearFileKeys();

    struct Shared;

private:
    std::shared_ptr<Shared> _shared;
};

} // namespace cv::crypto

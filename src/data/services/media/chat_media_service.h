#pragma once
// The REST part of the encrypted media road. Images and voice notes are
// encrypted on the sending device; this service uploads only the ciphertext
// and answers its download address, and tells the server that a one-time
// image or voice note has been opened. It never sees a key or a plaintext
// byte. Every failure is raised: the callers log it and leave the message
// as it was (an upload failure marks the message failed).

#include <QByteArray>
#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

#include "data/services/api/api_client.h"

namespace cv {

class ChatMediaService {
public:
    explicit ChatMediaService(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

    // Uploads an already encrypted file and answers its download address.
    // Any status but 200 raises "Encrypted upload failed: <status> <body>".
    QCoro::Task<QString> uploadEncryptedBytes(QByteArray bytes, QString fileName);
    // Marks a one-time roulette or private message opened; 200 and 204
    // succeed, anything else raises "Failed to mark message viewed: <status>".
    QCoro::Task<void> markChatMessageViewed(QString messageId);
    // The same for a Safespace message ("Failed to mark SafeSpace message
    // viewed: <status>").
    QCoro::Task<void> markSafeSpaceMessageViewed(QString messageId);

private:
    std::shared_ptr<ApiClient> _api;
};

} // namespace cv

#pragma once
// Reading an EDIT frame of the Safespace channel; the Safespace chat and the
// private chat's Safespace side apply it each to their own list.

#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "domain/models/safe_space_message.h"
#include "util/date_time.h"
#include "util/json.h"

namespace cv {
class EncryptionService;
}

namespace cv::chat {

struct SafespaceEdit {
    QString content;
    DateTime editedAt;
};

// `old` as `frame` edits it: the edit time the frame names (now when it names
// none or cannot be read) and the text of this device's envelope, decrypted
// (the old text when the frame holds no envelope for this device). None when
// that envelope does not decrypt: the edit is dropped.
QCoro::Task<std::optional<SafespaceEdit>> readSafespaceEdit(Json frame, SafeSpaceMessage old,
                                                            std::optional<QString> deviceId,
                                                            std::optional<QString> sender,
                                                            std::shared_ptr<EncryptionService> encryption);

} // namespace cv::chat

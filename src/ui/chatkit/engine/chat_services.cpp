/*
 * Answers the device id from memory, or none without a device service.
 */
#include "ui/chatkit/engine/chat_services.h"

#include "data/services/storage/device_identity.h"

namespace cv::chat {

std::optional<QString> ChatServices::deviceId() const { return device ? device->cachedId() : std::nullopt; }

} // namespace cv::chat

#pragma once
// Delivery state of the user's own message.

#include <QString>

namespace cv {

enum class SendStatus { sent, sending, failed };

namespace send_status {
// "sent", "sending" or "failed", as written in JSON.
QString name(SendStatus status);
// The member whose name equals `text` exactly; anything else gives sent.
SendStatus fromName(const QString &text);
// "SendStatus." followed by the name.
QString toString(SendStatus status);
} // namespace send_status

} // namespace cv

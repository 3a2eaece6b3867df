/*
 * Maps the send status to its JSON name and back. The value sent is the fallback both ways: name
 * ends on it after the switch, and fromName gives it for unknown text.
 */
#include "domain/models/send_status.h"

namespace cv::send_status {

QString name(SendStatus status) {
    switch (status) {
    case SendStatus::sending:
        return QStringLiteral("sending");
    case SendStatus::failed:
        return QStringLiteral("failed");
    case SendStatus::sent:
        break;
    }
    return QStringLiteral("sent");
}

SendStatus fromName(const QString &text) {
    if (text == QLatin1String("sending")) return SendStatus::sending;
    if (text == QLatin1String("failed")) return SendStatus::failed;
    return SendStatus::sent;
}

QString toString(SendStatus status) { return QStringLiteral("SendStatus.") + name(status); }

} // namespace cv::send_status

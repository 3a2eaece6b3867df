// Sessions ended by the server side alone, as a lost network ends them: the
// client learns it from the closing socket and reconnects on its own.

#include "core/stomp_broker.h"

namespace cv::backend {

int StompBroker::dropSessions(const QString &accountUuid, const QString &deviceId) {
    int dropped = 0;
    for (auto &[id, session] : _sessions) {
        if (session->sender.accountUuid != accountUuid || session->ending) continue;
        if (!deviceId.isEmpty() && session->sender.deviceId != deviceId) continue;
        // Nothing more is read or delivered; the session goes once the socket has closed.
        session->ending = true;
        if (session->socket) session->socket->close(1001, "going away");
        ++dropped;
    }
    return dropped;
}

} // namespace cv::backend

#pragma once
// What a live connection receives, seen from the test: a recorder of one
// destination's frames, and a probe of the account behind a connection.

#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/backend_server.h"
#include "data/services/live/web_socket_service.h"
#include "support/e2e/e2e_wait.h"
#include "util/json.h"

namespace cv::e2e {

// Records every frame a live connection delivers on one destination.
class FrameRecorder {
public:
    FrameRecorder(WebSocketService &live, const QString &destination);
    ~FrameRecorder();
    QList<Json> frames() const { return *_frames; }

private:
    // Shared with the listener, which may outlive the recorder in the service.
    std::shared_ptr<QList<Json>> _frames = std::make_shared<QList<Json>>();
    WebSocketService::Unsubscribe _unsubscribe;
};

// The account behind a live connection as the broker sees it: the broker
// sends a probe to each candidate's user queue until one arrives. A frame on
// a user queue reaches only sessions of that account, so the first arrival
// names it; and since a connection's frames are handled in order, every
// subscription the connection made before the probe is in place at the
// broker by then. Empty when nothing arrives within the time limit.
std::optional<QString> accountBehind(backend::BackendServer &server, WebSocketService &live,
                                     const QStringList &candidates, int timeoutMs = kWaitMs);

} // namespace cv::e2e

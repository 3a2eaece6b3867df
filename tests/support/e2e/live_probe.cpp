/*
 * Listens on a destination of a live connection and, on top of that, finds the account behind a
 * connection by sending each candidate a frame that carries its own name.
 */
#include "support/e2e/live_probe.h"

#include <QElapsedTimer>

namespace cv::e2e {

FrameRecorder::FrameRecorder(WebSocketService &live, const QString &destination) {
    auto frames = _frames;
    _unsubscribe = live.subscribe(destination, [frames](const StompFrame &frame) {
        // A frame without a body leaves no entry, so frames() can hold fewer items than were
        // delivered.
        if (!frame.body.isEmpty()) frames->append(parseJson(frame.body));
    });
}

FrameRecorder::~FrameRecorder() {
    if (_unsubscribe) _unsubscribe();
}

std::optional<QString> accountBehind(backend::BackendServer &server, WebSocketService &live,
                                     const QStringList &candidates, int timeoutMs) {
    static int probes = 0;
    // The counter gives each call its own destination, ending in 1, then 2, so late answers to one
    // probe cannot reach the next.
    const QString destination = QStringLiteral("/user/queue/e2e-probe-%1").arg(++probes);
    FrameRecorder recorder(live, destination);
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < timeoutMs) {
        for (const QString &account : candidates)
            server.broker().sendToUser(account, destination, {{"account", account}});
        // The subscription may still be on its way: ask again until it is there.
        if (waitFor([&] { return !recorder.frames().isEmpty(); }, 100))
            return json::string(recorder.frames().first(), "account");
    }
    return std::nullopt;
}

} // namespace cv::e2e

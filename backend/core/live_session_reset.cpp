// The session-repair relay: a device that cannot decrypt a peer device's
// messages asks, through "/app/crypto/session-reset", that the peer drop its
// session. The order names the requester as the session knows it.

#include "core/live_frames.h"
#include "core/live_routes.h"

namespace cv::backend {

void registerSessionReset(StompBroker &broker, BackendContext &context) {
    broker.addRoute(QStringLiteral("/app/crypto/session-reset"),
                    [&broker, &context](const LiveSender &sender, const QString &, const QByteArray &bytes) {
                        const Json body = parseFrameBody(bytes);
                        const QString targetUser = frameText(body, "target_user_uuid");
                        const QString targetDevice = frameText(body, "target_device_id");
                        if (targetDevice.isEmpty() || !context.state.account(targetUser)) return;
                        broker.sendToUser(targetUser, QStringLiteral("/user/queue/crypto"),
                                          {{"type", "SESSION_RESET"},
                                           {"target_device_id", str(targetDevice)},
                                           {"from_user_uuid", str(sender.accountUuid)},
                                           {"from_device_id", str(sender.deviceId)}});
                    });
}

} // namespace cv::backend

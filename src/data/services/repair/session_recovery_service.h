#pragma once
// Repairs a pair of devices whose ratchet session is lost on one side (a new
// installation does not restore sessions): a device that cannot decrypt a
// peer device's messages asks that device, through the server, to drop its
// session, so the peer's next message starts a new X3DH session; and it drops
// its own session when a peer asks it to.
//
// Undecryptable messages from one device are gathered for 4 s, so one burst
// of failures sends one request, and only when no session has been set up
// meanwhile. Nothing here raises to its callers.

#include <QString>
#include <map>
#include <memory>

#include <qcoro/qcorotask.h>

#include "data/services/live/live_ports.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/repair/session_repair_ports.h"
#include "util/clock.h"
#include "util/json.h"
#include "util/lifetime_guard.h"

namespace cv {

class SessionRecoveryService {
public:
    static constexpr qint64 kRequestDelayMs = 4000;
    static constexpr const char *kRequestDestination = "/app/crypto/session-reset";
    static constexpr const char *kOrderQueue = "/user/queue/crypto";

    SessionRecoveryService(std::shared_ptr<WebSocketService> live, std::shared_ptr<SessionRepairCrypto> crypto,
                           std::shared_ptr<LiveDeviceIdSource> deviceIds);
    ~SessionRecoveryService();
    SessionRecoveryService(const SessionRecoveryService &) = delete;
    SessionRecoveryService &operator=(const SessionRecoveryService &) = delete;

    // Installs the reset hook (again) and listens for reset orders unless it
    // already does. Called once the user's identity is known.
    void start();
    // Cancels every pending request and stops listening; the hook stays. An
    // account switch calls it, so nothing of the previous account goes out.
    void reset();

    bool isStarted() const { return static_cast<bool>(_unsubscribe); }
    int pendingRequestCount() const { return int(_pending.size()); }

    // The session-reset hook: (re)starts the wait of that peer device.
    void _scheduleReset(const QString &userUuid, const QString &deviceId);
    // Sends the repair request unless a session with that device exists now.
    QCoro::Task<void> _sendResetIfStillBroken(QString userUuid, QString deviceId);
    // Carries out a reset order addressed to this device.
    QCoro::Task<void> _handleFrame(Json frame);

private:
    void _onFrame(const StompFrame &frame);

    std::shared_ptr<WebSocketService> _live;
    std::shared_ptr<SessionRepairCrypto> _crypto;
    std::shared_ptr<LiveDeviceIdSource> _deviceIds;
    // Pending request timers by "<user uuid>_<device id>".
    std::map<QString, TimerId> _pending;
    WebSocketService::Unsubscribe _unsubscribe;
    // Raised by reset: requests already being decided then are dropped.
    quint64 _generation = 0;
    LifetimeGuard _lifetime;
};

} // namespace cv

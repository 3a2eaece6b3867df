/*
 * Repairs encrypted sessions between two devices, in both directions. When the crypto layer
 * reports a session through the hook, a delayed request asks the peer's device to reset its side,
 * unless a session exists again by then. When such an order arrives on the queue for this device,
 * the local session with the sender is reset. start() connects both paths; reset() drops waiting
 * timers, leaves the queue and raises the generation, by which work already under way notices that
 * it belongs to the account before.
 */
#include "data/services/repair/session_recovery_service.h"

#include "data/services/core/logger.h"
#include "util/async.h"

namespace cv {

namespace {

// Gives each device of a user its own timer: user "u1" with device "7" becomes "u1_7".
QString peerKey(const QString &userUuid, const QString &deviceId) { return userUuid + QLatin1Char('_') + deviceId; }

// A text field of an order; a missing, empty or non-text value counts as absent.
QString orderText(const Json &frame, const char *key) {
    const auto it = frame.find(key);
    if (it == frame.end() || !it->is_string()) return {};
    return toQt(it->get<std::string>());
}

} // namespace

SessionRecoveryService::SessionRecoveryService(std::shared_ptr<WebSocketService> live,
                                               std::shared_ptr<SessionRepairCrypto> crypto,
                                               std::shared_ptr<LiveDeviceIdSource> deviceIds)
    : _live(std::move(live)), _crypto(std::move(crypto)), _deviceIds(std::move(deviceIds)) {}

// Expires the guard first, so that guarded callbacks and waiting coroutines no longer touch the
// object, then cancels the timers and leaves the queue.
SessionRecoveryService::~SessionRecoveryService() {
    _lifetime.expire();
    for (const auto &[key, timer] : _pending)
        Clock::instance().cancel(timer);
    if (_unsubscribe) _unsubscribe();
}

void SessionRecoveryService::start() {
    _crypto->setSessionResetHook(_lifetime.guard(
        [this](const QString &userUuid, const QString &deviceId) { _scheduleReset(userUuid, deviceId); }));
    // The queue is subscribed only once, however often this is called; after reset() the handle is
    // empty and the next call subscribes again.
    if (_unsubscribe) return;
    _unsubscribe = _live->subscribe(QString::fromLatin1(kOrderQueue),
                                    _lifetime.guard([this](const StompFrame &frame) { _onFrame(frame); }));
}

void SessionRecoveryService::reset() {
    // Cancelling timers does not reach coroutines that are already waiting; they compare this
    // number with the one they started with and give up.
    ++_generation;
    for (const auto &[key, timer] : _pending)
        Clock::instance().cancel(timer);
    _pending.clear();
    if (_unsubscribe) {
        // Takes the handle out and clears the member before the call, because start() reads an
        // empty handle as not subscribed.
        auto unsubscribe = std::move(_unsubscribe);
        _unsubscribe = nullptr;
        unsubscribe();
    }
}

// Each new report for the same device restarts the delay, so a burst leads to one request: reports
// at 0 and at half the delay send it at one and a half delays.
void SessionRecoveryService::_scheduleReset(const QString &userUuid, const QString &deviceId) {
    const QString key = peerKey(userUuid, deviceId);
    if (const auto it = _pending.find(key); it != _pending.end()) Clock::instance().cancel(it->second);
    _pending[key] = Clock::instance().schedule(kRequestDelayMs, _lifetime.guard([this, key, userUuid, deviceId] {
        // The timer has fired, so its entry goes first; a report that comes during the sending
        // then schedules a fresh one.
        _pending.erase(key);
        startDetached(_sendResetIfStillBroken(userUuid, deviceId), QStringLiteral("SessionRecovery: reset request"));
    }));
}

QCoro::Task<void> SessionRecoveryService::_sendResetIfStillBroken(QString userUuid, QString deviceId) {
    const LifetimeToken lifetime = _lifetime.token();
    auto crypto = _crypto;
    auto deviceIds = _deviceIds;
    auto live = _live;
    // Compared after the waits, and only once the lifetime token is known to be alive, because
    // _generation is a member of the service.
    const quint64 generation = _generation;
    try {
        // The peer may have started a new session in the meantime.
        const bool repaired = co_await crypto->hasSession(userUuid, deviceId);
        if (repaired) co_return;
        const QString ownDeviceId = co_await deviceIds->ensureDeviceId();
        // An account switch in between: the request belonged to the account before.
        if (!lifetime.alive() || _generation != generation) co_return;
        Logger::debug(QStringLiteral("SessionRecovery: requesting peer reset partner=") + userUuid +
                      QStringLiteral(" device=") + deviceId);
        Json request = Json::object();
        request["target_user_uuid"] = userUuid;
        request["target_device_id"] = deviceId;
        request["from_device_id"] = ownDeviceId;
        live->send(QString::fromLatin1(kRequestDestination), QString::fromUtf8(dumpJson(request)), true);
    } catch (...) {
        // A failed request is logged and not repeated; the next report from the hook schedules
        // another.
        Logger::error(QStringLiteral("SessionRecovery: reset request failed"), currentExceptionText());
    }
}

void SessionRecoveryService::_onFrame(const StompFrame &frame) {
    if (frame.body.isEmpty()) return;
    const std::optional<Json> body = tryParseJson(frame.body);
    if (!body || !body->is_object()) {
        Logger::error(QStringLiteral("SessionRecovery: frame decode failed"),
                      body ? QStringLiteral("not a JSON object") : QStringLiteral("malformed JSON"));
        return;
    }
    // The body is handed over by value, since the coroutine can outlast this frame.
    startDetached(_handleFrame(*body), QStringLiteral("SessionRecovery: reset order"));
}

// Carries out a peer's order. The texts are checked before the first wait, and the generation is
// compared just before the session is touched.
QCoro::Task<void> SessionRecoveryService::_handleFrame(Json frame) {
    const LifetimeToken lifetime = _lifetime.token();
    auto crypto = _crypto;
    auto deviceIds = _deviceIds;
    const quint64 generation = _generation;
    if (orderText(frame, "type") != QLatin1String("SESSION_RESET")) co_return;
    const QString targetDeviceId = orderText(frame, "target_device_id");
    const QString fromUserUuid = orderText(frame, "from_user_uuid");
    const QString fromDeviceId = orderText(frame, "from_device_id");
    // An order lacking one of the three ids cannot be matched to a device or a session, so it is
    // dropped without a log entry.
    if (targetDeviceId.isEmpty() || fromUserUuid.isEmpty() || fromDeviceId.isEmpty()) co_return;
    try {
        const QString ownDeviceId = co_await deviceIds->ensureDeviceId();
        // Orders for the user's other devices reach every session of the account.
        if (targetDeviceId != ownDeviceId) co_return;
        // The order reached the account that was active before a switch.
        if (!lifetime.alive() || _generation != generation) co_return;
        Logger::debug(QStringLiteral("SessionRecovery: resetting session with ") + fromUserUuid + QLatin1Char('/') +
                      fromDeviceId + QStringLiteral(" on peer request"));
        co_await crypto->resetSession(fromUserUuid, fromDeviceId);
    } catch (...) {
        Logger::error(QStringLiteral("SessionRecovery: reset failed"), currentExceptionText());
    }
}

} // namespace cv

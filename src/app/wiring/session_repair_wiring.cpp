/*
 * Lets session recovery work on the encryption service through a small port that forwards each
 * call. The adapter holds no session state of its own, so hooks and resets act on the one shared
 * EncryptionService.
 */
#include "app/wiring/session_repair_wiring.h"

#include "app/wiring/live_wiring.h"
#include "data/services/core/injector.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/repair/session_recovery_service.h"
#include "data/services/storage/device_identity.h"

namespace cv {

void EncryptionSessionRepair::setSessionResetHook(ResetHook hook) { _encryption->setSessionResetHook(std::move(hook)); }

QCoro::Task<bool> EncryptionSessionRepair::hasSession(QString userUuid, QString deviceId) {
    // Keeps the service alive in the coroutine frame, independent of this adapter, until the
    // answer arrives.
    auto encryption = _encryption;
    co_return co_await encryption->hasSession(std::move(userUuid), std::move(deviceId));
}

QCoro::Task<void> EncryptionSessionRepair::resetSession(QString userUuid, QString deviceId) {
    auto encryption = _encryption;
    co_await encryption->resetSession(std::move(userUuid), std::move(deviceId));
}

void registerSessionRecoveryService(Injector &locator) {
    locator.registerLazySingleton<SessionRecoveryService>([&locator] {
        // Reuses the live connection's device id adapter, so recovery and the connection get their
        // id from the same DeviceIdentity.
        return std::make_shared<SessionRecoveryService>(
            locator.get<WebSocketService>(),
            std::make_shared<EncryptionSessionRepair>(locator.get<EncryptionService>()),
            std::make_shared<DeviceIdentitySource>(locator.get<DeviceIdentity>()));
    });
}

} // namespace cv

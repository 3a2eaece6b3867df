#pragma once
// Session repair on top of the application's services, and its registration
// in the service locator.

#include <memory>

#include "data/services/repair/session_repair_ports.h"

namespace cv {

class EncryptionService;
class Injector;

class EncryptionSessionRepair final : public SessionRepairCrypto {
public:
    explicit EncryptionSessionRepair(std::shared_ptr<EncryptionService> encryption)
        : _encryption(std::move(encryption)) {}
    void setSessionResetHook(ResetHook hook) override;
    QCoro::Task<bool> hasSession(QString userUuid, QString deviceId) override;
    QCoro::Task<void> resetSession(QString userUuid, QString deviceId) override;

private:
    std::shared_ptr<EncryptionService> _encryption;
};

// Registers `SessionRecoveryService` as a lazy singleton over the
// `WebSocketService`, `EncryptionService` and `DeviceIdentity` registered by
// its first lookup.
void registerSessionRecoveryService(Injector &locator);

} // namespace cv

#include "app/wiring/encryption_wiring.h"

#include "data/services/api/api_client.h"
#include "data/services/auth/desktop_google_auth.h"
#include "data/services/backup/key_backup_service.h"
#include "data/services/core/injector.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/crypto/scoped_key_store.h"
#include "data/services/history/database_key_source.h"
#include "data/services/storage/device_identity.h"
#include "data/services/storage/scoped_secure_storage.h"

namespace cv {

namespace {
// The history services' database key is the encryption service's; looked up
// at each call so the key follows the active account.
class EncryptionDatabaseKeySource final : public DatabaseKeySource {
public:
    explicit EncryptionDatabaseKeySource(std::shared_ptr<EncryptionService> encryption)
        : _encryption(std::move(encryption)) {}
    QCoro::Task<QByteArray> databaseKey() override { return _encryption->getDatabaseKey(); }

private:
    std::shared_ptr<EncryptionService> _encryption;
};
} // namespace

void registerEncryptionServices(Injector &locator) {
    // The backup signs in to the cloud drive with a Google authorisation of
    // its own, whose credentials live in the account's secure scope.
    locator.registerLazySingleton<KeyBackupService>([&locator] {
        auto keys = std::make_shared<crypto::ScopedKeyStore>(locator.get<ScopedSecureStorage>());
        return std::make_shared<KeyBackupService>(std::make_shared<DesktopGoogleAuth>(std::move(keys)));
    });
    locator.registerLazySingleton<EncryptionService>([&locator] {
        return std::make_shared<EncryptionService>(locator.get<ApiClient>(), locator.get<ScopedSecureStorage>(),
                                                   locator.get<DeviceIdentity>(), locator.get<KeyBackupService>());
    });
    locator.registerLazySingleton<DatabaseKeySource>(
        [&locator] { return std::make_shared<EncryptionDatabaseKeySource>(locator.get<EncryptionService>()); });
}

} // namespace cv

/*
 * Creates the storage services in dependency order and puts them into the process-wide injector as
 * ready instances. The scope comes first because secure storage, preferences and the account
 * manager are all built on it.
 */
#include "app/wiring/init_injections.h"

#include "data/services/core/injector.h"
#include "data/services/storage/account_manager.h"
#include "data/services/storage/device_identity.h"
#include "data/services/storage/preferences_store.h"
#include "data/services/storage/scoped_prefs.h"
#include "data/services/storage/scoped_secure_storage.h"
#include "data/services/storage/storage_scope.h"
#include "domain/models/device_id_source.h"
#include "platform/secure_storage_plugin.h"

namespace cv {

void initInjections(std::shared_ptr<PreferencesStore> preferences,
                    std::shared_ptr<platform::SecureStoragePlugin> secureStore) {
    auto &locator = injector();
    // One scope object is shared by the three services below; giving one of them a scope of its
    // own would cut it off from changes made through the others.
    auto scope = std::make_shared<StorageScope>(QString());
    auto secure = std::make_shared<ScopedSecureStorage>(scope, secureStore);

    locator.registerSingleton<PreferencesStore>(preferences);
    locator.registerSingleton<StorageScope>(scope);
    locator.registerSingleton<ScopedSecureStorage>(secure);
    locator.registerSingleton<ScopedPrefs>(std::make_shared<ScopedPrefs>(scope, preferences));
    locator.registerSingleton<AccountManager>(std::make_shared<AccountManager>(scope, preferences));

    // The device id is shared by every account of the instance; the message
    // readers pick this device's envelope through its in-memory id.
    auto deviceIdentity = std::make_shared<DeviceIdentity>(secure);
    locator.registerSingleton<DeviceIdentity>(deviceIdentity);
    // The installed callback holds its own shared pointer, so the identity lives as long as the
    // callback does.
    DeviceIdSource::install([deviceIdentity] { return deviceIdentity->cachedId(); });
}

} // namespace cv

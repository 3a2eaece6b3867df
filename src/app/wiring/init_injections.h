#pragma once
// Fills the service locator once, during start-up: the preferences store, the
// shared storage scope, scoped secure storage, scoped preferences and the
// account manager as ready instances; every other service as a factory that
// builds it at its first lookup.

#include <memory>

namespace cv {

class PreferencesStore;
namespace platform {
class SecureStoragePlugin;
}

void initInjections(std::shared_ptr<PreferencesStore> preferences,
                    std::shared_ptr<platform::SecureStoragePlugin> secureStore);

} // namespace cv

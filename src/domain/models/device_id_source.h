#pragma once
// The device id that the message readers use to pick this device's envelope.
// The records cannot depend on the device identity service, so the service
// installs a reader of its in-memory id here; until then the id is unknown.

#include <QString>
#include <functional>
#include <optional>

namespace cv {

class DeviceIdSource {
public:
    using Reader = std::function<std::optional<QString>()>;

    // Replaces the reader; an empty function makes the id unknown again.
    // The reader may be called from background workers.
    static void install(Reader reader);
    static std::optional<QString> current();
};

} // namespace cv

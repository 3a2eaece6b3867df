/*
 * Picks the instance id, checks it and installs one process-wide InstancePaths that the folder
 * lookups read. applyInstanceIsolation has to run before applicationSupportFolder, which answers
 * nullopt until then; temporaryFolder works either way. The same call passes the id to the secure
 * storage plugin, if one is registered.
 */
#include "data/services/storage/instance_isolation.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>
#include <memory>

#include "platform/plugin_registry.h"
#include "platform/secure_storage_plugin.h"
#include "util/private_files.h"

namespace cv {

namespace {

constexpr int kMaxInstanceIdLength = 64;

// Holds null until applyInstanceIsolation fills it; a filled holder is what marks isolation as
// applied.
std::unique_ptr<InstancePaths> &installed() {
    static std::unique_ptr<InstancePaths> paths;
    return paths;
}

// Compares against ASCII ranges, so accented letters and path separators are refused and the id
// stays a single folder name.
bool isAllowedCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_' ||
           u == '-';
}

} // namespace

// The first non-blank flag wins, then the environment variable, then "1". A blank flag does not
// end the search: "--instance=" followed by "--instance=b" gives "b". The result is not validated
// here.
QString resolveInstanceId(const QStringList &arguments) {
    static const QString flag = QStringLiteral("--instance=");
    for (const QString &argument : arguments) {
        if (!argument.startsWith(flag)) continue;
        const QString id = argument.mid(flag.size()).trimmed();
        if (!id.isEmpty()) return id;
    }
    const QString fromEnvironment = qEnvironmentVariable("INSTANCE_ID").trimmed();
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    return QStringLiteral("1");
}

InstanceIdValidation validateInstanceId(const QString &instanceId) {
    const QString rule = QStringLiteral("use 1 to %1 of the characters A-Z, a-z, 0-9, '.', '_' and '-' "
                                        "(not \".\" or \"..\").")
                             .arg(kMaxInstanceIdLength);
    // "." and ".." need their own test because they consist of allowed characters, yet as folder
    // names they would lead to "instances" itself or its parent. An id of 64 characters passes,
    // one of 65 does not.
    if (instanceId.isEmpty() || instanceId.size() > kMaxInstanceIdLength || instanceId == QStringLiteral(".") ||
        instanceId == QStringLiteral("..") || !std::all_of(instanceId.begin(), instanceId.end(), isAllowedCharacter)) {
        return {false, QStringLiteral("Invalid instance id: ") + rule};
    }
    return {};
}

InstancePaths::InstancePaths(QString instanceId, QString platformSupportFolder)
    : _instanceId(std::move(instanceId)), _platformSupportFolder(std::move(platformSupportFolder)) {}

std::optional<QString> InstancePaths::applicationSupportFolder() const {
    if (_platformSupportFolder.isEmpty()) return std::nullopt;
    // With the base "/data/Corvantis" and the id "work" this gives
    // "/data/Corvantis/instances/work".
    const QString folder = QDir(_platformSupportFolder).filePath(QStringLiteral("instances/") + _instanceId);
    if (!private_files::ensureFolder(folder)) return std::nullopt;
    return QDir::cleanPath(folder);
}

QString InstancePaths::temporaryFolder() const { return QDir::tempPath(); }

QString platformApplicationSupportFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return {};
    return QDir(data).filePath(QStringLiteral("Corvantis"));
}

void applyInstanceIsolation(const QString &instanceId) {
    applyInstanceIsolation(instanceId, platformApplicationSupportFolder());
}

void applyInstanceIsolation(const QString &instanceId, const QString &platformSupportFolder) {
    const auto validation = validateInstanceId(instanceId);
    // Thrown before anything is installed, so a refused id leaves the state unchanged.
    if (!validation.valid) throw InvalidInstanceId(validation.message);
    auto &paths = installed();
    if (paths) {
        // Repeating the call with the same id does nothing: the folder given first stays, even if
        // this call names another. A different id throws, since paths already handed out belong to
        // the first instance.
        if (paths->instanceId() == instanceId) return;
        throw std::logic_error("Instance isolation was already applied for another instance");
    }
    paths = std::make_unique<InstancePaths>(instanceId, platformSupportFolder);
    if (auto secureStore = platform::plugins().find<platform::SecureStoragePlugin>()) {
        secureStore->useInstance(instanceId);
    }
}

// The holder keeps ownership; the pointer is null before isolation is applied and must not be used
// after a reset.
const InstancePaths *instancePaths() { return installed().get(); }

std::optional<QString> applicationSupportFolder() {
    const InstancePaths *paths = instancePaths();
    if (!paths) return std::nullopt;
    return paths->applicationSupportFolder();
}

QString temporaryFolder() {
    const InstancePaths *paths = instancePaths();
    return paths ? paths->temporaryFolder() : QDir::tempPath();
}

// Clears only the installed paths; the secure storage plugin is not told.
void resetInstanceIsolationForTests() { installed().reset(); }

} // namespace cv

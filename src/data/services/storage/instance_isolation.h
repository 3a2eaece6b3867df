#pragma once
// Several copies of the program can run side by side. Each copy has an
// instance id, and every file it keeps under the user's application-support
// folder lies in "instances/<id>" there, so copies never share files.
//
// Start-up order: resolveInstanceId, validateInstanceId (stop the start with
// its message when invalid), applyInstanceIsolation, and only then open the
// preferences store.

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace cv {

// Raised by applyInstanceIsolation for an id that validateInstanceId rejects.
class InvalidInstanceId : public std::invalid_argument {
public:
    explicit InvalidInstanceId(const QString &message) : std::invalid_argument(message.toStdString()) {}
};

// The first "--instance=<id>" argument whose id is not blank (trimmed), else
// the trimmed environment variable "INSTANCE_ID" when not blank, else "1".
QString resolveInstanceId(const QStringList &arguments);

struct InstanceIdValidation {
    bool valid = true;
    // Why the id was rejected, ready to show the user; empty when valid.
    QString message;
};

// The id becomes a folder name and part of the secure store's service name:
// only ASCII letters, digits, '.', '_' and '-', 1 to 64 characters, and
// neither "." nor "..".
InstanceIdValidation validateInstanceId(const QString &instanceId);

// Answers the folders of one instance.
class InstancePaths {
public:
    // `platformSupportFolder` is the user's application-support folder for the
    // program (empty when the platform has none).
    InstancePaths(QString instanceId, QString platformSupportFolder);

    const QString &instanceId() const { return _instanceId; }

    // <application-support folder>/instances/<id>, created with its parents
    // when missing; nullopt when the platform has no such folder or it cannot
    // be created.
    std::optional<QString> applicationSupportFolder() const;

    // The platform's temporary folder (shared by all instances).
    QString temporaryFolder() const;

private:
    QString _instanceId;
    QString _platformSupportFolder;
};

// The user's application-support folder for the program: the per-user data
// folder + "/Corvantis"; empty when the platform has none.
QString platformApplicationSupportFolder();

// Installs the provider for `instanceId` for the rest of the process and
// tells the secure-store plugin which instance it serves. Raises
// InvalidInstanceId for an invalid id, and std::logic_error when another id
// was installed before.
void applyInstanceIsolation(const QString &instanceId);

// Same, over an explicit application-support folder (tests).
void applyInstanceIsolation(const QString &instanceId, const QString &platformSupportFolder);

// The installed provider, or nullptr before applyInstanceIsolation.
const InstancePaths *instancePaths();

// The instance's application-support folder; nullopt before isolation or
// when the platform has none.
std::optional<QString> applicationSupportFolder();

// The temporary folder.
QString temporaryFolder();

// Tests only: forgets the installed provider.
void resetInstanceIsolationForTests();

} // namespace cv

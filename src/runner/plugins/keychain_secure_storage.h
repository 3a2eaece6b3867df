#pragma once
// The secure store over the desktop keychain (the Secret Service on Linux).
// Each instance keeps its entries under its own service name,
// "Corvantis/<instance id>", so instances never see each other's secrets.
//
// The keychain cannot list its entries, so an index entry ("__index__", a
// JSON array of keys) is kept beside them. Every operation runs on one serial
// chain, and the index is only ever a superset of the stored keys: a key is
// added to it before its entry is written and dropped after its entry is
// deleted, so a failure half-way never hides an entry from readAll.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/secure_storage_plugin.h"
#include "util/async.h"

namespace cv::desktop {

class KeychainSecureStorage : public platform::SecureStoragePlugin {
public:
    static constexpr const char *kIndexKey = "__index__";

    // Without a service name the store is unusable until useInstance names it.
    explicit KeychainSecureStorage(QString serviceName = {});

    static QString serviceNameFor(const QString &instanceId);

    void useInstance(const QString &instanceId) override { _serviceName = serviceNameFor(instanceId); }
    const QString &serviceName() const { return _serviceName; }

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    // Every listed entry; an entry that cannot be decoded is answered with an
    // empty value so that a scope deletion still finds it.
    QCoro::Task<QMap<QString, QString>> readAll() override;

private:
    QString _checkedService(const QString &key) const;

    QString _serviceName;
    SerialChain _chain;
};

} // namespace cv::desktop

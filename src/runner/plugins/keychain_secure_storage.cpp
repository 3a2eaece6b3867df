#include "runner/plugins/keychain_secure_storage.h"

#include <QStringDecoder>
#include <memory>
#include <qt6keychain/keychain.h>

#include "util/deferred.h"
#include "util/json.h"

namespace cv::desktop {

using platform::SecureStoreEntryDamaged;
using platform::SecureStoreUnavailable;

namespace {

// Jobs are deleted through the event loop: the awaiting coroutine resumes
// inside the job's own finished signal.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};
template <typename JobType> using JobPtr = std::unique_ptr<JobType, DeleteLater>;

template <typename JobType> JobPtr<JobType> makeJob(const QString &service, const QString &key) {
    JobPtr<JobType> job(new JobType(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QCoro::Task<void> runJob(QKeychain::Job *job) {
    Deferred<void> finished;
    QObject::connect(job, &QKeychain::Job::finished, job, [finished]() mutable { finished.resolve(); });
    job->start();
    co_await finished;
}

[[noreturn]] void raiseUnavailable(const QKeychain::Job &job) {
    // The error text names no key or value.
    throw SecureStoreUnavailable("Secure store unavailable (keychain error " + std::to_string(int(job.error())) +
                                 "): " + job.errorString().toStdString());
}

QCoro::Task<std::optional<QString>> readEntry(QString service, QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, key);
    co_await runJob(job.get());
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) raiseUnavailable(*job);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(job->binaryData());
    if (decoder.hasError()) throw SecureStoreEntryDamaged("Secure-store entry is not valid text");
    co_return text;
}

QCoro::Task<void> writeEntry(QString service, QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(service, key);
    job->setBinaryData(value.toUtf8());
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError) raiseUnavailable(*job);
}

QCoro::Task<void> deleteEntry(QString service, QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(service, key);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) raiseUnavailable(*job);
}

const QString indexKey = QString::fromLatin1(KeychainSecureStorage::kIndexKey);

// The keys listed in the index; a damaged index raises SecureStoreEntryDamaged.
QCoro::Task<QStringList> readIndex(QString service) {
    const std::optional<QString> text = co_await readEntry(service, indexKey);
    if (!text) co_return QStringList{};
    const std::optional<Json> parsed = tryParseJson(text->toUtf8());
    if (!parsed || !parsed->is_array()) throw SecureStoreEntryDamaged("Secure-store index is damaged");
    QStringList keys;
    for (const Json &entry : *parsed) {
        if (!entry.is_string()) throw SecureStoreEntryDamaged("Secure-store index is damaged");
        keys << toQt(entry.get<std::string>());
    }
    co_return keys;
}

// For changes: a damaged index is started afresh rather than blocking every
// later write.
QCoro::Task<QStringList> readIndexForChange(QString service) {
    try {
        co_return co_await readIndex(service);
    } catch (const SecureStoreEntryDamaged &) {
        qWarning("Secure-store index was damaged and is rebuilt");
    }
    co_return QStringList{};
}

QCoro::Task<void> writeIndex(QString service, QStringList keys) {
    Json list = Json::array();
    for (const QString &key : keys)
        list.push_back(toStd(key));
    co_await writeEntry(service, indexKey, QString::fromUtf8(dumpJson(list)));
}

QCoro::Task<void> writeListed(QString service, QString key, QString value) {
    QStringList keys = co_await readIndexForChange(service);
    if (!keys.contains(key)) {
        keys << key;
        co_await writeIndex(service, keys);
    }
    co_await writeEntry(service, key, value);
}

QCoro::Task<void> removeListed(QString service, QString key) {
    co_await deleteEntry(service, key);
    QStringList keys = co_await readIndexForChange(service);
    if (keys.removeAll(key) > 0) co_await writeIndex(service, keys);
}

QCoro::Task<QMap<QString, QString>> readListed(QString service) {
    const QStringList keys = co_await readIndex(service);
    QMap<QString, QString> entries;
    for (const QString &key : keys) {
        try {
            const std::optional<QString> value = co_await readEntry(service, key);
            if (value) entries.insert(key, *value);
        } catch (const SecureStoreEntryDamaged &) {
            entries.insert(key, QString());
        }
    }
    co_return entries;
}

} // namespace

KeychainSecureStorage::KeychainSecureStorage(QString serviceName) : _serviceName(std::move(serviceName)) {}

QString KeychainSecureStorage::serviceNameFor(const QString &instanceId) {
    return QStringLiteral("Corvantis/") + instanceId;
}

QString KeychainSecureStorage::checkedService(const QString &key) const {
    if (key == indexKey) throw std::invalid_argument("The secure-store index key is reserved");
    if (_serviceName.isEmpty()) throw SecureStoreUnavailable("Secure store used before instance isolation");
    return _serviceName;
}

// The service name is fixed and checked at the call; the work then waits its
// turn on the chain as a free coroutine over copied arguments. The operation is
// a named local: GCC 12 destroys a lambda temporary inside a co_await
// expression twice.

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key) {
    const QString service = checkedService(key);
    std::function<QCoro::Task<std::optional<QString>>()> operation = [service, key] { return readEntry(service, key); };
    co_return co_await _chain.run<std::optional<QString>>(std::move(operation));
}

QCoro::Task<void> KeychainSecureStorage::write(QString key, QString value) {
    const QString service = checkedService(key);
    std::function<QCoro::Task<void>()> operation = [service, key, value] { return writeListed(service, key, value); };
    co_await _chain.run<void>(std::move(operation));
}

QCoro::Task<void> KeychainSecureStorage::remove(QString key) {
    const QString service = checkedService(key);
    std::function<QCoro::Task<void>()> operation = [service, key] { return removeListed(service, key); };
    co_await _chain.run<void>(std::move(operation));
}

QCoro::Task<QMap<QString, QString>> KeychainSecureStorage::readAll() {
    if (_serviceName.isEmpty()) throw SecureStoreUnavailable("Secure store used before instance isolation");
    const QString service = _serviceName;
    std::function<QCoro::Task<QMap<QString, QString>>()> operation = [service] { return readListed(service); };
    co_return co_await _chain.run<QMap<QString, QString>>(std::move(operation));
}

} // namespace cv::desktop

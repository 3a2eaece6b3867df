/*
 * Keeps strings in the system keychain under one service name, beside an index entry that lists
 * the stored keys so that readAll knows which names to ask for. Public calls check the service
 * name and queue a free coroutine on the chain, because one operation may take several keychain
 * jobs over index and entry. Writing lists the key before storing the value, and removing deletes
 * the value before unlisting the key, so an interruption leaves a listed key without a value
 * rather than a value nobody can find.
 */
#include "runner/plugins/keychain_secure_storage.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <memory>
#include <qt6keychain/keychain.h>

#include "util/deferred.h"
#include "util/json.h"
#include "util/private_files.h"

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
    // The JobPtr owns the job, and its error and data are read after it has finished, so it must
    // not delete itself. With the insecure fallback off, a missing keychain backend gives an error
    // instead of plain-text storage.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QCoro::Task<void> runJob(QKeychain::Job *job) {
    Deferred<void> finished;
    // Connected before start so that the finish cannot be missed. The caller must keep its JobPtr
    // until this coroutine is done, as only a raw pointer is held here.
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
    // An absent entry is an ordinary answer and gives nullopt; other keychain errors raise.
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) raiseUnavailable(*job);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(job->binaryData());
    // The error state is known only after the decoding above. Bytes that are not UTF-8 raise
    // instead of being returned with replacement characters.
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
    // Deleting an absent entry counts as success, so a removal that was interrupted can be
    // repeated and still reaches the index.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) raiseUnavailable(*job);
}

const QString indexKey = QString::fromLatin1(KeychainSecureStorage::kIndexKey);

struct Index {
    QStringList keys;
    // The stored text when it was not a JSON array of keys.
    std::optional<QByteArray> damagedText;
};

// Every JSON string that can still be read from a damaged index: a cut-off
// or partly overwritten list keeps naming the entries it listed, and those
// must stay reachable for a scope deletion.
QStringList salvageKeys(const QByteArray &text) {
    // Matches complete quoted literals, escapes included, so a key cut off before its closing
    // quote is skipped: the text ["a","b","c yields a and b.
    static const QRegularExpression literal(QStringLiteral(R"("(?:[^"\\\x00-\x1f]|\\.)*")"));
    QStringList keys;
    auto matches = literal.globalMatch(QString::fromUtf8(text));
    while (matches.hasNext()) {
        // Each literal is parsed as JSON by itself to undo its escapes, and one that does not
        // parse is passed over.
        const std::optional<Json> parsed = tryParseJson(matches.next().captured(0).toUtf8());
        if (!parsed || !parsed->is_string()) continue;
        const QString key = toQt(parsed->get<std::string>());
        // The index's own name is dropped because readListed would otherwise return the index as
        // if it were a stored value.
        if (!key.isEmpty() && key != indexKey && !keys.contains(key)) keys << key;
    }
    return keys;
}

QCoro::Task<Index> readIndex(QString service) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, indexKey);
    co_await runJob(job.get());
    if (job->error() == QKeychain::EntryNotFound) co_return Index{};
    if (job->error() != QKeychain::NoError) raiseUnavailable(*job);
    const QByteArray text = job->binaryData();
    const std::optional<Json> parsed = tryParseJson(text);
    Index index;
    // An empty array passes, since all_of holds for an empty range, so [] is a sound index without
    // keys. One entry that is not a string makes the whole index count as damaged.
    if (parsed && parsed->is_array() &&
        std::all_of(parsed->begin(), parsed->end(), [](const Json &entry) { return entry.is_string(); })) {
        for (const Json &entry : *parsed)
            index.keys << toQt(entry.get<std::string>());
        co_return index;
    }
    qWarning("Secure-store index is damaged; the keys still readable in it are kept");
    index.keys = salvageKeys(text);
    // Tells the writing operations to keep a copy and replace the index. Reading alone uses the
    // salvaged keys and leaves the stored text as it is.
    index.damagedText = text;
    co_return index;
}

// A damaged index is kept under a name no earlier copy holds before it is
// replaced, so what could not be read is never lost.
QCoro::Task<void> keepDamagedIndex(QString service, QByteArray text) {
    for (int number = 1;; ++number) {
        // The keychain is asked entry by entry, so the names are tried here.
        const QString name = private_files::damagedCopyName(indexKey, number);
        auto probe = makeJob<QKeychain::ReadPasswordJob>(service, name);
        co_await runJob(probe.get());
        // A successful read means the name is taken. With copies 1 and 2 present, the loop passes
        // both, finds no entry for 3 and stores the text there. Any other error raises, because
        // the name might be in use.
        if (probe->error() == QKeychain::NoError) continue;
        if (probe->error() != QKeychain::EntryNotFound) raiseUnavailable(*probe);
        auto job = makeJob<QKeychain::WritePasswordJob>(service, name);
        job->setBinaryData(text);
        co_await runJob(job.get());
        if (job->error() != QKeychain::NoError) raiseUnavailable(*job);
        co_return;
    }
}

QCoro::Task<void> writeIndex(QString service, QStringList keys) {
    Json list = Json::array();
    for (const QString &key : keys)
        list.push_back(toStd(key));
    co_await writeEntry(service, indexKey, QString::fromUtf8(dumpJson(list)));
}

QCoro::Task<void> writeListed(QString service, QString key, QString value) {
    Index index = co_await readIndex(service);
    // Must finish before writeIndex: if the copy cannot be stored, this raises and the damaged
    // text stays in place.
    if (index.damagedText) co_await keepDamagedIndex(service, *index.damagedText);
    // A sound index that already lists the key is not rewritten, so changing an existing value
    // writes only that entry. A damaged one is replaced even if the key was salvaged from it.
    if (!index.keys.contains(key) || index.damagedText) {
        if (!index.keys.contains(key)) index.keys << key;
        co_await writeIndex(service, index.keys);
    }
    co_await writeEntry(service, key, value);
}

QCoro::Task<void> removeListed(QString service, QString key) {
    co_await deleteEntry(service, key);
    Index index = co_await readIndex(service);
    if (index.damagedText) co_await keepDamagedIndex(service, *index.damagedText);
    // removeAll returns how many it removed, so a sound index that never listed the key is left
    // alone.
    if (index.keys.removeAll(key) > 0 || index.damagedText) co_await writeIndex(service, index.keys);
}

QCoro::Task<QMap<QString, QString>> readListed(QString service) {
    const QStringList keys = (co_await readIndex(service)).keys;
    QMap<QString, QString> entries;
    for (const QString &key : keys) {
        try {
            const std::optional<QString> value = co_await readEntry(service, key);
            // A listed key without an entry, as an interrupted write or removal leaves behind, is
            // omitted from the result.
            if (value) entries.insert(key, *value);
        } catch (const SecureStoreEntryDamaged &) {
            // One undecodable value does not stop the rest: its key is kept with a null string, so
            // the caller still learns that it exists and can remove it.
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

QString KeychainSecureStorage::_checkedService(const QString &key) const {
    // This is a prefix test, so keys that merely begin with the index name are refused too.
    if (key.startsWith(indexKey)) throw std::invalid_argument("The secure-store index keys are reserved");
    if (_serviceName.isEmpty()) throw SecureStoreUnavailable("Secure store used before instance isolation");
    return _serviceName;
}

// The service name is fixed and checked at the call; the work then waits its
// turn on the chain as a free coroutine over copied arguments. The operation is
// a named local: GCC 12 destroys a lambda temporary inside a co_await
// expression twice.

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key) {
    const QString service = _checkedService(key);
    std::function<QCoro::Task<std::optional<QString>>()> operation = [service, key] { return readEntry(service, key); };
    co_return co_await _chain.run<std::optional<QString>>(std::move(operation));
}

QCoro::Task<void> KeychainSecureStorage::write(QString key, QString value) {
    const QString service = _checkedService(key);
    std::function<QCoro::Task<void>()> operation = [service, key, value] { return writeListed(service, key, value); };
    co_await _chain.run<void>(std::move(operation));
}

QCoro::Task<void> KeychainSecureStorage::remove(QString key) {
    const QString service = _checkedService(key);
    std::function<QCoro::Task<void>()> operation = [service, key] { return removeListed(service, key); };
    co_await _chain.run<void>(std::move(operation));
}

QCoro::Task<QMap<QString, QString>> KeychainSecureStorage::readAll() {
    // There is no key to check here, so only the service name is tested, as in _checkedService.
    if (_serviceName.isEmpty()) throw SecureStoreUnavailable("Secure store used before instance isolation");
    const QString service = _serviceName;
    std::function<QCoro::Task<QMap<QString, QString>>()> operation = [service] { return readListed(service); };
    co_return co_await _chain.run<QMap<QString, QString>>(std::move(operation));
}

} // namespace cv::desktop

#include "data/services/storage/preferences_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <atomic>
#include <mutex>

#include "data/services/core/logger.h"
#include "data/services/storage/instance_isolation.h"
#include "util/async.h"
#include "util/json.h"

namespace cv {

// Shared with the writes in flight, so a store may go away before them.
struct PreferencesStore::State {
    QString filePath;
    // UI thread only.
    QMap<QString, QString> values;
    quint64 changes = 0;
    SerialChain writes;
    // The newest change in the file; written under fileMutex, read anywhere.
    std::mutex fileMutex;
    std::atomic<quint64> onDisk{0};
};

namespace {

using State = PreferencesStore::State;

struct LoadedFile {
    QMap<QString, QString> values;
    // Set when the file existed but could not be used.
    QString problem;
};

// Background worker: reads and decodes the file. Entries that are not
// strings are skipped; a file that is not a JSON object is moved aside so
// that the next write does not destroy what may still be recovered.
LoadedFile loadFile(const QString &filePath) {
    LoadedFile loaded;
    QFile file(filePath);
    if (!file.exists()) return loaded;
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.problem = QStringLiteral("cannot be opened: ") + file.errorString();
        return loaded;
    }
    const QByteArray content = file.readAll();
    file.close();
    const std::optional<Json> parsed = tryParseJson(content);
    if (!parsed || !parsed->is_object()) {
        const QString aside = filePath + QStringLiteral(".damaged");
        QFile::remove(aside);
        QFile::rename(filePath, aside);
        loaded.problem = QStringLiteral("is not a JSON object; moved to ") + aside;
        return loaded;
    }
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        if (it.value().is_string()) loaded.values.insert(toQt(it.key()), toQt(it.value().get<std::string>()));
    }
    return loaded;
}

// Any thread: writes `snapshot` (change number `change`) unless a newer
// change is already in the file. Answers the error text on failure.
std::optional<QString> writeSnapshot(std::shared_ptr<State> state, QMap<QString, QString> snapshot, quint64 change) {
    std::lock_guard lock(state->fileMutex);
    if (state->onDisk.load() >= change) return std::nullopt;
    Json document = Json::object();
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it)
        document[toStd(it.key())] = toStd(it.value());
    QDir().mkpath(QFileInfo(state->filePath).absolutePath());
    QSaveFile file(state->filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(dumpJson(document)) < 0 || !file.commit()) {
        return file.errorString();
    }
    state->onDisk.store(change);
    return std::nullopt;
}

// On the write chain: brings the file up to at least change `change`,
// taking along every change made by the time it starts.
QCoro::Task<void> writeUpTo(std::shared_ptr<State> state, quint64 change) {
    if (state->onDisk.load() >= change) co_return;
    const std::optional<QString> error = co_await runInBackground(writeSnapshot, state, state->values, state->changes);
    if (error) {
        Logger::error(QStringLiteral("Could not write the preferences file"), *error);
        throw PreferencesWriteError("Could not write the preferences file: " + error->toStdString());
    }
}

QCoro::Task<void> completed() { co_return; }

// Synchronous: writes every change not yet in the file.
void flushState(const std::shared_ptr<State> &state) {
    if (state->filePath.isEmpty()) return;
    if (const auto error = writeSnapshot(state, state->values, state->changes)) {
        Logger::error(QStringLiteral("Could not write the preferences file"), *error);
    }
}

} // namespace

PreferencesStore::PreferencesStore(std::shared_ptr<State> state) : _state(std::move(state)) {
    if (_state->filePath.isEmpty() || !QCoreApplication::instance()) return;
    std::weak_ptr<State> weak = _state;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [weak] {
        if (auto state = weak.lock()) flushState(state);
    });
}

QCoro::Task<std::shared_ptr<PreferencesStore>> PreferencesStore::open(QString filePath) {
    LoadedFile loaded = co_await runInBackground(loadFile, filePath);
    if (!loaded.problem.isEmpty()) Logger::error(QStringLiteral("Preferences file ") + loaded.problem);
    auto state = std::make_shared<State>();
    state->filePath = filePath;
    state->values = std::move(loaded.values);
    co_return std::shared_ptr<PreferencesStore>(new PreferencesStore(state));
}

QCoro::Task<std::shared_ptr<PreferencesStore>> PreferencesStore::openForInstance() {
    const InstancePaths *paths = instancePaths();
    if (!paths) throw std::logic_error("The preferences store was opened before instance isolation");
    const std::optional<QString> folder = paths->applicationSupportFolder();
    if (!folder) throw std::runtime_error("No application-support folder for the preferences store");
    co_return co_await open(QDir(*folder).filePath(QString::fromLatin1(kFileName)));
}

std::shared_ptr<PreferencesStore> PreferencesStore::inMemory() {
    return std::shared_ptr<PreferencesStore>(new PreferencesStore(std::make_shared<State>()));
}

std::optional<QString> PreferencesStore::getString(const QString &key) const {
    auto it = _state->values.constFind(key);
    if (it == _state->values.constEnd()) return std::nullopt;
    return *it;
}

QMap<QString, QString> PreferencesStore::values() const { return _state->values; }

QString PreferencesStore::filePath() const { return _state->filePath; }

// Not coroutines: memory changes at the call, the write joins the chain.

QCoro::Task<void> PreferencesStore::setString(const QString &key, const QString &value) {
    _state->values.insert(key, value);
    return changed();
}

QCoro::Task<void> PreferencesStore::remove(const QString &key) {
    if (_state->values.remove(key) == 0) return completed();
    return changed();
}

QCoro::Task<void> PreferencesStore::changed() {
    const quint64 change = ++_state->changes;
    if (_state->filePath.isEmpty()) {
        _state->onDisk.store(change);
        return completed();
    }
    auto state = _state;
    return _state->writes.run<void>([state, change] { return writeUpTo(state, change); });
}

void PreferencesStore::flushNow() { flushState(_state); }

} // namespace cv

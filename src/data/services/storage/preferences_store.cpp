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
#include "util/private_files.h"

namespace cv {

// Shared with the writes in flight, so a store may go away before them.
struct PreferencesStore::State {
    QString filePath;
    // UI thread only.
    QMap<QString, QString> values;
    quint64 changes = 0;
    SerialChain writes;
    // Why the file found at opening could not be used; empty when it could.
    QString loadProblem;
    // Set once, at opening: the file could not be read nor moved aside, so
    // writing would destroy what it holds.
    bool keepFile = false;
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
    bool keepFile = false;
};

// A file that could not be used is moved aside under a name of its own, so
// that the next write does not destroy what may still be recovered; when even
// that fails, the store must leave the file alone.
LoadedFile unusable(const QString &filePath, const QString &why) {
    LoadedFile loaded;
    if (const std::optional<QString> aside = private_files::moveAside(filePath)) {
        loaded.problem = why + QStringLiteral("; moved to ") + *aside;
    } else {
        loaded.problem = why + QStringLiteral(", cannot be moved aside and is left unchanged; changes stay in memory");
        loaded.keepFile = true;
    }
    return loaded;
}

// Background worker: reads and decodes the file. Entries that are not
// strings are skipped.
LoadedFile loadFile(const QString &filePath) {
    LoadedFile loaded;
    QFile file(filePath);
    if (!file.exists()) return loaded;
    if (!file.open(QIODevice::ReadOnly))
        return unusable(filePath, QStringLiteral("cannot be opened: ") + file.errorString());
    const QByteArray content = file.readAll();
    const bool readFailed = file.error() != QFileDevice::NoError;
    file.close();
    if (readFailed) return unusable(filePath, QStringLiteral("cannot be read"));
    const std::optional<Json> parsed = tryParseJson(content);
    if (!parsed || !parsed->is_object()) return unusable(filePath, QStringLiteral("is not a JSON object"));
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
    if (state->keepFile) return QStringLiteral("the file found at start could not be read and is left unchanged");
    Json document = Json::object();
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it)
        document[toStd(it.key())] = toStd(it.value());
    if (!private_files::ensureFolder(QFileInfo(state->filePath).absolutePath()))
        return QStringLiteral("its folder cannot be created");
    QSaveFile file(state->filePath);
    // The account list and cached partner identities: owner-only.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(private_files::kOwnerOnlyFile) ||
        file.write(dumpJson(document)) < 0 || !file.commit()) {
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
        Logger::error(QStringLiteral("Could not write the preferences file"), error);
        throw PreferencesWriteError("Could not write the preferences file: " + error->toStdString());
    }
}

QCoro::Task<void> completed() { co_return; }

// Synchronous: writes every change not yet in the file.
void flushState(const std::shared_ptr<State> &state) {
    if (state->filePath.isEmpty()) return;
    if (const auto error = writeSnapshot(state, state->values, state->changes)) {
        Logger::error(QStringLiteral("Could not write the preferences file"), error);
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
    state->loadProblem = loaded.problem;
    state->keepFile = loaded.keepFile;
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

std::optional<QString> PreferencesStore::loadProblem() const {
    if (_state->loadProblem.isEmpty()) return std::nullopt;
    return _state->loadProblem;
}

// Not coroutines: memory changes at the call, the write joins the chain.

QCoro::Task<void> PreferencesStore::setString(const QString &key, const QString &value) {
    _state->values.insert(key, value);
    return _changed();
}

QCoro::Task<void> PreferencesStore::remove(const QString &key) {
    if (_state->values.remove(key) == 0) return completed();
    return _changed();
}

QCoro::Task<void> PreferencesStore::_changed() {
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

#include "data/services/storage/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "data/services/core/logger.h"
#include "data/services/storage/instance_isolation.h"
#include "util/async.h"
#include "util/json.h"

namespace cv {

namespace {

struct LoadedFile {
    QMap<QString, QString> values;
    // Set when the file existed but could not be used.
    QString problem;
};

// Runs on the background worker: reads and decodes the file. Entries that are
// not strings are skipped; a file that is not a JSON object is moved aside
// so that the next write does not destroy what may still be recovered.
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
        if (it.value().is_string()) {
            loaded.values.insert(toQt(it.key()), toQt(it.value().get<std::string>()));
        }
    }
    return loaded;
}

} // namespace

PreferencesStore::PreferencesStore(QString filePath, QMap<QString, QString> values)
    : _filePath(std::move(filePath)), _values(std::move(values)) {}

QCoro::Task<std::shared_ptr<PreferencesStore>> PreferencesStore::open(QString filePath) {
    LoadedFile loaded = co_await runInBackground(loadFile, filePath);
    if (!loaded.problem.isEmpty()) Logger::error(QStringLiteral("Preferences file ") + loaded.problem);
    co_return std::shared_ptr<PreferencesStore>(new PreferencesStore(filePath, std::move(loaded.values)));
}

QCoro::Task<std::shared_ptr<PreferencesStore>> PreferencesStore::openForInstance() {
    const InstancePaths *paths = instancePaths();
    if (!paths) throw std::logic_error("The preferences store was opened before instance isolation");
    const std::optional<QString> folder = paths->applicationSupportFolder();
    if (!folder) throw std::runtime_error("No application-support folder for the preferences store");
    co_return co_await open(QDir(*folder).filePath(QString::fromLatin1(kFileName)));
}

std::shared_ptr<PreferencesStore> PreferencesStore::inMemory() {
    return std::shared_ptr<PreferencesStore>(new PreferencesStore(QString(), {}));
}

std::optional<QString> PreferencesStore::getString(const QString &key) const {
    auto it = _values.constFind(key);
    if (it == _values.constEnd()) return std::nullopt;
    return *it;
}

QCoro::Task<void> PreferencesStore::setString(QString key, QString value) {
    _values.insert(key, value);
    persist();
    co_return;
}

QCoro::Task<void> PreferencesStore::remove(QString key) {
    if (_values.remove(key) == 0) co_return;
    persist();
}

void PreferencesStore::persist() {
    if (_filePath.isEmpty()) return;
    Json document = Json::object();
    for (auto it = _values.constBegin(); it != _values.constEnd(); ++it) {
        document[toStd(it.key())] = toStd(it.value());
    }
    QDir().mkpath(QFileInfo(_filePath).absolutePath());
    QSaveFile file(_filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(dumpJson(document)) < 0 || !file.commit()) {
        const std::string reason = file.errorString().toStdString();
        Logger::error(QStringLiteral("Could not write the preferences file"), file.errorString());
        throw PreferencesWriteError("Could not write the preferences file: " + reason);
    }
}

} // namespace cv

#pragma once
// The preferences store: string values under string keys, kept in memory and
// in one JSON file ("preferences.json") in the instance's folder. Every change
// rewrites the file atomically (write to a temporary file, then rename), so a
// crash never leaves a half-written file behind. Keys are used as given;
// account scoping is applied by ScopedPrefs.

#include <QMap>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace cv {

// The preferences file could not be written; the value is kept in memory for
// this run only.
class PreferencesWriteError : public std::runtime_error {
public:
    explicit PreferencesWriteError(const std::string &what) : std::runtime_error(what) {}
};

class PreferencesStore {
public:
    static constexpr const char *kFileName = "preferences.json";

    // Opens (or starts) the store in the file `filePath`; reads it on a
    // background worker. A file that cannot be parsed is moved aside to
    // "<file>.damaged" and the store starts empty.
    static QCoro::Task<std::shared_ptr<PreferencesStore>> open(QString filePath);

    // Opens the store in the folder of the installed instance. Raises
    // std::runtime_error when instance isolation has not been applied or the
    // instance has no application-support folder.
    static QCoro::Task<std::shared_ptr<PreferencesStore>> openForInstance();

    // A store that keeps its values in memory only (tests).
    static std::shared_ptr<PreferencesStore> inMemory();

    std::optional<QString> getString(const QString &key) const;
    // Store or remove, then write the file; complete when written. A write
    // failure raises PreferencesWriteError (the change stays in memory).
    QCoro::Task<void> setString(QString key, QString value);
    QCoro::Task<void> remove(QString key);

    QMap<QString, QString> values() const { return _values; }
    // Empty for an in-memory store.
    const QString &filePath() const { return _filePath; }

private:
    PreferencesStore(QString filePath, QMap<QString, QString> values);
    void persist();

    QString _filePath;
    QMap<QString, QString> _values;
};

} // namespace cv

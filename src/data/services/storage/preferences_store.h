#pragma once
// The preferences store: string values under string keys, kept in memory and
// in one JSON file ("preferences.json") in the instance's folder. Reads are
// answered from memory. Each change is written on a background worker (the
// file is replaced atomically, so a crash never leaves half a file); writes
// run one at a time, and a write that finds a newer change waiting takes it
// along, so a burst of changes costs few file writes. Pending changes are
// written before the application quits. Keys are used as given; account
// scoping is applied by ScopedPrefs.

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
    // background worker. A file that cannot be read or parsed is moved aside
    // to "<file>.damaged" (".damaged.2", … when earlier copies are there) and
    // the store starts empty; when it cannot be moved, the store starts empty
    // and never writes over it (every write then fails). loadProblem says so.
    static QCoro::Task<std::shared_ptr<PreferencesStore>> open(QString filePath);

    // Opens the store in the folder of the installed instance. Raises
    // std::logic_error before instance isolation and std::runtime_error when
    // the instance has no application-support folder.
    static QCoro::Task<std::shared_ptr<PreferencesStore>> openForInstance();

    // A store that keeps its values in memory only (tests).
    static std::shared_ptr<PreferencesStore> inMemory();

    std::optional<QString> getString(const QString &key) const;
    // Change memory at once, then complete once the change is in the file. A
    // write failure raises PreferencesWriteError (the change stays in memory
    // and goes along with the next write).
    QCoro::Task<void> setString(const QString &key, const QString &value);
    QCoro::Task<void> remove(const QString &key);

    // Writes every pending change now, on the calling thread (at quit).
    void flushNow();

    QMap<QString, QString> values() const;
    // Empty for an in-memory store.
    QString filePath() const;
    // Why the file found at opening could not be used, if it could not.
    std::optional<QString> loadProblem() const;

    struct State;

private:
    explicit PreferencesStore(std::shared_ptr<State> state);
    QCoro::Task<void> _changed();

    std::shared_ptr<State> _state;
};

} // namespace cv

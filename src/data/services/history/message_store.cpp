/*
 * Keeps each conversation's messages in an encrypted file of its own, in a folder named after the
 * storage scope. Save, load and remove fix the file path when they are called, then run a guarded
 * step through _chains under that path; file reads, encryption and decryption go to a background
 * worker. An existing file is replaced only when it is known, or found, to decrypt under the
 * current key, and _readableFiles remembers that between calls. Those operations log their
 * failures, while deleteScopeDir raises.
 */
#include "data/services/history/message_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "data/services/core/logger.h"
#include "data/services/history/json_object_array.h"
#include "data/services/history/message_store_files.h"
#include "data/services/storage/instance_isolation.h"
#include "util/encoding.h"
#include "util/pending_saves.h"

namespace cv {

namespace files = message_store_files;

namespace {

QString saveFailed(const QString &key) { return QStringLiteral("MessageStore: save failed for ") + key; }
QString loadFailed(const QString &key) { return QStringLiteral("MessageStore: load failed for ") + key; }

// Runs on the worker: seal the list and replace the file with it.
void encryptAndWrite(QByteArray key, MessageStore::ListWriter write, QString path) {
    // The list is produced and sealed before writeFileAtomically is entered, so a writer that
    // throws leaves the existing file as it was.
    files::writeFileAtomically(path, files::encodeAndEncryptMessages(key, write()));
}

// Runs on the worker: true when the file decrypts to a list of objects.
bool decryptsUnder(QString path, QByteArray key) {
    try {
        // The decoded list is discarded; what counts is whether reading, decrypting or decoding
        // throws.
        files::decryptAndDecodeMessages(files::readFile(path), key);
        return true;
    } catch (...) {
        return false;
    }
}

// Runs on the worker: the reader keeps its result itself, so nothing large
// travels back through the future.
void decryptAndRead(QByteArray combined, QByteArray key, MessageStore::ListReader read) {
    read(files::decryptMessageText(combined, key));
}

} // namespace

MessageStore::MessageStore(std::shared_ptr<DatabaseKeySource> keys, std::shared_ptr<StorageScope> scope,
                           SupportFolder supportFolder)
    : _keys(std::move(keys)), _scope(std::move(scope)), _supportFolder(std::move(supportFolder)) {
    if (!_supportFolder) _supportFolder = [] { return applicationSupportFolder(); };
}

// Expires the lifetime first, so that a step resuming later finds its token dead and returns
// without touching members.
MessageStore::~MessageStore() { _lifetime.expire(); }

// Takes the scope as an argument so that deleteScopeDir can name the folder of a scope other than
// the active one.
std::optional<QString> MessageStore::_storeDirPathFor(const StorageScope &scope) const {
    const std::optional<QString> support = _supportFolder();
    if (!support || support->isEmpty()) return std::nullopt;
    return QDir(*support).filePath(scope.key(QString::fromLatin1(kFolderName)));
}

QString MessageStore::storeDir() const {
    const std::optional<QString> folder = _storeDirPathFor(*_scope);
    // Callers that must not raise, such as saveWith and loadWith, resolve the path inside a try
    // block and log this.
    if (!folder) throw std::runtime_error("The instance has no application-support folder");
    files::ensurePrivateFolder(*folder);
    return *folder;
}

QString MessageStore::fileFor(const QString &conversationKey) const {
    return QDir(storeDir()).filePath(files::fileNameFor(conversationKey));
}

// The file is resolved at the moment of the call, so a save issued for one
// account never lands in the folder of the account that is active later.
QCoro::Task<void> MessageStore::save(QString conversationKey, std::vector<Json> messages) {
    // A save writes its list once: the writer hands it over without a copy.
    auto list = std::make_shared<std::vector<Json>>(std::move(messages));
    co_await saveWith(std::move(conversationKey), [list] { return std::move(*list); });
}

QCoro::Task<void> MessageStore::saveWith(QString conversationKey, ListWriter write) {
    // Counted as a save in flight until it ends, so quitting waits for it.
    const PendingSaves::Hold saving = PendingSaves::instance().hold();
    QString path;
    try {
        path = fileFor(conversationKey);
    } catch (...) {
        Logger::error(saveFailed(conversationKey), currentExceptionText());
        co_return;
    }
    // Taken together with the path, before any wait, so _saveInOrder can tell whether the account
    // changed while the save was queued or waiting for its key.
    const QString scopeToken = _scope->token();
    std::function<QCoro::Task<void>()> operation = _lifetime.guard([this, conversationKey, path, scopeToken, write] {
        return _saveInOrder(conversationKey, path, scopeToken, write);
    });
    // Saves, loads and removals of one conversation use the same path as their key here.
    co_await _chains.run<void>(path, std::move(operation));
}

QCoro::Task<void> MessageStore::_saveInOrder(QString conversationKey, QString path, QString scopeToken,
                                             ListWriter write) {
    // Taken before the first co_await: the store may be destroyed during any wait, so the token is
    // checked before members are used again.
    const LifetimeToken lifetime = _lifetime.token();
    try {
        const QByteArray key = co_await _keys->databaseKey();
        if (!lifetime.alive()) co_return;
        // The key follows the active account: after a switch it would seal
        // this account's history under the other account's key.
        if (_scope->token() != scopeToken) throw std::runtime_error("The active account changed before the save");
        // A file already read or written under this key skips the trial decryption, which would
        // otherwise read the whole file before each save.
        bool overwritable = _knownReadable(path, key);
        if (!overwritable) {
            overwritable = co_await _mayOverwrite(path, key);
            if (!lifetime.alive()) co_return;
        }
        // Replacing a file that this key cannot open would destroy history that another key might
        // still open, so the save fails instead.
        if (!overwritable) throw std::runtime_error("The existing file cannot be decrypted and is left untouched");
        co_await runInBackground(&encryptAndWrite, key, std::move(write), path);
        if (!lifetime.alive()) co_return;
        // Recorded only after the write has finished; the next save under the same key can then
        // skip the trial.
        _rememberReadable(path, key);
    } catch (...) {
        Logger::error(saveFailed(conversationKey), currentExceptionText());
    }
}

QCoro::Task<bool> MessageStore::_mayOverwrite(QString path, QByteArray key) {
    // With no file there is nothing to lose, so a first save needs no trial.
    if (!QFileInfo::exists(path)) co_return true;
    const bool readable = co_await runInBackground(&decryptsUnder, path, key);
    co_return readable;
}

QCoro::Task<std::optional<std::vector<Json>>> MessageStore::load(QString conversationKey) {
    // Shared with the reader, which fills it on the worker; this coroutine takes the list only
    // after loadWith has answered true.
    auto elements = std::make_shared<std::vector<Json>>();
    const bool loaded = co_await loadWith(std::move(conversationKey), [elements](const QByteArray &listText) {
        *elements = json_object_array::parse(listText);
    });
    // Nothing means no file or a failed load, which callers can tell apart from a stored empty
    // list.
    if (!loaded) co_return std::nullopt;
    co_return std::move(*elements);
}

QCoro::Task<bool> MessageStore::loadWith(QString conversationKey, ListReader read) {
    QString path;
    try {
        path = fileFor(conversationKey);
    } catch (...) {
        Logger::error(loadFailed(conversationKey), currentExceptionText());
        co_return false;
    }
    std::function<QCoro::Task<bool>()> operation =
        _lifetime.guard([this, conversationKey, path, read] { return _loadInOrder(conversationKey, path, read); });
    co_return co_await _chains.run<bool>(path, std::move(operation));
}

QCoro::Task<bool> MessageStore::_loadInOrder(QString conversationKey, QString path, ListReader read) {
    const LifetimeToken lifetime = _lifetime.token();
    try {
        // A conversation that was never saved is an ordinary case, so it is logged as debug and
        // not as an error.
        if (!QFileInfo::exists(path)) {
            Logger::debug(QStringLiteral("MessageStore: no file yet for ") + conversationKey);
            co_return false;
        }
        const QByteArray combined = co_await runInBackground(&files::readFile, path);
        if (!lifetime.alive()) co_return false;
        // Checked before the key is requested, since a file this short cannot be decrypted under
        // any key.
        if (combined.size() < files::kMinFileLength) {
            Logger::error(QStringLiteral("MessageStore: file too short for %1 (%2 bytes)")
                              .arg(conversationKey)
                              .arg(combined.size()));
            co_return false;
        }
        const QByteArray key = co_await _keys->databaseKey();
        if (!lifetime.alive()) co_return false;
        co_await runInBackground(&decryptAndRead, combined, key, std::move(read));
        if (!lifetime.alive()) co_return false;
        // A successful load also clears the way for the next save, which then finds the path and
        // key hash recorded.
        _rememberReadable(path, key);
        co_return true;
    } catch (...) {
        Logger::error(loadFailed(conversationKey), currentExceptionText());
        co_return false;
    }
}

QCoro::Task<void> MessageStore::remove(QString conversationKey) {
    QString path;
    try {
        path = fileFor(conversationKey);
    } catch (...) {
        Logger::error(QStringLiteral("MessageStore: delete failed for ") + conversationKey, currentExceptionText());
        co_return;
    }
    std::function<QCoro::Task<void>()> operation =
        _lifetime.guard([this, conversationKey, path] { return _removeInOrder(conversationKey, path); });
    co_await _chains.run<void>(path, std::move(operation));
}

QCoro::Task<void> MessageStore::_removeInOrder(QString conversationKey, QString path) {
    // Forgotten before the deletion is tried, so if the file stays or another appears, the next
    // save tests it again.
    _readableFiles.erase(path);
    QFile file(path);
    // A file that is already absent counts as removed and logs nothing.
    if (file.exists() && !file.remove())
        Logger::error(QStringLiteral("MessageStore: delete failed for ") + conversationKey, file.errorString());
    co_return;
}

QCoro::Task<void> MessageStore::deleteScopeDir(StorageScope scope) {
    const std::optional<QString> folder = _storeDirPathFor(scope);
    if (!folder || !QFileInfo::exists(*folder)) co_return;
    // The closing slash keeps the match to this folder: without it, "x/store1" would also match
    // files in "x/store10".
    const QString prefix = *folder + QLatin1Char('/');
    // Erasing yields the next iterator, so the loop advances only when an entry is kept.
    for (auto it = _readableFiles.begin(); it != _readableFiles.end();)
        it = it->first.startsWith(prefix) ? _readableFiles.erase(it) : std::next(it);
    if (!QDir(*folder).removeRecursively())
        throw std::runtime_error(("Cannot delete the message store folder " + *folder).toStdString());
}

// Stores a hash in place of the key, which is enough to compare and keeps the key itself out of
// the map.
void MessageStore::_rememberReadable(const QString &path, const QByteArray &key) { _readableFiles[path] = sha256(key); }

bool MessageStore::_knownReadable(const QString &path, const QByteArray &key) const {
    const auto it = _readableFiles.find(path);
    // Both path and key must match; after a key change the old entry no longer counts and the save
    // goes through _mayOverwrite.
    return it != _readableFiles.end() && it->second == sha256(key);
}

} // namespace cv

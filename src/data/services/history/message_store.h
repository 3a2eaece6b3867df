#pragma once
// The decrypted history of each conversation, kept on the device as one
// encrypted file per conversation key under "<scope prefix>message_store" in
// the instance's application-support folder. The store neither reads nor
// changes the entries: callers hand in and get back the local-store JSON of
// their messages.
//
// Saves, loads and deletions of one conversation run one after another in
// call order; different conversations run independently. The JSON and cipher
// work and the file reads and writes run on the background worker. Files are
// replaced atomically and are readable by the user alone. A file that cannot
// be decrypted is never overwritten: saves to it are refused until it is
// deleted, so a history that may still be recovered (a restored key) is kept.
//
// Nothing here raises to its caller except deleteScopeDir; failures are
// logged and answered with nothing.

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/services/history/database_key_source.h"
#include "data/services/storage/storage_scope.h"
#include "util/async.h"
#include "util/json.h"
#include "util/lifetime_guard.h"

namespace cv {

class MessageStore {
public:
    static constexpr const char *kFolderName = "message_store";

    // Answers the instance's application-support folder (nothing when there
    // is none).
    using SupportFolder = std::function<std::optional<QString>()>;

    MessageStore(std::shared_ptr<DatabaseKeySource> keys, std::shared_ptr<StorageScope> scope,
                 SupportFolder supportFolder = {});
    ~MessageStore();

    // Completes when the whole list is written (or the failure logged).
    QCoro::Task<void> save(QString conversationKey, std::vector<Json> messages);
    // Builds the list to store on the worker, so converting a long
    // conversation does not hold up the UI thread.
    using ListWriter = std::function<std::vector<Json>()>;
    // Like save, with the list made by `write` on the worker, in call order
    // with the other saves; a `write` that raises is logged as a failed save.
    QCoro::Task<void> saveWith(QString conversationKey, ListWriter write);
    // Nothing when there is no usable file; the file is then left as it is.
    QCoro::Task<std::optional<std::vector<Json>>> load(QString conversationKey);
    // Reads the decrypted list text (a JSON array of objects) on the worker,
    // so a caller can build its records there instead of on the UI thread.
    using ListReader = std::function<void(const QByteArray &listText)>;
    // Like load, with the decrypted text handed to `read` on the worker. False
    // when there is no usable file or `read` raised (its partial result is then
    // the caller's to discard).
    QCoro::Task<bool> loadWith(QString conversationKey, ListReader read);
    // Completes when the conversation's file is gone.
    QCoro::Task<void> remove(QString conversationKey);
    // Deletes the whole store folder of `scope` (not necessarily the active
    // one); raises what the file system raises.
    QCoro::Task<void> deleteScopeDir(StorageScope scope);

    // The conversation's file in the active scope's folder, creating the
    // folder when needed; raises when there is no folder.
    QString fileFor(const QString &conversationKey) const;
    // The active scope's store folder, created when missing.
    QString storeDir() const;

private:
    std::optional<QString> _storeDirPathFor(const StorageScope &scope) const;

    QCoro::Task<void> _saveInOrder(QString conversationKey, QString path, QString scopeToken, ListWriter write);
    QCoro::Task<bool> _loadInOrder(QString conversationKey, QString path, ListReader read);
    QCoro::Task<void> _removeInOrder(QString conversationKey, QString path);
    // True when `path` is missing or decrypts under `key`.
    QCoro::Task<bool> _mayOverwrite(QString path, QByteArray key);
    void _rememberReadable(const QString &path, const QByteArray &key);
    bool _knownReadable(const QString &path, const QByteArray &key) const;

    std::shared_ptr<DatabaseKeySource> _keys;
    std::shared_ptr<StorageScope> _scope;
    SupportFolder _supportFolder;
    // Operations per file path, so one conversation's calls keep their order.
    KeyedChains _chains;
    // Files known to decrypt, with a fingerprint of the key they decrypt under.
    std::map<QString, QByteArray> _readableFiles;
    LifetimeGuard _lifetime;
};

} // namespace cv

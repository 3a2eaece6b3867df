#pragma once
// A copy of each conversation's history on the server, so the user's other
// devices and a new installation can read it. Every message is sealed under
// the account's database key before it leaves; the server keeps opaque
// ciphertexts by conversation key and message id.
//
// Uploads that fail wait in the encrypted outbox and are tried again before
// every upload and whenever flushPending is called. Nothing here raises to its
// caller: failures are logged and answered with nothing or an empty result.

#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/services/api/api_client.h"
#include "data/services/history/archive_entry.h"
#include "data/services/history/archive_outbox.h"
#include "data/services/history/database_key_source.h"
#include "data/services/storage/scoped_prefs.h"
#include "util/json.h"
#include "util/lifetime_guard.h"

namespace cv {

class ArchiveService {
public:
    static constexpr int kPageSize = 200;
    // fetchAll stops here even while the server keeps answering full pages.
    static constexpr int kMaxPages = 1000;
    // Pages with more entries than this are decrypted on the background worker.
    static constexpr int kInPlaceDecryptLimit = 4;

    ArchiveService(std::shared_ptr<ApiClient> api, std::shared_ptr<DatabaseKeySource> keys,
                   std::shared_ptr<ScopedPrefs> prefs);
    ~ArchiveService();

    // Archives the batch, or queues it in the outbox when that fails. Older
    // queued entries are sent first.
    QCoro::Task<void> upload(QString conversationKey, std::vector<ArchiveEntry> entries);
    // Replaces one archived message (after an edit or a deletion for
    // everyone); one attempt, not queued.
    QCoro::Task<void> update(QString conversationKey, ArchiveEntry entry);
    // Deletes one archived message; one attempt.
    QCoro::Task<void> tombstone(QString conversationKey, QString messageId);
    // Deletes a whole conversation; one attempt.
    QCoro::Task<void> purgeConversation(QString conversationKey);

    // One page of decrypted messages in the server's order; empty on any
    // failure. Entries that do not decrypt are skipped.
    QCoro::Task<std::vector<Json>> fetch(QString conversationKey, std::optional<int> page = std::nullopt,
                                         std::optional<int> size = std::nullopt);
    // Every decrypted message of the conversation, page after page, until a
    // page is not full, repeats the one before (a server that ignores the
    // paging) or kMaxPages were read.
    QCoro::Task<std::vector<Json>> fetchAll(QString conversationKey);
    // Ids of the conversation's messages deleted on the server.
    QCoro::Task<QSet<QString>> fetchDeletedIds(QString conversationKey);

    // Tries the outbox once; skipped while it is known to be empty.
    QCoro::Task<void> flushPending();

    bool mayHavePending() const { return _mayHavePending; }

private:
    struct Page {
        std::vector<Json> messages;
        // Entries the server answered, decrypted or not.
        qsizetype returned = 0;
        // The answer as sent, to notice a page that repeats the one before.
        QByteArray body;
    };

    QCoro::Task<Page> _fetchPage(QString conversationKey, std::optional<int> page, std::optional<int> size);
    QCoro::Task<void> _post(QString conversationKey, std::vector<ArchiveEntry> entries);
    QCoro::Task<std::vector<Json>> _enqueueStep(QString conversationKey, std::vector<ArchiveEntry> entries,
                                                std::vector<Json> outbox);
    QCoro::Task<std::vector<Json>> _flushStep(std::vector<Json> outbox);

    std::shared_ptr<ApiClient> _api;
    std::shared_ptr<DatabaseKeySource> _keys;
    ArchiveOutbox _outbox;
    bool _mayHavePending = true;
    LifetimeGuard _lifetime;
};

} // namespace cv

/*
 * Keeps an encrypted copy of conversations on the server. upload() first retries what the outbox
 * holds, then seals and posts the new entries, and puts them in the outbox when that fails.
 * Fetching goes the other way: a page is read, its ciphertexts are picked out and opened with the
 * database key, and a failed request gives an empty result. Changes and deletions of single
 * messages or whole conversations are sent directly and never enter the outbox. The methods are
 * coroutines that can outlive the service, so those that use members after a wait check a lifetime
 * token first.
 */
#include "data/services/history/archive_service.h"

#include <map>
#include <stdexcept>

#include "data/services/api/rest_call.h"
#include "data/services/core/logger.h"
#include "data/services/history/archive_urls.h"
#include "data/services/history/database_key_cipher.h"
#include "util/async.h"
#include "util/pending_saves.h"

namespace cv {

namespace {

const char *const kGone = "The archive service is gone";

bool isSuccess(int status) { return status >= 200 && status <= 299; }

// A single change is done on any 2xx answer; a failure is logged, never raised.
RestCall archiveChange(QString what, QString subject) {
    RestCall call{std::move(what), {}};
    for (int status = 200; status <= 299; ++status)
        call.expected.append(status);
    call.subject = std::move(subject);
    return call;
}

[[noreturn]] void failWithStatus(const char *what, int status) {
    throw std::runtime_error(std::string(what) + " returned " + std::to_string(status));
}

// {"message_id", "ciphertext", "timestamp"} of one entry, sealed under `key`.
Json wireEntry(const ArchiveEntry &entry, const QByteArray &key) {
    Json wire;
    wire["message_id"] = entry.id;
    // Only the message itself is sealed; its id and time go to the server as readable text.
    wire["ciphertext"] = database_cipher::seal(key, dumpJson(entry.storeJson));
    wire["timestamp"] = archiveTimestamp(entry.timestamp);
    return wire;
}

Json postBody(const QString &conversationKey, const std::vector<ArchiveEntry> &entries, const QByteArray &key) {
    Json wireEntries = Json::array();
    for (const ArchiveEntry &entry : entries)
        wireEntries.push_back(wireEntry(entry, key));
    Json body;
    body["conversation_key"] = conversationKey;
    body["entries"] = std::move(wireEntries);
    return body;
}

Json outboxEntry(const QString &conversationKey, const ArchiveEntry &entry) {
    Json stored;
    stored["conversation_key"] = conversationKey;
    stored["message_id"] = entry.id;
    stored["timestamp"] = archiveTimestamp(entry.timestamp);
    // Stored unsealed here because the outbox encrypts the whole array; each upload attempt seals
    // the entry anew with the key it gets then.
    stored["store_json"] = entry.storeJson;
    return stored;
}

// Raises for an entry the outbox cannot have written.
ArchiveEntry archiveEntryFrom(const Json &stored) {
    ArchiveEntry entry;
    entry.id = json::string(stored, "message_id");
    const std::optional<Json> storeJson = json::object(stored, "store_json");
    const std::optional<DateTime> time = DateTime::parse(json::string(stored, "timestamp"));
    if (entry.id.isEmpty() || !storeJson || !storeJson->is_object() || !time)
        throw JsonTypeError("Unreadable archive outbox entry");
    entry.storeJson = *storeJson;
    entry.timestamp = *time;
    return entry;
}

// Elements that are no object or have no text under "ciphertext" are passed over, so the list can
// be shorter than the page.
QStringList ciphertextsOf(const Json &array) {
    QStringList ciphertexts;
    for (const Json &element : array) {
        if (!element.is_object()) continue;
        const auto found = element.find("ciphertext");
        if (found != element.end() && found->is_string())
            ciphertexts << QString::fromStdString(found->get<std::string>());
    }
    return ciphertexts;
}

// Runs on the worker; the entries travel back behind a pointer so that they
// are not copied again on the UI thread.
std::shared_ptr<std::vector<Json>> openEntriesShared(QStringList ciphertexts, QByteArray key) {
    return std::make_shared<std::vector<Json>>(database_cipher::openJsonEntries(ciphertexts, key));
}

} // namespace

// `keys` is copied twice instead of moved, because the service and its outbox both need it and the
// order of the members' declarations decides which is initialised first.
ArchiveService::ArchiveService(std::shared_ptr<ApiClient> api, std::shared_ptr<DatabaseKeySource> keys,
                               std::shared_ptr<ScopedPrefs> prefs)
    : _api(std::move(api)), _keys(keys), _outbox(std::move(prefs), keys) {}

// Coroutines still waiting hold tokens of this guard and learn from them that the members are
// gone.
ArchiveService::~ArchiveService() { _lifetime.expire(); }

QCoro::Task<void> ArchiveService::upload(QString conversationKey, std::vector<ArchiveEntry> entries) {
    if (entries.empty()) co_return;
    // Counted as a save in flight until it ends, so quitting waits for it.
    const PendingSaves::Hold saving = PendingSaves::instance().hold();
    // The token lives in the coroutine's frame, so it can still be asked after the service is
    // destroyed.
    const LifetimeToken lifetime = _lifetime.token();
    // Older queued entries go first; a failure in there is logged by the outbox and does not stop
    // the new upload.
    co_await flushPending();
    if (!lifetime.alive()) co_return;
    try {
        co_await _post(conversationKey, entries);
        co_return;
    } catch (...) {
        if (!lifetime.alive()) co_return;
        Logger::error(QStringLiteral("Archive upload failed for %1, queuing for retry").arg(conversationKey),
                      currentExceptionText());
    }
    // The step runs once earlier outbox operations are done, so it holds its own copies of the key
    // and the entries.
    ArchiveOutbox::Step step = [this, conversationKey, entries](std::vector<Json> outbox) {
        return _enqueueStep(conversationKey, entries, std::move(outbox));
    };
    co_await _outbox.update(std::move(step));
}

QCoro::Task<void> ArchiveService::_post(QString conversationKey, std::vector<ArchiveEntry> entries) {
    const LifetimeToken lifetime = _lifetime.token();
    const QByteArray key = co_await _keys->databaseKey();
    // A plain return would look like a successful upload, and _flushStep() would then drop the
    // entries from the outbox.
    if (!lifetime.alive()) throw std::runtime_error(kGone);
    // Sealing every entry of a long conversation would stall the UI thread.
    Json body = co_await runInBackground(&postBody, std::move(conversationKey), std::move(entries), key);
    if (!lifetime.alive()) throw std::runtime_error(kGone);
    const HttpResponse response = co_await _api->post(archive_urls::archive(), std::move(body));
    if (!isSuccess(response.status)) failWithStatus("Archive POST", response.status);
}

QCoro::Task<std::vector<Json>> ArchiveService::_enqueueStep(QString conversationKey, std::vector<ArchiveEntry> entries,
                                                            std::vector<Json> outbox) {
    // An id already queued, or given twice in `entries`, is added once: with 1 and 2 queued,
    // entries 2, 3, 3 add only 3. The copy queued first stays.
    QSet<QString> queuedIds;
    for (const Json &stored : outbox)
        queuedIds.insert(json::string(stored, "message_id"));
    for (const ArchiveEntry &entry : entries) {
        if (queuedIds.contains(entry.id)) continue;
        queuedIds.insert(entry.id);
        outbox.push_back(outboxEntry(conversationKey, entry));
    }
    _mayHavePending = !outbox.empty();
    co_return outbox;
}

QCoro::Task<void> ArchiveService::flushPending() {
    // The flag spares reading and decrypting the outbox when it is known to be empty.
    if (!_mayHavePending) co_return;
    ArchiveOutbox::Step step = [this](std::vector<Json> outbox) { return _flushStep(std::move(outbox)); };
    co_await _outbox.update(std::move(step));
}

QCoro::Task<std::vector<Json>> ArchiveService::_flushStep(std::vector<Json> outbox) {
    const LifetimeToken lifetime = _lifetime.token();
    if (outbox.empty()) {
        _mayHavePending = false;
        co_return outbox;
    }
    // Groups by conversation, in the order of each group's first entry.
    std::vector<QString> order;
    // For entries of conversations A, B and A, `order` is A, B and the groups are {first, third}
    // and {second}, giving two posts. `order` is needed because the map sorts by key. The pointers
    // stay valid as long as `outbox` is not changed.
    std::map<QString, std::vector<const Json *>> groups;
    for (const Json &stored : outbox) {
        const QString key = json::string(stored, "conversation_key");
        auto &group = groups[key];
        if (group.empty()) order.push_back(key);
        group.push_back(&stored);
    }
    std::vector<Json> kept;
    for (const QString &key : order) {
        std::vector<ArchiveEntry> entries;
        for (const Json *stored : groups[key])
            entries.push_back(archiveEntryFrom(*stored));
        try {
            co_await _post(key, std::move(entries));
        } catch (...) {
            // Raising makes the outbox skip its write, which leaves the stored entries for a later
            // run; an entry the server already took may then be sent again.
            if (!lifetime.alive()) throw;
            Logger::error(QStringLiteral("Archive flush failed for %1, keeping queued").arg(key),
                          currentExceptionText());
            // The entries were moved into _post(), so the stored JSON behind the pointers is what
            // is kept.
            for (const Json *stored : groups[key])
                kept.push_back(*stored);
        }
        if (!lifetime.alive()) throw std::runtime_error(kGone);
    }
    _mayHavePending = !kept.empty();
    co_return kept;
}

QCoro::Task<void> ArchiveService::update(QString conversationKey, ArchiveEntry entry) {
    const LifetimeToken lifetime = _lifetime.token();
    // Built before the key is fetched, so that a failure to get the key or to seal the entry is
    // logged under the same subject as a failed request.
    const RestCall call = archiveChange(QStringLiteral("Archive update"), conversationKey + '/' + entry.id);
    HttpRequest request;
    try {
        const QByteArray key = co_await _keys->databaseKey();
        if (!lifetime.alive()) co_return;
        request = restRequest("PUT", archive_urls::message(conversationKey, entry.id), wireEntry(entry, key));
    } catch (...) {
        logRestFailure(call, currentExceptionText());
        co_return;
    }
    co_await sendExpecting(*_api, std::move(request), call);
}

QCoro::Task<void> ArchiveService::tombstone(QString conversationKey, QString messageId) {
    co_await sendExpecting(*_api, restRequest("DELETE", archive_urls::message(conversationKey, messageId)),
                           archiveChange(QStringLiteral("Archive tombstone"), conversationKey + '/' + messageId));
}

QCoro::Task<void> ArchiveService::purgeConversation(QString conversationKey) {
    co_await sendExpecting(*_api, restRequest("DELETE", archive_urls::conversation(conversationKey)),
                           archiveChange(QStringLiteral("Archive purge"), conversationKey));
}

QCoro::Task<std::vector<Json>> ArchiveService::fetch(QString conversationKey, std::optional<int> page,
                                                     std::optional<int> size) {
    Page result = co_await _fetchPage(conversationKey, page, size);
    co_return std::move(result.messages);
}

QCoro::Task<ArchiveService::Page> ArchiveService::_fetchPage(QString conversationKey, std::optional<int> page,
                                                             std::optional<int> size) {
    const LifetimeToken lifetime = _lifetime.token();
    try {
        const HttpResponse response = co_await _api->get(archive_urls::page(conversationKey, page, size));
        // An empty page stands for a failure too; callers cannot tell it from a conversation
        // without messages.
        if (!lifetime.alive() || response.status != 200) co_return Page{};
        const Json array = parseJson(response.body);
        if (!array.is_array()) throw JsonTypeError("Archive page is not a JSON array");
        Page result;
        // Counts every element, also those without a usable ciphertext, because fetchAll() decides
        // by this number whether more pages follow: 50 elements with 2 unusable still count as 50.
        result.returned = static_cast<qsizetype>(array.size());
        result.body = response.body;
        const QStringList ciphertexts = ciphertextsOf(array);
        if (ciphertexts.isEmpty()) co_return result;
        const QByteArray key = co_await _keys->databaseKey();
        if (ciphertexts.size() > kInPlaceDecryptLimit) {
            const auto opened = co_await runInBackground(&openEntriesShared, ciphertexts, key);
            result.messages = std::move(*opened);
        } else {
            result.messages = database_cipher::openJsonEntries(ciphertexts, key);
        }
        co_return result;
    } catch (...) {
        Logger::error(QStringLiteral("Archive fetch failed for ") + conversationKey, currentExceptionText());
        co_return Page{};
    }
}

// Another page follows while the server answers a full page, however many of
// its entries decrypted: one damaged entry must not cut the history short.
QCoro::Task<std::vector<Json>> ArchiveService::fetchAll(QString conversationKey) {
    const LifetimeToken lifetime = _lifetime.token();
    std::vector<Json> all;
    QByteArray previous;
    for (int pageIndex = 0; pageIndex < kMaxPages; ++pageIndex) {
        Page page = co_await _fetchPage(conversationKey, pageIndex, kPageSize);
        if (!lifetime.alive()) co_return std::vector<Json>{};
        // A server that ignores the page number would send the same body again; stopping before
        // the append keeps its messages from being listed twice.
        if (pageIndex > 0 && page.body == previous) co_return all;
        for (Json &message : page.messages)
            all.push_back(std::move(message));
        // A page with fewer than kPageSize elements is the last. When the history ends exactly on
        // a full page, one more request is made and its empty answer ends the loop.
        if (page.returned < kPageSize) co_return all;
        previous = std::move(page.body);
    }
    // Reached only when kMaxPages full pages came in a row; what was collected is still returned.
    Logger::error(QStringLiteral("Archive fetch stopped after %1 pages for ").arg(kMaxPages) + conversationKey);
    co_return all;
}

QCoro::Task<QSet<QString>> ArchiveService::fetchDeletedIds(QString conversationKey) {
    try {
        const HttpResponse response = co_await _api->get(archive_urls::deleted(conversationKey));
        // An empty set means either that nothing was deleted or that the request failed.
        if (response.status != 200) co_return QSet<QString>{};
        const Json array = parseJson(response.body);
        if (!array.is_array()) throw JsonTypeError("Archive deleted ids are not a JSON array");
        QSet<QString> ids;
        for (const Json &id : array)
            ids.insert(json::scalarText(id));
        co_return ids;
    } catch (...) {
        Logger::error(QStringLiteral("Archive deleted-fetch failed for ") + conversationKey, currentExceptionText());
        co_return QSet<QString>{};
    }
}

} // namespace cv

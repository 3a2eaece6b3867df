/*
 * Runs read-modify-write operations on one encrypted preference. update() queues _run(), which
 * decrypts the entries with _read(), passes them to the caller's step and stores what the step
 * returns with _write(). A Session carries the account's scope token and the database key between
 * these, so the result goes back only while the same account is active. An exception in one of
 * them ends in _run(), which logs it.
 */
#include "data/services/history/archive_outbox.h"

#include <stdexcept>

#include "data/services/core/logger.h"
#include "data/services/history/database_key_cipher.h"
#include "util/pending_saves.h"
#include "util/private_files.h"

namespace cv {

namespace {

const QString kKey = QString::fromLatin1(ArchiveOutbox::kPreferenceKey);

} // namespace

ArchiveOutbox::ArchiveOutbox(std::shared_ptr<ScopedPrefs> prefs, std::shared_ptr<DatabaseKeySource> keys)
    : _prefs(std::move(prefs)), _keys(std::move(keys)) {}

ArchiveOutbox::~ArchiveOutbox() { _lifetime.expire(); }

QCoro::Task<void> ArchiveOutbox::update(Step step) {
    // Counted as a save in flight until it ends, so quitting waits for it.
    const PendingSaves::Hold saving = PendingSaves::instance().hold();
    // The lambda is no coroutine itself: _run() takes the step by value, so the step lives in that
    // coroutine's own frame after the lambda is gone.
    std::function<QCoro::Task<void>()> operation = _lifetime.guard([this, step] { return _run(step); });
    co_await _chain.run<void>(std::move(operation));
}

QCoro::Task<void> ArchiveOutbox::_run(Step step) {
    const LifetimeToken lifetime = _lifetime.token();
    try {
        // The token is taken before the first suspension, since the account can change during a
        // wait that follows.
        Session session{_prefs->scope()->token(), std::nullopt};
        Contents contents = co_await _read(session);
        session.key = contents.key;
        if (!lifetime.alive()) co_return;
        // The preference still holds the old entries while the step runs, so a throw in it loses
        // nothing.
        std::vector<Json> kept = co_await step(std::move(contents.entries));
        if (!lifetime.alive()) co_return;
        co_await _write(session, std::move(kept));
    } catch (...) {
        if (lifetime.alive()) Logger::error(QStringLiteral("Archive outbox operation failed"), currentExceptionText());
    }
}

QCoro::Task<ArchiveOutbox::Contents> ArchiveOutbox::_read(Session session) {
    const std::optional<QString> stored = _prefs->getString(kKey);
    if (!stored) co_return Contents{};
    session.key = co_await _keys->databaseKey();
    const std::optional<QByteArray> plainText = database_cipher::open(*session.key, *stored);
    // Written under an earlier key or damaged: the sealed text is kept under
    // a key of its own (a restored key may still open it) and the outbox
    // starts afresh.
    if (!plainText) {
        co_await _keepUnreadable(session, *stored);
        co_return Contents{{}, session.key};
    }
    Json array = parseJson(*plainText);
    // A throw here comes before the step runs and before anything is written, so the stored text
    // stays as it is.
    if (!array.is_array()) throw JsonTypeError("The archive outbox is not a JSON array");
    std::vector<Json> entries;
    for (Json &entry : array) {
        if (!entry.is_object()) throw JsonTypeError("The archive outbox holds an entry that is not an object");
        entries.push_back(std::move(entry));
    }
    co_return Contents{std::move(entries), session.key};
}

QCoro::Task<void> ArchiveOutbox::_keepUnreadable(Session session, QString sealed) {
    const QString aside =
        private_files::damagedCopyName(kKey, [this](const QString &key) { return _prefs->getString(key).has_value(); });
    if (_prefs->scope()->token() != session.scopeToken)
        throw std::runtime_error("The active account changed during the outbox operation");
    // Awaited before _read() reports an empty outbox, because _write() will then overwrite or
    // remove the text under kKey.
    co_await _prefs->setString(aside, sealed);
    Logger::error(QStringLiteral("The archive outbox cannot be decrypted; kept as ") + aside);
}

QCoro::Task<void> ArchiveOutbox::_write(Session session, std::vector<Json> entries) {
    // The preference and the key follow the active account; an outbox read
    // for one account is never written into another's.
    if (_prefs->scope()->token() != session.scopeToken)
        throw std::runtime_error("The active account changed during the outbox operation");
    if (entries.empty()) {
        co_await _prefs->remove(kKey);
        co_return;
    }
    if (!session.key) session.key = co_await _keys->databaseKey();
    // Fetching the key can suspend, and the account may have changed meanwhile, so the token is
    // compared again.
    if (_prefs->scope()->token() != session.scopeToken)
        throw std::runtime_error("The active account changed during the outbox operation");
    Json array = Json::array();
    for (Json &entry : entries)
        array.push_back(std::move(entry));
    co_await _prefs->setString(kKey, database_cipher::seal(*session.key, dumpJson(array)));
}

} // namespace cv

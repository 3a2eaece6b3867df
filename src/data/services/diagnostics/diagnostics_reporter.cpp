/*
 * Collects diagnostic events in memory, mirrors them to the preferences and uploads them in
 * batches on a timer. report() filters repeats, appends the event, saves the list and schedules a
 * flush; start() brings back events saved by an earlier run. A flush removes events only once the
 * server has accepted them, then schedules the next one. Coroutines may outlive the reporter, so
 * they copy what they need and check the lifetime token after each wait before touching members.
 */
#include "data/services/diagnostics/diagnostics_reporter.h"

#include <QSet>

#include "data/services/api/api_url.h"
#include "data/services/core/logger.h"
#include "util/async.h"
#include "util/date_time.h"

namespace cv {

namespace {

QString truncated(const QString &text, int limit) { return text.size() > limit ? text.left(limit) : text; }

// The exception comes before the stack, so cutting the text to its limit loses the end of the
// stack first.
std::optional<QString> composeError(const std::optional<QString> &error, const std::optional<QString> &stack) {
    QStringList parts;
    if (error) parts << QStringLiteral("Exception: ") + *error;
    if (stack) parts << *stack;
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QLatin1Char('\n'));
}

Json logTail(int lines) {
    const QStringList buffer = Logger::buffer();
    Json tail = Json::array();
    // Starts at the last `lines` entries: for 50 lines of a 200-line buffer at index 150, and for
    // a 20-line buffer at 0.
    for (const auto &line : buffer.mid(std::max<qsizetype>(0, buffer.size() - lines)))
        tail.push_back(line);
    return tail;
}

// Takes its arguments by value because it runs detached and may finish after the reporter is gone.
QCoro::Task<void> writePreference(std::shared_ptr<PreferencesStore> store, QString key, std::optional<QString> value) {
    try {
        if (value) {
            co_await store->setString(key, *value);
        } else {
            co_await store->remove(key);
        }
    } catch (...) {
        // The events stay in memory; the next change writes them again.
        Logger::debug(QStringLiteral("Diagnostics events not saved: ") + currentExceptionText());
    }
}

} // namespace

DiagnosticsReporter::DiagnosticsReporter(std::shared_ptr<ApiClient> api, std::shared_ptr<PreferencesStore> preferences,
                                         Sources sources)
    : _api(std::move(api)), _preferences(std::move(preferences)), _sources(std::move(sources)) {}

DiagnosticsReporter::~DiagnosticsReporter() {
    // Expires first, so that a coroutine resuming later sees a dead token and leaves the members
    // alone.
    _lifetime.expire();
    if (_flushTimer) Clock::instance().cancel(*_flushTimer);
}

QCoro::Task<void> DiagnosticsReporter::start() {
    const LifetimeToken lifetime = _lifetime.token();
    _restorePending();
    auto appVersionOf = _sources.appVersion;
    if (appVersionOf) {
        try {
            auto version = co_await appVersionOf();
            if (!lifetime.alive()) co_return;
            _appVersion = version;
        } catch (...) {
            // Reports go out without an app version.
            Logger::debug(QStringLiteral("Diagnostics: app version unknown: ") + currentExceptionText());
        }
    }
    if (lifetime.alive()) _scheduleFlush(kFlushDelayMs);
}

void DiagnosticsReporter::_restorePending() {
    try {
        const auto stored = _preferences->getString(QString::fromLatin1(kPendingKey));
        if (!stored || stored->isEmpty()) return;
        const Json events = parseJson(stored->toUtf8());
        if (!events.is_array()) return;
        // Only the events are stored, not their sequence numbers, so each gets a new one here.
        for (const auto &event : events)
            if (event.is_object()) _pending.append({_nextSequence++, event});
    } catch (...) {
        // Saved events that cannot be read are dropped.
        Logger::debug(QStringLiteral("Diagnostics: saved events not restored: ") + currentExceptionText());
    }
}

bool DiagnosticsReporter::_isDuplicate(const QString &key) {
    const qint64 now = Clock::instance().nowMs();
    // Outdated keys go before the lookup, which also keeps the map small. A repeat does not renew
    // its key's time, so the window runs from the first report and a steady stream still gets
    // through once per window.
    for (auto it = _recentKeys.begin(); it != _recentKeys.end();)
        it = now - it.value() > kRepeatWindowMs ? _recentKeys.erase(it) : std::next(it);
    if (_recentKeys.contains(key)) return true;
    _recentKeys.insert(key, now);
    return false;
}

void DiagnosticsReporter::report(const QString &eventType, const QString &level, const QString &message,
                                 const std::optional<QString> &stack, const std::optional<QString> &error) {
    // A report raised while another is being recorded is dropped, which stops recursion.
    if (_reporting) return;
    _reporting = true;
    try {
        // Error and stack are not part of the key, so events that differ only in those count as
        // repeats.
        if (!_isDuplicate(level + QLatin1Char('|') + eventType + QLatin1Char('|') + message)) {
            Json event = Json::object();
            event["level"] = level;
            event["event_type"] = eventType;
            event["message"] = truncated(message, kMaxMessageLength);
            if (const auto composed = composeError(error, stack))
                event["error"] = truncated(*composed, kMaxErrorLength);
            event["occurred_at"] = DateTime::nowUtc().toIso8601();
            event["log_tail"] = logTail(kLogTailLines);
            _pending.append({_nextSequence++, event});
            // The oldest events go first when the list is over its limit.
            while (_pending.size() > kMaxPending)
                _pending.removeFirst();
            _persistPending();
            _scheduleFlush(kFlushDelayMs);
        }
    } catch (...) {
        // Reporting never fails its caller.
        Logger::debug(QStringLiteral("Diagnostics: event not recorded: ") + currentExceptionText());
    }
    _reporting = false;
}

void DiagnosticsReporter::_persistPending() {
    std::optional<QString> value;
    // An empty list leaves the value unset, which removes the stored key.
    if (!_pending.isEmpty()) {
        Json events = Json::array();
        for (const auto &pending : _pending)
            events.push_back(pending.event);
        value = QString::fromUtf8(dumpJson(events));
    }
    startDetached(writePreference(_preferences, QString::fromLatin1(kPendingKey), value),
                  QStringLiteral("Saving diagnostics events"));
}

void DiagnosticsReporter::_scheduleFlush(qint64 delayMs) {
    // One timer at a time: a report arriving while one is set does not move its due time.
    if (_flushTimer || _pending.isEmpty()) return;
    _flushTimer = Clock::instance().schedule(delayMs, _lifetime.guard([this] {
        // Cleared before the flush, since a set timer would keep the flush from scheduling its
        // successor.
        _flushTimer.reset();
        startDetached(_flush(), QStringLiteral("Diagnostics flush"));
    }));
}

QCoro::Task<void> DiagnosticsReporter::_flush() {
    if (_flushing || _pending.isEmpty()) co_return;
    const LifetimeToken lifetime = _lifetime.token();
    auto api = _api;
    auto accessToken = _sources.accessToken;
    _flushing = true;
    // Stands unless the upload succeeds, so a missing token or another status also waits for the
    // retry delay.
    qint64 nextDelay = kRetryDelayMs;
    try {
        std::optional<QString> token;
        if (accessToken) token = co_await accessToken();
        if (!lifetime.alive()) co_return;
        if (token) {
            Json events = Json::array();
            QSet<quint64> sent;
            for (const auto &pending : _pending.mid(0, kBatchSize)) {
                events.push_back(pending.event);
                sent.insert(pending.sequence);
            }
            Json batch = Json::object();
            if (_appVersion) batch["app_version"] = *_appVersion;
            batch["platform"] = "windows";
            batch["events"] = events;
            const QUrl url = apiUrl(ApiEndpoint::diagnostics);
            const HttpResponse response = co_await api->post(url, batch);
            if (!lifetime.alive()) co_return;
            if (response.status == 200 || response.status == 204) {
                // By identity, not by count: the 200-event limit may have
                // dropped some of the batch from the front meanwhile.
                _pending.removeIf([&](const Pending &pending) { return sent.contains(pending.sequence); });
                // Saved again so that a restart does not bring back events already sent.
                _persistPending();
                nextDelay = kFlushDelayMs;
            }
        }
    } catch (...) {
        Logger::error(QStringLiteral("Diagnostics upload failed; retrying later"), currentExceptionText());
        nextDelay = kRetryDelayMs;
    }
    // The catch block also ends up here, possibly after the reporter has gone, so the token is
    // checked once more.
    if (!lifetime.alive()) co_return;
    _flushing = false;
    // Does nothing once the list is empty; otherwise the remaining events follow in the next
    // batch.
    _scheduleFlush(nextDelay);
}

} // namespace cv

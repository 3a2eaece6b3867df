#pragma once
// Sends the program's errors to the backend. Repeats within 30 s are dropped,
// at most 200 events wait (the oldest go first), they survive a restart in the
// preferences store, and they are posted in batches of at most 50 while a user
// is signed in. Every event carries the last 60 log lines.

#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/api/api_client.h"
#include "data/services/storage/preferences_store.h"
#include "util/clock.h"
#include "util/json.h"
#include "util/lifetime_guard.h"

namespace cv {

class DiagnosticsReporter {
public:
    static constexpr const char *kPendingKey = "diagnostics_pending_events";
    static constexpr int kMaxPending = 200;
    static constexpr int kBatchSize = 50;
    static constexpr int kLogTailLines = 60;
    static constexpr qint64 kRepeatWindowMs = 30'000;
    static constexpr qint64 kFlushDelayMs = 5'000;
    static constexpr qint64 kRetryDelayMs = 60'000;
    static constexpr int kMaxMessageLength = 4000;
    static constexpr int kMaxErrorLength = 12000;

    struct Sources {
        // AuthService.accessToken: events are sent only while a user is signed in.
        std::function<QCoro::Task<std::optional<QString>>()> accessToken;
        // The app version of DeviceIdentity.collectMetadata.
        std::function<QCoro::Task<std::optional<QString>>()> appVersion;
    };

    DiagnosticsReporter(std::shared_ptr<ApiClient> api, std::shared_ptr<PreferencesStore> preferences, Sources sources);
    ~DiagnosticsReporter();

    // Restores the events of the last run, learns the app version and plans
    // the first flush.
    QCoro::Task<void> start();

    // Never fails its caller.
    void report(const QString &eventType, const QString &level, const QString &message,
                const std::optional<QString> &stack = std::nullopt, const std::optional<QString> &error = std::nullopt);

    int pendingCount() const { return int(_pending.size()); }

private:
    struct Pending {
        quint64 sequence;
        Json event;
    };

    void _restorePending();
    bool _isDuplicate(const QString &key);
    void _persistPending();
    void _scheduleFlush(qint64 delayMs);
    QCoro::Task<void> _flush();

    std::shared_ptr<ApiClient> _api;
    std::shared_ptr<PreferencesStore> _preferences;
    Sources _sources;
    QList<Pending> _pending;
    QMap<QString, qint64> _recentKeys;
    std::optional<TimerId> _flushTimer;
    bool _flushing = false;
    bool _reporting = false;
    std::optional<QString> _appVersion;
    quint64 _nextSequence = 1;
    LifetimeGuard _lifetime;
};

} // namespace cv

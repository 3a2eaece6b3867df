#pragma once
// The archive's outbox: entries whose upload failed, kept encrypted under the
// database key in the active account's preference "cr_archive_outbox" (base64
// of nonce | ciphertext | tag of a JSON array of objects). Every
// read-modify-write runs behind the previous one, in call order, across all
// conversations; an operation that fails leaves the stored outbox as it was.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/services/history/database_key_source.h"
#include "data/services/storage/scoped_prefs.h"
#include "util/async.h"
#include "util/json.h"
#include "util/lifetime_guard.h"

namespace cv {

class ArchiveOutbox {
public:
    static constexpr const char *kPreferenceKey = "cr_archive_outbox";

    // Turns the stored entries into the entries to keep.
    using Step = std::function<QCoro::Task<std::vector<Json>>(std::vector<Json>)>;

    ArchiveOutbox(std::shared_ptr<ScopedPrefs> prefs, std::shared_ptr<DatabaseKeySource> keys);
    ~ArchiveOutbox();

    // Reads the outbox, runs `step` on it and writes the result back (an
    // empty result removes the preference). Completes when this operation has
    // finished; a failure is logged as "Archive outbox operation failed" and
    // not raised.
    QCoro::Task<void> update(Step step);

private:
    struct Session {
        QString scopeToken;
        std::optional<QByteArray> key;
    };
    // The stored entries, and the key when reading needed it.
    struct Contents {
        std::vector<Json> entries;
        std::optional<QByteArray> key;
    };
    QCoro::Task<void> _run(Step step);
    QCoro::Task<Contents> _read(Session session);
    QCoro::Task<void> _write(Session session, std::vector<Json> entries);
    QCoro::Task<void> _keepUnreadable(Session session, QString sealed);

    std::shared_ptr<ScopedPrefs> _prefs;
    std::shared_ptr<DatabaseKeySource> _keys;
    SerialChain _chain;
    LifetimeGuard _lifetime;
};

} // namespace cv

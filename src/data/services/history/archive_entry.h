#pragma once
// One message as a caller hands it to the server archive, and the time text
// the archive and its outbox use.

#include <QString>

#include "util/date_time.h"
#include "util/json.h"

namespace cv {

struct ArchiveEntry {
    QString id;
    // The message in its local-store form.
    Json storeJson;
    DateTime timestamp;
};

// The instant in UTC, ISO-8601 with milliseconds (microseconds when it has
// them) and a trailing "Z".
inline QString archiveTimestamp(const DateTime &time) { return time.toUtc().toIso8601(); }

} // namespace cv

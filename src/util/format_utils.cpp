/*
 * Formats durations, message times and "last seen" texts. The last two choose their wording by the
 * microseconds elapsed on the application clock, not by calendar days, while the ISO variant
 * ignores the age and shows only the local time of day.
 */
#include "util/format_utils.h"

#include "util/clock.h"

namespace cv {

namespace {
constexpr qint64 kMinuteMicros = 60LL * 1000 * 1000;
constexpr qint64 kHourMicros = 60 * kMinuteMicros;
constexpr qint64 kDayMicros = 24 * kHourMicros;

// Negative when the time lies ahead of the clock; the callers' "less than" tests then take their
// first branch.
qint64 microsSince(const DateTime &time) { return Clock::instance().nowMicros() - time.micros(); }
} // namespace

QString FormatUtils::formatDuration(std::chrono::milliseconds duration) {
    // A negative duration (a clock step) shows as zero rather than "-1:-5".
    const qint64 totalSeconds = std::max<qint64>(0, duration.count() / 1000);
    // Minutes are not carried into hours: 3,725 s gives "62:05".
    return QStringLiteral("%1:%2").arg(totalSeconds / 60).arg(totalSeconds % 60, 2, 10, QLatin1Char('0'));
}

QString FormatUtils::formatTime(const DateTime &time) {
    const QDateTime shown = time.toQDateTime();
    // A message from 23:00 yesterday still shows its time at 08:00 today, being nine hours old.
    if (microsSince(time) < kDayMicros) return shown.toString(QStringLiteral("HH:mm"));
    return shown.toString(QStringLiteral("dd.MM."));
}

QString FormatUtils::relativeLastSeen(const DateTime &time) {
    const qint64 since = microsSince(time);
    if (since < kMinuteMicros) return QStringLiteral("last seen just now");
    // Division drops the remainder, so 119 s reads as 1 min.
    if (since < kHourMicros) return QStringLiteral("last seen %1 min ago").arg(since / kMinuteMicros);
    if (since < kDayMicros) return QStringLiteral("last seen %1 h ago").arg(since / kHourMicros);
    return QStringLiteral("last seen %1 d ago").arg(since / kDayMicros);
}

QString FormatUtils::formatTimeFromIso(const QString &isoText) {
    const auto parsed = DateTime::parse(isoText);
    if (!parsed) throw std::invalid_argument("Not an ISO-8601 date-time: " + isoText.toStdString());
    return parsed->toLocal().toQDateTime().toString(QStringLiteral("HH:mm"));
}

} // namespace cv

/*
 * Converts between ISO-8601 texts and microseconds since the Unix epoch. Parsing matches one
 * pattern, checks the ranges and then takes one of two paths: a text without a zone goes through
 * the local time zone rules, one with a zone through plain UTC arithmetic. The flag set there
 * later decides how the instant is converted and printed.
 */
#include "util/date_time.h"

#include <QRegularExpression>
#include <QTimeZone>

#include "util/clock.h"

namespace cv {

DateTime DateTime::now() { return DateTime(Clock::instance().nowMicros(), false); }
DateTime DateTime::nowUtc() { return DateTime(Clock::instance().nowMicros(), true); }

std::optional<DateTime> DateTime::parse(const QString &text) {
    // Groups 1 to 3 hold the date, 4 to 6 the time, 7 the fraction and 8 the zone. Groups that did
    // not take part come back empty.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-(\d\d)-(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?\s?(Z|z|[+-]\d\d(?::?\d\d)?)?)?$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const int year = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    const int day = match.captured(3).toInt();
    const int hour = match.captured(4).isEmpty() ? 0 : match.captured(4).toInt();
    const int minute = match.captured(5).isEmpty() ? 0 : match.captured(5).toInt();
    const int second = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    QString fraction = match.captured(7);
    const QString zone = match.captured(8);
    const QDate date(year, month, day);
    // Hour 24 is let through and rolls into the next day: 2026-01-31T24:00 becomes
    // 2026-02-01T00:00.
    if (!date.isValid() || month < 1 || month > 12 || hour > 24 || minute > 59 || second > 59) return std::nullopt;
    // Digits past microseconds are dropped; fewer are padded.
    fraction = fraction.left(6).leftJustified(6, QLatin1Char('0'));
    // A fraction of "5" has become "500000", half a second; an absent one gives 0.
    const qint64 micros = fraction.toLongLong();
    const QTime time(0, 0);
    qint64 secondsOfDay = hour * 3600 + minute * 60 + second;
    if (zone.isEmpty()) {
        // Local wall time: let the time zone rules decide the offset.
        QDateTime local(date, time.addSecs(static_cast<int>(secondsOfDay % 86400)), Qt::LocalTime);
        // QTime cannot hold hour 24, so the modulo above wrapped it and the day is added here.
        if (secondsOfDay >= 86400) local = local.addDays(1);
        return DateTime(local.toMSecsSinceEpoch() * 1000 + micros, false);
    }
    qint64 offsetSeconds = 0;
    if (zone != QLatin1String("Z") && zone != QLatin1String("z")) {
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        const int hh = digits.left(2).toInt();
        const int mm = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        offsetSeconds = sign * (hh * 3600 + mm * 60);
    }
    const qint64 dayMs = QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    // Subtracting the offset leads to UTC: 02:00+05:30 gives 7200 - 19800 = -12600 seconds, which
    // is 20:30 on the previous day.
    const qint64 ms = dayMs + (secondsOfDay - offsetSeconds) * 1000;
    return DateTime(ms * 1000 + micros, true);
}

QDateTime DateTime::toQDateTime() const {
    const QDateTime value = QDateTime::fromMSecsSinceEpoch(ms(), Qt::UTC);
    return _utc ? value : value.toLocalTime();
}

QString DateTime::toIso8601() const {
    const QDateTime value = toQDateTime();
    // ms() rounds down, so this stays within 0 to 999 even before 1970. For 1'234'005 it is 5,
    // printed as "005" after ".234".
    const qint64 subMicros = _micros - ms() * 1000;
    QString text = value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (subMicros != 0) text += QStringLiteral("%1").arg(subMicros, 3, 10, QLatin1Char('0'));
    if (_utc) text += QLatin1Char('Z');
    return text;
}

} // namespace cv

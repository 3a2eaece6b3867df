#pragma once
// An instant with microsecond precision that remembers whether it is UTC or
// local time, because the stored and wire texts differ by that: UTC texts end
// in "Z", local ones carry no zone. Parsing accepts the ISO-8601 forms the
// server and stored files use.

#include <QDateTime>
#include <QString>
#include <optional>

namespace cv {

class DateTime {
public:
    DateTime() = default;
    static DateTime fromMicros(qint64 microsSinceEpoch, bool utc) { return DateTime(microsSinceEpoch, utc); }
    static DateTime fromMs(qint64 msSinceEpoch, bool utc) { return DateTime(msSinceEpoch * 1000, utc); }
    // The application clock's current time, local or UTC.
    static DateTime now();
    static DateTime nowUtc();

    // Parses "yyyy-MM-dd", "yyyy-MM-ddTHH:mm[:ss[.f...]]" with "T" or a blank
    // between date and time, and an optional "Z" or ±HH[:]MM offset; a zone
    // makes the result UTC. Answers nullopt for anything else.
    static std::optional<DateTime> parse(const QString &text);

    qint64 micros() const { return _micros; }
    qint64 ms() const { return _floorDiv(_micros, 1000); }
    bool isUtc() const { return _utc; }

    DateTime toUtc() const { return DateTime(_micros, true); }
    DateTime toLocal() const { return DateTime(_micros, false); }
    QDateTime toQDateTime() const;

    // "yyyy-MM-ddTHH:mm:ss.mmm", three more digits when there are
    // microseconds, then "Z" when UTC.
    QString toIso8601() const;

    DateTime addMs(qint64 ms) const { return DateTime(_micros + ms * 1000, _utc); }

    friend bool operator==(const DateTime &a, const DateTime &b) { return a._micros == b._micros && a._utc == b._utc; }
    friend auto operator<=>(const DateTime &a, const DateTime &b) { return a._micros <=> b._micros; }
    bool isSameInstant(const DateTime &other) const { return _micros == other._micros; }

private:
    DateTime(qint64 micros, bool utc) : _micros(micros), _utc(utc) {}
    static qint64 _floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

    qint64 _micros = 0;
    bool _utc = true;
};

} // namespace cv

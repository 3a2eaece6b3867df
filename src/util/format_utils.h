#pragma once
// Texts of durations, message times and "last seen" for the chat screens.
// "Now" is the application clock's, so tests can fix it.

#include <QString>
#include <chrono>
#include <stdexcept>

#include "util/date_time.h"

namespace cv {

class FormatUtils {
public:
    // Whole minutes, ":", two-digit seconds: 65 s gives "1:05".
    static QString formatDuration(std::chrono::milliseconds duration);
    // "HH:mm" when less than a day lies between `time` and now, else "dd.MM.";
    // in the zone `time` carries.
    static QString formatTime(const DateTime &time);
    // "last seen just now", "last seen N min ago", "… N h ago", "… N d ago".
    static QString relativeLastSeen(const DateTime &time);
    // The instant's local "HH:mm"; raises std::invalid_argument for a text
    // that is not ISO-8601.
    static QString formatTimeFromIso(const QString &isoText);
};

} // namespace cv

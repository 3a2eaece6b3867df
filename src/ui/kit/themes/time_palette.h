#pragma once
// The two looks of the day: the night and the day palette.

#include <QColor>
#include <QString>

namespace cv::ui {

enum class TimeOfDayPhase { night = 0, day = 1 };

// "TimeOfDayPhase.night" / "TimeOfDayPhase.day".
QString toString(TimeOfDayPhase phase);

struct TimePalette {
    QColor background;
    QColor aurora1;
    QColor aurora2;
    QColor aurora3;
    QColor accent;
    QColor gradientStart;
    QColor gradientEnd;
    double scrimTop = 0;
    double scrimMiddle = 0;
    double scrimBottom = 0;
    QString headline;
    QString subtitle;
    QString callToAction;
    QString tagline;
    QString icon; // a Material Icons glyph
    QString name;

    bool operator==(const TimePalette &) const = default;

    static const TimePalette &night();
    static const TimePalette &day();
    static const TimePalette &forPhase(TimeOfDayPhase phase);
    // Colours and scrims blend at t; the texts, icon and name come from b.
    static TimePalette lerp(const TimePalette &a, const TimePalette &b, double t);
};

} // namespace cv::ui

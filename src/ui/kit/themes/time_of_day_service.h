#pragma once
// Night or day, from the local clock (read through the application clock, so
// tests control it), re-read every 60 s unless pinned by the debug console.

#include <QObject>
#include <QStringList>

#include "ui/kit/themes/time_palette.h"
#include "util/clock.h"

namespace cv::ui {

// Night from 22:00 to 06:59, day from 07:00 to 21:59 (local time).
TimeOfDayPhase phaseForHour(int hour);
TimeOfDayPhase phaseFromClock();

class TimeOfDayService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kTickMs = 60'000;
    static constexpr qint64 kTransitionMs = 1400;

    // The process-wide service, created at first use.
    static TimeOfDayService &instance();
    // A service of its own (tests); it starts its clock timer at once.
    explicit TimeOfDayService(QObject *parent = nullptr);
    ~TimeOfDayService() override;

    TimeOfDayPhase phase() const { return _phase; }
    const TimePalette &palette() const { return TimePalette::forPhase(_phase); }
    qint64 transitionDurationMs() const { return _transitionMs; }
    void setTransitionDurationMs(qint64 ms);
    bool overridden() const { return _overridden; }

    void setOverride(TimeOfDayPhase phase);
    void clearOverride();
    // The console command "time".
    QString runDebugCommand(const QStringList &words);

signals:
    void phaseChanged(cv::ui::TimeOfDayPhase phase);
    void transitionDurationChanged(qint64 ms);

private:
    void _setPhase(TimeOfDayPhase phase);
    void _scheduleTick();
    void _tick();

    TimeOfDayPhase _phase;
    qint64 _transitionMs = kTransitionMs;
    bool _overridden = false;
    TimerId _timer = 0;
    const Clock *_timerClock = nullptr;
};

class BackgroundVariantService : public QObject {
    Q_OBJECT
public:
    static BackgroundVariantService &instance();
    explicit BackgroundVariantService(QObject *parent = nullptr) : QObject(parent) {}

    int variant() const { return _variant; }
    void setVariant(int variant);
    static QString variantName(int variant);
    // The console command "background".
    QString runDebugCommand(const QStringList &words);

signals:
    void variantChanged(int variant);

private:
    int _variant = 2;
};

} // namespace cv::ui

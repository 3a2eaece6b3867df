/*
 * Holds the time-of-day phase and the background variant, announces their changes and answers the
 * console commands that set them. A timer re-arms itself at every tick and re-reads the clock
 * unless an override is set. Ticks and overrides both go through _setPhase(), so listeners hear
 * only of real changes.
 */
#include "ui/kit/themes/time_of_day_service.h"

#include "util/whole_number.h"

namespace cv::ui {

TimeOfDayPhase phaseForHour(int hour) { return (hour < 7 || hour > 21) ? TimeOfDayPhase::night : TimeOfDayPhase::day; }

TimeOfDayPhase phaseFromClock() { return phaseForHour(Clock::instance().now().toLocalTime().time().hour()); }

TimeOfDayService &TimeOfDayService::instance() {
    // Not deleted, so objects destroyed late at exit can still use it.
    static auto *service = new TimeOfDayService();
    return *service;
}

// The first phase is set without a signal, so listeners must read phase() or palette() when they
// connect.
TimeOfDayService::TimeOfDayService(QObject *parent) : QObject(parent), _phase(phaseFromClock()) { _scheduleTick(); }

TimeOfDayService::~TimeOfDayService() {
    // The id is valid only for the clock that issued it, which may no longer be the current one.
    if (_timer && _timerClock == &Clock::instance()) Clock::instance().cancel(_timer);
}

void TimeOfDayService::_scheduleTick() {
    _timerClock = &Clock::instance();
    _timer = Clock::instance().schedule(
        kTickMs, [this] { _tick(); }, this);
}

void TimeOfDayService::_tick() {
    // An override skips the clock reading but not the next tick, so clearing it needs no timer
    // restart.
    if (!_overridden) _setPhase(phaseFromClock());
    _scheduleTick();
}

void TimeOfDayService::_setPhase(TimeOfDayPhase phase) {
    if (phase == _phase) return;
    // Stored before the signal, because slots such as TimeOfDayBuilder's read the service's
    // palette straight away.
    _phase = phase;
    emit phaseChanged(_phase);
}

void TimeOfDayService::setTransitionDurationMs(qint64 ms) {
    if (ms == _transitionMs) return;
    _transitionMs = ms;
    emit transitionDurationChanged(ms);
}

void TimeOfDayService::setOverride(TimeOfDayPhase phase) {
    // Set even when the phase stays the same; otherwise the next tick could move it away from the
    // pinned one.
    _overridden = true;
    _setPhase(phase);
}

void TimeOfDayService::clearOverride() {
    _overridden = false;
    // Reads the clock at once instead of leaving the pinned phase up to a minute longer.
    _setPhase(phaseFromClock());
}

QString TimeOfDayService::runDebugCommand(const QStringList &words) {
    static const QString usage = QStringLiteral("Usage: time <night|day|auto>");
    if (words.isEmpty() || words.first().toLower() != QLatin1String("time")) return QString();
    // Called only after the command has taken effect, so the answer describes the new state:
    // "(auto)" after `auto`, nothing after `night`.
    auto mode = [this] { return _overridden ? QString() : QStringLiteral(" (auto)"); };
    if (words.size() < 2)
        return QStringLiteral("Time-of-day: ") + palette().name +
               (_overridden ? QStringLiteral(" (override)") : QStringLiteral(" (auto)")) + "\n" + usage;
    const QString argument = words.at(1).toLower();
    if (argument == QLatin1String("night")) {
        setOverride(TimeOfDayPhase::night);
    } else if (argument == QLatin1String("day")) {
        setOverride(TimeOfDayPhase::day);
    } else if (argument == QLatin1String("auto") || argument == QLatin1String("clock")) {
        clearOverride();
    } else {
        return usage;
    }
    return QStringLiteral("Time-of-day → ") + palette().name + mode();
}

BackgroundVariantService &BackgroundVariantService::instance() {
    static auto *service = new BackgroundVariantService();
    return *service;
}

void BackgroundVariantService::setVariant(int variant) {
    if (variant == _variant) return;
    _variant = variant;
    emit variantChanged(variant);
}

QString BackgroundVariantService::variantName(int variant) {
    switch (variant) {
    case 2:
        return QStringLiteral("eclipse");
    case 3:
        return QStringLiteral("prism");
    // Covers variant 1 and also numbers outside 1 to 3, which setVariant() doesn't reject.
    default:
        return QStringLiteral("nebula");
    }
}

QString BackgroundVariantService::runDebugCommand(const QStringList &words) {
    static const QString usage = QStringLiteral("Usage: background <1|2|3>");
    if (words.size() < 2)
        return QStringLiteral("background: variant %1 (nebula|eclipse|prism)\n").arg(_variant) + usage;
    const auto number = parseWholeNumber(words.at(1));
    // The range is checked before the casts to int below, so they only meet 1, 2 or 3.
    if (!number || *number < 1 || *number > 3) return usage;
    setVariant(static_cast<int>(*number));
    return QStringLiteral("Background → %1 (%2)").arg(*number).arg(variantName(static_cast<int>(*number)));
}

} // namespace cv::ui

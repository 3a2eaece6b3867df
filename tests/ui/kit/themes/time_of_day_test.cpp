/*
 * Checks the day and night phases, the debug commands, the palettes with the cross-fade between
 * them, and the chip styling. The phase tests run on a manual clock that is installed
 * process-wide: the service derives the phase from it, and the builder turns a phase change into a
 * timed blend of two palettes. The clock helper is therefore created before the service and the
 * builder, so that it is in place when they start and is destroyed after them.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ui/kit/themes/app_styles.h"
#include "ui/kit/themes/time_of_day_builder.h"
#include "ui/kit/themes/time_of_day_service.h"
#include "ui/runtime/geometry.h"
#include "util/clock.h"

using namespace cv;
using namespace cv::ui;

namespace {
// A manual clock set to a local wall time of the test day.
class LocalTime {
public:
    explicit LocalTime(int hour, int minute = 0) : clock(std::make_shared<ManualClock>()) {
        set(hour, minute);
        Clock::setInstance(clock);
    }
    // Takes the manual clock out again, so that no later test runs on it.
    ~LocalTime() { Clock::setInstance(nullptr); }
    void set(int hour, int minute) {
        // Built as local time and stored as epoch milliseconds, so the hour read back does not
        // depend on the zone the machine runs in.
        clock->setNowMs(QDateTime(QDate(2026, 3, 10), QTime(hour, minute)).toMSecsSinceEpoch());
    }
    std::shared_ptr<ManualClock> clock;
};
} // namespace

// Only the hour counts: 7 to 21 is day and 22 to 6 is night, across midnight, so 6:59 is still
// night.
TEST(TimeOfDay, PhaseBoundaries) {
    const struct {
        int hour;
        TimeOfDayPhase phase;
    } cases[] = {{6, TimeOfDayPhase::night},
                 {7, TimeOfDayPhase::day},
                 {21, TimeOfDayPhase::day},
                 {22, TimeOfDayPhase::night},
                 {0, TimeOfDayPhase::night}};
    for (const auto &c : cases)
        EXPECT_EQ(phaseForHour(c.hour), c.phase) << c.hour;
    LocalTime time(6, 59);
    EXPECT_EQ(phaseFromClock(), TimeOfDayPhase::night);
    time.set(7, 0);
    EXPECT_EQ(phaseFromClock(), TimeOfDayPhase::day);
    EXPECT_EQ(toString(TimeOfDayPhase::night), "TimeOfDayPhase.night");
}

TEST(TimeOfDay, FollowsTheClockWithinAMinuteUnlessPinned) {
    LocalTime time(6, 59);
    TimeOfDayService service;
    QSignalSpy changes(&service, &TimeOfDayService::phaseChanged);
    EXPECT_EQ(service.phase(), TimeOfDayPhase::night);
    time.clock->advance(60'000);
    EXPECT_EQ(service.phase(), TimeOfDayPhase::day);
    EXPECT_EQ(changes.count(), 1);

    service.setOverride(TimeOfDayPhase::day); // already current: no notification
    EXPECT_EQ(changes.count(), 1);
    service.setOverride(TimeOfDayPhase::night);
    time.clock->advance(10 * 60'000);
    // By now it is 7:10, which is day by the clock, so the night seen here can come only from the
    // override.
    EXPECT_EQ(service.phase(), TimeOfDayPhase::night);
    // Clearing goes back to the clock's phase at once, without the clock moving on.
    service.clearOverride();
    EXPECT_EQ(service.phase(), TimeOfDayPhase::day);
}

TEST(TimeOfDay, TimeCommand) {
    LocalTime time(23, 0);
    TimeOfDayService service;
    // The steps run on one service and build on each other: the bare command reports auto until
    // DAY pins the phase, and override after it. Case does not matter, and words after the first
    // argument are ignored.
    const struct {
        QStringList words;
        QString reply;
    } steps[] = {
        {{"time"}, "Time-of-day: night (auto)\nUsage: time <night|day|auto>"},
        {{"TIME", "DAY"}, "Time-of-day → day"},
        {{"time"}, "Time-of-day: day (override)\nUsage: time <night|day|auto>"},
        {{"time", "noon"}, "Usage: time <night|day|auto>"},
        {{"time", "auto", "extra"}, "Time-of-day → night (auto)"},
        {{"time", "NIGHT"}, "Time-of-day → night"},
        {{"clock", "day"}, ""},
    };
    for (const auto &step : steps)
        EXPECT_EQ(service.runDebugCommand(step.words), step.reply) << step.words.join(' ').toStdString();
    // The last NIGHT pins the phase although the clock at 23:00 says night as well.
    EXPECT_TRUE(service.overridden());
}

TEST(TimeOfDay, BackgroundCommand) {
    BackgroundVariantService service;
    // Rejected input leaves the variant at 2. Accepted numbers may carry a leading zero, a hex
    // prefix or a plus sign: 0x1 is 1.
    const struct {
        QStringList words;
        QString reply;
        int variant;
    } steps[] = {
        {{"background"}, "background: variant 2 (nebula|eclipse|prism)\nUsage: background <1|2|3>", 2},
        {{"background", "4"}, "Usage: background <1|2|3>", 2},
        {{"background", "0"}, "Usage: background <1|2|3>", 2},
        {{"background", "x"}, "Usage: background <1|2|3>", 2},
        {{"background", "03"}, "Background → 3 (prism)", 3},
        {{"background", "0x1"}, "Background → 1 (nebula)", 1},
        {{"background", "+2"}, "Background → 2 (eclipse)", 2},
    };
    for (const auto &step : steps) {
        EXPECT_EQ(service.runDebugCommand(step.words), step.reply);
        EXPECT_EQ(service.variant(), step.variant);
    }
}

TEST(TimePaletteTest, LerpBlendsColoursAndTakesTextsFromTheTarget) {
    const auto mid = TimePalette::lerp(TimePalette::night(), TimePalette::day(), 0.5);
    EXPECT_EQ(mid.name, "day");
    EXPECT_EQ(mid.headline, "YOUR DAY. YOUR ZEMI.");
    EXPECT_EQ(mid.icon, TimePalette::day().icon);
    EXPECT_DOUBLE_EQ(mid.scrimTop, 0.23);
    EXPECT_EQ(mid.aurora1, QColor(0x32, 0xA6, 0xB4)); // channel midpoints, rounded
    // At 0.0 the background is still the start's, but the texts already belong to the target.
    const auto start = TimePalette::lerp(TimePalette::night(), TimePalette::day(), 0.0);
    EXPECT_EQ(start.background, TimePalette::night().background);
    EXPECT_EQ(start.tagline, "THE DAY IS YOURS");
}

TEST(TimeOfDayBuilderTest, CrossFadesAndReversesFromTheBlendOnScreen) {
    LocalTime time(23, 0);
    TimeOfDayService service;
    TimeOfDayBuilder builder(service);
    EXPECT_EQ(builder.palette(), TimePalette::night()); // no fade-in at creation
    EXPECT_FALSE(builder.isCrossFading());

    service.setOverride(TimeOfDayPhase::day);
    EXPECT_TRUE(builder.isCrossFading());
    time.clock->advance(704);
    const TimePalette mid = builder.palette();
    EXPECT_EQ(mid.name, "day");
    // Part way through, the background is neither end's, while the name is already the target's.
    EXPECT_NE(mid.background, TimePalette::night().background);
    EXPECT_NE(mid.background, TimePalette::day().background);

    service.setOverride(TimeOfDayPhase::night);
    // The reversal starts exactly from what was on screen.
    EXPECT_EQ(builder.palette().background, mid.background);
    EXPECT_EQ(builder.palette().name, "night");
    // Longer than the fade back lasts, so the palette has to equal night in full.
    time.clock->advance(1500);
    EXPECT_EQ(builder.palette(), TimePalette::night());
}

TEST(AppStyles, ChipIgnoresTheAccentWhenNotSelected) {
    EXPECT_EQ(AppDecorations::chip(false, Qt::red), AppDecorations::chip(false, Qt::green));
    const auto selected = AppDecorations::chip(true, QColor(0, 200, 0));
    EXPECT_EQ(selected.fill, withOpacity(QColor(0, 200, 0), 0.08));
    EXPECT_EQ(selected.borderColor.alpha(), 64);
    // Read as 0xAARRGGBB: white at alpha 0x18, with nothing of the red passed in.
    EXPECT_EQ(AppDecorations::chip(false, Qt::red).borderColor.rgba(), 0x18FFFFFFu);
    EXPECT_EQ(selected.radius, 20);
}

/*
 * Checks the short texts shown for durations, last-seen times and message times. The fixture fixes
 * the current time at noon UTC, and test values are given as distances from it, so every boundary
 * can be hit exactly. Expected local times are computed through Qt, because the time zone of the
 * machine running the tests is not known.
 */
#include <gtest/gtest.h>

#include "util/clock.h"
#include "util/format_utils.h"

using namespace cv;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kNowMs = 1'767'268'800'000; // 2026-01-01T12:00:00Z
constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;

class FormatUtilsTest : public testing::Test {
protected:
    // The formatters take the current time from the shared clock, so it must be in place before
    // they are called and removed afterwards.
    void SetUp() override { Clock::setInstance(std::make_shared<ManualClock>(kNowMs)); }
    void TearDown() override { Clock::setInstance(nullptr); }

    // A negative distance gives a time in the future.
    static DateTime agoUtc(qint64 ms) { return DateTime::fromMs(kNowMs - ms, true); }
};

TEST_F(FormatUtilsTest, Durations) {
    // Parts of a second are cut off, so 59999 ms is still 0:59. Minutes run on past an hour, as
    // 125:00 shows, and negative durations become 0:00.
    const std::pair<std::chrono::milliseconds, const char *> cases[] = {
        {0ms, "0:00"},    {59s, "0:59"},      {59999ms, "0:59"}, {65s, "1:05"},
        {10min, "10:00"}, {125min, "125:00"}, {-3s, "0:00"}};
    for (const auto &[duration, text] : cases)
        EXPECT_EQ(FormatUtils::formatDuration(duration), text) << text;
}

TEST_F(FormatUtilsTest, RelativeLastSeen) {
    // Each unit is rounded down: 90 minutes is 1 h and 49 hours is 2 d. Times in the future count
    // as just now.
    const std::pair<qint64, const char *> cases[] = {{-5 * kMinute, "last seen just now"},
                                                     {0, "last seen just now"},
                                                     {59'999, "last seen just now"},
                                                     {kMinute, "last seen 1 min ago"},
                                                     {59 * kMinute + 59'000, "last seen 59 min ago"},
                                                     {90 * kMinute, "last seen 1 h ago"},
                                                     {23 * kHour + 59 * kMinute, "last seen 23 h ago"},
                                                     {24 * kHour, "last seen 1 d ago"},
                                                     {49 * kHour, "last seen 2 d ago"}};
    for (const auto &[ago, text] : cases)
        EXPECT_EQ(FormatUtils::relativeLastSeen(agoUtc(ago)), text) << ago;
}

TEST_F(FormatUtilsTest, FormatTimeShowsClockWithinADayElseDate) {
    // UTC values are shown in UTC, without conversion.
    EXPECT_EQ(FormatUtils::formatTime(agoUtc(0)), "12:00");
    EXPECT_EQ(FormatUtils::formatTime(agoUtc(23 * kHour)), "13:00"); // yesterday, still hour and minute
    // The switch to the date comes at exactly 24 hours, and the date has no year.
    EXPECT_EQ(FormatUtils::formatTime(agoUtc(24 * kHour)), "31.12.");
    // No upper bound applies to future times: even 48 hours ahead shows the clock.
    EXPECT_EQ(FormatUtils::formatTime(agoUtc(-48 * kHour)), "12:00"); // the future
    EXPECT_EQ(FormatUtils::formatTime(DateTime::parse("2025-05-03T08:00:00Z").value()), "03.05.");
    // Local values are shown in local time.
    const DateTime local = DateTime::fromMs(kNowMs - 2 * kHour, false);
    EXPECT_EQ(FormatUtils::formatTime(local), local.toQDateTime().toString("HH:mm"));
}

TEST_F(FormatUtilsTest, FormatTimeFromIsoConvertsToLocal) {
    const QString expected =
        QDateTime::fromMSecsSinceEpoch(kNowMs + 34 * kMinute, Qt::UTC).toLocalTime().toString("HH:mm");
    EXPECT_EQ(FormatUtils::formatTimeFromIso("2026-01-01T12:34:00.000Z"), expected);
    // Without a zone the text already is local time, so its hour and minute are shown as they
    // stand.
    EXPECT_EQ(FormatUtils::formatTimeFromIso("2026-01-01T07:05:09.123456"), "07:05");
    // A time without a date is an error, as is an empty text.
    EXPECT_THROW(FormatUtils::formatTimeFromIso("12:34"), std::invalid_argument);
    EXPECT_THROW(FormatUtils::formatTimeFromIso(""), std::invalid_argument);
}

} // namespace

/*
 * Checks how switching location sharing on or off ends, by running LocationShare against a fake
 * source that has scripted permissions and positions and counts the questions it gets. The counts
 * matter as much as the outcome, since they show which steps were left out.
 */
#include <gtest/gtest.h>

#include "identity_fakes.h"
#include "support/task_runner.h"
#include "ui/identity/location_share.h"

namespace cv::identity {
namespace {

using test::FakeLocation;

// The answer is used only if the permission starts as denied, the one state that leads to a
// request. Rows with {} there never read it.
struct LocationCase {
    const char *name;
    LocationPermission permission;
    LocationPermission answer;
    std::optional<GeoPosition> lastKnown;
    std::optional<GeoPosition> current;
    LocationShareOutcome outcome;
    int requests, lastKnownAsks, currentAsks;
};

TEST(LocationShareOutcomes, PermissionAndPositionDecideTheOutcome) {
    const GeoPosition here{48.1, 11.6};
    // Permission is settled before any position is fetched: the refused rows offer both positions,
    // yet both position counts stay 0. Once granted, the last known position is asked for first
    // and the current one only if that is empty, giving counts of 1 and 0 or 1 and 1.
    const std::vector<LocationCase> cases = {
        {"granted, last known",
         LocationPermission::whileInUse,
         {},
         here,
         std::nullopt,
         LocationShareOutcome::enabled,
         0,
         1,
         0},
        {"granted, current only",
         LocationPermission::always,
         {},
         std::nullopt,
         here,
         LocationShareOutcome::enabled,
         0,
         1,
         1},
        {"granted, no position",
         LocationPermission::whileInUse,
         {},
         std::nullopt,
         std::nullopt,
         LocationShareOutcome::blocked,
         0,
         1,
         1},
        {"denied, asked once, granted", LocationPermission::denied, LocationPermission::whileInUse, here, std::nullopt,
         LocationShareOutcome::enabled, 1, 1, 0},
        {"denied, asked once, refused", LocationPermission::denied, LocationPermission::denied, here, here,
         LocationShareOutcome::blocked, 1, 0, 0},
        {"refused for ever: never asked", LocationPermission::deniedForever, LocationPermission::whileInUse, here, here,
         LocationShareOutcome::blocked, 0, 0, 0},
        {"unknown", LocationPermission::unableToDetermine, LocationPermission::whileInUse, here, here,
         LocationShareOutcome::blocked, 0, 0, 0},
    };
    for (const auto &c : cases) {
        // A fresh source for each row, so the counts start from zero.
        auto source = std::make_shared<FakeLocation>();
        source->permission = c.permission;
        source->answerToRequest = c.answer;
        source->lastKnown = c.lastKnown;
        source->current = c.current;
        int notified = 0;
        LocationShare share(source, [&notified] { ++notified; });
        EXPECT_EQ(cv::test::runTask(share.setShareLocation(true)), c.outcome) << c.name;
        EXPECT_EQ(source->requests, c.requests) << c.name;
        EXPECT_EQ(source->lastKnownAsks, c.lastKnownAsks) << c.name;
        EXPECT_EQ(source->currentAsks, c.currentAsks) << c.name;
        // A blocked attempt must leave the switch off and no latitude behind, even though it was
        // shown as on while the task ran.
        const bool on = c.outcome == LocationShareOutcome::enabled;
        EXPECT_EQ(share.shareLocation(), on) << c.name;
        EXPECT_EQ(share.latitude().has_value(), on) << c.name;
        EXPECT_EQ(notified, 2) << c.name; // on at once, then the result
    }
}

TEST(LocationShareOutcomes, SwitchingOffClearsAndOnAgainFetchesAFreshPosition) {
    auto source = std::make_shared<FakeLocation>();
    source->lastKnown = GeoPosition{1, 2};
    LocationShare share(source, [] {});
    cv::test::runTask(share.setShareLocation(true));
    EXPECT_EQ(cv::test::runTask(share.setShareLocation(false)), LocationShareOutcome::disabled);
    EXPECT_FALSE(share.latitude().has_value());
    EXPECT_FALSE(share.longitude().has_value());
    // A different position than before, so that reading 3 and counting a second question proves
    // the first position was not reused.
    source->lastKnown = GeoPosition{3, 4};
    cv::test::runTask(share.setShareLocation(true));
    EXPECT_EQ(share.latitude(), 3.0);
    EXPECT_EQ(source->lastKnownAsks, 2);
}

TEST(LocationShareOutcomes, WithoutALocationServiceTheOutcomeIsBlocked) {
    // A null source is a supported setup: the task still finishes, reports blocked and leaves the
    // switch off.
    LocationShare share(nullptr, [] {});
    EXPECT_EQ(cv::test::runTask(share.setShareLocation(true)), LocationShareOutcome::blocked);
    EXPECT_FALSE(share.shareLocation());
}

} // namespace
} // namespace cv::identity

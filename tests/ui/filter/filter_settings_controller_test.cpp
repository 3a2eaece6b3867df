// The filter screen's state without a display: what is loaded, what is
// saved and when, and that nothing the server did not give is written back.

#include <gtest/gtest.h>

#include "data/services/api/api_error.h"
#include "filter_fakes.h"
#include "ui/filter/filter_settings_controller.h"
#include "util/pending_saves.h"

namespace cv::ui {
namespace {

// The rows differ in one stored field or so, and each gives the reading
// FilterValues::fromPreferences must make of it. A stored value the screen doesn't know is mapped
// to a choice it can show, so the form always has something selected.
TEST(FilterValuesMapping, ReadsTheStoredFiltersAsTheScreenShowsThem) {
    struct Case {
        const char *name;
        UserPreferences preferences;
        QList<ZemiType> zemis;
        QString showMe;
        int distance;
    };
    // In the second row {"flirt", "dancing"} becomes {flirt, talk}: the stored order is kept and
    // the unknown id is replaced, not dropped. The "men" row stores no distance and reads 50,
    // while 100 and 5 pass through unchanged.
    const std::vector<Case> cases = {
        {"no zemis means all three",
         stored({}, "Everyone", 20, false),
         {ZemiType::talk, ZemiType::flirt, ZemiType::gaming},
         "Everyone",
         20},
        {"an unknown id is talk",
         stored({"flirt", "dancing"}, "W", 20, false),
         {ZemiType::flirt, ZemiType::talk},
         "Women",
         20},
        {"men", stored({"gaming"}, "M", std::nullopt, false), {ZemiType::gaming}, "Men", 50},
        {"diverse", stored({"gaming"}, "D", 100, false), {ZemiType::gaming}, "Diverse", 100},
        {"an unknown gender is everyone", stored({"talk"}, "X", 5, false), {ZemiType::talk}, "Everyone", 5},
    };
    for (const Case &c : cases) {
        const FilterValues values = FilterValues::fromPreferences(c.preferences);
        EXPECT_EQ(values.zemis, c.zemis) << c.name;
        EXPECT_EQ(values.showMe, c.showMe) << c.name;
        EXPECT_EQ(values.maxDistance, c.distance) << c.name;
    }
}

// The JSON is compared as text, so the order of the keys counts as well as their values. The zemis
// are written in the order they were selected, not in a fixed one, and the label "Women" goes back
// to the stored code "W".
TEST(FilterValuesMapping, WritesAllFourKeysAndLabelsTheDistance) {
    FilterValues values;
    values.zemis = {ZemiType::gaming, ZemiType::talk};
    values.showMe = QStringLiteral("Women");
    values.maxDistance = 35;
    values.showInactive = true;
    EXPECT_EQ(values.toPreferences().toJson().dump(),
              R"({"filter_zemis":["gaming","talk"],"filter_gender":"W","filter_max_distance":35,)"
              R"("filter_show_inactive":true})");
    // 100 is labelled as no limit but is still an ordinary number in the values; just the label
    // treats it differently.
    EXPECT_EQ(distanceLabel(100), QStringLiteral("No limit"));
    EXPECT_EQ(distanceLabel(50), QStringLiteral("50 km"));
}

TEST(FilterSettingsLoad, AFailedLoadOffersARetryAndLeavingWritesNothing) {
    FakeServer server;
    auto controller = server.open();
    EXPECT_EQ(controller->load(), FilterSettingsController::Load::loading);
    // An empty optional is how the fake says that the load failed. Nothing is remembered for this
    // account here, so there are no filters to fall back on and the state becomes failed, not
    // ready.
    server.loads.back().resolve(std::nullopt);
    EXPECT_EQ(controller->load(), FilterSettingsController::Load::failed);
    EXPECT_FALSE(controller->canSave());

    // The initial values were never the user's: leaving must not store them.
    controller->leave();
    EXPECT_TRUE(server.saved.empty());
    // Leaving settles at once because no save was started that it would have to wait for.
    EXPECT_TRUE(server.leaveSettled.isSettled());

    // A retry asks the server again, so loads.back() is now the second request and has to be
    // looked up anew; the first one is already answered.
    controller->retry();
    EXPECT_EQ(controller->load(), FilterSettingsController::Load::loading);
    server.loads.back().resolve(stored({"flirt"}, "M", 30, true));
    EXPECT_EQ(controller->load(), FilterSettingsController::Load::ready);
    EXPECT_EQ(controller->values().zemis, QList<ZemiType>{ZemiType::flirt});
    controller->dispose();
}

TEST(FilterSettingsLoad, TheAccountsRememberedFiltersShowAtOnceAndAreRefreshed) {
    FakeServer server;
    // The remembered filters must be in place before open(), since the controller is expected to
    // be ready as soon as it is created, with no answer from the server yet.
    server.cached = stored({"talk"}, "W", 40, false);
    auto controller = server.open();
    EXPECT_EQ(controller->load(), FilterSettingsController::Load::ready);
    EXPECT_EQ(controller->values().showMe, QStringLiteral("Women"));
    // The refresh replaces both the shown values and the stored state they are compared with. If
    // it moved just the first, going from "Women" to "Diverse" would count as a change by the
    // user.
    server.loads.back().resolve(stored({"gaming"}, "D", 80, true));
    EXPECT_EQ(controller->values().showMe, QStringLiteral("Diverse"));
    EXPECT_FALSE(controller->hasChanges());

    // A refresh that fails keeps what is shown and says so.
    auto again = server.open();
    // Unlike the failed load in the test above, this controller already has filters to show, so it
    // stays ready and the failure is told by a toast instead of a retry page.
    server.loads.back().resolve(std::nullopt);
    EXPECT_EQ(again->load(), FilterSettingsController::Load::ready);
    EXPECT_EQ(server.toasts, QStringList{QStringLiteral("Could not load filters.")});
    controller->dispose();
    again->dispose();
}

TEST(FilterSettingsEditing, TheLastZemiStaysAndChangingBackLeavesNothingToSave) {
    FakeServer server;
    auto controller = server.open();
    server.loads.back().resolve(stored({"flirt"}, "Everyone", 50, false));
    // Flirt is the one selected zemi, so the toggle is refused. An empty list must not be stored,
    // because it would be read back as all three.
    controller->toggleZemi(ZemiType::flirt);
    EXPECT_EQ(controller->values().zemis, QList<ZemiType>{ZemiType::flirt});
    EXPECT_FALSE(controller->hasChanges());

    // The list goes from {flirt} to {flirt, talk} to {flirt, talk, gaming}, and the second toggle
    // of talk leaves {flirt, gaming}. New zemis are appended, so the order shown is the order of
    // selection.
    controller->toggleZemi(ZemiType::talk);
    controller->toggleZemi(ZemiType::gaming);
    controller->toggleZemi(ZemiType::talk);
    EXPECT_EQ(controller->values().zemis, (QList<ZemiType>{ZemiType::flirt, ZemiType::gaming}));
    EXPECT_TRUE(controller->canSave());
    // Taking gaming out again and moving the distance from 50 to 100 and back restores the loaded
    // values. hasChanges() must therefore compare values with the stored ones; a flag set on the
    // first edit would still be true here.
    controller->toggleZemi(ZemiType::gaming);
    controller->setMaxDistance(100);
    controller->setMaxDistance(50);
    EXPECT_FALSE(controller->hasChanges());
    controller->dispose();
}

TEST(FilterSettingsSaving, OneSaveAtATimeAndEveryFailureIsTold) {
    struct Case {
        const char *name;
        std::function<void(Deferred<bool> &)> answer;
        bool stored;
        QString toast;
    };
    // A refusal can come as false or as an exception. False carries no text and gets the general
    // message, while the text of an ApiError is shown as it is. An empty toast in a row means that
    // no toast is expected.
    const std::vector<Case> cases = {
        {"stored", [](Deferred<bool> &d) { d.resolve(true); }, true, QString()},
        {"refused without a reason", [](Deferred<bool> &d) { d.resolve(false); }, false,
         QStringLiteral("Could not save filters.")},
        {"refused by the server",
         [](Deferred<bool> &d) {
             d.reject(std::make_exception_ptr(ApiError({}, QStringLiteral("Distance too large"))));
         },
         false, QStringLiteral("Distance too large")},
    };
    for (const Case &c : cases) {
        FakeServer server;
        auto controller = server.open();
        server.loads.back().resolve(stored({"talk"}, "Everyone", 50, false));
        controller->setShowInactive(true);
        // The save runs up to its first wait inside this call, so isSaving() can be checked right
        // after it without an event loop.
        startDetached(controller->save(), QStringLiteral("save"));
        EXPECT_TRUE(controller->isSaving()) << c.name;
        EXPECT_FALSE(controller->canSave()) << c.name;
        // A second tap while the first save runs sends nothing.
        startDetached(controller->save(), QStringLiteral("save again"));
        // An assertion that stops the test, because front() on an empty container below would be
        // undefined.
        ASSERT_EQ(server.saved.size(), 1u) << c.name;
        EXPECT_TRUE(server.saved.front().showInactive) << c.name;
        // Settling the deferred resumes the save, and the lines after it read the finished state.
        c.answer(server.saveAnswers.front());
        EXPECT_FALSE(controller->isSaving()) << c.name;
        // A stored save makes showInactive = true the new state to compare with, so nothing is
        // left to save. After a refusal the stored value is still false, so the edit stays pending
        // and can be saved again.
        EXPECT_EQ(controller->hasChanges(), !c.stored) << c.name;
        EXPECT_EQ(server.toasts, c.toast.isEmpty() ? QStringList() : QStringList{c.toast}) << c.name;
        controller->dispose();
    }
}

TEST(FilterSettingsSaving, ALoadAnsweredAfterASaveDoesNotOverwriteIt) {
    FakeServer server;
    auto controller = server.open();
    // The load is still unanswered here. Resetting needs no loaded values and saves by itself,
    // with no separate call to save().
    controller->resetToDefaults();
    ASSERT_EQ(server.saved.size(), 1u);
    EXPECT_EQ(server.saved.front().toJson().dump(),
              R"({"filter_zemis":["talk","flirt","gaming"],"filter_gender":"Everyone","filter_max_distance":50,)"
              R"("filter_show_inactive":false})");
    // Taken over, this answer would turn the choice to "Men" and undo the reset on the screen,
    // while the server is being sent the defaults. Once a save has begun, an older load must be
    // dropped.
    server.loads.back().resolve(stored({"flirt"}, "M", 10, true));
    EXPECT_EQ(controller->values().showMe, QStringLiteral("Everyone"));
    server.saveAnswers.front().resolve(true);
    EXPECT_FALSE(controller->hasChanges());
    controller->dispose();
}

TEST(FilterSettingsLeaving, SavesWhatIsShownAndSettlesWhenStored) {
    FakeServer server;
    auto controller = server.open();
    server.loads.back().resolve(stored({"talk"}, "Everyone", 50, false));
    // Even without a change, as the stored filters were read.
    controller->leave();
    // The controller is disposed and destroyed while its save is still open, so the save must not
    // depend on the controller being alive.
    controller->dispose();
    controller.reset();
    ASSERT_EQ(server.saved.size(), 1u);
    EXPECT_FALSE(server.leaveSettled.isSettled());
    // PendingSaves is one instance for the whole process, so this count holds only if earlier
    // tests settled their saves. The check for 0 at the end keeps that true for the tests that
    // follow.
    EXPECT_EQ(PendingSaves::instance().running(), 1);
    server.saveAnswers.front().resolve(true);
    EXPECT_TRUE(server.leaveSettled.isSettled());
    EXPECT_EQ(PendingSaves::instance().running(), 0);
}

TEST(FilterSettingsLeaving, AClosedScreenThatNeverLeftSettlesAtOnce) {
    FakeServer server;
    auto controller = server.open();
    // Disposing without leave() must settle leaveSettled too, or whatever waits for it would wait
    // for a save that never starts.
    controller->dispose();
    EXPECT_TRUE(server.leaveSettled.isSettled());
    // The load answered late touches nothing.
    server.loads.back().resolve(stored({"talk"}, "Everyone", 50, false));
    EXPECT_TRUE(server.saved.empty());
}

} // namespace
} // namespace cv::ui

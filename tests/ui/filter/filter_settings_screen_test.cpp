// The filter screen on an offscreen display: what each state shows and what
// the controls do.

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "data/services/api/api_error.h"
#include "filter_fakes.h"
#include "support/fake_time.h"
#include "ui/filter/filter_settings_screen.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/navigator.h"

namespace cv::ui {
namespace {

// Members are destroyed in reverse order, so the screen goes before the server whose ports it was
// given and before the fake clock.
class FilterSettingsScreenTest : public ::testing::Test {
protected:
    cv::test::FakeTime time;
    FakeServer server;
    std::unique_ptr<FilterSettingsScreen> screen;

    // The returned reference is good until the next open() or the end of the test, as the fixture
    // owns the screen. The first load is open afterwards, and the test answers it through
    // server.loads.
    FilterSettingsScreen &open() {
        screen = std::make_unique<FilterSettingsScreen>(QColor(Qt::cyan), server.ports());
        screen->resize(1280, 720);
        screen->show();
        return *screen;
    }
    // Brings the page up to date with the controller. Pending notifications are delivered first,
    // so that what they start is covered by the 400 ms of fake time; the events still queued are
    // handled last.
    void settle() {
        screen->controller().flushNotifications();
        time.advance(400);
        QCoreApplication::processEvents();
    }
};

TEST_F(FilterSettingsScreenTest, AFailedLoadShowsARetryInsteadOfTheFilters) {
    FilterSettingsScreen &page = open();
    EXPECT_EQ(page.bodyKey(), QStringLiteral("loading"));
    server.loads.back().resolve(std::nullopt);
    settle();
    EXPECT_EQ(page.bodyKey(), QStringLiteral("failed"));
    // The save button doesn't exist in this state, so callers of saveButton() must expect null
    // until the list is shown.
    EXPECT_EQ(page.saveButton(), nullptr);

    auto *retry = page.findChild<PillButton *>(QStringLiteral("retryButton"));
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    settle();
    EXPECT_EQ(page.bodyKey(), QStringLiteral("loading"));
    server.loads.back().resolve(stored({"gaming"}, "W", 100, true));
    settle();
    EXPECT_EQ(page.bodyKey(), QStringLiteral("list"));
    EXPECT_TRUE(page.zemiChip(ZemiType::gaming)->isSelected());
    EXPECT_FALSE(page.zemiChip(ZemiType::talk)->isSelected());
    EXPECT_EQ(page.showMe()->selected(), QStringLiteral("Women"));
    // The page shows the label in capitals, where distanceLabel(100) itself gives "No limit".
    EXPECT_EQ(page.distanceText(), QStringLiteral("NO LIMIT"));
    EXPECT_TRUE(page.inactiveSwitch()->isOn());
}

TEST_F(FilterSettingsScreenTest, BackWithoutTheStoredFiltersSavesNothing) {
    FilterSettingsScreen &page = open();
    server.loads.back().resolve(std::nullopt);
    settle();
    // Going back must obey the same rule as leave() on the controller: filters that were never
    // loaded are not written, and the leave settles without a save.
    page.goBack();
    EXPECT_TRUE(server.saved.empty());
    EXPECT_TRUE(server.leaveSettled.isSettled());
}

TEST_F(FilterSettingsScreenTest, TheSaveButtonTakesTapsOnlyWithChangesAndShowsARefusal) {
    FilterSettingsScreen &page = open();
    server.loads.back().resolve(stored({"talk"}, "Everyone", 50, false));
    settle();
    // The pointer is kept for the whole test, which relies on the page updating this button and
    // not replacing it when the state changes.
    FilterSaveButton *save = page.saveButton();
    ASSERT_NE(save, nullptr);
    // The shown values equal the stored ones, so the click must not reach the server.
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(server.saved.empty());

    // The segment of "Men" is the third of four.
    FilterShowMeSelector *showMe = page.showMe();
    QTest::mouseClick(showMe, Qt::LeftButton, {}, showMe->segmentRect(2).center());
    settle();
    EXPECT_EQ(showMe->selected(), QStringLiteral("Men"));
    QTest::mouseClick(save, Qt::LeftButton);
    settle();
    ASSERT_EQ(server.saved.size(), 1u);
    EXPECT_EQ(server.saved.front().gender, QStringLiteral("M"));
    EXPECT_TRUE(save->isSaving());
    // The first save is still unanswered, so this click is ignored and the count stays at 1.
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(server.saved.size(), 1u);

    // The refusal has to end the saving state as well as show its text. Otherwise the button would
    // keep ignoring clicks and the last check would find one save instead of two.
    server.saveAnswers.front().reject(std::make_exception_ptr(ApiError({}, QStringLiteral("Try later"))));
    settle();
    EXPECT_FALSE(save->isSaving());
    ASSERT_TRUE(page.toasts()->current().has_value());
    EXPECT_EQ(page.toasts()->current()->message, QStringLiteral("Try later"));
    EXPECT_EQ(page.toasts()->current()->type, ZemiToastType::error);
    // Still pending, so the button takes the next tap.
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(server.saved.size(), 2u);
}

TEST_F(FilterSettingsScreenTest, TheSliderEndReadsNoLimitAndSavesAHundred) {
    FilterSettingsScreen &page = open();
    server.loads.back().resolve(stored({"talk"}, "Everyone", 50, false));
    settle();
    FilterStepSlider *slider = page.distanceSlider();
    // The last pixel of the slider, at width() - 1, stands for the top value. Pressing and
    // releasing at the same point shows that a tap on the track is enough, without a drag.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, slider->height() / 2));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, slider->height() / 2));
    settle();
    EXPECT_EQ(page.distanceText(), QStringLiteral("NO LIMIT"));
    QTest::mouseClick(page.saveButton(), Qt::LeftButton);
    ASSERT_EQ(server.saved.size(), 1u);
    // No limit is sent as the number 100, not as a missing distance, which would be read back as
    // 50.
    EXPECT_EQ(server.saved.front().maxDistance, std::optional<qint64>(100));
}

} // namespace
} // namespace cv::ui

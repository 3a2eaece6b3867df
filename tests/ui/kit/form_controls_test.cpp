/*
 * Drives small form controls with synthetic mouse events under a fake clock and checks what they
 * report, how far their animations have run and where their parts lie. A log shared by the haptic
 * handler and the signal handlers puts clicks and reports into one list, so their order can be
 * compared. The chip tests sample a looping pulse and then count repaints over a second of
 * simulated frames. The back button test needs a navigator with two settled pages, since one of
 * its taps pops a page.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "support/fake_time.h"
#include "support/paint_counter.h"
#include "ui/kit/app_back_button.h"
#include "ui/kit/haptics.h"
#include "ui/kit/section_label.h"
#include "ui/kit/segment_selectors.h"
#include "ui/kit/zemi_chip.h"
#include "ui/runtime/navigator.h"

using namespace cv;
using namespace cv::ui;

namespace {
// Records the order of haptic clicks and host calls.
class HapticLog {
public:
    // The handler captures this object's address and is installed globally, so the log has to stay
    // alive and in place for as long as clicks can happen.
    HapticLog() {
        haptics::setSelectionClickHandler([this] { events << QStringLiteral("click"); });
    }
    // Taking the handler out here keeps a click in a later test from writing into a destroyed log.
    ~HapticLog() { haptics::setSelectionClickHandler(nullptr); }
    // A copy's destructor would remove the handler while the first log still relies on it.
    HapticLog(const HapticLog &) = delete;
    HapticLog &operator=(const HapticLog &) = delete;
    QStringList events;
};
} // namespace

TEST(ZemiSelectorTest, TapClicksThenReportsItsMemberAndLeavesTheChoiceToTheHost) {
    cv::test::FakeTime time;
    HapticLog log;
    ZemiSelector selector;
    selector.resize(300, SegmentBar::kHeight);
    selector.show();
    // Reports go into the same list as the clicks, which is what makes "click" before "talk"
    // checkable.
    QObject::connect(&selector, &ZemiSelector::toggled, [&](ZemiType type) { log.events << zemi::id(type); });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(selector.shownSelection(i), 0.0) << "an empty set shows three dim segments";

    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(&selector, Qt::LeftButton, {}, selector.segmentRect(i).center());
    EXPECT_EQ(log.events, (QStringList{"click", "talk", "click", "flirt", "click", "gaming"}));
    EXPECT_TRUE(selector.selected().empty()) << "the selector never changes its own choice";

    selector.setSelected({ZemiType::flirt});
    time.advance(SegmentBar::kSelectMs + 20);
    EXPECT_EQ(selector.shownSelection(0), 0.0);
    EXPECT_EQ(selector.shownSelection(1), 1.0);
}

// The choice is set from outside with a code, while taps only emit changed. Segment 1 stands for
// "W" and segment 2 for "D".
TEST(GenderSelectorTest, SelectedCodeFillsItsSegmentAndATapReportsItAgain) {
    cv::test::FakeTime time;
    HapticLog log;
    GenderSelector selector(std::nullopt, Qt::cyan);
    selector.resize(300, SegmentBar::kHeight);
    selector.show();
    QSignalSpy changed(&selector, &GenderSelector::changed);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(selector.shownSelection(i), 0.0);

    selector.setSelected(QStringLiteral("W"));
    time.advance(SegmentBar::kSelectMs / 2);
    EXPECT_GT(selector.shownSelection(1), 0.0);
    EXPECT_LT(selector.shownSelection(1), 1.0) << "the box animates";
    // One and a half times kSelectMs have now passed since the choice was set, so the box has
    // settled at exactly 1.0.
    time.advance(SegmentBar::kSelectMs);
    EXPECT_EQ(selector.shownSelection(1), 1.0);
    EXPECT_EQ(selector.shownSelection(0), 0.0);

    QTest::mouseClick(&selector, Qt::LeftButton, {}, selector.segmentRect(1).center());
    QTest::mouseClick(&selector, Qt::LeftButton, {}, selector.segmentRect(2).center());
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toString(), "W") << "the selected segment reports again";
    EXPECT_EQ(changed.at(1).at(0).toString(), "D");
    EXPECT_EQ(log.events.count("click"), 2);

    // A press that leaves its segment before the release is no tap.
    QTest::mousePress(&selector, Qt::LeftButton, {}, selector.segmentRect(0).center());
    // Pressed on segment 0 and released on segment 2, so the count stays at the two earlier taps.
    QTest::mouseRelease(&selector, Qt::LeftButton, {}, selector.segmentRect(2).center());
    EXPECT_EQ(changed.count(), 2);
}

TEST(ZemiChipTest, BreathMovesFillBorderLabelAndShadowBetweenItsEnds) {
    const ZemiChipLook low = zemiChipLook(Qt::red, 0);
    const ZemiChipLook high = zemiChipLook(Qt::red, 1);
    EXPECT_DOUBLE_EQ(low.fillOpacity, 0.08);
    EXPECT_DOUBLE_EQ(low.labelOpacity, 0.75);
    EXPECT_DOUBLE_EQ(low.borderOpacity, 0.25);
    EXPECT_DOUBLE_EQ(high.fillOpacity, 0.14);
    EXPECT_DOUBLE_EQ(high.labelOpacity, 0.95);
    EXPECT_DOUBLE_EQ(high.shadow.blurRadius, 18);
    EXPECT_DOUBLE_EQ(high.shadow.spread, -1);

    cv::test::FakeTime time;
    QWidget host;
    auto *chip = new ZemiChip(Qt::red, QStringLiteral("TALK"), false, &host);
    host.show();
    EXPECT_EQ(chip->pulse(), 0.0);
    // One breath length takes the pulse from 0 to 1 and a second one takes it back, so a full
    // cycle lasts twice kBreathMs.
    time.advance(ZemiChip::kBreathMs);
    EXPECT_NEAR(chip->pulse(), 1.0, 1e-6);
    EXPECT_EQ(chip->label()->style().color, withOpacity(Qt::red, 0.95));
    time.advance(ZemiChip::kBreathMs);
    EXPECT_NEAR(chip->pulse(), 0.0, 1e-6) << "the breath runs back";
    EXPECT_EQ(chip->label()->text(), "TALK");
}

// The breath is slow: the chip and its shadow repaint at its steps, not on
// every frame, and each step's shadow is blurred once.
TEST(ZemiChipTest, AnIdleChipRepaintsAtItsBreathStepsOnly) {
    cv::test::FakeTime time;
    QWidget host;
    host.resize(200, 100);
    auto *chip = new ZemiChip(Qt::red, QStringLiteral("TALK"), true, &host);
    chip->move(60, 40);
    host.show();
    // The first frames let the paints caused by showing the window pass before counting starts.
    cv::test::runFrames(time, 200);
    cv::test::PaintCounter paints;
    paints.watch(chip);
    paints.watch(chip->label());
    const double stepsPerSecond = 1000.0 * double(ZemiChip::kBreathSteps) / double(ZemiChip::kBreathMs);
    cv::test::runFrames(time, 1000);
    EXPECT_GT(paints.count(chip), 5) << "the chip still breathes";
    // The extra one allows for a step that falls on the border of the measured second.
    EXPECT_LE(paints.count(chip), std::ceil(stepsPerSecond) + 1);
    EXPECT_LE(paints.count(chip->label()), std::ceil(stepsPerSecond) + 1);
}

TEST(SectionLabelTest, HairlineFollowsTheTitleOrTheHint) {
    for (const QString &hint : {QString(), QStringLiteral("optional")}) {
        SectionLabel label(QStringLiteral("PHOTOS"), hint);
        label.resize(400, 30);
        label.show();
        EXPECT_EQ(label.hint() != nullptr, !hint.isEmpty());
        const QWidget *last = label.hint() ? static_cast<QWidget *>(label.hint()) : label.title();
        // QRect::right() is the last pixel inside, so 1 is added to get the edge: a title whose
        // right() is 99 ends at 100 and its hairline starts at 114.
        EXPECT_DOUBLE_EQ(label.hairlineRect().left(), last->geometry().right() + 1 + 14) << hint.toStdString();
        EXPECT_DOUBLE_EQ(label.hairlineRect().right(), 400);
        EXPECT_DOUBLE_EQ(label.hairlineRect().height(), 0.5);
        if (label.hint()) EXPECT_EQ(label.hint()->x() - label.title()->geometry().right() - 1, 8);
    }
}

TEST(AppBackButtonTest, OwnActionRunsAloneAndWithoutOneTheNavigatorPops) {
    cv::test::FakeTime time;
    Navigator navigator;
    navigator.resize(400, 300);
    auto *home = new QWidget();
    auto *page = new QWidget();
    navigator.push(home);
    navigator.show();
    navigator.push(page);
    // The push has to finish its transition before the buttons are tried.
    time.advance(Navigator::kTransitionMs + 20);
    auto *withAction = new AppBackButton(nullptr, page);
    int taps = 0;
    withAction->setOnTap([&] { ++taps; });
    auto *plain = new AppBackButton(nullptr, page);
    // Moved aside so that the two 40 pixel buttons do not overlap.
    plain->move(50, 0);
    EXPECT_EQ(plain->size(), QSize(40, 40));

    QTest::mouseClick(withAction, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(navigator.depth(), 2) << "an own action replaces the pop";

    QTest::mouseClick(plain, Qt::LeftButton);
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(navigator.currentPage(), home);
}

// The entrance, arrival and farewell scenes over a shown host, driven by the
// manual clock and real clicks: each ends exactly once, taps and skip do what
// the beat allows, removal ends silently and a missing anchor never blocks.

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "support/fake_time.h"
#include "tutorial/tutorial_scope.h"
#include "ui/tour/mascot/mascot.h"
#include "ui/tour/scenes/mascot_arrival_intro.h"
#include "ui/tour/scenes/mascot_bubble.h"
#include "ui/tour/scenes/mascot_entrance_animation.h"
#include "ui/tour/scenes/mascot_farewell.h"
#include "ui/tour/scenes/mascot_skip_button.h"
#include "ui/tour/scenes/scene_transform_effect.h"

namespace cv::ui {
namespace {

// How the anchor of a scene is (not) there.
enum class Anchor { present, noKey, noWidget, hidden };

// The stage the scenes share: a shown host of 800x600 with a button as the anchor, centred on
// (400, 450). Scenes are children of `host`, which deletes any that a test leaves behind. `time`
// is declared before `host` and so outlives it, and `calls` counts how often a scene has reported
// its end through `count`.
class TourScenesTest : public ::testing::Test {
protected:
    TourScenesTest() {
        host.resize(800, 600);
        target = new QPushButton(QStringLiteral("target"), &host);
        target->setGeometry(300, 400, 200, 100);
        host.show();
    }

    // noKey gives no key at all, noWidget a key that points at nothing, and hidden a key to an
    // invisible widget. The last one really hides the shared target, so a loop over the anchors
    // has to show it again after each round.
    AnchorKey key(Anchor anchor) {
        if (anchor == Anchor::noKey) return nullptr;
        auto made = registry.keyFor(QStringLiteral("target"));
        made->widget = anchor == Anchor::noWidget ? nullptr : target;
        if (anchor == Anchor::hidden) target->hide();
        return made;
    }

    // A click as the window delivers it, so widgets that let input through
    // are skipped.
    void clickWindowAt(QPoint at) {
        // Goes to the native window and not to a widget, so Qt's own hit test picks the receiver.
        QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    // Sends the clicks straight to the scene without a hit test, and the fake clock does not move
    // between them.
    void tap(QWidget *scene, int times = 1) {
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(scene, Qt::LeftButton, {}, QPoint(20, scene->height() - 20));
    }

    test::FakeTime time;
    QWidget host;
    QPushButton *target = nullptr;
    tutorial::TutorialAnchorRegistry registry;
    int calls = 0;
    std::function<void()> count = [this] { ++calls; };
};

// --- entrance ---------------------------------------------------------------

class EntranceStyles : public TourScenesTest, public ::testing::WithParamInterface<MascotEntrance> {};

TEST_P(EntranceStyles, CompletesOnceAfterItsTwoPointTwoSeconds) {
    auto *scene = new MascotEntranceAnimation(GetParam(), Qt::cyan, Qt::magenta, QStringLiteral("bolt"),
                                              key(Anchor::present), count, &host);
    scene->show();
    // The clock starts after the first frame.
    time.advance(2200);
    // The first frame takes part of these 2200 ms, so the run is not quite over yet and has to end
    // within the next 50 ms.
    EXPECT_EQ(calls, 0);
    time.advance(50);
    EXPECT_EQ(calls, 1);
    EXPECT_DOUBLE_EQ(scene->progress(), 1);
    // The last frame stays, with the mascot fully shown in its place.
    ASSERT_NE(scene->mascot(), nullptr);
    EXPECT_DOUBLE_EQ(scene->mascotOpacity(), 1);
    // The scene lives on after its end, so it must not report again while time passes.
    time.advance(5000);
    EXPECT_EQ(calls, 1);
}

INSTANTIATE_TEST_SUITE_P(AllStyles, EntranceStyles,
                         ::testing::Values(MascotEntrance::coalesce, MascotEntrance::rise, MascotEntrance::portal));

TEST_F(TourScenesTest, EntranceStandsOnTheAnchorAndLetsTapsThrough) {
    int clicked = 0;
    QObject::connect(target, &QPushButton::clicked, [&clicked] { ++clicked; });
    auto *scene = new MascotEntranceAnimation(MascotEntrance::coalesce, Qt::cyan, Qt::magenta, QStringLiteral("bolt"),
                                              key(Anchor::present), count, &host);
    scene->show();
    time.advance(1000);
    ASSERT_TRUE(scene->slot().has_value());
    EXPECT_EQ(*scene->slot(), QRectF(300, 400, 200, 100));
    EXPECT_EQ(scene->geometry(), host.rect());

    // The scene covers the whole host, yet this click has to reach the button below it and must
    // not end the entrance.
    clickWindowAt(QPoint(310, 410));
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(calls, 0);
}

TEST_F(TourScenesTest, CoalesceFlashesMidwayAndShowsTheMascotFromSeventyFourPercent) {
    auto *scene = new MascotEntranceAnimation(MascotEntrance::coalesce, Qt::cyan, Qt::magenta, QStringLiteral("bolt"),
                                              key(Anchor::present), count, &host);
    scene->show();
    time.advance(16); // the first frame: the slot is found and the clock starts
    // 800 / 2200 is p ≈ 0.36, before both the flash and the mascot.
    time.advance(800);
    EXPECT_DOUBLE_EQ(scene->flashOpacity(), 0);
    EXPECT_DOUBLE_EQ(scene->mascotOpacity(), 0);
    time.advance(300); // p ≈ 0.5
    EXPECT_GT(scene->flashOpacity(), 0);
    time.advance(600); // p ≈ 0.77
    EXPECT_DOUBLE_EQ(scene->flashOpacity(), 0);
    EXPECT_DOUBLE_EQ(scene->mascotOpacity(), 1);
}

TEST_F(TourScenesTest, EntranceWithoutItsAnchorShowsNothingButStillCompletes) {
    for (Anchor anchor : {Anchor::noKey, Anchor::noWidget, Anchor::hidden}) {
        calls = 0;
        auto *scene = new MascotEntranceAnimation(MascotEntrance::rise, Qt::cyan, Qt::magenta, QStringLiteral("bolt"),
                                                  key(anchor), count, &host);
        scene->show();
        // Covers the first frame and the full 2.2 s. With no slot there is nothing to show, but
        // the clock still has to run out, or whoever waits for the callback would wait for ever.
        time.advance(2300);
        EXPECT_EQ(calls, 1) << static_cast<int>(anchor);
        EXPECT_FALSE(scene->slot().has_value());
        // There is no mascot at all here, unlike in the farewell, which keeps a hidden one.
        EXPECT_EQ(scene->mascot(), nullptr);
        delete scene;
        target->show();
    }
}

TEST_F(TourScenesTest, EntranceRemovedBeforeItsEndCallsNothing) {
    auto *scene = new MascotEntranceAnimation(MascotEntrance::portal, Qt::cyan, Qt::magenta, QStringLiteral("bolt"),
                                              key(Anchor::present), count, &host);
    scene->show();
    time.advance(1000);
    delete scene;
    // Runs well past the planned end at 2.2 s, where a leftover timer or frame would show up as a
    // call.
    time.advance(5000);
    EXPECT_EQ(calls, 0);
}

TEST_F(TourScenesTest, EntranceFindsItsSlotAgainAfterAResize) {
    auto *scene = new MascotEntranceAnimation(MascotEntrance::coalesce, Qt::cyan, Qt::magenta, QStringLiteral("bolt"),
                                              key(Anchor::present), count, &host);
    scene->show();
    time.advance(500);
    // Moved before the resize, so the lookup that follows the resize sees the new place.
    target->move(100, 50);
    host.resize(900, 700);
    EXPECT_EQ(scene->geometry(), host.rect());
    time.advance(40);
    ASSERT_TRUE(scene->slot().has_value());
    EXPECT_EQ(scene->slot()->topLeft(), QPointF(100, 50));
}

TEST_F(TourScenesTest, EntranceResizedBeforeItsFirstFrameStillCompletes) {
    auto *scene = new MascotEntranceAnimation(MascotEntrance::rise, Qt::cyan, Qt::magenta, QStringLiteral("bolt"),
                                              key(Anchor::present), count, &host);
    scene->show();
    // The clock has not started and no slot is known yet, so the resize must not keep the first
    // frame from seeing to both.
    host.resize(900, 700);
    time.advance(2300);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(scene->slot().has_value());
}

// --- arrival ----------------------------------------------------------------

TEST_F(TourScenesTest, ArrivalTalksThroughItsBeatsAndEndsOnceAfterFivePointEightSeconds) {
    // The fall takes about 1.1 s and the two spoken beats 2.6 s and 2.1 s, 5.8 s together. The
    // checks come just after each change, at 1.15 and 3.75 s, and on both sides of the end, at
    // 5.75 and 5.85 s.
    auto *scene = new MascotArrivalIntro(Qt::cyan, key(Anchor::present), count, &host);
    scene->show();
    EXPECT_EQ(scene->beat(), 0);
    EXPECT_EQ(scene->bubble(), nullptr);
    time.advance(1150);
    EXPECT_TRUE(scene->landed());
    EXPECT_EQ(scene->beat(), 1);
    ASSERT_NE(scene->bubble(), nullptr);
    EXPECT_EQ(scene->bubble()->text(), QStringLiteral("Whoa, where did I land?"));
    EXPECT_EQ(scene->bubble()->width(), 320);
    time.advance(2600);
    EXPECT_EQ(scene->beat(), 2);
    EXPECT_EQ(scene->bubble()->text(), QStringLiteral("Oh, your Dashboard! Let me show you around."));
    EXPECT_EQ(scene->mascot()->params().state, MascotState::happy);
    time.advance(2000);
    EXPECT_EQ(calls, 0);
    time.advance(100);
    EXPECT_EQ(calls, 1);
    time.advance(10'000);
    tap(scene, 3);
    EXPECT_EQ(calls, 1);
}

TEST_F(TourScenesTest, ArrivalLandsOnTheAnchorWithTheBubbleBelow) {
    auto *scene = new MascotArrivalIntro(Qt::cyan, key(Anchor::present), count, &host);
    scene->show();
    time.advance(1200);
    // The anchor's centre is (400, 450).
    EXPECT_EQ(scene->mascot()->geometry(), QRect(340, 390, 120, 120));
    // 64 below the centre is 4 px below the mascot, whose lower edge is 60 px from its centre.
    EXPECT_EQ(scene->bubble()->y(), 450 + 64);
    EXPECT_EQ(scene->bubble()->x(), (800 - 320) / 2);
}

TEST_F(TourScenesTest, ArrivalWithoutItsAnchorLandsHighInTheMiddle) {
    for (Anchor anchor : {Anchor::noKey, Anchor::noWidget, Anchor::hidden}) {
        calls = 0;
        auto *scene = new MascotArrivalIntro(Qt::cyan, key(anchor), count, &host);
        scene->show();
        time.advance(1200);
        // The centre is (400, 240), half the host's width and 0.4 of its height.
        EXPECT_EQ(scene->mascot()->geometry(), QRect(400 - 60, 240 - 60, 120, 120)) << static_cast<int>(anchor);
        time.advance(5000);
        EXPECT_EQ(calls, 1);
        delete scene;
        target->show();
    }
}

TEST_F(TourScenesTest, ArrivalTapsEndTheBeatOnceLandedAndAreIgnoredInTheFall) {
    auto *scene = new MascotArrivalIntro(Qt::cyan, key(Anchor::present), count, &host);
    scene->show();
    time.advance(500);
    tap(scene, 3);
    EXPECT_EQ(scene->beat(), 0);
    time.advance(700); // landed; the first beat ended on its own
    EXPECT_EQ(scene->beat(), 1);
    tap(scene);
    EXPECT_EQ(scene->beat(), 2);
    // The new beat gets its full 2.1 s.
    time.advance(2000);
    EXPECT_EQ(calls, 0);
    tap(scene);
    EXPECT_EQ(calls, 1);
    time.advance(10'000);
    EXPECT_EQ(calls, 1);
}

TEST_F(TourScenesTest, ArrivalEndsOnceHoweverManyTapsArrive) {
    auto *scene = new MascotArrivalIntro(Qt::cyan, key(Anchor::present), count, &host);
    scene->show();
    time.advance(1200);
    // No time passes between the taps: the first ends beat 1, the second ends beat 2 and reports,
    // and the other eight must find the scene finished.
    tap(scene, 10);
    EXPECT_EQ(calls, 1);
    time.advance(10'000);
    EXPECT_EQ(calls, 1);
}

TEST_F(TourScenesTest, ArrivalSkipEndsAtOnceEvenDuringTheFall) {
    auto *scene = new MascotArrivalIntro(Qt::cyan, key(Anchor::present), count, &host);
    scene->show();
    time.advance(300);
    // The button works during the fall, where a tap on the scene itself is ignored.
    QTest::mouseClick(scene->skipButton(), Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    // The scene still exists, since `count` does not delete it, so another click, more taps and
    // the passing time must all leave the count at 1.
    QTest::mouseClick(scene->skipButton(), Qt::LeftButton);
    tap(scene, 2);
    time.advance(10'000);
    EXPECT_EQ(calls, 1);
}

TEST_F(TourScenesTest, ArrivalRemovedBeforeItsEndCallsNothing) {
    auto *scene = new MascotArrivalIntro(Qt::cyan, key(Anchor::present), count, &host);
    scene->show();
    time.advance(2000);
    delete scene;
    time.advance(10'000);
    EXPECT_EQ(calls, 0);
}

TEST_F(TourScenesTest, ArrivalBubbleFitsANarrowScreen) {
    host.resize(360, 600);
    auto *scene = new MascotArrivalIntro(Qt::cyan, key(Anchor::present), count, &host);
    scene->show();
    time.advance(1200);
    ASSERT_NE(scene->bubble(), nullptr);
    // The usual 320 gives way to margins of 24 px on each side, which leaves 312.
    EXPECT_EQ(scene->bubble()->width(), 360 - 48);
}

TEST_F(TourScenesTest, ArrivalBubbleFollowsTheScreenWidth) {
    auto *scene = new MascotArrivalIntro(Qt::cyan, key(Anchor::present), count, &host);
    scene->show();
    time.advance(1200);
    ASSERT_NE(scene->bubble(), nullptr);
    EXPECT_EQ(scene->bubble()->width(), 320);
    // Happens in the middle of the first spoken beat: the bubble takes the new width, and its text
    // shows that the beat goes on.
    host.resize(360, 600);
    time.advance(20);
    ASSERT_NE(scene->bubble(), nullptr);
    EXPECT_EQ(scene->bubble()->width(), 360 - 48);
    EXPECT_EQ(scene->bubble()->text(), QStringLiteral("Whoa, where did I land?"));
}

// --- farewell ---------------------------------------------------------------

TEST_F(TourScenesTest, FarewellGlidesWaitsAndLeavesOnceAfterAboutFourPointSixFiveSeconds) {
    // A glide of about 0.9 s, a wait of 2.8 s and then the exit. The steps add up to 0.92, 3.72,
    // 4.62 and 4.72 s, so the end is pinned between the last two.
    auto *scene = new MascotFarewell(Qt::cyan, key(Anchor::present), count, &host);
    scene->show();
    time.advance(20);
    ASSERT_TRUE(scene->start().has_value());
    // The glide starts at the centre of the anchor, not at its corner.
    EXPECT_EQ(*scene->start(), QPointF(400, 450));
    EXPECT_TRUE(scene->mascot()->isVisible());
    EXPECT_EQ(scene->bubble(), nullptr);
    time.advance(900);
    EXPECT_TRUE(scene->gathered());
    ASSERT_NE(scene->bubble(), nullptr);
    EXPECT_EQ(scene->bubble()->title(), QStringLiteral("That's the tour"));
    EXPECT_EQ(scene->bubble()->text(), QStringLiteral("Go find your zemi. I'll be around if you need me."));
    // 240 is the height at which the arrival lands without an anchor, 0.4 of 600. The bubble
    // begins 69 px below it.
    EXPECT_EQ(scene->bubble()->y(), 240 + 69);
    EXPECT_EQ(scene->mascot()->params().state, MascotState::celebrating);
    time.advance(2800);
    EXPECT_TRUE(scene->exitStarted());
    EXPECT_EQ(scene->bubble(), nullptr);
    time.advance(900);
    // Near the end of the exit it has shrunk, turned and mostly faded: the
    // mascot's painting layer carries the transform.
    auto *effect = qobject_cast<SceneTransformEffect *>(scene->mascot()->paintLayer()->graphicsEffect());
    // qobject_cast gives null if the layer carries no such effect, so the test has to stop before
    // the reads below.
    ASSERT_NE(effect, nullptr);
    EXPECT_LT(effect->opacity(), 0.5);
    EXPECT_LT(effect->scale(), 1);
    EXPECT_NE(effect->rotation(), 0);
    EXPECT_EQ(calls, 0);
    time.advance(100);
    EXPECT_EQ(calls, 1);
    time.advance(10'000);
    EXPECT_EQ(calls, 1);
}

TEST_F(TourScenesTest, FarewellIgnoresTapsInTheGlideAndATapWhileWaitingLeavesAtOnce) {
    auto *scene = new MascotFarewell(Qt::cyan, key(Anchor::present), count, &host);
    scene->show();
    time.advance(400);
    tap(scene, 3);
    EXPECT_FALSE(scene->exitStarted());
    time.advance(600); // gathered, waiting
    tap(scene);
    EXPECT_TRUE(scene->exitStarted());
    time.advance(500);
    const double halfway = scene->exitValue();
    tap(scene, 3); // changes nothing during the exit
    EXPECT_DOUBLE_EQ(scene->exitValue(), halfway);
    // Now 1020 ms have passed since the tap that began the exit. Had one of the later taps started
    // it over, only 520 ms would have run and the call would still be due.
    time.advance(520);
    EXPECT_EQ(calls, 1);
    time.advance(5000);
    EXPECT_EQ(calls, 1);
}

TEST_F(TourScenesTest, FarewellSkippedDuringTheExitEndsAtOnceAndNotAgain) {
    auto *scene = new MascotFarewell(Qt::cyan, key(Anchor::present), count, &host);
    scene->show();
    time.advance(1000);
    tap(scene);
    time.advance(300);
    // The exit is 300 ms in and would report at its own end. The skip reports at once, and what is
    // left of the exit must not report a second time.
    QTest::mouseClick(scene->skipButton(), Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    time.advance(5000);
    EXPECT_EQ(calls, 1);
}

TEST_F(TourScenesTest, FarewellWithoutItsAnchorRunsWithoutTheMascot) {
    for (Anchor anchor : {Anchor::noKey, Anchor::noWidget, Anchor::hidden}) {
        calls = 0;
        auto *scene = new MascotFarewell(Qt::cyan, key(anchor), count, &host);
        scene->show();
        time.advance(1000);
        // With no start point there is nothing to glide from: the mascot exists but stays hidden,
        // while the bubble, the scrim and the timing go on as usual.
        EXPECT_FALSE(scene->start().has_value()) << static_cast<int>(anchor);
        EXPECT_FALSE(scene->mascot()->isVisible());
        EXPECT_NE(scene->bubble(), nullptr);
        EXPECT_GT(scene->scrimOpacity(), 0);
        time.advance(4000);
        EXPECT_EQ(calls, 1);
        delete scene;
        target->show();
    }
}

TEST_F(TourScenesTest, FarewellRemovedBeforeItsEndCallsNothing) {
    auto *scene = new MascotFarewell(Qt::cyan, key(Anchor::present), count, &host);
    scene->show();
    time.advance(1000);
    tap(scene);
    // Puts the removal in the middle of the exit, which the tap has just begun.
    time.advance(200);
    delete scene;
    time.advance(10'000);
    EXPECT_EQ(calls, 0);
}

TEST_F(TourScenesTest, ScenesRemovedBeforeTheirFirstFrameCallNothing) {
    // Functions instead of ready scenes, so each scene is created only after the one before it is
    // gone.
    const std::function<QWidget *()> makers[] = {
        [this] {
            return new MascotEntranceAnimation(MascotEntrance::coalesce, Qt::cyan, Qt::magenta, QStringLiteral("bolt"),
                                               key(Anchor::present), count, &host);
        },
        [this] { return new MascotArrivalIntro(Qt::cyan, key(Anchor::present), count, &host); },
        [this] { return new MascotFarewell(Qt::cyan, key(Anchor::present), count, &host); },
    };
    for (const auto &make : makers) {
        // The scene was neither shown nor given a frame. Its destructor has to undo whatever the
        // constructor set up, without reporting an end.
        delete make();
        time.advance(10'000);
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(TourScenesTest, ScenesMayBeRemovedFromTheirOwnCallback) {
    // The callback holds a reference to this pointer and reads it when it runs, long after the
    // assignment. QPointer turns null by itself when the scene is deleted.
    QPointer<QWidget> arrival;
    arrival = new MascotArrivalIntro(
        Qt::cyan, key(Anchor::present), [&arrival] { delete arrival.data(); }, &host);
    arrival->show();
    // Past the 5.8 s of the arrival. The scene is deleted while its own code is making the call,
    // so it must not touch its members once the callback returns.
    time.advance(6000);
    EXPECT_TRUE(arrival.isNull());

    QPointer<QWidget> farewell;
    farewell = new MascotFarewell(
        Qt::cyan, key(Anchor::present), [&farewell] { delete farewell.data(); }, &host);
    farewell->show();
    time.advance(6000);
    EXPECT_TRUE(farewell.isNull());
}

} // namespace
} // namespace cv::ui

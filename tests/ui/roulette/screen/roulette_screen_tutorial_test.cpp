// The roulette page in the swipe tutorial: it runs on made-up partners under
// the director, the flame and the orb's swipe drive the beats, and every
// ending ends the tour once: skip and "start for real" turn the page into
// the real roulette, "back" closes it.

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "roulette_screen_fixture.h"
#include "scripted_roulette.h"
#include "support/fake_time.h"
#include "tutorial/tutorial.h"
#include "ui/chatkit/widgets/match_celebration.h"
#include "ui/kit/app_back_button.h"
#include "ui/kit/control_widgets.h"
#include "ui/kit/zemi_image.h"
#include "ui/roulette/screen/roulette_details.h"
#include "ui/roulette/screen/roulette_header.h"
#include "ui/roulette/screen/roulette_orbit_area.h"
#include "ui/roulette/screen/roulette_screen.h"
#include "ui/roulette/screen/roulette_tap_counter.h"
#include "ui/roulette/screen/roulette_tutorial_director.h"
#include "ui/roulette/tutorial/roulette_tutorial_controller.h"
#include "ui/roulette/tutorial/roulette_tutorial_fakes.h"
#include "ui/runtime/navigator.h"
#include "ui/tour/mascot/mascot.h"
#include "util/async.h"

namespace cv::roulette {
namespace {

using chat::RouletteState;
using chat::RouletteTutorialController;
using test::offlineServices;
using test::ScriptedRoulette;
using tutorial::Tutorial;

// Takes the page through the swipe tutorial on a fake clock. While the tour is on and its swipe
// step has not been shown, the page builds a tutorial controller and a director and leaves its
// makeController port alone, so the number of port calls tells whether the real roulette has
// started. The beats move on by timers running out or by taps and swipes, and the tests then check
// how the tour ends. The director is also tried alone over a plain widget, where a partner can be
// found before it exists.
class RouletteScreenTutorialTest : public ::testing::Test {
protected:
    // The tour is static state shared by all tests; ending it first clears the steps an earlier
    // test marked as shown.
    void SetUp() override {
        Tutorial::end();
        Tutorial::setTourActive(true);
    }
    // Runs before the members go, so the page and whatever it left for deferred deletion still
    // find the fake clock.
    void TearDown() override {
        delete screen;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Tutorial::end();
    }
    RouletteScreenPorts ports() {
        RouletteScreenPorts ports;
        ports.services = offlineServices();
        ports.makeController = [this](const chat::RouletteServices &services, const Identity &me) {
            // Zero means the page has stayed in the tutorial. The count runs over all pages of a
            // test, while `real` holds just the latest controller.
            ++realControllers;
            real = chat::makeController<ScriptedRoulette>(services, me);
            return std::static_pointer_cast<chat::RouletteController>(real);
        };
        ports.haptic = [this](ui::Haptic haptic) { haptics.append(haptic); };
        return ports;
    }
    // Not part of SetUp, so that a test can change the tour's state before the page looks at it.
    void open(QWidget *parent = nullptr) {
        screen = new RouletteScreen(test::identity(QStringLiteral("me"), QStringLiteral("Ada")), ports(), parent);
        screen->resize(1280, 720);
        screen->show();
        settle();
    }
    // Flushes the controller the page holds now, since the tutorial's one may have been replaced
    // by the real one. The second round of events runs what the page posted in response. Without a
    // page it just moves the clock.
    void settle(qint64 ms = 16) {
        time.advance(ms);
        QApplication::processEvents();
        if (screen) screen->controller()->flushNotifications();
        QApplication::processEvents();
    }
    RouletteTutorialDirector *director() const { return screen->tutorialDirector(); }
    TutorialBeat beat() const { return director()->beat(); }
    QString partnerName() const {
        const auto &partner = screen->controller()->partner();
        return partner ? partner->nickname : QString();
    }
    // The box's geometry is relative to the orbit area, so its centre is mapped from there into
    // the page.
    QPoint orbitCentre() const {
        return screen->orbitArea()->mapTo(screen, screen->orbitArea()->orbitBox()->geometry().center());
    }
    // childAt() returns the deepest widget at a point, often a child of the one meant, so
    // descendants count as well. A null widget, where nothing was hit, counts as outside.
    bool inside(QWidget *widget, QWidget *ancestor) const {
        return widget && (widget == ancestor || ancestor->isAncestorOf(widget));
    }
    void stageMouse(QEvent::Type type, QPointF at) { test::stageMouse(screen, type, at); }
    // A fast sideways swipe of the orb.
    void swipeOrb() {
        const QPointF start = screen->stage()->mapFrom(screen, orbitCentre());
        stageMouse(QEvent::MouseButtonPress, start);
        // Moves to 40, 80, 120 and 160 px, 16 ms apart, which makes 2500 px per second.
        for (int i = 1; i <= 4; ++i) {
            time.advance(16);
            stageMouse(QEvent::MouseMove, start + QPointF(40.0 * i, 0));
        }
        time.advance(16);
        stageMouse(QEvent::MouseButtonRelease, start + QPointF(160, 0));
        settle();
    }
    // Null when the orbit shows no photo widget or an ordinary one, so tests also use it to see
    // that the mascot is gone.
    ui::Mascot *partnerMascot() const { return qobject_cast<ui::Mascot *>(screen->orbitArea()->builtPhoto()); }

    cv::test::FakeTime time;
    RouletteScreen *screen = nullptr;
    std::shared_ptr<ScriptedRoulette> real;
    int realControllers = 0;
    QList<ui::Haptic> haptics;
};

TEST_F(RouletteScreenTutorialTest, TheFirstVisitOfTheTourRunsOnMadeUpPartnersWithoutComposerOrBack) {
    open();
    EXPECT_TRUE(screen->isTutorial());
    EXPECT_FALSE(Tutorial::shouldShow(QString::fromLatin1(tutorial::kSwipe))) << "marked shown at once";
    EXPECT_EQ(realControllers, 0);
    ASSERT_NE(dynamic_cast<RouletteTutorialController *>(screen->controller()), nullptr);
    ASSERT_NE(director(), nullptr);
    EXPECT_EQ(beat(), TutorialBeat::intro);
    EXPECT_FALSE(screen->header()->backButton()->isVisible()) << "a spacer in place of back";
    EXPECT_FALSE(screen->searchingInfo()->isVisible());

    settle(RouletteTutorialController::kPresentDelayMs);
    EXPECT_EQ(partnerName(), QStringLiteral("AURORA"));
    EXPECT_EQ(beat(), TutorialBeat::meet);
    EXPECT_EQ(screen->composer(), nullptr) << "no composer for a made-up partner";
    ASSERT_NE(partnerMascot(), nullptr) << "a mascot stands for the photo";
    EXPECT_EQ(partnerMascot()->params().state, ui::MascotState::idle);
    // Emptied so that the check below sees just what showPartnerInfo() does; a missing haptic
    // stands for a sheet that did not open.
    haptics.clear();
    screen->showPartnerInfo();
    settle();
    EXPECT_TRUE(haptics.isEmpty()) << "no partner sheet for a made-up partner";
}

TEST_F(RouletteScreenTutorialTest, LeftAloneTheDirectorWalksEveryBeatToTheReadyCard) {
    open();
    settle(RouletteTutorialController::kPresentDelayMs);
    ASSERT_EQ(beat(), TutorialBeat::meet);
    settle(RouletteTutorialBeats::kTalkMs);
    EXPECT_EQ(beat(), TutorialBeat::photos);
    settle(RouletteTutorialBeats::kWaitForUserMs);
    EXPECT_EQ(beat(), TutorialBeat::swipe);
    settle(RouletteTutorialBeats::kWaitForUserMs);
    // When this wait runs out the director starts a search; regroup is expected only once that
    // search has brought the next partner.
    EXPECT_TRUE(director()->spun()) << "the director spins for the user";
    EXPECT_EQ(screen->controller()->state(), RouletteState::searching);
    settle(RouletteTutorialController::kPresentDelayMs);
    EXPECT_EQ(partnerName(), QStringLiteral("NOVA"));
    EXPECT_EQ(beat(), TutorialBeat::regroup);
    settle(RouletteTutorialBeats::kTalkMs);
    EXPECT_EQ(beat(), TutorialBeat::like);
    settle(RouletteTutorialBeats::kWaitForUserMs);
    EXPECT_TRUE(screen->isMutual()) << "the like is given for the user";
    EXPECT_EQ(beat(), TutorialBeat::matched);
    EXPECT_NE(screen->celebration(), nullptr);
    settle(RouletteTutorialBeats::kTalkMs);
    EXPECT_EQ(beat(), TutorialBeat::ready);
    ASSERT_NE(director()->readyCard(), nullptr);
    // The card takes the place of the narration, they are not shown together.
    EXPECT_EQ(director()->bubble(), nullptr);
    // A full minute passes to show that this beat has no timer of its own.
    settle(60'000);
    EXPECT_EQ(beat(), TutorialBeat::ready) << "the card stays until the user chooses";
    EXPECT_TRUE(screen->isTutorial());
}

TEST_F(RouletteScreenTutorialTest, TheUserDrivesTheBeatsWithTapsThePhotoTheSwipeAndTheFlame) {
    open();
    settle(RouletteTutorialController::kPresentDelayMs);
    ASSERT_EQ(beat(), TutorialBeat::meet);
    // The scrim takes the whole page while the mascot talks.
    EXPECT_TRUE(inside(screen->childAt(orbitCentre()), director()->controls()));
    // Clicks the director's controls, which the hit test above found over the orb. The tap moves
    // the beat on, and the tap count below shows that it did not reach the photo.
    QTest::mouseClick(director()->controls(), Qt::LeftButton, {}, QPoint(640, 500));
    settle();
    EXPECT_EQ(beat(), TutorialBeat::photos);
    EXPECT_EQ(screen->photoTapCount(), 0);

    // Now the orb is the page's again.
    EXPECT_TRUE(inside(screen->childAt(orbitCentre()), screen->stage()));
    screen->onOrbitTap();
    settle(400);
    EXPECT_EQ(screen->photoTapCount(), 1);
    EXPECT_EQ(screen->imageIndex(), 1);
    // The mascot's variant follows the photo index, so one tap takes both from 0 to 1.
    EXPECT_EQ(partnerMascot()->params().variant, 1);
    EXPECT_EQ(beat(), TutorialBeat::swipe);

    swipeOrb();
    EXPECT_EQ(screen->controller()->state(), RouletteState::searching);
    EXPECT_TRUE(director()->spun());
    // The director's own spin would come 9 s into the beat; it was dropped.
    settle(RouletteTutorialController::kPresentDelayMs);
    EXPECT_EQ(partnerName(), QStringLiteral("NOVA"));
    EXPECT_EQ(beat(), TutorialBeat::regroup);
    // Passes the moment at which the swipe beat's own timer would have run out. A spin at that
    // point would have replaced NOVA with another search.
    settle(RouletteTutorialBeats::kWaitForUserMs);
    EXPECT_EQ(beat(), TutorialBeat::like) << "moved on by its own timer, not by a second search";
    EXPECT_EQ(partnerName(), QStringLiteral("NOVA"));

    QTest::mouseClick(screen->header()->flameButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(beat(), TutorialBeat::matched);
    ASSERT_NE(partnerMascot(), nullptr);
    EXPECT_EQ(partnerMascot()->params().state, ui::MascotState::celebrating);
    QTest::mouseClick(director()->controls(), Qt::LeftButton, {}, QPoint(640, 500));
    settle();
    EXPECT_EQ(beat(), TutorialBeat::ready);
}

TEST_F(RouletteScreenTutorialTest, SkipEndsTheTourAndTurnsThePageIntoTheRealRoulette) {
    open();
    settle(RouletteTutorialController::kPresentDelayMs);
    // QPointers turn null when their object is destroyed, so they show when the director and the
    // button go without keeping them alive.
    QPointer<RouletteTutorialDirector> shown = director();
    QPointer<ui::MascotSkipButton> skip = director()->skipButton();
    QTest::mouseClick(skip, Qt::LeftButton);
    ASSERT_FALSE(skip.isNull()) << "the tap is over before the director goes";
    // Comes before any event is processed, while the button still exists, so the ending has to
    // guard itself against running twice.
    QTest::mouseClick(skip, Qt::LeftButton);
    settle();
    EXPECT_FALSE(Tutorial::tourActive());
    EXPECT_FALSE(screen->isTutorial());
    EXPECT_EQ(realControllers, 1) << "a second tap changes nothing";
    // The page has swapped its controller in place: it is the same widget as before, now on the
    // one from the port.
    ASSERT_EQ(screen->controller(), real.get());
    EXPECT_EQ(real->searches, 1) << "the real roulette searches at once";
    EXPECT_EQ(screen->controller()->state(), RouletteState::searching);
    EXPECT_EQ(partnerMascot(), nullptr);
    EXPECT_TRUE(screen->orbitArea()->photo()->url().isEmpty()) << "a made-up partner's photo is never fetched";
    EXPECT_TRUE(screen->searchingInfo()->isVisible());
    EXPECT_TRUE(screen->header()->backButton()->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull()) << "the director is gone";

    // Shows that the page listens to the new controller and has dropped the tutorial's rule of
    // having no composer.
    real->present(test::identity(QStringLiteral("bob"), QStringLiteral("Bob")));
    settle();
    EXPECT_NE(screen->composer(), nullptr) << "a real partner gets the composer";
}

TEST_F(RouletteScreenTutorialTest, StartForRealRunsOnceHoweverManyButtonsAreTapped) {
    open();
    // Through every beat to the card, each by its timer.
    settle(RouletteTutorialController::kPresentDelayMs);
    // The seven waits end, in this order, meet, photos, swipe, the search for the next partner,
    // regroup, like and matched. Each gets its own step, so every beat can set the timer for the
    // next.
    for (qint64 ms :
         {RouletteTutorialBeats::kTalkMs, RouletteTutorialBeats::kWaitForUserMs, RouletteTutorialBeats::kWaitForUserMs,
          RouletteTutorialController::kPresentDelayMs, RouletteTutorialBeats::kTalkMs,
          RouletteTutorialBeats::kWaitForUserMs, RouletteTutorialBeats::kTalkMs})
        settle(ms);
    ASSERT_EQ(beat(), TutorialBeat::ready);
    RouletteTutorialReadyCard *card = director()->readyCard();
    ASSERT_NE(card, nullptr);
    // Three taps without a settle between them: the first one decides, so neither a second start
    // nor a back may add another controller or close the page.
    QTest::mouseClick(card->startButton(), Qt::LeftButton);
    QTest::mouseClick(card->startButton(), Qt::LeftButton);
    QTest::mouseClick(card->backButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(realControllers, 1);
    EXPECT_FALSE(screen->isTutorial());
    EXPECT_FALSE(Tutorial::tourActive());
    EXPECT_TRUE(screen->isVisible()) << "back after start changes nothing";
    EXPECT_EQ(screen->celebration(), nullptr) << "the tutorial's match is gone with its controller";
}

TEST_F(RouletteScreenTutorialTest, BackEndsTheTourAndClosesThePage) {
    ui::Navigator navigator;
    navigator.resize(1280, 720);
    navigator.show();
    // The page below, which remains when the roulette closes.
    startDetached(navigator.push(new QWidget), QStringLiteral("home"));
    settle(400);
    screen = new RouletteScreen(test::identity(QStringLiteral("me"), QStringLiteral("Ada")), ports());
    QPointer<RouletteScreen> page = screen;
    startDetached(navigator.push(screen), QStringLiteral("roulette"));
    settle(400);
    ASSERT_TRUE(screen->isTutorial());
    QTest::keyClick(screen, Qt::Key_Escape);
    // A second Escape before any event has run: the way out is already taken and must not be
    // started again.
    QTest::keyClick(screen, Qt::Key_Escape);
    // settle() still uses the page here, which is possible because its deletion is deferred until
    // the next line sends it.
    settle(600);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Tutorial::tourActive());
    EXPECT_TRUE(page.isNull()) << "the page closed";
    EXPECT_EQ(realControllers, 0) << "no real search on the way out";
    // The page is already destroyed; TearDown would otherwise delete it a second time.
    screen = nullptr;
}

TEST_F(RouletteScreenTutorialTest, OutsideTheTourOrOnASecondVisitTheRealRouletteRuns) {
    // SetUp switched the tour on, so it is ended here to get a visit outside of it.
    Tutorial::end();
    open();
    EXPECT_FALSE(screen->isTutorial());
    EXPECT_EQ(director(), nullptr);
    EXPECT_EQ(realControllers, 1);
    delete screen;
    screen = nullptr;

    Tutorial::setTourActive(true);
    // The tour is active this time, but its swipe step is already marked as done, and that alone
    // is enough for the real roulette.
    Tutorial::complete(QString::fromLatin1(tutorial::kSwipe));
    open();
    EXPECT_FALSE(screen->isTutorial()) << "shown once per tour";
    // One call from each of the two pages opened here.
    EXPECT_EQ(realControllers, 2);
}

// The director on its own, over a plain page.
class RouletteTutorialDirectorTest : public ::testing::Test {
protected:
    // Leaves the director unbuilt, so that a test can let the controller find a partner first.
    void SetUp() override {
        controller = chat::makeController<RouletteTutorialController>(
            offlineServices(), test::identity(QStringLiteral("me"), QStringLiteral("Ada")),
            RouletteTutorialFakes::build());
        page.resize(1280, 720);
        page.show();
    }
    // The director goes before its controller is disposed, so it never watches a disposed one.
    // Deleting it also takes it out of the page's children, so the page does not delete it again.
    void TearDown() override {
        delete director;
        controller->dispose();
    }
    void build() {
        // The director gets the address of `taps`, which therefore has to outlive it; TearDown
        // sees to that. The empty arguments leave it with the controller and the tap counter to
        // work from.
        director = new RouletteTutorialDirector(controller, QColor(0x8b, 0x5c, 0xf6), &taps, {}, {}, {}, {}, {}, &page);
        director->show();
    }
    void settle(qint64 ms) {
        time.advance(ms);
        QApplication::processEvents();
        controller->flushNotifications();
    }

    cv::test::FakeTime time;
    std::shared_ptr<RouletteTutorialController> controller;
    RouletteTapCounter taps;
    QWidget page;
    RouletteTutorialDirector *director = nullptr;
};

TEST_F(RouletteTutorialDirectorTest, APartnerFoundBeforeTheDirectorCameIsMetOnTheFirstFrame) {
    settle(RouletteTutorialController::kPresentDelayMs);
    ASSERT_EQ(controller->state(), RouletteState::found);
    build();
    // A partner who is already there does not change the beat during construction; that waits for
    // the next frame, the 16 ms below.
    EXPECT_EQ(director->beat(), TutorialBeat::intro);
    settle(16);
    EXPECT_EQ(director->beat(), TutorialBeat::meet);
    ASSERT_NE(director->bubble(), nullptr);
    EXPECT_EQ(director->bubble()->title(), QStringLiteral("AURORA"));
}

TEST_F(RouletteTutorialDirectorTest, TheNarrationFollowsThePageWidthAndSitsAboveTheMascot) {
    build();
    struct Row {
        int pageWidth;
        int narrationWidth;
    };
    // On a wide page the narration stays at 320 px; a page of 300 px is narrower than that, so it
    // shrinks to 252, leaving 48 px free.
    for (const Row row : {Row{1280, 320}, Row{300, 252}}) {
        SCOPED_TRACE(row.pageWidth);
        page.resize(row.pageWidth, 720);
        // The director has no layout to size it and must follow the page's resize itself; the
        // clock does not move, so no animation is involved.
        QApplication::processEvents();
        EXPECT_EQ(director->geometry(), page.rect()) << "laid over the whole page";
        ASSERT_NE(director->bubble(), nullptr);
        EXPECT_EQ(director->bubble()->width(), row.narrationWidth);
        // QRect::bottom() is the last row inside the rectangle, one less than top plus height, so
        // 1 is added to get the edge that the distance from the page's 720 px is measured to.
        EXPECT_EQ(director->bubble()->geometry().bottom() + 1, 720 - RouletteTutorialDirector::kNarrationBottom);
        EXPECT_EQ(director->mascot()->geometry().bottom() + 1, 720 - RouletteTutorialDirector::kMascotBottom);
        EXPECT_EQ(director->mascot()->geometry().center().x(), director->bubble()->geometry().center().x());
    }
}

} // namespace
} // namespace cv::roulette

// The roulette's swipe tutorial: the page searching with the thinking
// mascot, each made-up partner, the match, and every beat of the narration
// from the first search to the ready card.

#include <QCoreApplication>
#include <QMouseEvent>
#include <functional>

#include "gallery.h"
#include "tutorial/tutorial.h"
#include "ui/roulette/roulette_controller.h"
#include "ui/roulette/screen/roulette_screen.h"
#include "ui/roulette/screen/roulette_tutorial_director.h"
#include "ui/roulette/tutorial/roulette_tutorial_controller.h"

using namespace cv;
using namespace cv::gallery;
using namespace cv::roulette;

namespace {

Identity tutorialMe() {
    Identity me;
    me.id = QStringLiteral("me");
    me.nickname = QStringLiteral("Ada");
    me.gender = QStringLiteral("W");
    me.age = 29;
    me.customColor = QStringLiteral("#8B5CF6");
    return me;
}

// The real roulette after the tutorial, without a server: it searches and never asks.
class OfflineRoulette : public chat::RouletteController {
public:
    OfflineRoulette(chat::RouletteServices services, Identity me)
        : chat::RouletteController(std::move(services), std::move(me)) {}
    // As the base search is awaited before the pause, the page reaches its searching state and
    // then stays there.
    QCoro::Task<void> startSearch() override {
        co_await chat::RouletteController::startSearch();
        pauseSearch();
    }
};

RouletteScreenPorts offlinePorts() {
    RouletteScreenPorts ports;
    // The factory is handed back as the base type while the object stays an OfflineRoulette, so
    // its startSearch override is the one that runs.
    ports.makeController = [](const chat::RouletteServices &services, const Identity &identity) {
        return std::static_pointer_cast<chat::RouletteController>(
            chat::makeController<OfflineRoulette>(services, identity));
    };
    return ports;
}

// Moves the clock and lets the page hear its controller.
void step(RouletteScreen *screen, qint64 ms) {
    // The clock moves first, so that whatever falls due changes the controller before its pending
    // notifications are flushed to the page.
    advance(ms);
    screen->controller()->flushNotifications();
}

// A fresh tour's first roulette visit, walked by `drive` before the shot.
void shootTutorial(const QString &name, const std::function<void(RouletteScreen *)> &drive, qint64 settleMs = 600) {
    // The tour state is static and survives from one shot to the next. Ending it before activating
    // it again makes each shot start from the first visit, whatever the last one reached.
    tutorial::Tutorial::end();
    tutorial::Tutorial::setTourActive(true);
    auto *screen = new RouletteScreen(tutorialMe(), offlinePorts());
    // The size is set before the drive, because the steps act on the laid-out page and skip()
    // reads the button's geometry.
    screen->resize(kScreenSize);
    drive(screen);
    shootScreenInWindow(screen, name, settleMs);
}

// Taken from the controller itself, so the walk keeps in step if the delay before a partner
// appears is changed.
constexpr qint64 kFound = chat::RouletteTutorialController::kPresentDelayMs;

// The steps from here to toReady form a chain: each replays the one before it and adds its own
// move. A change in an early step therefore shifts every later shot.
void toMeet(RouletteScreen *screen) { step(screen, kFound); }
void toPhotos(RouletteScreen *screen) {
    toMeet(screen);
    screen->tutorialDirector()->tapScrim();
}
void toSwipe(RouletteScreen *screen) {
    toPhotos(screen);
    screen->onOrbitTap();
    step(screen, 400);
}
void toRegroup(RouletteScreen *screen) {
    toSwipe(screen);
    // Two waits, not one sum: the first lets the time allowed for the user run out, and its flush
    // tells the page before the second wait brings the next partner.
    step(screen, RouletteTutorialBeats::kWaitForUserMs);
    step(screen, kFound);
}
void toLike(RouletteScreen *screen) {
    toRegroup(screen);
    screen->tutorialDirector()->tapScrim();
}
void toMatched(RouletteScreen *screen) {
    toLike(screen);
    // The like goes through the controller as a user's would, and the short step after it delivers
    // the match without running far into its animation.
    screen->controller()->toggleLike();
    step(screen, 16);
}
void toReady(RouletteScreen *screen) {
    toMatched(screen);
    // The match gets time to play before the tap moves on. With the earlier steps, the clock has
    // by then advanced 2 * kFound + kWaitForUserMs + 400 + 16 + 2400 ms.
    step(screen, 2400);
    screen->tutorialDirector()->tapScrim();
}

// Presses the button with real mouse events at its centre, so its own event handling is exercised.
// sendEvent delivers synchronously, which is why events on the stack are enough.
void skip(RouletteScreen *screen) {
    QWidget *button = screen->tutorialDirector()->skipButton();
    const QPoint centre = button->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, button->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The release names the left button as its cause but lists no buttons as held, which is how Qt
    // reports the last button going up.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, button->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    QCoreApplication::sendEvent(button, &release);
    step(screen, 16);
}

} // namespace

CV_GALLERY_SECTION(roulette_tutorial) {
    // Nothing is driven here, so only the default settle time of 600 ms is asked for before the
    // shot.
    shootTutorial(QStringLiteral("roulette_tutorial_intro_searching"), [](RouletteScreen *) {});
    shootTutorial(QStringLiteral("roulette_tutorial_meet_aurora"), toMeet);
    shootTutorial(QStringLiteral("roulette_tutorial_photos"), toPhotos);
    shootTutorial(QStringLiteral("roulette_tutorial_swipe_second_photo"), toSwipe);
    shootTutorial(QStringLiteral("roulette_tutorial_regroup_nova"), toRegroup);
    shootTutorial(QStringLiteral("roulette_tutorial_like"), toLike);
    shootTutorial(QStringLiteral("roulette_tutorial_matched"), toMatched, 1500);
    shootTutorial(QStringLiteral("roulette_tutorial_ready"), toReady);
    // Skipped: the same page is the real roulette, searching.
    shootTutorial(QStringLiteral("roulette_tutorial_skipped"), [](RouletteScreen *screen) {
        // Skipping starts from the first partner, so the shot also shows that the made-up partner
        // has gone.
        toMeet(screen);
        skip(screen);
    });
    // Leaves no tour active for the sections that run after this one.
    tutorial::Tutorial::end();
}

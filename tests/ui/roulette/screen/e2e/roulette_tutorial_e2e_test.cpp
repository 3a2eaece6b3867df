// The swipe tutorial on a real signed-in client: from the first search to
// the match, nothing of it reaches the backend (no request, no subscription
// of the chat queues), and "start for real" then searches the server.

#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "data/services/identity/identity_service.h"
#include "support/e2e/chat_e2e.h"
#include "support/e2e/e2e_wait.h"
#include "tutorial/tutorial.h"
#include "ui/kit/control_widgets.h"
#include "ui/roulette/roulette_controller.h"
#include "ui/roulette/screen/roulette_header.h"
#include "ui/roulette/screen/roulette_orbit_area.h"
#include "ui/roulette/screen/roulette_screen.h"
#include "ui/roulette/screen/roulette_tutorial_director.h"
#include "ui/roulette/tutorial/roulette_tutorial_controller.h"

namespace cv::roulette {
namespace {

using chat::RouletteState;
using chat::RouletteTutorialController;
using e2e::waitFor;
using tutorial::Tutorial;

// Plays the swipe tutorial beat by beat on a client with a server behind it and measures silence
// in two ways: the requests an observer records, and the subscriber count of these queues before
// and after. Taps and clock steps alternate until the ready card; then one identity request serves
// as a marker that must stand alone in the record. After that the start button is pressed and the
// match request has to appear.
const QStringList kChatQueues = {QStringLiteral("/user/queue/messages"), QStringLiteral("/user/queue/read"),
                                 QStringLiteral("/user/queue/typing"), QStringLiteral("/user/queue/like")};

class RouletteTutorialE2eTest : public e2e::ChatE2eTest {
protected:
    // The observer writes into a list local to the test body, so it goes before the base class
    // tears down the rest. The tour is static state and would otherwise carry over into the next
    // test.
    void TearDown() override {
        server->setRequestObserver({});
        Tutorial::end();
        e2e::ChatE2eTest::TearDown();
    }
    int chatSubscriptions(const e2e::ChatInstallation &client) const {
        int count = 0;
        for (const QString &queue : kChatQueues)
            count += server->broker().subscriberCount(client.uuid, queue);
        return count;
    }
    // Moves the clock and lets the page react.
    void advance(RouletteScreen *screen, qint64 ms) {
        clock->advance(ms);
        QCoreApplication::processEvents();
        // The first round of events runs what the clock made due, the flush hands the controller's
        // news to the page, and the second round runs what the page posted in response.
        screen->controller()->flushNotifications();
        QCoreApplication::processEvents();
    }
};

TEST_F(RouletteTutorialE2eTest, TheWholeTutorialStaysOffTheServerAndStartForRealSearchesIt) {
    e2e::ChatInstallation &ada = addClient(QStringLiteral("ada"), QStringLiteral("Ada"));
    ada.awaitSubscriptions();
    // Taken after the client's own subscriptions are complete; a late one would otherwise be
    // counted against the tutorial.
    const int subscriptionsBefore = chatSubscriptions(ada);
    QStringList requests;
    server->setRequestObserver([&requests](const backend::HttpRequest &request) {
        requests.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
    });

    Tutorial::end();
    // Must precede the page, which decides between tutorial and real roulette from the tour's
    // state.
    Tutorial::setTourActive(true);
    RouletteScreenPorts ports;
    ports.services = ada.rouletteServices();
    auto *screen = new RouletteScreen(ada.identity(), ports);
    screen->resize(1280, 720);
    screen->show();
    ASSERT_TRUE(screen->isTutorial());
    RouletteTutorialDirector *director = screen->tutorialDirector();

    // Every beat, driven by the user where the user can.
    advance(screen, RouletteTutorialController::kPresentDelayMs);
    ASSERT_EQ(director->beat(), TutorialBeat::meet);
    director->tapScrim();
    // The scrim tap led from meet to photos; this photo tap leads on to swipe.
    screen->onOrbitTap();
    advance(screen, 400);
    ASSERT_EQ(director->beat(), TutorialBeat::swipe);
    // Nobody swipes here: when the wait runs out the director spins itself, and the next partner
    // needs another present delay.
    advance(screen, RouletteTutorialBeats::kWaitForUserMs);
    advance(screen, RouletteTutorialController::kPresentDelayMs);
    ASSERT_EQ(director->beat(), TutorialBeat::regroup);
    director->tapScrim();
    QTest::mouseClick(screen->header()->flameButton(), Qt::LeftButton);
    advance(screen, 16);
    ASSERT_EQ(director->beat(), TutorialBeat::matched);
    director->tapScrim();
    advance(screen, 16);
    ASSERT_EQ(director->beat(), TutorialBeat::ready);

    // Whatever the client sent before this answer has reached the server by now.
    const auto own = e2e::finish(ada.identities->getIdentity());
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(requests, QStringList{QStringLiteral("GET /api/v1/identity")}) << "only the check's own request";
    EXPECT_EQ(chatSubscriptions(ada), subscriptionsBefore) << "no subscription of the chat queues";

    requests.clear();
    QTest::mouseClick(director->readyCard()->startButton(), Qt::LeftButton);
    advance(screen, 16);
    EXPECT_FALSE(screen->isTutorial());
    EXPECT_FALSE(Tutorial::tourActive());
    EXPECT_EQ(screen->controller()->state(), RouletteState::searching);
    EXPECT_TRUE(screen->controller()->isPolling());
    // The clock only makes the poll due; the request still has to reach the server, hence the wait
    // below.
    advance(screen, chat::RouletteController::kPollIntervalMs);
    EXPECT_TRUE(waitFor([&] { return requests.contains(QStringLiteral("GET /api/v1/roulette/match")); }))
        << "the real roulette asks the server";

    delete screen;
}

} // namespace
} // namespace cv::roulette

// The roulette page over a live roulette controller: the server pairs it
// with another client, the page shows the partner, and what is typed and
// sent in its composer reaches the partner.

#include <QTest>
#include <gtest/gtest.h>

#include "support/e2e/chat_e2e.h"
#include "ui/chatkit/widgets/composer_text_field.h"
#include "ui/roulette/roulette_controller.h"
#include "ui/roulette/screen/roulette_conversation.h"
#include "ui/roulette/screen/roulette_details.h"
#include "ui/roulette/screen/roulette_screen.h"
#include "ui/runtime/styled_text.h"

namespace cv::roulette {
namespace {

using chat::RouletteController;
using chat::RouletteState;
using e2e::waitFor;

// Joins two clients on one server under a test clock: ada gets a whole page, bob a bare
// controller. Pairing comes from polling, so the clock moves one poll interval at a time until
// both sides report a partner and the page has its composer. Only then is text typed at ada's end;
// bob's message list shows that it arrived, and ada's empty field that the send was taken.
class RouletteScreenE2eTest : public e2e::ChatE2eTest {};

TEST_F(RouletteScreenE2eTest, ThePageFindsAPartnerAndItsComposerReachesThem) {
    e2e::ChatInstallation &ada = addClient(QStringLiteral("ada"), QStringLiteral("Ada"));
    e2e::ChatInstallation &bob = addClient(QStringLiteral("bob"), QStringLiteral("Bob"));
    RouletteScreenPorts ports;
    ports.services = ada.rouletteServices();
    auto *screen = new RouletteScreen(ada.identity(), ports);
    screen->resize(1280, 720);
    screen->show();
    auto atBob = chat::makeController<RouletteController>(bob.rouletteServices(), bob.identity());
    EXPECT_EQ(screen->controller()->state(), RouletteState::searching);
    EXPECT_EQ(screen->composer(), nullptr);

    bool paired = false;
    // At most eight poll intervals. After each, the loop waits for the answers, which travel
    // outside the test clock, and stops at the first success.
    for (int i = 0; i < 8 && !paired; ++i) {
        clock->advance(RouletteController::kPollIntervalMs);
        paired = waitFor(
            [&] {
                return screen->controller()->state() == RouletteState::found &&
                       atBob->state() == RouletteState::found && screen->composer();
            },
            1500);
    }
    ASSERT_TRUE(paired);
    // Subscribing takes time after the pairing; sending earlier would race the delivery against
    // it.
    ada.awaitSubscriptions();
    bob.awaitSubscriptions();
    EXPECT_EQ(screen->conversation()->details()->nickname()->text(), QStringLiteral("BOB"));

    QTest::keyClicks(screen->composer()->textField(), QStringLiteral("hi bob"));
    QTest::keyClick(screen->composer()->textField(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] {
        for (const ChatMessage &m : atBob->messages())
            if (m.content == QStringLiteral("hi bob")) return true;
        return false;
    }));
    EXPECT_TRUE(waitFor([&] { return screen->composer()->textField()->toPlainText().isEmpty(); }));

    // Bob's controller belongs to no page, so the test ends it itself.
    atBob->dispose();
    delete screen;
}

} // namespace
} // namespace cv::roulette

// The swipe tutorial's roulette: the made-up partners come in order after
// the search delay, likes are answered at once, and nothing of it needs a
// server (the services given here have no identity, chat or presence
// service, so any call to one would fail the test).

#include <gtest/gtest.h>

#include "data/services/live/web_socket_service.h"
#include "domain/models/identity_ui.h"
#include "support/fake_time.h"
#include "support/live/fake_live_ports.h"
#include "ui/roulette/tutorial/roulette_tutorial_controller.h"
#include "ui/roulette/tutorial/roulette_tutorial_fakes.h"

namespace cv::roulette {
namespace {

using chat::RouletteState;
using chat::RouletteTutorialController;

// Only the live socket is filled in, and it runs on fake tokens, device ids and navigator; the
// remaining services keep their default values.
chat::RouletteServices serverlessServices() {
    chat::RouletteServices services;
    services.chat.live = std::make_shared<WebSocketService>(std::make_shared<cv::test::FakeLiveTokens>(),
                                                            std::make_shared<cv::test::FakeLiveDeviceIds>(),
                                                            std::make_shared<cv::test::RecordingNavigator>());
    return services;
}

Identity me() {
    Identity person;
    person.id = QStringLiteral("me");
    person.nickname = QStringLiteral("Ada");
    person.customColor = QStringLiteral("#3366FF");
    return person;
}

// A roulette whose likes the test sets directly (one-sided likes, which the
// tutorial's own controller never shows).
class LikeScript : public chat::RouletteController {
public:
    // Sets the likes even without a partner, but does not remove a partner shown earlier. A case
    // that needs an empty roulette must therefore come before the first one with a partner.
    void show(std::optional<Identity> partner, bool likedByMe, bool likedByPartner) {
        if (partner) presentPartner(*partner, {}, likedByMe, likedByPartner);
        setLikeStatus(likedByMe, likedByPartner);
    }

protected:
    // The constructor is protected, so the factory needs friendship to build this class.
    template <typename T, typename... A> friend std::shared_ptr<T> chat::makeController(A &&...args);
    LikeScript(chat::RouletteServices services, Identity self)
        : chat::RouletteController(std::move(services), std::move(self)) {}
    // Left empty so that the partner and the likes come from show() alone.
    void start() override {}
};

class RouletteTutorialControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        controller = chat::makeController<RouletteTutorialController>(serverlessServices(), me(),
                                                                      RouletteTutorialFakes::build());
        // The listener joins after construction, when the first search is already running. The
        // flush delivers what is still pending, so a test that counts notifications has to reset
        // the counter first.
        controller->addListener([this] { ++notifications; });
        controller->flushNotifications();
    }
    // In the disposal test this is the second dispose() on the same controller, so disposing has
    // to bear repetition.
    void TearDown() override { controller->dispose(); }
    // Moves the fake clock, which runs the timers that fall due, and then flushes so that
    // listeners have been told before the test looks.
    void advance(qint64 ms) {
        time.advance(ms);
        controller->flushNotifications();
    }
    QString shownNickname() const { return controller->partner() ? controller->partner()->nickname : QString(); }

    // Declared before the controller, so the fake clock is in place when the first search sets its
    // timer and is still there when the controller is destroyed.
    cv::test::FakeTime time;
    std::shared_ptr<RouletteTutorialController> controller;
    int notifications = 0;
};

TEST_F(RouletteTutorialControllerTest, SearchesShowThePartnersInOrderAfterTheDelayAndWrapRound) {
    EXPECT_EQ(controller->state(), RouletteState::searching) << "searching from the start";
    EXPECT_TRUE(controller->presented());
    EXPECT_FALSE(controller->isPolling()) << "never polls the server";
    QStringList shown;
    // Three searches over two partners: the third has to wrap round and show the first one again.
    for (int search = 0; search < 3; ++search) {
        // The first round uses the search that is already running from the start; calling
        // startSearch() there would use up a partner's turn.
        if (search > 0) controller->startSearch();
        controller->flushNotifications();
        EXPECT_EQ(controller->state(), RouletteState::searching);
        EXPECT_FALSE(controller->partner().has_value());
        // Checks the exact edge of the delay: one millisecond short still searches, and the last
        // one brings the partner.
        advance(RouletteTutorialController::kPresentDelayMs - 1);
        EXPECT_EQ(controller->state(), RouletteState::searching) << "not before 2.4 s";
        advance(1);
        ASSERT_EQ(controller->state(), RouletteState::found);
        EXPECT_TRUE(controller->messages().isEmpty());
        EXPECT_FALSE(controller->likedByMe());
        EXPECT_FALSE(controller->likedByPartner());
        EXPECT_FALSE(controller->isPolling());
        shown.append(shownNickname());
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("AURORA"), QStringLiteral("NOVA"), QStringLiteral("AURORA")}));
}

TEST_F(RouletteTutorialControllerTest, ASecondSearchBeforeThePartnerCameReplacesThePendingOne) {
    // With the delay of 2400 ms, the first search would present at 2400 and the second, begun at
    // 1000, at 3400. The clock stops at 2400 to see that nothing comes, then goes on to 3400.
    advance(1000);
    controller->startSearch();
    advance(RouletteTutorialController::kPresentDelayMs - 1000);
    EXPECT_EQ(controller->state(), RouletteState::searching) << "the first search's timer is gone";
    advance(1000);
    EXPECT_EQ(controller->state(), RouletteState::found);
    // The dropped search has used up AURORA's turn: the order advances with each search, not with
    // each partner shown.
    EXPECT_EQ(shownNickname(), QStringLiteral("NOVA"));
}

TEST_F(RouletteTutorialControllerTest, ALikeIsAnsweredAtOnceAndEachNewMatchIsSignalled) {
    advance(RouletteTutorialController::kPresentDelayMs);
    int matches = 0;
    // The signal's number is ignored; what counts is how often it fires. The listener is added
    // before the first like so that no match is missed.
    controller->matchSignal().addListener([&](int) { ++matches; });

    controller->toggleLike();
    EXPECT_TRUE(controller->likedByMe());
    EXPECT_TRUE(controller->likedByPartner());
    EXPECT_EQ(matches, 1);

    controller->toggleLike();
    EXPECT_FALSE(controller->likedByMe()) << "unliking clears both at once";
    EXPECT_FALSE(controller->likedByPartner());
    EXPECT_EQ(matches, 1);

    controller->toggleLike();
    EXPECT_EQ(matches, 2) << "liking again is a new match";
}

TEST_F(RouletteTutorialControllerTest, ALikeWithoutAPartnerDoesNothing) {
    // No time has passed, so the first search is still waiting and there is no partner to like.
    controller->toggleLike();
    EXPECT_FALSE(controller->likedByMe());
    EXPECT_FALSE(controller->likedByPartner());
}

TEST_F(RouletteTutorialControllerTest, DisposalCancelsThePendingPresentation) {
    // Clears what was counted during set-up, so the final check also covers a notification sent by
    // dispose() itself.
    notifications = 0;
    controller->dispose();
    // Twice the delay, so a timer that survived would have fired by now.
    advance(RouletteTutorialController::kPresentDelayMs * 2);
    EXPECT_EQ(controller->state(), RouletteState::searching);
    EXPECT_FALSE(controller->partner().has_value());
    EXPECT_EQ(notifications, 0);
}

TEST(RouletteTutorialFakesTest, TheTwoPartnersAreBuiltFreshWithThreeDrawnPhotosEach) {
    struct Expected {
        QString id, nickname, gender;
        qint64 age;
        QString color;
    };
    // The order matters as well as the content, because the tutorial's searches present the
    // partners in list order.
    const QList<Expected> expected = {
        {QStringLiteral("tutorial-aurora"), QStringLiteral("AURORA"), QStringLiteral("W"), 24,
         QStringLiteral("#FF5C9E")},
        {QStringLiteral("tutorial-nova"), QStringLiteral("NOVA"), QStringLiteral("D"), 27, QStringLiteral("#42E8C0")},
    };
    QList<Identity> fakes = RouletteTutorialFakes::build();
    // Must stop the test on a mismatch, since the loop uses the same index for both lists.
    ASSERT_EQ(fakes.size(), expected.size());
    for (qsizetype i = 0; i < fakes.size(); ++i) {
        const Identity &fake = fakes[i];
        SCOPED_TRACE(expected[i].nickname.toStdString());
        EXPECT_EQ(fake.id, expected[i].id);
        EXPECT_EQ(fake.userUuid, expected[i].id);
        EXPECT_EQ(fake.nickname, expected[i].nickname);
        EXPECT_EQ(fake.gender, expected[i].gender);
        EXPECT_EQ(fake.age, expected[i].age);
        EXPECT_EQ(fake.customColor, expected[i].color);
        // The custom colour has to win as the shown colour, so the partner looks the same wherever
        // uniqueColor() is used.
        EXPECT_EQ(IdentityUI::uniqueColor(fake), QColor(expected[i].color));
        EXPECT_EQ(fake.duration, QStringLiteral("LIFETIME"));
        EXPECT_TRUE(fake.zemis.isEmpty());
        EXPECT_FALSE(fake.shareLocation);
        EXPECT_FALSE(fake.ghostMode);
        EXPECT_EQ(fake.imageUrls, (QStringList{QStringLiteral("tuli-look-0"), QStringLiteral("tuli-look-1"),
                                               QStringLiteral("tuli-look-2")}));
    }
    // Changes this list and builds another: the new one must still say AURORA, so no state is
    // shared between two builds.
    fakes[0].nickname = QStringLiteral("changed");
    EXPECT_EQ(RouletteTutorialFakes::build()[0].nickname, QStringLiteral("AURORA"));
}

TEST(RouletteTutorialFakesTest, ThePartnerMascotFollowsTheLikesThePhotoAndThePartner) {
    // Created before the controller so that its timers run on the fake clock.
    cv::test::FakeTime time;
    auto script = chat::makeController<LikeScript>(serverlessServices(), me());
    const QList<Identity> fakes = RouletteTutorialFakes::build();
    // Expected only where there is no partner to take a colour from: in the first case and in the
    // searching look.
    const QColor fallback(0x33, 0x66, 0xff);
    struct Case {
        const char *name;
        std::optional<Identity> partner;
        bool likedByMe, likedByPartner;
        int photo;
        ui::MascotState state;
        int variant;
        QColor color;
        ui::ZemiFlavor flavor;
        ui::MascotMotion motion;
    };
    // The mascot is happy when only the user likes and celebrates when both do; a like from the
    // partner alone still looks idle. The variant follows the photo and wraps at three, so photo 4
    // gives variant 1. The row without a partner comes first because show() would not remove an
    // earlier one.
    const QList<Case> cases = {
        {"no partner yet", std::nullopt, false, false, 0, ui::MascotState::idle, 0, fallback, ui::ZemiFlavor::aurora,
         ui::MascotMotion::floaty},
        {"aurora, no like", fakes[0], false, false, 1, ui::MascotState::idle, 1, QColor(0xff, 0x5c, 0x9e),
         ui::ZemiFlavor::aurora, ui::MascotMotion::floaty},
        {"liked by me alone", fakes[0], true, false, 2, ui::MascotState::happy, 2, QColor(0xff, 0x5c, 0x9e),
         ui::ZemiFlavor::aurora, ui::MascotMotion::floaty},
        {"liked by them alone", fakes[1], false, true, 0, ui::MascotState::idle, 0, QColor(0x42, 0xe8, 0xc0),
         ui::ZemiFlavor::gem, ui::MascotMotion::bouncy},
        {"mutual", fakes[1], true, true, 4, ui::MascotState::celebrating, 1, QColor(0x42, 0xe8, 0xc0),
         ui::ZemiFlavor::gem, ui::MascotMotion::bouncy},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        script->show(c.partner, c.likedByMe, c.likedByPartner);
        const ui::MascotParams look = RouletteTutorialFakes::partnerLook(*script, c.photo, fallback);
        EXPECT_EQ(look.state, c.state);
        EXPECT_EQ(look.variant, c.variant);
        EXPECT_EQ(look.color, c.color);
        EXPECT_EQ(look.flavor, c.flavor);
        EXPECT_EQ(look.motion, c.motion);
        // From here on the values are the same for every case, whatever the partner, likes or
        // photo.
        EXPECT_EQ(look.eye, ui::ZemiEye::twin);
        EXPECT_EQ(look.size, RouletteTutorialFakes::kPartnerSize);
        EXPECT_EQ(look.gaze, QPointF(0, 0.5));
        EXPECT_FALSE(look.interactive);
    }
    // Needs only the fallback colour and no controller, as there is nobody to depict during a
    // search.
    const ui::MascotParams searching = RouletteTutorialFakes::searchingLook(fallback);
    EXPECT_EQ(searching.state, ui::MascotState::thinking);
    EXPECT_EQ(searching.size, RouletteTutorialFakes::kSearchingSize);
    EXPECT_EQ(searching.color, fallback);
    // Done by hand, since this plain TEST has no fixture whose TearDown would dispose the
    // controller.
    script->dispose();
}

} // namespace
} // namespace cv::roulette

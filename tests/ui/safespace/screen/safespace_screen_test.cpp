// The Safespace list screen over its controller: which sections show, the
// preview lines, like back and remove match through their questions, the
// swipe rules, and the way into a conversation through the one-time reveal.

#include <QMouseEvent>

#include "safespace_screen_fixture.h"
#include "ui/kit/control_widgets.h"
#include "ui/kit/fade_switcher.h"
#include "ui/kit/orbit_widgets.h"
#include "ui/safespace/screen/safespace_avatar.h"
#include "ui/safespace/screen/safespace_header.h"
#include "ui/safespace/screen/safespace_match_tile.h"
#include "ui/safespace/screen/safespace_motion.h"
#include "ui/safespace/screen/safespace_view.h"

namespace cv::safespace::test {
namespace {

const QString kReveal = QStringLiteral("/safespace-reveal");
const QString kChat = QStringLiteral("/safespace-chat");
const QString kRevealPath = QStringLiteral("/api/v1/safespace/reveal/");
const QString kMatchesPath = QStringLiteral("/api/v1/safespace/matches");

// Reads the label as drawn, which is in capitals, while tileNames() reads the nickname from the
// row's data. That is why the cases expect "ORION" but "Selene".
QStringList labels(const QList<SafespaceAvatar *> &avatars) {
    QStringList out;
    for (const SafespaceAvatar *avatar : avatars)
        out << avatar->shownLabel();
    return out;
}

QStringList tileNames(const QList<SafespaceMatchTile *> &tiles) {
    QStringList out;
    for (const SafespaceMatchTile *tile : tiles)
        out << tile->row().match.partnerNickname;
    return out;
}

// A last message decides where a match goes: without one it is an avatar under MATCHES, with one a
// tile under MESSAGES. Likes alone still bring the MATCHES section, which then holds the hint,
// while conversations alone show neither.
TEST_F(SafespaceScreenTest, SectionsFollowTheLikesAndMatchesOfTheController) {
    const QByteArray talking = matchJson("u-talk", "Selene", lastMessageJson("m1"));
    struct Case {
        const char *name;
        QList<QByteArray> matches;
        QList<QByteArray> likes;
        QStringList sections;
        QStringList likeLabels;
        QStringList connections;
        QStringList tiles;
        bool hint;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}, {}, {}, {}, {}, false},
        {"likes only",
         {},
         {likeJson("l1", "Nova"), likeJson("l2", "Echo")},
         {"LIKES", "MATCHES"},
         {"NOVA", "ECHO"},
         {},
         {},
         true},
        {"everything, in the server's order",
         {matchJson("u-new", "Orion"), talking, matchJson("u-new2", "Vega")},
         {likeJson("l1", "Nova")},
         {"LIKES", "MATCHES", "MESSAGES"},
         {"NOVA"},
         {"ORION", "VEGA"},
         {"Selene"},
         false},
        {"conversations only", {talking}, {}, {"MESSAGES"}, {}, {}, {"Selene"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.matches, c.likes);
        SafespaceScreen *s = open();
        SafespaceView *view = s->view();
        EXPECT_EQ(view->sectionTitles(), c.sections);
        EXPECT_EQ(labels(view->likeAvatars()), c.likeLabels);
        EXPECT_EQ(labels(view->connectionAvatars()), c.connections);
        EXPECT_EQ(tileNames(view->tiles()), c.tiles);
        EXPECT_EQ(view->findChild<QWidget *>(QStringLiteral("safespaceNoMatchHint")) != nullptr, c.hint);
        // Searches only the switcher's current child, so that a body still fading out cannot
        // count.
        auto *empty = view->body()->currentChild()->findChild<ui::OrbitEmptyState *>();
        EXPECT_EQ(empty != nullptr, c.matches.isEmpty() && c.likes.isEmpty());
        if (empty) {
            EXPECT_EQ(empty->shownTitle(), "NO MATCHES YET");
            EXPECT_EQ(empty->shownSubtitle().toLower(), "like each other in roulette to match");
        }
        // Back to the page below, so each case starts from the same stack. The next open() builds
        // a new screen and a new service.
        navigator->pop();
        settle();
    }
}

// Covers the four sources of a preview line: a voice message and an image are named by their kind,
// an uncached text shows the locked form, and a cached one shows its text.
TEST_F(SafespaceScreenTest, TilesPreviewTheLastMessageByKindAndCapTheBadge) {
    // The cache is keyed by message id and is filled before the screen opens, so the first rows
    // built already find it. The double space checks that the text is shown unchanged.
    inbox->cachePreview(QStringLiteral("m-known"), QStringLiteral("see you  there"));
    // The added member begins with its own comma, because matchJson() puts one only before the
    // whole extra text.
    serve({matchJson("a", "A", lastMessageJson("m-voice", "VOICE") + R"(,"unread_count":12)"),
           matchJson("b", "B", lastMessageJson("m-image", "IMAGE") + R"(,"unread_count":9)"),
           matchJson("c", "C", lastMessageJson("m-locked")), matchJson("d", "D", lastMessageJson("m-known"))});
    SafespaceScreen *s = open();
    const QList<SafespaceMatchTile *> tiles = s->view()->tiles();
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles[0]->row().previewKind, PreviewKind::voice);
    EXPECT_EQ(tiles[0]->row().previewText, "Voice message");
    EXPECT_EQ(tiles[1]->row().previewKind, PreviewKind::photo);
    EXPECT_EQ(tiles[1]->row().previewText, "Photo");
    EXPECT_EQ(tiles[2]->row().previewText, QString::fromUtf8("🔒 Message"));
    EXPECT_EQ(tiles[3]->row().previewText, "see you  there");
    // The badge shows a single digit at most: 12 becomes "9+", while 9 is still shown as it is.
    EXPECT_EQ(unreadBadgeText(tiles[0]->row().match.unreadCount), "9+");
    EXPECT_EQ(unreadBadgeText(tiles[1]->row().match.unreadCount), "9");
    EXPECT_TRUE(tiles[0]->unread());
    // This match was served without an unread count, which must read as none.
    EXPECT_FALSE(tiles[2]->unread());
}

// The click only raises the question. The like has to survive a cancel and leave the list after a
// confirmation.
TEST_F(SafespaceScreenTest, LikeBackAsksFirstAndOnlyAConfirmationReachesTheController) {
    serve({}, {likeJson("l1", "Nova")});
    SafespaceScreen *s = open();
    ASSERT_EQ(s->view()->likeAvatars().size(), 1);

    QTest::mouseClick(s->view()->likeAvatars().first(), Qt::LeftButton);
    ASSERT_EQ(modals->openCount(), 1);
    EXPECT_EQ(dialogText("title"), "Zemi back?");
    EXPECT_EQ(dialogText("text"), "Liking Nova back will create a match.");
    ASSERT_TRUE(answerDialog("cancel"));
    EXPECT_EQ(s->controller()->likes().size(), 1) << "cancel keeps the like";

    // The avatar is fetched from the view again, since a rebuilt list would have replaced the
    // earlier widget.
    QTest::mouseClick(s->view()->likeAvatars().first(), Qt::LeftButton);
    ASSERT_TRUE(answerDialog("confirm"));
    // Checked with no wait for the server's answer: the like has already left the controller's
    // list. The view follows only with the notification, which is flushed before it is read.
    EXPECT_TRUE(s->controller()->likes().isEmpty());
    s->controller()->flushNotifications();
    EXPECT_TRUE(s->view()->likeAvatars().isEmpty());
}

TEST_F(SafespaceScreenTest, RemovingAMatchAsksFirstFromALongPressOrASwipe) {
    serve({matchJson("u-new", "Orion"), matchJson("u-talk", "Selene", lastMessageJson("m1"))});
    SafespaceScreen *s = open();
    ASSERT_EQ(s->view()->connectionAvatars().size(), 1);

    // A long press on the avatar of a match without messages.
    SafespaceAvatar *orion = s->view()->connectionAvatars().first();
    QTest::mousePress(orion, Qt::LeftButton);
    // The press turns long by the manual clock while the button is still down. The release that
    // follows must then not count as a tap, which would open a conversation.
    time.advance(SafespaceAvatar::kLongPressMs + 10);
    QTest::mouseRelease(orion, Qt::LeftButton);
    ASSERT_EQ(modals->openCount(), 1);
    EXPECT_EQ(dialogText("title"), "Remove match?");
    EXPECT_EQ(dialogText("text"), "Orion will be removed from your Safespace.");
    EXPECT_EQ(navigator->currentRouteName(), "/safespace") << "the long press is no tap";
    ASSERT_TRUE(answerDialog("cancel"));
    EXPECT_EQ(s->controller()->matches().size(), 2);
    // The cancelled question must not have sent a removal either.
    EXPECT_EQ(requestsTo("DELETE", kMatchesPath), 0);

    // A conversation tile swiped far enough.
    SafespaceMatchTile *tile = s->view()->tiles().first();
    const QPoint from = tile->rect().center();
    QTest::mousePress(tile, Qt::LeftButton, {}, from);
    // Nine steps of 10 px, each after 200 ms, make 50 px a second. That is slow, so the 90 px
    // covered, beyond the limit of 80, is what asks for removal.
    for (int dx = 10; dx <= 90; dx += 10) {
        time.advance(200);
        QTest::mouseMove(tile, from - QPoint(dx, 0));
    }
    time.advance(200);
    QTest::mouseRelease(tile, Qt::LeftButton, {}, from - QPoint(90, 0));
    // The card is back at rest before the question is answered, so a cancel has nothing to undo on
    // the tile.
    EXPECT_EQ(tile->offset(), 0) << "the card springs back";
    ASSERT_EQ(modals->openCount(), 1);
    EXPECT_EQ(dialogText("text"), "Selene will be removed from your Safespace.");
    ASSERT_TRUE(answerDialog("confirm"));
    // The match leaves the list at the confirmation, while the request still has to reach the
    // server and is therefore waited for.
    EXPECT_EQ(s->controller()->matches().size(), 1);
    EXPECT_TRUE(cv::test::waitUntil([&] { return requestsTo("DELETE", kMatchesPath + "/u-talk") == 1; }));
}

TEST_F(SafespaceScreenTest, ASwipeAsksRemovalWhenFarOrFastAndStaysWithinItsRange) {
    struct Case {
        const char *name;
        double offset;
        double velocity;
        bool asks;
    };
    // Distance or speed is enough, and direction does not matter. Both limits are exclusive: 85 px
    // asks even at rest and 60 px asks at speed 400, but exactly 80 px at exactly 350 does not.
    for (const Case &c :
         {Case{"far", 85, 0, true}, Case{"far left", -85, 0, true}, Case{"short but fast", 60, 400, true},
          Case{"short and slow", 60, 100, false}, Case{"at the threshold", 80, 350, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(swipeAsksRemoval(c.offset, c.velocity), c.asks);
    }
    // The card moves at most 110 px to either side, which still leaves room beyond the 80 px that
    // ask for removal.
    EXPECT_EQ(clampSwipe(200), 110);
    EXPECT_EQ(clampSwipe(-500), -110);

    serve({matchJson("u-talk", "Selene", lastMessageJson("m1"))});
    SafespaceScreen *s = open();
    SafespaceMatchTile *tile = s->view()->tiles().first();
    const QPoint from(300, tile->height() / 2);

    // 60 px, then a rest before letting go: no speed left, not far enough.
    QTest::mousePress(tile, Qt::LeftButton, {}, from);
    // Some time has to pass between press and move, since the manual clock stands still by itself
    // and a speed needs a time span.
    time.advance(16);
    QTest::mouseMove(tile, from + QPoint(60, 0));
    EXPECT_EQ(tile->offset(), 60);
    // 60 px in 16 ms would be a fast fling if released at once. The rest of 500 ms makes the speed
    // lapse, and 60 px alone are too few.
    time.advance(500);
    QTest::mouseRelease(tile, Qt::LeftButton, {}, from + QPoint(60, 0));
    EXPECT_EQ(modals->openCount(), 0);
    EXPECT_EQ(tile->offset(), 0);

    // A fast fling far to the right stops at 110 px and asks.
    QTest::mousePress(tile, Qt::LeftButton, {}, from);
    time.advance(16);
    // The pointer goes 300 px, yet the card stops at 110, and the icon behind it is visible by
    // then.
    QTest::mouseMove(tile, from + QPoint(300, 0));
    EXPECT_EQ(tile->offset(), 110);
    EXPECT_TRUE(tile->trashIcon()->isVisibleTo(tile));
    time.advance(16);
    QTest::mouseRelease(tile, Qt::LeftButton, {}, from + QPoint(300, 0));
    EXPECT_EQ(tile->offset(), 0);
    EXPECT_EQ(modals->openCount(), 1);
}

// The view keeps the drag offset by partner, apart from the tile. A rebuild therefore has to clear
// it, or the new tile for the same partner would start out shifted.
TEST_F(SafespaceScreenTest, AListRebuiltDuringASwipeShowsItsTilesAtRest) {
    serve({matchJson("u-talk", "Selene", lastMessageJson("m1"))});
    SafespaceScreen *s = open();
    SafespaceMatchTile *tile = s->view()->tiles().first();
    const QPoint from(300, tile->height() / 2);
    QTest::mousePress(tile, Qt::LeftButton, {}, from);
    time.advance(16);
    QTest::mouseMove(tile, from - QPoint(60, 0));
    ASSERT_EQ(s->view()->dragOffset("u-talk"), -60);

    // A new message arrives mid-swipe: the old tile and its gesture are gone.
    serve({matchJson("u-talk", "Selene", lastMessageJson("m2"))});
    // The refresh runs to its end while the mouse button is still down. The flush then makes the
    // view rebuild its tiles from the new last message.
    cv::test::runTask(s->controller()->silentRefresh());
    s->controller()->flushNotifications();
    ASSERT_EQ(s->view()->tiles().size(), 1);
    // Only the address of the old tile is compared, because the rebuild may have deleted the
    // widget.
    EXPECT_NE(s->view()->tiles().first(), tile);
    EXPECT_EQ(s->view()->tiles().first()->offset(), 0);
    EXPECT_EQ(s->view()->dragOffset("u-talk"), 0);
}

// Follows one partner through the whole path: tap, reveal, mark seen, chat, back to a refreshed
// list, and a second tap that leads straight to the chat. A second partner, pending but with
// nothing to show, skips the reveal.
TEST_F(SafespaceScreenTest, APendingRevealShowsOnceBeforeTheChatAndIsMarkedSeenAfterIt) {
    serve({matchJson("u-mia", "Nightowl",
                     lastMessageJson("m1") + R"(,"reveal_pending":true,"profile":{"name":"Mia","age":24})"),
           matchJson("u-bare", "Bare", lastMessageJson("m2") + R"(,"reveal_pending":true)")});
    SafespaceScreen *s = open();
    ASSERT_EQ(s->view()->tiles().size(), 2);

    QTest::mouseClick(s->view()->tiles()[0], Qt::LeftButton);
    settle();
    EXPECT_EQ(navigator->currentRouteName(), kReveal);
    EXPECT_EQ(requestsTo("PUT", kRevealPath), 0) << "not before the reveal closes";
    // Popping the page ends the wait of the screen, which then marks the reveal seen and pushes
    // the chat. The current route is polled because the request takes real time.
    navigator->pop();
    settle();
    ASSERT_TRUE(cv::test::waitUntil([&] { return navigator->currentRouteName() == kChat; }));
    // Not waited for: when the chat is on top, the mark has already reached the server, and
    // exactly once.
    EXPECT_EQ(requestsTo("PUT", kRevealPath + "u-mia"), 1);
    EXPECT_TRUE(s->revealShown("u-mia"));
    // Counted before going back, so that the refresh after the chat shows as exactly one more
    // read.
    const int reads = requestsTo("GET", kMatchesPath);
    navigator->pop();
    settle();
    EXPECT_TRUE(cv::test::waitUntil([&] { return requestsTo("GET", kMatchesPath) == reads + 1; }))
        << "back from the chat the list refreshes";

    // The server still says pending: this screen does not show it again.
    QTest::mouseClick(s->view()->tiles()[0], Qt::LeftButton);
    settle();
    EXPECT_EQ(navigator->currentRouteName(), kChat);
    navigator->pop();
    settle();

    // Neither a profile nor a photo: nothing to reveal.
    QTest::mouseClick(s->view()->tiles()[1], Qt::LeftButton);
    settle();
    EXPECT_EQ(navigator->currentRouteName(), kChat);
}

// The match has a photo address but no profile, which is enough for a reveal. Replacing the whole
// stack also ends the reveal's page, and the screen must not take that for a reveal that was
// watched and closed.
TEST_F(SafespaceScreenTest, LeavingDuringTheRevealMarksNothingAndOpensNoChat) {
    serve(
        {matchJson("u-mia", "Nightowl",
                   lastMessageJson("m1") + R"(,"reveal_pending":true,"partner_image_url":"https://x.invalid/a.jpg")")});
    SafespaceScreen *s = open();
    QTest::mouseClick(s->view()->tiles()[0], Qt::LeftButton);
    settle();
    ASSERT_EQ(navigator->currentRouteName(), kReveal);
    startDetached(navigator->pushNamedAndRemoveUntil(QStringLiteral("/dashboard")), QStringLiteral("test"));
    settle();
    // Processing events does not by itself run deferred deletions here, so they are sent by hand
    // before the guarded pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(screen.isNull());
    EXPECT_EQ(navigator->routeNames(), QStringList{"/dashboard"});
    EXPECT_EQ(requestsTo("PUT", kRevealPath), 0);
}

// Builds the screen itself instead of calling open(), because it needs ports for the identity and
// the roulette that open() does not set.
TEST_F(SafespaceScreenTest, HeaderAndButtonOpenTheProfileAndTheRouletteWithTheTourAnchored) {
    serve({});
    QStringList roulette;
    std::optional<Identity> me;
    SafespaceScreenPorts ports;
    services.safespace = std::make_shared<SafeSpaceService>(api);
    ports.list = services;
    // Captures the variable by reference, so that the test can provide an identity later, while
    // the screen is already open.
    ports.currentIdentity = [&me] { return me; };
    ports.openRoulette = [&roulette](QWidget *, const Identity &identity) { roulette << identity.nickname; };
    screen = new SafespaceScreen(ports);
    startDetached(navigator->push(screen, {QStringLiteral("/safespace"), {}}), QStringLiteral("test"));
    settle();
    EXPECT_EQ(screen->accentColor(), kDefaultAccent) << "no identity yet";

    tutorial::TutorialScope *scope = screen->view()->tutorialScope();
    EXPECT_EQ(scope->id(), "safespace");
    EXPECT_EQ(scope->anchor(QStringLiteral("header")), screen->view()->header()->title());

    screen->openRoulette();
    EXPECT_TRUE(roulette.isEmpty()) << "without an identity nothing opens";
    // The same screen now opens the roulette, so the identity is asked for at the click and not
    // kept from the start.
    me = Identity();
    me->nickname = QStringLiteral("Ada");
    QTest::mouseClick(screen->view()->rouletteButton(), Qt::LeftButton);
    EXPECT_EQ(roulette, QStringList{"Ada"});

    QTest::mouseClick(screen->view()->header()->profileButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(navigator->currentRouteName(), "/profile");
}

// Both start values are computed from a time in milliseconds alone, so an animation built anew can
// join at the phase the clock gives instead of starting from zero.
TEST_F(SafespaceScreenTest, MotionStartsFromTheWallClock) {
    struct Case {
        qint64 ms;
        double pulse;
        double orbit;
    };
    // The pulse rises to 1 in 1800 ms and falls back in the next 1800, while the orbit takes
    // 10,000 ms for a turn. At 11,700 ms the pulse is 900 ms into its fourth round, so 0.5, and
    // the orbit 1,700 ms into its second, so 0.17.
    for (const Case &c :
         {Case{0, 0, 0}, Case{900, 0.5, 0.09}, Case{1800, 1, 0.18}, Case{2700, 0.5, 0.27}, Case{11'700, 0.5, 0.17}}) {
        SCOPED_TRACE(c.ms);
        EXPECT_DOUBLE_EQ(pulseStartValue(c.ms), c.pulse);
        EXPECT_DOUBLE_EQ(orbitStartValue(c.ms), c.orbit);
    }
}

} // namespace
} // namespace cv::safespace::test

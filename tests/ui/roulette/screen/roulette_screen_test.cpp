// The roulette page over a scripted controller: what it shows while
// searching and once a partner is found, the composer, the like flame, the
// swipe to the next partner and the end of the page.

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "roulette_screen_fixture.h"
#include "scripted_roulette.h"
#include "support/fake_time.h"
#include "support/paint_counter.h"
#include "ui/chatkit/screen/chat_screen_helper.h"
#include "ui/chatkit/widgets/composer_text_field.h"
#include "ui/chatkit/widgets/match_celebration.h"
#include "ui/kit/app_back_button.h"
#include "ui/kit/control_widgets.h"
#include "ui/kit/edge_fade_effect.h"
#include "ui/kit/zemi_image.h"
#include "ui/roulette/screen/roulette_conversation.h"
#include "ui/roulette/screen/roulette_details.h"
#include "ui/roulette/screen/roulette_header.h"
#include "ui/roulette/screen/roulette_meta_line.h"
#include "ui/roulette/screen/roulette_orbit_area.h"
#include "ui/roulette/screen/roulette_screen.h"
#include "ui/runtime/animation_controller.h"
#include "ui/runtime/navigator.h"
#include "ui/runtime/styled_text.h"
#include "util/async.h"

namespace cv::roulette {
namespace {

using test::offlineServices;
using test::ScriptedRoulette;

// Runs the page on a ScriptedRoulette, so a test decides when a partner appears, how a send ends
// and when a like comes back. The page gets its controller from a factory port that also keeps a
// shared pointer for the test, which scripts through it and reads what the page called. Time is
// faked: a test moves the clock, runs the events and flushes the controller before it looks at the
// page. The tests without the fixture cover the filter port, the meta line, the orbit's repainting
// and the presence label.
QCoro::Task<void> closedAtOnce() { co_return; }

class RouletteScreenTest : public ::testing::Test {
protected:
    // The page calls the factory while it is being built, so `controller` is set once the
    // constructor returns. Both lambdas capture the fixture, which outlives the page because
    // TearDown deletes it.
    void SetUp() override {
        RouletteScreenPorts ports;
        ports.services = offlineServices();
        ports.makeController = [this](const chat::RouletteServices &services, const Identity &me) {
            controller = chat::makeController<ScriptedRoulette>(services, me);
            return std::static_pointer_cast<chat::RouletteController>(controller);
        };
        ports.haptic = [this](ui::Haptic haptic) { haptics.append(haptic); };
        screen = new RouletteScreen(test::identity(QStringLiteral("me"), QStringLiteral("Ada")), ports);
        screen->resize(1280, 720);
        screen->show();
        settle();
    }
    // The page has no parent here, so the fixture owns it. `controller` is a separate reference
    // and survives the deletion.
    void TearDown() override { delete screen; }

    // The order matters: the clock makes timers due, the event loop runs them, and the flush then
    // hands the controller's pending news to the page. The default of 16 ms is about one frame at
    // 60 per second.
    void settle(qint64 ms = 16) {
        time.advance(ms);
        QApplication::processEvents();
        if (controller) controller->flushNotifications();
    }
    void findBob(QStringList photos = {}) {
        controller->present(test::identity(QStringLiteral("bob"), QStringLiteral("Bob"), std::move(photos)));
        settle();
    }
    // Asks for the composer at each call, because it is null while searching and comes with the
    // partner. Call it only after findBob().
    ui::ComposerTextField *field() const { return screen->composer()->textField(); }
    void mouse(QEvent::Type type, QPointF at) { test::stageMouse(screen, type, at); }
    // A horizontal drag on the orbit over `dx` pixels in `steps` moves, `ms` apart.
    void drag(double dx, int steps, qint64 ms) {
        const QPointF start = screen->orbitArea()->geometry().center();
        mouse(QEvent::MouseButtonPress, start);
        // With dx 105 in 10 steps of 100 ms the moves land at 10.5, 21 and so on up to 105 px,
        // about 105 px per second. With dx -60 in 3 steps of 10 ms they land at -20, -40 and -60
        // px, about 2000 px per second to the left.
        for (int i = 1; i <= steps; ++i) {
            time.advance(ms);
            mouse(QEvent::MouseMove, start + QPointF(dx * i / steps, 0));
        }
        time.advance(ms);
        mouse(QEvent::MouseButtonRelease, start + QPointF(dx, 0));
        settle();
    }

    // Declared first, so the fake clock exists before the other members and goes after them.
    cv::test::FakeTime time;
    std::shared_ptr<ScriptedRoulette> controller;
    QList<ui::Haptic> haptics;
    RouletteScreen *screen = nullptr;
};

TEST_F(RouletteScreenTest, SearchingShowsTheCaptionThenTheFoundPartnerBringsDetailsAndComposer) {
    EXPECT_EQ(controller->state(), chat::RouletteState::searching);
    EXPECT_TRUE(screen->searchingInfo()->isVisible());
    EXPECT_FALSE(screen->conversation()->isVisible());
    EXPECT_EQ(screen->composer(), nullptr) << "no composer while searching";
    EXPECT_TRUE(screen->header()->filterButton()->isVisible());
    EXPECT_FALSE(screen->header()->flameButton()->isVisible());
    EXPECT_EQ(screen->rotation().durationMs(), RouletteScreen::kSpinSearchingMs);

    findBob();
    EXPECT_FALSE(screen->searchingInfo()->isVisible());
    EXPECT_TRUE(screen->conversation()->isVisible());
    EXPECT_EQ(screen->conversation()->details()->nickname()->text(), QStringLiteral("BOB"));
    EXPECT_EQ(screen->conversation()->details()->metaLine()->items(),
              (QStringList{QStringLiteral("FEMALE"), QStringLiteral("27")}));
    EXPECT_EQ(screen->conversation()->details()->zemiCount(), 2);
    ASSERT_NE(screen->composer(), nullptr);
    EXPECT_TRUE(screen->composer()->isVisible());
    EXPECT_TRUE(screen->header()->flameButton()->isVisible());
    EXPECT_FALSE(screen->header()->filterButton()->isVisible());
    EXPECT_TRUE(screen->orbitArea()->look().found);
    EXPECT_EQ(screen->rotation().durationMs(), RouletteScreen::kSpinFoundMs);

    // The next search takes the composer away again.
    startDetached(controller->startSearch(), QStringLiteral("search"));
    settle();
    // The accessor gives null again, it does not return a hidden composer, so a pointer kept from
    // the last partner must not be reused.
    EXPECT_EQ(screen->composer(), nullptr);
    EXPECT_TRUE(screen->searchingInfo()->isVisible());
}

TEST_F(RouletteScreenTest, EnterAndTheSendButtonSendTheTrimmedTextAndKeepItWhenSendingFails) {
    findBob();
    struct Case {
        const char *name;
        chat::SendOutcome outcome;
        bool byButton;
        QString left;
    };
    // Failed and NotSent must leave the field exactly as typed, outer blanks included, so that
    // nothing is lost; Handed empties it. Enter and the button are each tried with a refusal and a
    // success.
    const std::vector<Case> cases = {
        {"failed, Enter", chat::SendOutcome::Failed, false, QStringLiteral("  hello  ")},
        {"not sent, button", chat::SendOutcome::NotSent, true, QStringLiteral("  hello  ")},
        {"handed, Enter", chat::SendOutcome::Handed, false, QString()},
        {"handed, button", chat::SendOutcome::Handed, true, QString()},
    };
    for (const Case &c : cases) {
        // The scripted controller keeps its record and its outcome between sends, so both are set
        // anew for each case.
        controller->sent.clear();
        controller->outcome = c.outcome;
        field()->setPlainText(QStringLiteral("  hello  "));
        settle();
        if (c.byButton)
            QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
        else
            QTest::keyClick(field(), Qt::Key_Return);
        settle();
        // Comparing the whole list also proves that one action sends once. The nine characters of
        // "  hello  " go out as the five of "hello", while the field keeps all nine after a
        // refusal.
        EXPECT_EQ(controller->sent, QStringList{QStringLiteral("hello")}) << c.name;
        EXPECT_EQ(field()->toPlainText(), c.left) << c.name;
    }
}

TEST_F(RouletteScreenTest, AnEditGoesAsAnEditAndEndsEditingOnlyOnceTaken) {
    findBob();
    ChatMessage own;
    own.id = QStringLiteral("m1");
    // The same id the page got in SetUp, which makes this the user's own message.
    own.senderId = QStringLiteral("me");
    own.content = QStringLiteral("helo");
    own.timestamp = DateTime::fromMs(Clock::instance().nowMs(), true);
    controller->showMessages({own});
    screen->startEditing(QStringLiteral("m1"));
    EXPECT_EQ(field()->toPlainText(), QStringLiteral("helo"));
    field()->setPlainText(QStringLiteral("hello"));
    controller->outcome = chat::SendOutcome::Failed;
    QTest::keyClick(field(), Qt::Key_Return);
    settle();
    // The record joins id and text, so one string shows both that the right message was edited and
    // what it became.
    EXPECT_EQ(controller->edits, QStringList{QStringLiteral("m1:hello")});
    EXPECT_TRUE(controller->sent.isEmpty()) << "an edit is not a new message";
    EXPECT_EQ(screen->editingMessageId(), QStringLiteral("m1")) << "still editing after a failed edit";
    EXPECT_EQ(field()->toPlainText(), QStringLiteral("hello"));

    // The field and the editing state survived the refusal, so a second Enter repeats the edit
    // without any retyping.
    controller->outcome = chat::SendOutcome::Handed;
    QTest::keyClick(field(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(screen->editingMessageId());
    EXPECT_EQ(field()->toPlainText(), QString());
}

TEST_F(RouletteScreenTest, TheFlameLikesAndAMutualLikeCelebratesAndCannotBeUndone) {
    findBob();
    ui::ZemiFlameButton *flame = screen->header()->flameButton();
    QTest::mouseClick(flame, Qt::LeftButton);
    settle();
    EXPECT_TRUE(controller->likedByMe());
    // A like from one side alone must not celebrate.
    EXPECT_EQ(screen->celebration(), nullptr);

    controller->partnerLikes();
    settle();
    ASSERT_NE(screen->celebration(), nullptr) << "mutual like";
    EXPECT_EQ(screen->rotation().durationMs(), RouletteScreen::kSpinBurstMs);
    EXPECT_TRUE(haptics.contains(ui::Haptic::heavyImpact));
    // The same click that gave the like would take it back; once the like is mutual it has to do
    // nothing.
    QTest::mouseClick(flame, Qt::LeftButton);
    settle();
    EXPECT_TRUE(controller->likedByMe()) << "a match cannot be undone from the flame";

    // Long enough for the burst to end, after which the rings return to the duration they had
    // before the match.
    settle(2300);
    EXPECT_EQ(screen->rotation().durationMs(), RouletteScreen::kSpinFoundMs) << "back to the calm orbit";
}

TEST_F(RouletteScreenTest, ZemiedRisesWhereNeitherTheDetailsNorTheMessagesLie) {
    findBob();
    QTest::mouseClick(screen->header()->flameButton(), Qt::LeftButton);
    controller->partnerLikes();
    // In frames, so the celebration finds the orbit; the label has risen by then.
    for (int t = 0; t < 2000; t += 40)
        settle(40);
    ui::MatchCelebration *celebration = screen->celebration();
    ASSERT_NE(celebration, nullptr);
    // These two checks guard the ones below: a label not yet placed or still faint could miss the
    // other widgets by accident.
    ASSERT_TRUE(celebration->orbit().has_value());
    EXPECT_GT(celebration->titleOpacity(), 0.5);
    // Brings rectangles of widgets with different parents into page coordinates so they can be
    // compared. A box at (10, 5) in a widget whose corner lies at (100, 200) becomes one at (110,
    // 205).
    const auto inScreen = [this](const QWidget *widget, QRect box) {
        return box.translated(widget->mapTo(screen, QPoint(0, 0)));
    };
    const QRect label = inScreen(celebration, celebration->labelRect());
    RouletteMatchDetails *details = screen->conversation()->details();
    EXPECT_FALSE(label.intersects(inScreen(details, details->rect()))) << "name, presence, meta line and zemis";
    QWidget *list = screen->conversation()->list();
    EXPECT_FALSE(label.intersects(inScreen(list, list->rect()))) << "the messages";
    // Also rules out a null label, which would pass the checks above because it intersects
    // nothing: QRect::contains() is false for a null rectangle.
    EXPECT_TRUE(inScreen(screen->stage(), screen->stage()->rect()).contains(label));
}

TEST_F(RouletteScreenTest, TheMessageListFadesOutAtItsTopAndBottomEdges) {
    findBob();
    // The cast gives null both for a list without an effect and for one with another kind. A
    // widget holds a single graphics effect, so setting a second one on the list would remove the
    // fade.
    auto *fade = qobject_cast<ui::EdgeFadeEffect *>(screen->conversation()->list()->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->share(), 0.05);
}

TEST_F(RouletteScreenTest, ASwipeOfTheOrbitSkipsOnlyWhenFarOrFastEnough) {
    struct Case {
        const char *name;
        double dx;
        int steps;
        qint64 ms;
        bool skips;
        double spin;
    };
    // The slow drags of 95 and 105 px lie on either side of the distance that skips. The fling
    // covers just 60 px, so it can skip by its speed alone, and its spin is negative because it
    // goes left.
    const std::vector<Case> cases = {
        {"95 px, slow", 95, 10, 100, false, 0},
        {"105 px, slow", 105, 10, 100, true, RouletteScreen::kSkipSpinTurns},
        {"fling left", -60, 3, 10, true, -RouletteScreen::kSkipSpinTurns},
    };
    for (const Case &c : cases) {
        // Each case needs a partner to skip, and the one before it ended in a search.
        findBob();
        const int searchesBefore = controller->searches;
        drag(c.dx, c.steps, c.ms);
        EXPECT_EQ(controller->searches > searchesBefore, c.skips) << c.name;
        EXPECT_EQ(controller->state() == chat::RouletteState::searching, c.skips) << c.name;
        EXPECT_EQ(screen->dragOffset(), 0) << c.name;
        // Lets the spin run to its end before the angle is read.
        settle(3000);
        // The angle is no running sum: the second case ends at plus kSkipSpinTurns, and the fling
        // after it at minus kSkipSpinTurns, not at zero.
        EXPECT_NEAR(screen->spinAngle(), c.spin, 1e-6) << c.name;
        // Back to rest for the next case.
        if (!c.skips) startDetached(controller->startSearch(), QStringLiteral("search"));
        settle();
    }
}

TEST_F(RouletteScreenTest, CrossingNinetyPixelsOutwardsGivesOneHapticPerCrossing) {
    findBob();
    const QPointF start = screen->orbitArea()->geometry().center();
    mouse(QEvent::MouseButtonPress, start);
    // Traced against 90 px: 50 is inside, 92 crosses and gives the first haptic, 100 stays
    // outside, 80 comes back silently, and 95 crosses again for the second.
    for (double x : {50.0, 92.0, 100.0, 80.0, 95.0}) {
        time.advance(100);
        mouse(QEvent::MouseMove, start + QPointF(x, 0));
    }
    EXPECT_EQ(haptics.count(ui::Haptic::heavyImpact), 2);
    // The pause takes the speed out of the gesture, so the distance alone decides. The haptic thus
    // comes before the point of skipping: 92 px gives one, yet 95 px does not skip.
    time.advance(2000);
    mouse(QEvent::MouseButtonRelease, start + QPointF(95, 0));
    settle();
    EXPECT_EQ(controller->state(), chat::RouletteState::found) << "95 px released slowly snaps back";
}

TEST_F(RouletteScreenTest, TappingTheOrbitCyclesThePhotos) {
    findBob({QStringLiteral("https://x/1.jpg"), QStringLiteral("https://x/2.jpg"), QStringLiteral("https://x/3.jpg")});
    EXPECT_EQ(screen->orbitArea()->dotCount(), 3);
    QList<int> seen;
    for (int i = 0; i < 3; ++i) {
        screen->onOrbitTap();
        settle(400);
        seen.append(screen->imageIndex());
    }
    // The index starts at 0 and wraps after the last photo: three taps on three photos give 1, 2
    // and 0 again.
    EXPECT_EQ(seen, (QList<int>{1, 2, 0}));
}

TEST_F(RouletteScreenTest, LeavingThePageDisposesTheController) {
    ui::Navigator navigator;
    navigator.resize(1280, 720);
    navigator.show();
    // A second page beside the one from SetUp. Its factory overwrites `controller`, so settle()
    // and the checks below follow this page's controller.
    auto *page = new RouletteScreen(test::identity(QStringLiteral("me"), QStringLiteral("Ada")), [this] {
        RouletteScreenPorts ports;
        ports.services = offlineServices();
        ports.makeController = [this](const chat::RouletteServices &services, const Identity &me) {
            controller = chat::makeController<ScriptedRoulette>(services, me);
            return std::static_pointer_cast<chat::RouletteController>(controller);
        };
        return ports;
    }());
    // Something must lie under the roulette page for back to return to.
    startDetached(navigator.push(new QWidget), QStringLiteral("home"));
    settle(400);
    startDetached(navigator.push(page), QStringLiteral("roulette"));
    settle(400);
    // An extra reference, so the controller can still be asked after its page is gone.
    std::shared_ptr<ScriptedRoulette> held = controller;
    EXPECT_FALSE(held->isDisposed());
    QTest::mouseClick(page->header()->backButton(), Qt::LeftButton);
    settle(600);
    // processEvents() called outside a running event loop does not carry out deferred deletions,
    // so they are sent explicitly before the controller is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(held->isDisposed());
    EXPECT_FALSE(held->isPolling());
}

TEST_F(RouletteScreenTest, BackDuringASelectionOnlyEndsTheSelection) {
    findBob();
    ChatMessage theirs;
    theirs.id = QStringLiteral("m1");
    theirs.senderId = QStringLiteral("bob");
    theirs.content = QStringLiteral("hi");
    theirs.timestamp = DateTime::fromMs(Clock::instance().nowMs(), true);
    controller->showMessages({theirs});
    screen->chat()->startSelection(QStringLiteral("m1"));
    settle();
    EXPECT_FALSE(screen->header()->isVisible());
    QTest::keyClick(screen, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(screen->chat()->isSelecting());
    EXPECT_TRUE(screen->header()->isVisible());
    // Escape acts as back. A controller that is still alive shows that the key was used up by the
    // selection and did not also leave the page.
    EXPECT_FALSE(controller->isDisposed());
}

TEST(RouletteFilter, OpeningTheFilterPausesTheSearchAndClosingItResumesIt) {
    cv::test::FakeTime time;
    std::shared_ptr<ScriptedRoulette> controller;
    QList<QColor> opened;
    RouletteScreenPorts ports;
    ports.services = offlineServices();
    ports.makeController = [&controller](const chat::RouletteServices &services, const Identity &me) {
        controller = chat::makeController<ScriptedRoulette>(services, me);
        return std::static_pointer_cast<chat::RouletteController>(controller);
    };
    // Starts as true, so the check below fails if the page never opens the filter.
    bool pollingWhileOpen = true;
    // Reads the polling state at the moment of opening, since the task it returns is already
    // finished and the page may resume right after.
    ports.openFilter = [&opened, &controller, &pollingWhileOpen](QWidget *, QColor accent) {
        opened.append(accent);
        pollingWhileOpen = controller->isPolling();
        return closedAtOnce();
    };
    const Identity me = test::identity(QStringLiteral("me"), QStringLiteral("Ada"));
    // Declared after everything its ports refer to, so it is destroyed first.
    RouletteScreen screen(me, ports);
    controller->resumeSearch(); // the scripted search stops its poll: start it as a real one runs
    ASSERT_TRUE(controller->isPolling());
    screen.openFilter();
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, QList<QColor>{screen.ownColor()});
    EXPECT_FALSE(pollingWhileOpen) << "paused while the filter is open";
    EXPECT_TRUE(controller->isPolling()) << "searching again once it closed";

    controller->present(test::identity(QStringLiteral("bob"), QStringLiteral("Bob")));
    screen.openFilter();
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->isPolling()) << "nothing restarts while a partner is shown";
    controller->dispose();
}

TEST(RouletteViews, MetaLineShowsWhatIsKnown) {
    struct Case {
        const char *name;
        QString gender;
        std::optional<qint64> age;
        std::optional<double> distance;
        QStringList items;
    };
    // Known items keep the order gender, age, distance, and unknown ones are left out without a
    // gap. Distances show one decimal: 12.345 becomes "12.3 km" and 2.0 stays "2.0 km".
    const std::vector<Case> cases = {
        {"diverse, far", QStringLiteral("D"), std::nullopt, 2.0, {QStringLiteral("DIVERSE"), QStringLiteral("2.0 km")}},
        {"male, 25", QStringLiteral("M"), 25, std::nullopt, {QStringLiteral("MALE"), QStringLiteral("25")}},
        {"everything",
         QStringLiteral("W"),
         31,
         12.345,
         {QStringLiteral("FEMALE"), QStringLiteral("31"), QStringLiteral("12.3 km")}},
        {"nothing", QString(), std::nullopt, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        Identity person;
        person.gender = c.gender;
        person.age = c.age;
        person.distance = c.distance;
        RouletteMetaLine line(person);
        EXPECT_EQ(line.items(), c.items) << c.name;
        EXPECT_EQ(line.isEmpty(), c.items.isEmpty()) << c.name;
        // An empty line asks for no room, so it leaves no gap among the details.
        if (c.items.isEmpty()) EXPECT_EQ(line.sizeHint(), QSize(0, 0)) << c.name;
    }
    Identity diverse;
    diverse.gender = QStringLiteral("D");
    // QList::value() gives an empty string when there is no icon, so a missing symbol fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(RouletteMetaLine(diverse).icons().value(0), QString(QChar(0xe58d))) << "the transgender symbol";
}

// The rings turn around the partner's photo: a turn repaints the rings and
// their dots, not the photo in the middle nor what lies under the orbit box
// (the partner's name there would be laid out again on every frame).
TEST(RouletteViews, TurningRingsRepaintNeitherThePhotoNorWhatLiesUnderTheBox) {
    cv::test::FakeTime time;
    QWidget window;
    window.resize(400, 400);
    ui::AnimationController rotation(RouletteScreen::kSpinFoundMs);
    auto *area = new RouletteOrbitArea(&rotation, nullptr, nullptr, &window);
    RouletteOrbitArea::Look look;
    look.color = Qt::red;
    look.found = true;
    area->setLook(look);
    area->setGeometry(100, 20, RouletteOrbitArea::kBox, RouletteOrbitArea::kBox + RouletteOrbitArea::kDotsHeight);
    // Overlaps the box's lowest pixels, as the partner's details do.
    auto *under = new QWidget(&window);
    // QRect::bottom() is the last row inside the box, so starting 5 above it makes the two widgets
    // share six rows.
    under->setGeometry(100, area->geometry().bottom() - 5, RouletteOrbitArea::kBox, 30);
    window.show();
    // The first paints of all widgets happen here, before counting starts, so the zeros below are
    // not spoiled by them.
    cv::test::runFrames(time, 100);
    ASSERT_TRUE(area->photo()->isVisible());
    cv::test::PaintCounter paints;
    paints.watch(area->orbitBox());
    paints.watch(area->photo());
    paints.watch(under);
    rotation.repeat();
    cv::test::runFrames(time, 1000);
    // A loose lower bound, more than one repaint per 33 ms, which proves that the rings were
    // really turning while the photo stayed untouched.
    EXPECT_GT(paints.count(area->orbitBox()), 30) << "the rings turn";
    EXPECT_EQ(paints.count(area->photo()), 0);
    EXPECT_EQ(paints.count(under), 0);
    // Anything else about the orbit repaints all of it.
    look.color = Qt::blue;
    area->setLook(look);
    cv::test::runFrames(time, 32);
    // The counterpart to the zero above: the counter does see the photo when it is painted.
    EXPECT_GT(paints.count(area->photo()), 0);
}

TEST(RouletteViews, PresenceLabel) {
    cv::test::FakeTime time;
    // Ten minutes are 600,000 ms. The fake clock stands still between this line and the checks, so
    // the label cannot slip to another minute.
    const DateTime tenMinutesAgo = DateTime::fromMs(Clock::instance().nowMs() - 10 * 60'000, true);
    // Being online wins over a known last visit; without either the label falls back to OFFLINE.
    EXPECT_EQ(presenceLabel(true, tenMinutesAgo), QStringLiteral("ONLINE"));
    EXPECT_EQ(presenceLabel(false, std::nullopt), QStringLiteral("OFFLINE"));
    EXPECT_EQ(presenceLabel(false, tenMinutesAgo), QStringLiteral("LAST SEEN 10 MIN AGO"));
}

} // namespace
} // namespace cv::roulette

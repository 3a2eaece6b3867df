// The lab's screen driven by clicks: chips switch the mood, the cycle button
// runs the moods on the clock, swatches and the hue bar recolour the mascot
// and move the thumb, an entrance preview ends on its own or at a tap, and
// the replay without a session only tells.

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "support/fake_time.h"
#include "ui/kit/app_back_button.h"
#include "ui/kit/app_snackbar.h"
#include "ui/mascot_lab/tuli_lab_controls.h"
#include "ui/mascot_lab/tuli_lab_entrance_preview.h"
#include "ui/mascot_lab/tuli_lab_screen.h"
#include "ui/mascot_lab/tuli_lab_stage.h"
#include "ui/runtime/snackbar_host.h"
#include "ui/tour/mascot/mascot.h"
#include "ui/tour/scenes/mascot_bubble.h"
#include "ui/tour/scenes/mascot_entrance_animation.h"

namespace cv::ui {
namespace {

// Holds one window with the lab screen and a snackbar host in it, all on a fake clock. Both are
// built with the window as parent, which deletes them, so the fixture keeps plain pointers. The
// clock is declared before the window and thus outlives the widgets in it.
class TuliLabScreenTest : public ::testing::Test {
protected:
    // Has to come first in a test: settle() and click() go through screen, which is null until
    // here.
    void open(std::optional<QColor> identityColor = std::nullopt, bool session = false) {
        window.resize(1280, 720);
        snackbars = new SnackbarHost(&window);
        snackbars->setGeometry(window.rect());
        TuliLabPorts ports;
        ports.identityColor = identityColor;
        // Copies the flag, because the port can be called long after this function's parameter is
        // gone.
        ports.hasSession = [session] { return session; };
        ports.replayTour = [this] { ++replays; };
        screen = new TuliLabScreen(std::move(ports), &window);
        screen->setGeometry(window.rect());
        // The screen was added after the host and covers the same rectangle, so without this it
        // would lie over the snackbars.
        snackbars->raise();
        window.show();
        settle(400);
    }

    // Runs the clock in frames and delivers the controller's notifications.
    void settle(qint64 ms) {
        // Whole frames only, so the time is rounded up: settle(400) runs 25 frames, while
        // settle(100) runs 7 and moves the clock by 112 ms.
        for (qint64 t = 0; t < ms; t += 16) {
            time.advance(16);
            QCoreApplication::processEvents();
        }
        screen->controller().flushNotifications();
        QCoreApplication::processEvents();
        // processEvents() alone does not carry out deleteLater() here, since no event loop is
        // running. Sending these events by hand makes closed widgets really go before settle()
        // returns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A null point means the centre, and QPoint(0, 0) is null too, so the top left corner cannot
    // be asked for. The clock stands still here; only the controller's pending notifications are
    // delivered.
    void click(QWidget *widget, QPoint at = {}) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        screen->controller().flushNotifications();
    }

    // Gives the indexes in rising order and an empty list for no selection, so one comparison with
    // {i} proves both that chip i is selected and that no other is.
    QList<int> selectedIndexes(const QList<TuliLabChip *> &chips) const {
        QList<int> selected;
        for (int i = 0; i < chips.size(); ++i)
            if (chips[i]->selected()) selected << i;
        return selected;
    }

    QList<int> selectedSwatches() const {
        QList<int> selected;
        for (int i = 0; i < screen->swatches().size(); ++i)
            if (screen->swatches()[i]->selected()) selected << i;
        return selected;
    }

    test::FakeTime time;
    QWidget window;
    SnackbarHost *snackbars = nullptr;
    TuliLabScreen *screen = nullptr;
    int replays = 0;
};

TEST(TuliLabStageSizes, MascotAndBubbleFollowTheStage) {
    struct Case {
        QSizeF stage;
        double belowMascot;
        double side;
        double bubble;
    };
    // The expected bubble is the stage's width less 48, held within 0 and 320: 300 gives 252 and
    // 40 gives 0. The side is 0.62 of the shorter edge held within 150 and 280, then cut to the
    // height left over the bubble but not under 96: 360 - 170 = 190, while 200 - 170 = 30 becomes
    // 96.
    const Case cases[] = {
        {{600, 800}, 0, 280, 320},   // large: both held at their top
        {{300, 400}, 0, 186, 252},   // 0.62 of the shorter side
        {{200, 200}, 0, 150, 152},   // small: the side held at 150
        {{40, 400}, 0, 150, 0},      // the bubble never below 0
        {{680, 360}, 170, 190, 320}, // a short stage: the room above the bubble
        {{680, 200}, 170, 96, 320},  // never below the smallest side
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.stage.width() << "x" << c.stage.height() << " below " << c.belowMascot);
        const TuliLabStageSizes sizes = tuliLabStageSizes(c.stage, c.belowMascot);
        EXPECT_DOUBLE_EQ(sizes.mascotSide, c.side);
        EXPECT_DOUBLE_EQ(sizes.bubbleWidth, c.bubble);
    }
}

TEST_F(TuliLabScreenTest, TheStageShowsMascotBubbleNameAndLabelWithinItAtEveryWindowSize) {
    open();
    for (const QSize size : {QSize(1280, 720), QSize(480, 720), QSize(1024, 640)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        window.resize(size);
        // No layout ties the screen to the window, so it has to be given the new size by hand.
        screen->setGeometry(window.rect());
        settle(32);
        const TuliLabStage *stage = screen->stage();
        const QRect inside = stage->rect();
        auto *label = stage->findChild<QWidget *>(QStringLiteral("tuliLabStateLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(inside.contains(label->geometry())) << label->geometry().bottom() << " > " << inside.bottom();
        EXPECT_TRUE(inside.contains(stage->mascot()->geometry()));
        EXPECT_TRUE(inside.contains(stage->bubble()->geometry()));
        EXPECT_LE(stage->mascot()->geometry().bottom(), stage->bubble()->geometry().top());
        // The column stays clear of the title bar's height.
        EXPECT_GE(screen->backButton()->mapTo(screen, QPoint(0, 0)).y(), TuliLabScreen::kTopInset);
    }
}

TEST_F(TuliLabScreenTest, StartsIdleInTheIdentityColourWithTheThumbAtItsHue) {
    const QColor identity = QColor::fromRgba(0xFF10B981);
    open(identity);
    EXPECT_EQ(screen->stage()->stateLabel(), QStringLiteral("Idle"));
    EXPECT_EQ(screen->stage()->mascot()->params().state, MascotState::idle);
    const MascotParams &mascot = screen->stage()->mascot()->params();
    EXPECT_TRUE(mascot.interactive);
    EXPECT_EQ(mascot.variant, 0);
    EXPECT_EQ(mascot.flavor, ZemiFlavor::signature);
    EXPECT_EQ(mascot.eye, ZemiEye::twin);
    EXPECT_EQ(mascot.motion, MascotMotion::calm);
    EXPECT_FALSE(mascot.gaze.has_value());
    const MascotBubble *bubble = screen->stage()->bubble();
    EXPECT_EQ(bubble->title(), QStringLiteral("Hey, I'm Tuli"));
    EXPECT_EQ(bubble->text(), QStringLiteral("Let me show you how Corvantis works. It only takes a minute."));
    EXPECT_EQ(bubble->tail(), BubbleTail::none);
    EXPECT_EQ(bubble->footer(), nullptr);
    EXPECT_EQ(screen->stage()->mascot()->params().color.rgba(), identity.rgba());
    EXPECT_EQ(selectedIndexes(screen->stateChips()), QList<int>{0});
    EXPECT_EQ(selectedIndexes(screen->entranceChips()), QList<int>{});
    EXPECT_EQ(selectedSwatches(), QList<int>{});
    const TuliLabHueBar *bar = screen->hueBar();
    // hslHueF() runs from 0 to 1, so it scales straight to the bar's width: this colour's hue is
    // about 160 degrees, or 0.445 of the way along. Half a pixel is allowed for rounding.
    EXPECT_NEAR(bar->thumbRect().center().x(), identity.hslHueF() * bar->width(), 0.5);
    EXPECT_FALSE(screen->cycleButton()->active());
    EXPECT_EQ(screen->preview(), nullptr);
}

TEST_F(TuliLabScreenTest, AStateChipSwitchesTheMoodAndTheLabel) {
    open();
    const QStringList labels = {"Idle", "Talking", "Happy", "Thinking", "Celebrating", "Sad"};
    const MascotState states[] = {MascotState::idle,     MascotState::talking,     MascotState::happy,
                                  MascotState::thinking, MascotState::celebrating, MascotState::sad};
    // Runs from the last chip down, because the screen opens in Idle: a first click on chip 0
    // would change nothing and prove nothing.
    for (int i = labels.size() - 1; i >= 0; --i) {
        click(screen->stateChips()[i]);
        EXPECT_EQ(screen->stage()->stateLabel(), labels[i]);
        EXPECT_EQ(screen->stage()->mascot()->params().state, states[i]);
        EXPECT_EQ(selectedIndexes(screen->stateChips()), QList<int>{i});
    }
}

TEST_F(TuliLabScreenTest, TheCycleButtonRunsTheMoodsOnTheClockAndStopsThem) {
    open();
    click(screen->cycleButton());
    EXPECT_TRUE(screen->cycleButton()->active());
    // Long enough for one step of the cycle and too short for two, so the mood is the one after
    // Idle.
    settle(1600);
    EXPECT_EQ(screen->stage()->stateLabel(), QStringLiteral("Talking"));
    // Picking the last mood does not stop the cycle. It goes on from there, and the next step
    // wraps from Sad to Idle.
    click(screen->stateChips()[5]);
    settle(1600);
    EXPECT_EQ(screen->stage()->stateLabel(), QStringLiteral("Idle"));
    click(screen->cycleButton());
    EXPECT_FALSE(screen->cycleButton()->active());
    // Twice the wait that moved the mood before, so a cycle still running would have left Idle.
    settle(3200);
    EXPECT_EQ(screen->stage()->stateLabel(), QStringLiteral("Idle"));
}

TEST_F(TuliLabScreenTest, ASwatchIsSelectedOnlyWhileTheColourEqualsIt) {
    open();
    // The default colour is the first swatch.
    EXPECT_EQ(selectedSwatches(), QList<int>{0});
    click(screen->swatches()[2]);
    EXPECT_EQ(selectedSwatches(), QList<int>{2});
    EXPECT_EQ(screen->stage()->mascot()->params().color.rgba(), 0xFFE91E63);
    const TuliLabHueBar *bar = screen->hueBar();
    const double pinkHue = QColor::fromRgba(0xFFE91E63).hslHueF() * 360;
    // The thumb is 22 wide and centred on the hue, hence the 11, and the clamp keeps it whole
    // inside the bar. The pink's hue is about 339.6: on a bar 220 wide that is 207.5 - 11 = 196.5,
    // just under the limit of 198.
    EXPECT_NEAR(bar->thumbRect().left(), std::clamp(pinkHue / 360 * bar->width() - 11, 0.0, bar->width() - 22.0), 0.5);

    // A press on the bar picks the hue there, at saturation 0.7 and lightness 0.58.
    const int x = bar->width() / 3;
    click(screen->hueBar(), QPoint(x, bar->height() / 2));
    const double hue = double(x) / bar->width() * 360;
    EXPECT_NEAR(screen->controller().hue(), hue, 1e-9);
    EXPECT_EQ(screen->stage()->mascot()->params().color.rgba(), tuliLabHueColor(hue).rgba());
    EXPECT_EQ(selectedSwatches(), QList<int>{});
}

TEST_F(TuliLabScreenTest, ADragBeyondEitherEndHoldsTheHueAndTheThumbInTheTrack) {
    open();
    TuliLabHueBar *bar = screen->hueBar();
    const int y = bar->height() / 2;
    struct Case {
        int x;
        double hue;
        double thumbLeft;
    };
    // The right end is 360 and is not folded back to 0, which would throw the thumb to the left
    // end.
    const Case cases[] = {
        {-80, 0, 0},
        {bar->width() + 80, 360, bar->width() - 22.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, y));
        QTest::mouseMove(bar, QPoint(c.x, y));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(c.x, y));
        screen->controller().flushNotifications();
        EXPECT_EQ(screen->controller().hue(), c.hue);
        EXPECT_EQ(bar->thumbRect().left(), c.thumbLeft);
        EXPECT_GE(bar->thumbRect().left(), 0);
        EXPECT_LE(bar->thumbRect().right(), bar->width());
        // Both ends are red.
        EXPECT_EQ(screen->controller().color().rgb(), qRgb(223, 73, 73));
    }
}

TEST_F(TuliLabScreenTest, AnEntrancePreviewEndsOnItsOwnOrAtATapAnywhere) {
    struct Case {
        const char *name;
        int chip;
        bool tap;
    };
    const Case cases[] = {{"coalesce ends by itself", 0, false}, {"rise tapped", 1, true}, {"portal tapped", 2, true}};
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        click(screen->entranceChips()[c.chip]);
        ASSERT_NE(screen->preview(), nullptr);
        EXPECT_EQ(screen->preview()->entrance(), tuliLabEntranceOptions()[std::size_t(c.chip)].entrance);
        EXPECT_EQ(screen->preview()->geometry(), screen->rect());
        EXPECT_EQ(selectedIndexes(screen->entranceChips()), QList<int>{c.chip});
        // Enough for the scene to have its slot, too short for the entrance to end.
        settle(300);
        // The scene lands in the box at the centre.
        const std::optional<QRectF> slot = screen->preview()->scene()->slot();
        ASSERT_TRUE(slot.has_value());
        EXPECT_EQ(slot->center(), QRectF(screen->rect()).center());
        EXPECT_EQ(slot->width(), TuliLabEntrancePreview::kTargetSide);
        if (c.tap) {
            // Anywhere, even over a chip of the panel below: the layer takes it.
            // A second tap before the layer is deleted ends nothing more.
            TuliLabEntrancePreview *layer = screen->preview();
            const int serial = screen->controller().entranceSerial();
            QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(40, 40));
            screen->controller().flushNotifications();
            EXPECT_EQ(screen->preview(), nullptr);
            // The pointer is still good because nothing since the first tap has sent deferred
            // deletes; a settle() in between would leave it dangling.
            QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(40, 40));
            screen->controller().flushNotifications();
            EXPECT_EQ(screen->controller().entranceSerial(), serial);
        } else {
            settle(2400);
        }
        EXPECT_FALSE(screen->controller().entrance().has_value());
        EXPECT_EQ(selectedIndexes(screen->entranceChips()), QList<int>{});
        EXPECT_EQ(screen->preview(), nullptr);
        // preview() turns null once the entrance has ended, while the widget itself goes with the
        // deferred deletes. This settle() sends them, so the search below proves that no layer
        // stays in the tree.
        settle(32);
        EXPECT_EQ(screen->findChildren<TuliLabEntrancePreview *>().size(), 0);
    }
}

TEST_F(TuliLabScreenTest, TheReplayWithoutASessionOnlyShowsTheSnackbar) {
    open(std::nullopt, false);
    click(screen->replayButton());
    settle(100);
    EXPECT_EQ(replays, 0);
    auto *bar = qobject_cast<AppSnackbar *>(snackbars->current());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->message(), QStringLiteral("No active session — log in first"));
    EXPECT_FALSE(screen->replayButton()->active());
}

TEST_F(TuliLabScreenTest, TheReplayWithASessionReplaysTheTour) {
    open(std::nullopt, true);
    click(screen->replayButton());
    // No settle() is needed: the port is called within the click.
    EXPECT_EQ(replays, 1);
    EXPECT_EQ(snackbars->current(), nullptr);
}

} // namespace
} // namespace cv::ui

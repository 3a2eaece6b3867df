/*
 * Exercises the shared interface kit: toasts, snackbars, dialogs, title bar, looping controls and
 * cached backgrounds. Time comes from a fake clock that has to exist before the animated widgets,
 * and tests move it by jumps or frame by frame when repaints are counted. Drawing is checked in
 * two ways, by reading recorded canvas operations and by comparing a grabbed widget with the same
 * picture painted directly. Tests of hidden widgets read the global frame scheduler, so nothing
 * else may be animating while they run. Dialog and snackbar tests share a fixture that gives a
 * window its two hosts.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "support/fake_time.h"
#include "support/fake_window_manager.h"
#include "support/paint_counter.h"
#include "support/task_runner.h"
#include "ui/kit/app_snackbar.h"
#include "ui/kit/app_title_bar.h"
#include "ui/kit/atmosphere_background.h"
#include "ui/kit/cached_layer.h"
#include "ui/kit/confirm_dialogs.h"
#include "ui/kit/control_widgets.h"
#include "ui/kit/dialog_parts.h"
#include "ui/kit/fade_switcher.h"
#include "ui/kit/orbit_widgets.h"
#include "ui/kit/themes/time_of_day_service.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/frame_scheduler.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/overflow_layer.h"
#include "ui/runtime/painter_canvas.h"
#include "ui/runtime/recording_canvas.h"
#include "ui/runtime/snackbar_host.h"
#include "ui/runtime/styled_text.h"

using namespace cv::ui;

// The green handed to the error toast has no effect, as the error type brings its own accent. Two
// toasts with equal text still get different keys, so a repeated message counts as a new toast.
TEST(ZemiToastTest, AccentAndIconByType) {
    const ZemiToastData error("x", ZemiToastType::error, QColor(Qt::green));
    EXPECT_EQ(error.accent(), argb(0xFFEF4444));
    EXPECT_EQ(error.iconGlyph(), icons::errorOutline);
    const ZemiToastData plain("ok");
    EXPECT_EQ(plain.accent(), argb(0xFF8B5CF6));
    EXPECT_EQ(plain.iconGlyph(), icons::checkCircleOutline);
    EXPECT_NE(ZemiToastData("same").key, ZemiToastData("same").key);
}

// The first toast appears at 0 and its replacement at 3000 ms. At 6000 ms the replacement is 3000
// ms old and still up, which shows that the first toast's timer did not clear it. At 6300 ms it is
// gone.
TEST(ZemiToastTest, ControllerTimerReplaceAndTapToClose) {
    cv::test::FakeTime time;
    ToastController controller;
    ZemiToast toast;
    toast.resize(400, 120);
    controller.attach(&toast);
    controller.show(ZemiToastData("first"));
    time.advance(3000);
    controller.show(ZemiToastData("first"));        // same message: a new toast, the timer restarts
    EXPECT_EQ(toast.switcher()->liveChildren(), 2); // the old card leaving, the new one coming in
    time.advance(3000);
    ASSERT_TRUE(controller.current());
    time.advance(300);
    EXPECT_FALSE(controller.current());

    controller.show(ZemiToastData("tap me"));
    ASSERT_NE(toast.card(), nullptr);
    toast.card()->tap();
    EXPECT_FALSE(controller.current());
    time.advance(4000); // the pending timer finds nothing to clear
    EXPECT_FALSE(controller.current());
}

// With an action of its own, a tap runs that action and leaves the toast current; closing it is
// then up to the action. Without one, as in the test above, the tap clears the toast.
TEST(ZemiToastTest, OwnTapActionReplacesDismiss) {
    cv::test::FakeTime time;
    ToastController controller;
    ZemiToast toast;
    controller.attach(&toast);
    int taps = 0;
    controller.show(
        ZemiToastData("open", ZemiToastType::success, std::nullopt, std::nullopt, QString("NEW"), [&] { ++taps; }));
    toast.card()->tap();
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(controller.current());
}

// A screen hosts the toast along its bottom edge, as high as the toast asks.
TEST(ZemiToastTest, CardLiesInsideThePaddingAndGrowsWithItsLines) {
    cv::test::FakeTime time;
    QWidget screen;
    screen.resize(420, 700);
    auto *toast = new ZemiToast(QMargins(20, 0, 20, 24), &screen);
    screen.show();
    const QString longText = QString("Could not upload the photo because the connection dropped. ").repeated(3);
    int oneLineHeight = 0;
    for (const QString &message : {QString("Saved"), longText}) {
        toast->setData(ZemiToastData(message), [] {});
        // The height depends on the message and the width, so it is asked for after setData and
        // before the toast is placed against the bottom edge.
        const int height = toast->heightForWidth(screen.width());
        toast->setGeometry(0, screen.height() - height, screen.width(), height);
        // Past the switch, so that the card measured next has finished coming in and the previous
        // one has left.
        time.advance(ZemiToast::kSwitchMs + 50);
        ZemiToastCard *card = toast->card();
        ASSERT_NE(card, nullptr);
        const QRect onScreen(card->mapTo(&screen, card->cardRect().topLeft()), card->cardRect().size());
        EXPECT_EQ(onScreen.left(), 20) << message.toStdString();
        // The edge is computed as x plus width because QRect::right() would give one pixel less.
        EXPECT_EQ(onScreen.x() + onScreen.width(), screen.width() - 20) << message.toStdString();
        EXPECT_EQ(onScreen.y() + onScreen.height(), screen.height() - 24) << message.toStdString();
        EXPECT_GE(onScreen.top(), toast->y()) << "the card lies inside the toast";
        // The short message has to come first in the loop: its height is the measure for the long
        // one.
        if (message == "Saved")
            oneLineHeight = onScreen.height();
        else
            EXPECT_GT(onScreen.height(), oneLineHeight + 10) << "a long message wraps onto more lines";
    }
}

// The expected places follow from a 72 pixel square in a 400 by 300 body: centred it starts at
// (400 - 72) / 2 = 164 and (300 - 72) / 2 = 114, and at the far edges at 328 and 228. A child with
// an expanding policy ignores the alignment and gets the whole area.
TEST(FadeSwitcherTest, ChildOfItsOwnSizeIsPlacedByTheAlignmentAndAGrowingOneFills) {
    cv::test::FakeTime time;
    struct Case {
        Qt::Alignment alignment;
        bool fixed;
        QRect expected;
    };
    const Case cases[] = {
        {Qt::AlignTop | Qt::AlignHCenter, true, QRect(164, 0, 72, 72)},
        {Qt::AlignCenter, true, QRect(164, 114, 72, 72)},
        {Qt::AlignBottom | Qt::AlignRight, true, QRect(328, 228, 72, 72)},
        {Qt::AlignTop | Qt::AlignHCenter, false, QRect(0, 0, 400, 300)},
    };
    for (const auto &c : cases) {
        FadeSwitcher body(280, c.alignment);
        body.resize(400, 300);
        body.show();
        auto *child = new QWidget();
        if (c.fixed)
            child->setFixedSize(72, 72);
        else
            child->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        body.setChild("spinner", child);
        // Runs past the 280 ms fade, so the child is at rest when its place is read.
        time.advance(300);
        ASSERT_EQ(body.currentChild(), child);
        EXPECT_EQ(QRect(child->mapTo(&body, QPoint(0, 0)), child->size()), c.expected) << int(c.alignment);
    }
}

// Members are built in the order they are declared and destroyed in reverse, so the clock is there
// before the window and its hosts and outlives them. The hosts are created with the window as
// their parent and are not deleted here.
class WindowFixture : public ::testing::Test {
protected:
    cv::test::FakeTime time;
    QWidget window;
    ModalHost *modals = new ModalHost(&window);
    SnackbarHost *snackbars = new SnackbarHost(&window);
    void SetUp() override {
        window.resize(800, 600);
        modals->setGeometry(window.rect());
        window.show();
    }
};

// Covers the three ways out of the exit dialog. A tap on the barrier beside the dialog counts as a
// refusal, the same as the cancel button.
TEST_F(WindowFixture, ConfirmDialogsAnswer) {
    struct Case {
        const char *button;
        bool tapBarrier;
        bool expected;
    };
    const Case cases[] = {{"confirm", false, true}, {"cancel", false, false}, {nullptr, true, false}};
    for (const auto &c : cases) {
        // Starting from the opposite of the expected answer makes sure that the comparison can
        // pass only if the dialog wrote its result.
        bool answer = !c.expected;
        bool done = false;
        // The coroutine takes pointers as parameters instead of capturing, because parameters are
        // kept in the coroutine's own frame while captures stay in the lambda object. The
        // pointed-to variables must live until the coroutine has finished.
        auto run = [](QWidget *context, bool *out, bool *finished) -> QCoro::Task<void> {
            *out = co_await showExitConfirmDialog(context);
            *finished = true;
        };
        // The coroutine runs up to its co_await inside this call, so the dialog is open when it
        // returns. The task is dropped, and the coroutine carries on when the answer comes.
        run(&window, &answer, &done);
        ASSERT_EQ(modals->openCount(), 1);
        if (c.tapBarrier)
            modals->tapBarrier();
        else
            modals->topDialog()->findChild<QAbstractButton *>(c.button)->click();
        // No clock step or event loop lies between the tap and this check: the waiting coroutine
        // has to resume within the tap itself.
        EXPECT_TRUE(done);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(modals->openCount(), 0);
    }
}

// The accent goes to the confirm label, at 0.9 opacity, and to the icon, while cancel keeps its
// half-transparent white.
TEST_F(WindowFixture, ResetDialogUsesTheAccentForConfirmOnly) {
    const QColor green(0, 200, 83);
    // Built directly, without a modal host or a parent, so the test owns the dialog and deletes it
    // at the end.
    QWidget *dialog = buildConfirmDialog(resetFilterConfirmLook(green), [](bool) {});
    auto *confirm = dialog->findChild<DialogButton *>("confirm");
    auto *cancel = dialog->findChild<DialogButton *>("cancel");
    EXPECT_EQ(confirm->text(), "RESET");
    EXPECT_EQ(confirm->style().label, withOpacity(green, 0.9));
    EXPECT_EQ(cancel->style().label, whiteAt(0.5));
    EXPECT_EQ(dialog->findChild<IconCircle *>()->color(), green);
    EXPECT_EQ(dialog->findChild<StyledText *>("title")->text(), "RESET FILTERS");
    delete dialog;
}

TEST_F(WindowFixture, ConfirmDialogOpensWithoutAFocusedButtonAndTheIconNearTheTop) {
    window.activateWindow();
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // focus checks below would mean nothing before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    bool answered = false;
    auto run = [](QWidget *context, bool *done) -> QCoro::Task<void> {
        co_await showExitConfirmDialog(context);
        *done = true;
    };
    run(&window, &answered);
    QWidget *dialog = modals->topDialog();
    ASSERT_NE(dialog, nullptr);
    auto *cancel = dialog->findChild<DialogButton *>("cancel");
    auto *confirm = dialog->findChild<DialogButton *>("confirm");
    EXPECT_NE(QApplication::focusWidget(), cancel);
    EXPECT_NE(QApplication::focusWidget(), confirm);
    // The focus has to be inside the dialog though on neither button; if it stayed in the page
    // behind, keys would still go there.
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == dialog);
    // Even a focused button keeps its faint outline unless the keyboard moved the focus there.
    cancel->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(cancel->outlineColor(), whiteAt(0.09));
    // The focus reason decides the outline: Tab gives confirm its full label colour, while cancel,
    // focused by mouse just before, kept the faint one.
    confirm->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(confirm->outlineColor(), confirm->style().label);
    EXPECT_EQ(cancel->outlineColor(), whiteAt(0.09));

    // A still icon keeps no room for a glow: it sits the card's padding below the card's top.
    auto *card = qobject_cast<DialogCard *>(dialog);
    ASSERT_NE(card, nullptr);
    auto *icon = dialog->findChild<IconCircle *>();
    EXPECT_EQ(icon->height(), 48);
    // The icon's top is mapped into the card's coordinates, so 28 is the card's padding alone;
    // room reserved for a glow would make it larger.
    EXPECT_EQ(icon->mapTo(card, QPoint(0, 0)).y(), 28);
    // The dialog's box is the card: 320 wide, its shadow painted outside it, under it.
    EXPECT_EQ(card->width(), 320);
    EXPECT_EQ(card->size(), card->sizeHint());
    ASSERT_NE(card->shadowLayer(), nullptr);
    EXPECT_TRUE(card->shadowLayer()->isVisible());
    // The layer covers the card's rectangle widened on each side by the reach of its shadow, so
    // the card's own size stays free of it.
    EXPECT_EQ(card->shadowLayer()->geometry(), card->geometry().marginsAdded(shadowReach(DialogCard::shadow())));
    // The coroutine still holds a pointer to a local of this test, so the dialog has to be
    // answered before the test returns.
    modals->tapBarrier();
    EXPECT_TRUE(answered);
}

// Compares a one-line bar of 48 pixels with a bar holding four sentences in the same window. The
// height has to follow from heightForWidth, so halving the width must ask for more.
TEST_F(WindowFixture, SnackbarGrowsWithItsWrappedMessage) {
    AppSnackbar::show(&window, "Saved");
    auto *shortBar = qobject_cast<AppSnackbar *>(snackbars->current());
    ASSERT_NE(shortBar, nullptr);
    EXPECT_EQ(shortBar->height(), 48);
    // The first bar is dismissed so that current() gives the long one after the next call.
    snackbars->dismissCurrent();
    const QString longText = QString("Location is off, so nearby matches cannot be shown. ").repeated(4);
    AppSnackbar::show(&window, longText, false, QString("SETTINGS"), [] {});
    auto *bar = qobject_cast<AppSnackbar *>(snackbars->current());
    ASSERT_NE(bar, nullptr);
    // Measured with the 14 pixel bold text font; a bar that is taller by just one line spacing
    // would not pass.
    const int lineHeight = QFontMetrics(Fonts::text(14, QFont::Bold)).lineSpacing();
    EXPECT_GT(bar->height(), 48 + lineHeight) << "four sentences need several lines";
    EXPECT_EQ(bar->height(), bar->heightForWidth(bar->width()));
    // Narrower still means taller.
    EXPECT_GT(bar->heightForWidth(bar->width() / 2), bar->height());
}

// A plain snackbar leaves by itself after kDisplayMs. The one shown with the fourth argument true
// has a red background and stays until its action is taken.
TEST_F(WindowFixture, SnackbarStylesAndPersistence) {
    EXPECT_TRUE(AppSnackbar::show(&window, "Saved"));
    auto *bar = qobject_cast<AppSnackbar *>(snackbars->current());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->background(), whiteAt(0.10));
    time.advance(SnackbarHost::kDisplayMs + 10);
    EXPECT_EQ(snackbars->current(), nullptr);

    int actions = 0;
    AppSnackbar::show(&window, "Location off", true, QString("SETTINGS"), [&] { ++actions; });
    bar = qobject_cast<AppSnackbar *>(snackbars->current());
    EXPECT_EQ(bar->background(), argb(0xFFFF5252));
    // A full minute, to show that this bar has no timer running.
    time.advance(60'000);
    ASSERT_EQ(snackbars->current(), bar);
    // Taking the action runs the callback once and also removes the bar.
    bar->takeAction();
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(snackbars->current(), nullptr);
    // This window has no snackbar host, so show has nowhere to put the message and reports that
    // with false.
    QWidget orphan;
    EXPECT_FALSE(AppSnackbar::show(&orphan, "nowhere"));
}

// The strip is raised above the page yet must not swallow what lies below it: only its buttons
// take presses, and a drag that starts elsewhere in the strip moves the window.
TEST_F(WindowFixture, TitleBarButtonsAndDragArea) {
    auto wm = std::make_shared<cv::test::FakeWindowManager>();
    auto *page = new QPushButton("page", &window);
    page->setGeometry(10, 5, 100, 20); // under the strip
    page->show();
    auto *bar = new AppTitleBar(wm, &window);
    bar->setGeometry(0, 0, 800, AppTitleBar::kHeight);
    bar->show();
    // The page button was created first, but raising the bar states the stacking outright, so the
    // childAt check below really looks through the strip.
    bar->raise();
    bar->maximizeButton()->click();
    EXPECT_TRUE(wm->maximized);
    // The same button works both ways: a click on a maximised window restores it.
    bar->maximizeButton()->click();
    EXPECT_FALSE(wm->maximized);
    bar->closeButton()->click();
    bar->minimizeButton()->click();
    EXPECT_EQ(wm->calls.count("close"), 1);
    EXPECT_EQ(wm->calls.count("minimize"), 1);
    // The strip lets presses through to the page control beneath it.
    EXPECT_EQ(window.childAt(QPoint(20, 10)), page);
    // Each title bar button is 46 pixels wide, so the last one spans x from 754 to 799 and 780
    // falls inside it.
    EXPECT_EQ(window.childAt(QPoint(780, 10)), bar->closeButton());
    // A drag that starts in the strip moves the window.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 10), QPointF(20, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Both events are sent to the page button, not to the bar, so the bar has to notice the drag
    // while another widget is receiving it.
    QApplication::sendEvent(page, &press);
    // A move carries no button of its own; the left button is listed as held, which is what makes
    // it a drag. It goes 40 pixels to the right of the press.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 12), QPointF(60, 12), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &move);
    EXPECT_EQ(wm->calls.count("startDragging"), 1);
}

// The outer pixels of the window normally resize it, but over the three buttons the resizer must
// report no edge. The buttons start at 800 - 3 * 46 = 662, so (100, 2) still belongs to the drag
// area.
TEST_F(WindowFixture, TitleBarButtonsReachTheWindowEdgeWithoutResizeGrips) {
    auto wm = std::make_shared<cv::test::FakeWindowManager>();
    auto *resizer = new FramelessResizer(&window);
    // The resizer is given only the window, so it has to find out by itself where the buttons of
    // this bar lie.
    auto *bar = new AppTitleBar(wm, &window);
    bar->setGeometry(0, 0, 800, AppTitleBar::kHeight);
    bar->show();
    bar->raise();
    struct Case {
        QPoint pos;
        Qt::Edges edges;
    };
    const Case cases[] = {
        {{799, 0}, {}},              // top right corner: the close button
        {{797, 16}, {}},             // right edge of close
        {{700, 2}, {}},              // top edge of maximise
        {{800 - 3 * 46, 1}, {}},     // top edge of minimise
        {{100, 2}, Qt::TopEdge},     // the drag area still resizes from the top
        {{799, 300}, Qt::RightEdge}, // below the strip the edge resizes
        {{799, 599}, Qt::RightEdge | Qt::BottomEdge},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resizer->edgesAt(c.pos), c.edges) << c.pos.x() << "," << c.pos.y();
    // A click right at the edge of close is a click on close.
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton, Qt::NoModifier, QPoint(45, 16));
    EXPECT_EQ(wm->calls.count("close"), 1);
}

// Background and glyph follow different rules. The background fades over 100 ms in both
// directions, while the close glyph turns white at the start of the hover and falls back as soon
// as the pointer leaves.
TEST(TitleBarButtonTest, HoverFadesInOverAHundredMilliseconds) {
    cv::test::FakeTime time;
    TitleBarButton close(icons::close, true);
    TitleBarButton other(icons::remove, false);
    EXPECT_EQ(close.backgroundColor().alpha(), 0);
    EXPECT_EQ(close.iconColor(), whiteAt(0.75));
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&close, &enter);
    // Both buttons get the same event; the second one shows that the red background and the white
    // glyph belong to close alone.
    QApplication::sendEvent(&other, &enter);
    time.advance(50);
    // Half way: the background is still fading in, the close glyph is already white.
    EXPECT_GT(close.backgroundColor().alpha(), 0);
    EXPECT_LT(close.backgroundColor().alpha(), 255);
    EXPECT_EQ(close.iconColor(), QColor(Qt::white));
    // Together with the 50 ms before, this makes 120 ms, past the end of the fade.
    time.advance(70);
    EXPECT_EQ(close.backgroundColor(), argb(0xFFE81123));
    EXPECT_EQ(close.iconColor(), QColor(Qt::white));
    EXPECT_EQ(other.backgroundColor(), whiteAt(0.08));
    EXPECT_EQ(other.iconColor(), whiteAt(0.75));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&close, &leave);
    EXPECT_EQ(close.iconColor(), whiteAt(0.75));
    EXPECT_EQ(close.backgroundColor().alpha(), 255); // fades out over the same 100 ms
    time.advance(120);
    EXPECT_EQ(close.backgroundColor().alpha(), 0);
}

// Paints into a recording canvas and compares positions in the list of operations. A later
// operation covers an earlier one, so the order has to be arcs, then glow, then disc.
TEST(ControlsTest, RouletteDiscAndItsGlowLieOverTheOrbit) {
    cv::test::FakeTime time;
    const QColor accent(0x40, 0xC0, 0xFF);
    RouletteFab fab(accent);
    RecordingCanvas canvas;
    fab.paintArea(canvas);
    const auto draws = canvas.draws();
    // -1 means that no such operation was found. The checks that follow refuse it for the arcs and
    // the glow, and a disc left at -1 fails because it has to come after the glow.
    std::ptrdiff_t lastArc = -1, shadow = -1, disc = -1;
    for (std::size_t i = 0; i < draws.size(); ++i) {
        if (draws[i].kind == CanvasOp::Kind::arc) lastArc = static_cast<std::ptrdiff_t>(i);
        if (draws[i].kind == CanvasOp::Kind::boxShadow) shadow = static_cast<std::ptrdiff_t>(i);
        // Other circles may be drawn too, so the disc is told apart by its fill colour.
        if (draws[i].kind == CanvasOp::Kind::circle && draws[i].paint.color == argb(0xFF09090F))
            disc = static_cast<std::ptrdiff_t>(i);
    }
    EXPECT_EQ(canvas.draws(CanvasOp::Kind::arc).size(), 7u);
    ASSERT_GE(lastArc, 0);
    ASSERT_GE(shadow, 0);
    EXPECT_GT(shadow, lastArc);
    EXPECT_GT(disc, shadow);
    const BoxShadow &glow = draws[static_cast<std::size_t>(shadow)].shadow;
    EXPECT_EQ(glow.color, withOpacity(accent, 0.2));
    EXPECT_EQ(glow.blurRadius, 18);
    EXPECT_EQ(glow.spread, 1);
    // The glow is cast by the disc's square, centred in the 62 pixel button: 7 + 48 + 7 = 62.
    EXPECT_EQ(draws[static_cast<std::size_t>(shadow)].rect, QRectF(7, 7, 48, 48));
}

// Time of day wins over an accent when both are given, and with neither the background is plain
// black. The number of recorded operations shows which layers were really drawn.
TEST(AtmosphereBackgroundTest, ModeChoice) {
    cv::test::FakeTime time;
    const struct {
        std::optional<QColor> accent;
        bool timeOfDay;
        AtmosphereBackground::Mode mode;
    } cases[] = {{std::nullopt, false, AtmosphereBackground::Mode::plain},
                 {QColor(Qt::red), false, AtmosphereBackground::Mode::accent},
                 {QColor(Qt::red), true, AtmosphereBackground::Mode::timeOfDay}};
    for (const auto &c : cases) {
        AtmosphereBackground background(c.accent, c.timeOfDay, 0.4);
        EXPECT_EQ(background.mode(), c.mode);
        RecordingCanvas canvas;
        background.paintLayers(canvas, QSizeF(300, 200));
        const auto draws = canvas.draws();
        if (c.mode == AtmosphereBackground::Mode::plain) {
            ASSERT_EQ(draws.size(), 1u); // black, no animation, no scrim
            EXPECT_EQ(draws[0].paint.color, QColor(Qt::black));
        }
        if (c.mode == AtmosphereBackground::Mode::timeOfDay) {
            EXPECT_EQ(canvas.draws(CanvasOp::Kind::path).size(), 3u); // the accent is not used
            // The scrim is the last rectangle drawn, so it darkens whatever the layers below have
            // painted.
            const auto scrim = canvas.draws(CanvasOp::Kind::rect).back();
            const auto palette = TimeOfDayService::instance().palette();
            // The third stop is the palette's bottom strength scaled by the 0.4 given to the
            // constructor.
            EXPECT_EQ(scrim.paint.shader->stops[2].color, withOpacity(palette.background, palette.scrimBottom * 0.4));
        }
    }
}

// The aurora moves in steps of 1/288, so the value times 288 has to be a whole number. After a
// second 23 steps are expected; the tolerance of one and a half steps accepts 22, 23 and 24.
TEST(AtmosphereBackgroundTest, AuroraRedrawsOnlyAtNewSteps) {
    cv::test::FakeTime time;
    AtmosphereBackground background(std::nullopt, true, 1.0);
    std::vector<double> values;
    time.advance(1000);
    const double v = background.steppedValue();
    EXPECT_NEAR(v * 288, std::round(v * 288), 1e-9);
    EXPECT_NEAR(v, 23.0 / 288, 1.5 / 288);
}

// A page covered by another is hidden: its background keeps no layer (a
// full-window image) meanwhile and renders it again once uncovered.
TEST(AtmosphereBackgroundTest, HiddenBackgroundLetsItsLayerGo) {
    cv::test::FakeTime time;
    // Covers both kinds of layer: without the time of day the red accent is drawn, with it the
    // accent is ignored.
    for (const bool timeOfDay : {false, true}) {
        QWidget page;
        page.resize(320, 200);
        auto *background = new AtmosphereBackground(QColor(Qt::red), timeOfDay, 0.4, &page);
        background->resize(page.size());
        page.show();
        // Grabbing makes the background paint, and that fills its layer, so the picture has to be
        // taken before the bytes are checked.
        const QImage shown = page.grab().toImage();
        ASSERT_GT(background->layerBytes(), 0) << timeOfDay;
        page.hide();
        EXPECT_EQ(background->layerBytes(), 0) << timeOfDay;
        page.show();
        // The clock stands still between the two grabs, so the layer rendered anew has to match
        // the first one exactly.
        EXPECT_EQ(page.grab().toImage(), shown) << timeOfDay;
        EXPECT_GT(background->layerBytes(), 0) << timeOfDay;
    }
}

// A change of level starts from the level on screen. After reaching 0.5, the run to 1.0 is sampled
// at 320 ms, where it must lie strictly between the two, and again at 720 ms, where it has
// arrived.
TEST(ControlsTest, FlameLevelAnimatesFromTheValueShown) {
    cv::test::FakeTime time;
    ZemiFlameButton button(QColor(Qt::red), 0.5, false);
    EXPECT_EQ(button.shownLevel(), 0.0); // the first build climbs from 0
    time.advance(700);
    EXPECT_DOUBLE_EQ(button.shownLevel(), 0.5);
    button.setState(QColor(Qt::red), 1.0, true, nullptr);
    time.advance(320);
    EXPECT_GT(button.shownLevel(), 0.5);
    EXPECT_LT(button.shownLevel(), 1.0);
    time.advance(400);
    EXPECT_DOUBLE_EQ(button.shownLevel(), 1.0);
    EXPECT_TRUE(button.signalParams().matched);
}

// The idle sway moves the arcs by about a pixel: the button repaints at its
// steps, and the match orbit, drawn only for a match, turns only then.
TEST(ControlsTest, AnIdleFlameRepaintsAtItsStepsAndItsOrbitOnlyForAMatch) {
    cv::test::FakeTime time;
    // The idle loop's step count over its length gives the repaints per second that an unmatched
    // button may use.
    const double stepsPerSecond = 1000.0 * double(ZemiFlameButton::kIdleSteps) / double(ZemiFlameButton::kIdleMs);
    struct Case {
        const char *name;
        std::optional<QColor> color;
        double level;
        bool matched;
        double most;
    };
    const Case cases[] = {
        {"not liked", std::nullopt, 0, false, std::ceil(stepsPerSecond) + 1},
        {"liked", QColor(Qt::red), 0.5, false, std::ceil(stepsPerSecond) + 1},
        // The match orbit turns on every frame.
        {"matched", QColor(Qt::red), 1, true, 1000.0 / FrameScheduler::kFrameIntervalMs + 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(120, 120);
        // The offset of 38 centres the 44 pixel button in the 120 pixel window, as (120 - 44) / 2
        // = 38, which leaves equal room for the glow on all sides.
        auto *flame = new ZemiFlameButton(c.color, c.level, c.matched, nullptr, &window);
        flame->move(38, 38);
        window.show();
        // The level animation from 0 repaints on its own account, so it has to end before the
        // count begins.
        cv::test::runFrames(time, ZemiFlameButton::kLevelMs + 50);
        cv::test::PaintCounter paints;
        paints.watch(flame);
        cv::test::runFrames(time, 1000);
        EXPECT_GT(paints.count(flame), 5);
        // The bound depends on the case: idle steps for an unmatched flame, the scheduler's frame
        // rate plus two for a matched one.
        EXPECT_LE(paints.count(flame), c.most);
        if (!c.matched) {
            // Liking the partner back starts the orbit at once.
            flame->setState(QColor(Qt::red), 1, true, nullptr);
            // Only paints in the new state may count, so those of the idle second are dropped.
            paints.reset();
            cv::test::runFrames(time, 1000);
            EXPECT_GT(paints.count(flame), 40);
        }
    }
}

// Caption and subtitle are shown in capitals whatever case they are given in, while the title
// stays as written. A spinner without a caption is no higher than its own size.
TEST(ControlsTest, SpinnerCaptionAndEmptyStateLetterCase) {
    cv::test::FakeTime time;
    ZemiSpinner captioned(Qt::white, 64, QString::fromUtf8("Switching account…"));
    EXPECT_EQ(captioned.shownCaption(), QString::fromUtf8("SWITCHING ACCOUNT…"));
    ZemiSpinner bare(Qt::white, 56);
    EXPECT_EQ(bare.sizeHint().height(), 56);
    OrbitEmptyState empty(Qt::cyan, icons::spa, "No matches yet", "safespace");
    EXPECT_EQ(empty.shownSubtitle(), "SAFESPACE");
    EXPECT_EQ(empty.shownTitle(), "No matches yet");
}

// The layer keeps its picture until it is told otherwise: it cannot know that the colour read by
// the callback has changed, so whoever changes an input has to invalidate.
TEST(CachedLayerTest, RegionInvalidationRedrawsOnlyThatRegion) {
    QColor colour = Qt::red;
    int renders = 0;
    // The callback reads colour and renders by reference, so both have to outlive the layer.
    CachedLayer layer(
        [&](Canvas &canvas, QSizeF size) {
            ++renders;
            canvas.drawRect(QRectF(QPointF(0, 0), size), Paint::fill(colour));
        },
        true);
    EXPECT_EQ(layer.image(QSize(100, 100)).pixelColor(50, 90), QColor(Qt::red));
    colour = Qt::blue;
    layer.image(QSize(100, 100));
    EXPECT_EQ(renders, 1); // still valid: no redraw
    // The callback fills the full size again, but only rows 0 to 59 may change: row 10 turns blue
    // while row 90 keeps the old red.
    layer.invalidate(QRectF(0, 0, 100, 60));
    const QImage partial = layer.image(QSize(100, 100));
    EXPECT_EQ(partial.pixelColor(50, 10), QColor(Qt::blue));
    EXPECT_EQ(partial.pixelColor(50, 90), QColor(Qt::red));
    layer.invalidate();
    EXPECT_EQ(layer.image(QSize(100, 100)).pixelColor(50, 90), QColor(Qt::blue));
}

// The time-of-day background on screen comes from its cache, written by a
// rasteriser of its own; it must show what its layers draw through the
// canvas, after aurora steps (the band region alone redrawn) and during a
// palette cross-fade (all of it redrawn).
TEST(AtmosphereBackgroundTest, ScreenShowsWhatTheLayersDraw) {
    cv::test::FakeTime time;
    auto &service = TimeOfDayService::instance();
    AtmosphereBackground background(std::nullopt, true, 1.0);
    background.resize(322, 200);
    background.show();
    auto expectShowsLayers = [&](const char *when) {
        SCOPED_TRACE(when);
        // Both pictures are brought to the same opaque format, so that only the three colour
        // channels are compared.
        const QImage shown = background.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage drawn(background.size(), QImage::Format_RGB32);
        drawn.fill(Qt::black);
        {
            // The painter lives in a scope of its own so that it has finished with the image
            // before the pixels are read.
            QPainter painter(&drawn);
            QPainterCanvas canvas(painter);
            background.paintLayers(canvas, QSizeF(background.size()));
        }
        ASSERT_EQ(shown.size(), drawn.size());
        int worst = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = drawn.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        // The cache is written by different code from the canvas, so rounding may differ slightly;
        // up to 3 of 255 per channel is accepted at the worst pixel.
        EXPECT_LE(worst, 3);
    };
    time.advance(1000);
    expectShowsLayers("first paint");
    // At about 23 steps a second, 530 ms make 0.53 * 23, or roughly 12 steps.
    time.advance(530); // a dozen aurora steps
    expectShowsLayers("after steps");
    // Picks a phase other than the current one, whatever the hour of the run, because overriding
    // with the same phase would start no cross-fade.
    const auto other = service.phase() == TimeOfDayPhase::night ? TimeOfDayPhase::day : TimeOfDayPhase::night;
    service.setOverride(other);
    time.advance(700);
    expectShowsLayers("cross-fading");
    // The service is shared by the whole process, so a leftover override would reach later tests.
    // A failed ASSERT in the helper leaves only the helper, so this line still runs.
    service.clearOverride();
}

// The accent background is drawn small and enlarged: it must look as drawn
// at full size, while the gradient sprites it keeps stay a fraction of the
// full-size ones (three blobs as wide as the screen).
TEST(AtmosphereBackgroundTest, AccentLayerLooksDrawnAtFullSizeAndKeepsSmallSprites) {
    cv::test::FakeTime time;
    // The sprite cache belongs to the canvas class and may hold sprites from earlier tests, so
    // only the growth is measured.
    const std::size_t spritesBefore = QPainterCanvas::radialSpriteBytes();
    // An accent no other test uses: its sprites are not cached yet.
    AtmosphereBackground background(argb(0xFF2E7D5B), false, 0.4);
    background.resize(1280, 720);
    const QImage shown = background.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The limit is 3 MiB. It is checked before the full-size drawing below, which uses the same
    // canvas class and could add large sprites of its own.
    EXPECT_LT(QPainterCanvas::radialSpriteBytes() - spritesBefore, std::size_t{3} << 20);
    QImage drawn(background.size(), QImage::Format_RGB32);
    drawn.fill(Qt::black);
    {
        QPainter painter(&drawn);
        QPainterCanvas canvas(painter);
        background.paintLayers(canvas, QSizeF(background.size()));
    }
    ASSERT_EQ(shown.size(), drawn.size());
    int worst = 0;
    // Every third pixel in both directions is enough for smooth gradients: 427 * 240 = 102,480
    // samples instead of 921,600.
    for (int y = 0; y < shown.height(); y += 3)
        for (int x = 0; x < shown.width(); x += 3) {
            const QRgb a = shown.pixel(x, y), b = drawn.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 4);
}

// Slow loops repaint at their steps, not on every display frame.
TEST(LoopingControlsTest, SlowLoopsRepaintAtTheirSteps) {
    cv::test::FakeTime time;
    const QColor violet = argb(0xFF8B5CF6);
    // Turns a loop's step count and length into steps per second; a loop of 60 steps over 4000 ms
    // would give 15.
    auto perSecond = [](qint64 steps, qint64 loopMs) { return 1000.0 * double(steps) / double(loopMs); };
    const struct {
        const char *name;
        // The controls are made by functions so that each is created inside its own round, in a
        // fresh window.
        std::function<QWidget *()> make;
        double stepsPerSecond;
    } cases[] = {
        {"orbit stage", [&] { return new OrbitStage(violet, violet, 220); },
         perSecond(OrbitStage::kSpinSteps, OrbitStage::kSpinMs)},
        {"ambient pulse", [&] { return new AmbientPulse(violet); },
         perSecond(AmbientPulse::kSteps, AmbientPulse::kPeriodMs)},
        {"roulette button", [&] { return new RouletteFab(violet); },
         perSecond(RouletteFab::kOrbitSteps, RouletteFab::kOrbitMs)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Guards the constants themselves: the repaint bound below follows from them and would
        // grow along with a finer step.
        EXPECT_LE(c.stepsPerSecond, 30.0);
        QWidget window;
        window.resize(400, 400);
        QWidget *control = c.make();
        // Done before the window is shown, since a child added to a visible window stays hidden
        // until it is shown itself. The window deletes the control at the end of the round.
        control->setParent(&window);
        control->adjustSize();
        window.show();
        cv::test::runFrames(time, 200);
        cv::test::PaintCounter paints;
        paints.watch(control);
        cv::test::runFrames(time, 1000);
        EXPECT_GT(paints.count(control), 5);
        // One paint more than the rounded-up step rate covers a step at the border of the measured
        // second.
        EXPECT_LE(paints.count(control), std::ceil(c.stepsPerSecond) + 1);
    }
}

// Hiding the window, not the background itself, has to stop the motion. The value stays exactly
// where it was during the five hidden seconds and grows again once the window is back.
TEST(AtmosphereBackgroundTest, MotionPausesWhileHidden) {
    cv::test::FakeTime time;
    QWidget window;
    window.resize(300, 200);
    auto *background = new AtmosphereBackground(std::nullopt, true, 1.0, &window);
    background->setGeometry(window.rect());
    window.show();
    time.advance(1000);
    const double shown = background->steppedValue();
    EXPECT_GT(shown, 0.0);
    window.hide();
    auto &scheduler = cv::ui::FrameScheduler::instance();
    // The count covers the whole process, so zero also means that no other animation is alive.
    EXPECT_EQ(scheduler.awakeCount(), 0u);
    const auto frames = scheduler.frameCount();
    time.advance(5000);
    EXPECT_EQ(scheduler.frameCount(), frames) << "a hidden background takes no frames";
    EXPECT_EQ(background->steppedValue(), shown);
    window.show();
    time.advance(1000);
    EXPECT_GT(background->steppedValue(), shown);
}

// Here the background itself is hidden while its window stays visible. The frame count must stand
// still for five seconds and rise again soon after it is shown.
TEST(AtmosphereBackgroundTest, ZemiOrbsPauseWhileHidden) {
    cv::test::FakeTime time;
    QWidget window;
    window.resize(300, 200);
    auto *background = new ZemiBackground(Qt::cyan, &window);
    background->setGeometry(window.rect());
    window.show();
    auto &scheduler = cv::ui::FrameScheduler::instance();
    time.advance(500);
    // Makes sure that the orbs were running at all; otherwise the zero after hiding would prove
    // nothing.
    EXPECT_GT(scheduler.awakeCount(), 0u);
    background->hide();
    EXPECT_EQ(scheduler.awakeCount(), 0u);
    const auto frames = scheduler.frameCount();
    time.advance(5000);
    EXPECT_EQ(scheduler.frameCount(), frames);
    background->show();
    time.advance(100);
    EXPECT_GT(scheduler.frameCount(), frames);
}

// Every looping control follows its own widget: hidden (here, inside a shown
// window), it takes no frames; shown again, it moves on.
TEST(LoopingControlsTest, HiddenControlsTakeNoFrames) {
    cv::test::FakeTime time;
    const QColor violet = argb(0xFF8B5CF6);
    // Both matched and level 1.0 are set for the flame, so its orbit is running and there is a
    // loop to stop.
    const std::pair<const char *, std::function<QWidget *()>> cases[] = {
        {"orbit spinner", [&] { return new OrbitSpinner(violet); }},
        {"orbit stage", [&] { return new OrbitStage(violet, violet, 220); }},
        {"ambient pulse", [&] { return new AmbientPulse(violet); }},
        {"zemi spinner", [&] { return new ZemiSpinner(violet, 56, "loading"); }},
        {"roulette button", [&] { return new RouletteFab(violet); }},
        {"flame", [&] { return new ZemiFlameButton(violet, 1.0, true); }},
        {"empty state", [&] { return new OrbitEmptyState(violet, icons::spa, "No matches yet", "safespace"); }},
    };
    auto &scheduler = cv::ui::FrameScheduler::instance();
    for (const auto &[name, make] : cases) {
        SCOPED_TRACE(name);
        QWidget window;
        window.resize(400, 700);
        // Made inside the round, so the window at the end of it takes the control along and the
        // next round starts with no other animation awake.
        QWidget *control = make();
        control->setParent(&window);
        control->adjustSize();
        window.show();
        time.advance(1000); // the flame's level run ends
        EXPECT_GT(scheduler.awakeCount(), 0u);
        control->hide();
        EXPECT_EQ(scheduler.awakeCount(), 0u);
        const auto frames = scheduler.frameCount();
        time.advance(2000);
        EXPECT_EQ(scheduler.frameCount(), frames);
        control->show();
        time.advance(100);
        EXPECT_GT(scheduler.frameCount(), frames);
    }
}

// The phase has to be exactly the same after three hidden seconds, so the spinner goes on from
// where it stopped instead of jumping ahead.
TEST(LoopingControlsTest, HiddenOrbitSpinnerHoldsItsPhase) {
    cv::test::FakeTime time;
    QWidget window;
    auto *spinner = new OrbitSpinner(Qt::white, 72, &window);
    window.show();
    time.advance(1200);
    const double shown = spinner->spinValue();
    EXPECT_GT(shown, 0.0);
    spinner->hide();
    time.advance(3000);
    EXPECT_EQ(spinner->spinValue(), shown);
}

namespace {
// OverflowLayer has no meta-object of its own, so findChildren cannot tell it from other widgets.
std::vector<OverflowLayer *> overflowLayersIn(const QWidget &parent) {
    std::vector<OverflowLayer *> layers;
    for (auto *child : parent.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (auto *layer = dynamic_cast<OverflowLayer *>(child)) layers.push_back(layer);
    return layers;
}
} // namespace

// A glow is overflow: a layout sees the control's box alone, and the glow is
// painted around that box by a layer under it, reaching as far as the glow.
TEST(OverflowTest, GlowsTakeNoLayoutRoomAndArePaintedAroundTheBox) {
    cv::test::FakeTime time;
    const QColor violet = argb(0xFF8B5CF6);
    struct Case {
        const char *name;
        std::function<QWidget *()> make;
        QSize box;
    };
    const Case cases[] = {
        {"roulette button", [&] { return new RouletteFab(violet); }, QSize(62, 62)},
        {"flame", [&] { return new ZemiFlameButton(violet, 1.0, true); }, QSize(44, 44)},
        {"pulsing icon circle",
         [&] {
             auto *circle = new IconCircle(icons::settings, violet, 56, 26, 1.0, 0.2, true);
             // The pulse is set after construction, which is why this case needs a function body
             // instead of a single new.
             circle->setPulse(true, 1.0);
             return circle;
         },
         QSize(56, 56)},
        {"ambient pulse", [&] { return new AmbientPulse(violet); }, QSize(39, 5)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget container;
        auto *row = new QHBoxLayout(&container);
        row->setContentsMargins(0, 0, 0, 0);
        QWidget *control = c.make();
        row->addWidget(control);
        EXPECT_EQ(container.sizeHint(), c.box) << "the glow is not counted in layout";
        // Larger than the hint, so the glow has free space around the control; the control still
        // has to keep its box.
        container.resize(300, 200);
        container.show();
        time.advance(50);
        EXPECT_EQ(control->size(), c.box);
        const auto layers = overflowLayersIn(container);
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_EQ(layers[0]->owner(), control);
        EXPECT_TRUE(layers[0]->isVisible());
        EXPECT_GT(layers[0]->reach().left(), 0);
        // The layer's rectangle is the control's box widened by the layer's reach, in the
        // coordinates of their common parent.
        EXPECT_EQ(layers[0]->geometry(), control->geometry().marginsAdded(layers[0]->reach()));
        // The glow shows outside the box, where the control itself cannot paint.
        const QImage shown = container.grab().toImage();
        const QPoint outside = control->geometry().topLeft() + QPoint(control->width() / 2, -4);
        EXPECT_GT(qAlpha(shown.pixel(outside)) + qRed(shown.pixel(outside)) + qBlue(shown.pixel(outside)), 0);
    }
}

// A circle without a pulse has a reach of zero and creates no layer at all, unlike the pulsing one
// in the test above.
TEST(OverflowTest, StillIconCircleHasNoGlowLayer) {
    QWidget container;
    auto *circle = new IconCircle(icons::logout, Qt::red, 48, 20, 0.75, 0.22, false, &container);
    EXPECT_EQ(circle->size(), QSize(48, 48));
    EXPECT_EQ(circle->glowReach(), QMargins());
    EXPECT_TRUE(overflowLayersIn(container).empty());
}

// The toast's box is its padding and card; the cards' shadows reach past the
// toast's edges without being cut there.
TEST(ZemiToastTest, ShadowIsOverflowAroundTheCard) {
    cv::test::FakeTime time;
    QWidget screen;
    screen.resize(420, 700);
    auto *toast = new ZemiToast(QMargins(20, 0, 20, 24), &screen);
    screen.show();
    toast->setData(ZemiToastData("Saved"), [] {});
    const int height = toast->heightForWidth(screen.width());
    toast->setGeometry(0, 400, screen.width(), height);
    time.advance(ZemiToast::kSwitchMs + 50);
    ZemiToastCard *card = toast->card();
    ASSERT_NE(card, nullptr);
    // With margins of 0 at the top and 24 at the bottom, the toast is the card's height plus 24
    // and nothing more.
    EXPECT_EQ(height, card->height() + 24) << "no room for the shadow in the toast's height";
    EXPECT_EQ(card->size(), card->cardRect().size());
    QWidget *layer = toast->shadowLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->isVisible());
    // The card is mapped into the screen's coordinates so that it can be compared with the layer's
    // geometry. The layer may be larger than the shadow of this one card, hence contains and not
    // equality.
    const QRect cardOnScreen(card->mapTo(&screen, QPoint(0, 0)), card->size());
    EXPECT_TRUE(layer->geometry().contains(cardOnScreen.marginsAdded(shadowReach(card->shadow()))))
        << "the whole shadow is painted";
    // Above the toast's top edge, over the card, the shadow shows.
    const QImage shown = screen.grab().toImage();
    const QRgb above = shown.pixel(screen.width() / 2, toast->y() - 3);
    EXPECT_GT(qRed(above) + qGreen(above) + qBlue(above) + qAlpha(above), 0);
}

// Dialogs opened from a page close with it.
TEST_F(WindowFixture, ConfirmDialogBelongsToThePageItWasOpenedFrom) {
    auto *page = new QWidget(&window);
    // The dialog is opened from this button, a child of the page, and closing by page has to find
    // it through that parent.
    auto *button = new QPushButton("sign out", page);
    // Starts as true, so the false at the end has to come from the closed dialog.
    bool answer = true;
    bool done = false;
    auto run = [](QWidget *context, bool *out, bool *finished) -> QCoro::Task<void> {
        *out = co_await showExitConfirmDialog(context);
        *finished = true;
    };
    run(button, &answer, &done);
    ASSERT_EQ(modals->openCount(), 1);
    QWidget other;
    // A widget unrelated to the page closes nothing, which shows that the call goes by owner.
    modals->closeOwnedBy(&other);
    EXPECT_EQ(modals->openCount(), 1);
    // Closing the dialog this way still resumes the waiting coroutine, with the same answer as a
    // refusal; otherwise the caller would wait forever.
    modals->closeOwnedBy(page);
    EXPECT_EQ(modals->openCount(), 0);
    EXPECT_TRUE(done);
    EXPECT_FALSE(answer);
}

namespace {
// The pixels that differ between two pictures of one size.
QRegion changedPixels(const QImage &a, const QImage &b) {
    QRegion changed;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) changed += QRect(x, y, 1, 1);
    return changed;
}

// Draws a stage without a widget: the rings first and the halo over them, on a transparent ground
// so that nothing else colours the result.
QImage drawnStage(const OrbitStagePainter &params, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPainterCanvas canvas(painter);
    paintOrbitStage(canvas, QSizeF(size), params);
    paintOrbitStageHalo(canvas, QSizeF(size), params);
    return image;
}

// Gives the largest difference in a single channel over all pixels, alpha included: 0 for equal
// pictures, 255 at most. Both have to be the same size.
int worstChannelDifference(const QImage &a, const QImage &b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}
} // namespace

// A turn of the orbit repaints only what it moves: every pixel a step changes
// lies in the stage's motion region, and the centre view is never repainted.
TEST(OrbitStageTest, ATurnRepaintsTheRingsButNotTheCentre) {
    cv::test::FakeTime time;
    const QColor violet = argb(0xFF8B5CF6);
    QWidget window;
    window.resize(400, 400);
    auto *stage = new OrbitStage(violet, argb(0xFF6366F1), 220, &window);
    auto *icon = new OrbitThemeIcon(icons::spa, violet);
    stage->setChild(icon);
    window.show();
    cv::test::runFrames(time, 200);

    const QRegion motion = stage->motionRegion();
    EXPECT_FALSE(motion.intersects(icon->geometry()));
    // The rings are drawn differently when the stage is partly collapsed, so the region is checked
    // both for the full stage and for a collapse of 0.4.
    for (const double collapse : {0.0, 0.4}) {
        SCOPED_TRACE(collapse);
        const auto before = OrbitStagePainter::forCollapse(0.30, collapse, violet, violet);
        // Exactly one spin step after the first picture, the smallest turn that the stage repaints
        // for.
        const auto after =
            OrbitStagePainter::forCollapse(0.30 + 1.0 / OrbitStage::kSpinSteps, collapse, violet, violet);
        // Set before motionRegion() is read below, because the region has to belong to the same
        // collapse as the two pictures.
        stage->setCollapse(collapse);
        const QRegion changed = changedPixels(drawnStage(before, stage->size()), drawnStage(after, stage->size()));
        // If the step changed no pixel, the check that follows would pass without showing
        // anything.
        EXPECT_FALSE(changed.isEmpty());
        EXPECT_TRUE((changed - stage->motionRegion()).isEmpty()) << "changed outside the motion region";
    }
    stage->setCollapse(0); // a new scale repaints everything, once
    // Lets that full repaint happen before counting, as it would also paint the icon.
    cv::test::runFrames(time, 100);

    cv::test::PaintCounter paints;
    paints.watch(stage);
    paints.watch(icon);
    cv::test::runFrames(time, 1000);
    EXPECT_GT(paints.count(stage), 5);
    // Over the same second in which the stage repaints more than five times, the icon must not be
    // painted even once.
    EXPECT_EQ(paints.count(icon), 0);
}

// Controls that keep their still parts as pictures look as drawn directly,
// and a new look replaces the kept picture.
TEST(CachedDrawingTest, KeptPicturesLookAsDrawnAndFollowTheirInputs) {
    cv::test::FakeTime time;
    const QColor violet = argb(0xFF8B5CF6);

    RouletteFab fab(violet);
    fab.show();
    QImage direct(fab.size(), QImage::Format_ARGB32_Premultiplied);
    direct.fill(Qt::transparent);
    {
        QPainter painter(&direct);
        QPainterCanvas canvas(painter);
        fab.paintArea(canvas);
    }
    EXPECT_LE(worstChannelDifference(fab.grab().toImage().convertToFormat(direct.format()), direct), 2);

    OrbitThemeIcon icon(icons::spa, violet);
    OrbitThemeIcon other(icons::settings, Qt::cyan);
    const QImage first = icon.grab().toImage();
    icon.set(icons::settings, Qt::cyan);
    // A kept picture that survived the change would still show the first glyph here. Comparing
    // with a fresh icon also shows that nothing of the old look remains.
    EXPECT_EQ(icon.grab().toImage(), other.grab().toImage());
    EXPECT_NE(icon.grab().toImage(), first);

    // The pulsing dots' glows, blurred once, at each dot's opacity.
    QWidget container;
    container.resize(120, 60);
    auto *pulse = new AmbientPulse(violet, &container);
    pulse->move(40, 28);
    container.show();
    cv::test::runFrames(time, 700);
    QImage shown = container.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage drawn(container.size(), QImage::Format_ARGB32_Premultiplied);
    // The grab contains the container's own background, so the comparison starts from that colour
    // instead of a transparent ground.
    drawn.fill(container.palette().window().color());
    {
        QPainter painter(&drawn);
        QPainterCanvas canvas(painter);
        // Places the dots where the widget does: the first at (40, 28), where the control was
        // moved, the others further right by one dot and one gap each.
        auto dot = [](int i) {
            return QRectF(QPointF(40 + i * (AmbientPulse::kDot + AmbientPulse::kGap), 28),
                          QSizeF(AmbientPulse::kDot, AmbientPulse::kDot));
        };
        // The glows lie under all three dots.
        for (int i = 0; i < 3; ++i)
            canvas.drawBoxShadow(dot(i), AmbientPulse::kDot / 2.0,
                                 {withOpacity(violet, ambientPulseOpacity(pulse->value(), i) / 2), 6, 0.5, QPointF()});
        // The opacities come from the pulse's current value. The clock has not moved since the
        // grab, so it is the value the widget was painted with.
        for (int i = 0; i < 3; ++i)
            canvas.drawCircle(dot(i).center(), AmbientPulse::kDot / 2.0,
                              Paint::fill(withOpacity(violet, ambientPulseOpacity(pulse->value(), i))));
    }
    EXPECT_LE(worstChannelDifference(shown, drawn), 2);
}

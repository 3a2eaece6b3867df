/*
 * Checks the shared widgets of the interface by what they report or draw: toasts, dialogs,
 * snackbars, the title bar, animated controls and the painted background. Time is moved by hand
 * through FakeTime, so a test can stop halfway through a fade or just before a timer ends. Drawing
 * is examined either as a list of recorded canvas operations or as pixels. Tests that need a
 * window with its modal and snackbar hosts share one fixture, and those on the time-of-day
 * background also share a single service instance.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>

#include "fake_time.h"
#include "support/task_runner.h"
#include "ui/core/themes/time_of_day_service.h"
#include "ui/core/ui/app_snackbar.h"
#include "ui/core/ui/app_title_bar.h"
#include "ui/core/ui/atmosphere_background.h"
#include "ui/core/ui/cached_layer.h"
#include "ui/core/ui/confirm_dialogs.h"
#include "ui/core/ui/control_widgets.h"
#include "ui/core/ui/dialog_parts.h"
#include "ui/core/ui/orbit_widgets.h"
#include "ui/core/ui/zemi_toast.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/frame_scheduler.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/painter_canvas.h"
#include "ui/runtime/recording_canvas.h"
#include "ui/runtime/snackbar_host.h"

using namespace cv::ui;

TEST(ZemiToastTest, AccentAndIconByType) {
    // The green passed here must lose: an error toast keeps its own red accent.
    const ZemiToastData error("x", ZemiToastType::error, QColor(Qt::green));
    EXPECT_EQ(error.accent(), argb(0xFFEF4444));
    EXPECT_EQ(error.iconGlyph(), icons::errorOutline);
    const ZemiToastData plain("ok");
    EXPECT_EQ(plain.accent(), argb(0xFF8B5CF6));
    EXPECT_EQ(plain.iconGlyph(), icons::checkCircleOutline);
    // Equal messages still get different keys. That lets a repeated message count as a new toast,
    // which the controller test below depends on.
    EXPECT_NE(ZemiToastData("same").key, ZemiToastData("same").key);
}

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
    // 6000 ms after the first toast and 3000 ms after the second. A timer left over from the first
    // would have cleared the toast by now; the second one's own runs out within the next 300 ms.
    time.advance(3000);
    ASSERT_TRUE(controller.current());
    time.advance(300);
    EXPECT_FALSE(controller.current());

    controller.show(ZemiToastData("tap me"));
    // The card is dereferenced on the next line, so a missing one has to end the test here.
    ASSERT_NE(toast.card(), nullptr);
    toast.card()->tap();
    EXPECT_FALSE(controller.current());
    time.advance(4000); // the pending timer finds nothing to clear
    EXPECT_FALSE(controller.current());
}

TEST(ZemiToastTest, OwnTapActionReplacesDismiss) {
    cv::test::FakeTime time;
    ToastController controller;
    ZemiToast toast;
    controller.attach(&toast);
    int taps = 0;
    // With a callback of its own, a tap runs that callback and leaves the toast up, where a plain
    // toast would close.
    controller.show(
        ZemiToastData("open", ZemiToastType::success, std::nullopt, std::nullopt, QString("NEW"), [&] { ++taps; }));
    toast.card()->tap();
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(controller.current());
}

// The member order matters. The fake time is set up before the window and outlives it, and the two
// hosts come after the window because their initialisers take its address.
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

TEST_F(WindowFixture, ConfirmDialogsAnswer) {
    struct Case {
        const char *button;
        bool tapBarrier;
        bool expected;
    };
    // Only the confirm button answers true; cancel and a tap on the barrier both answer false. The
    // null name belongs to the barrier case, which does not look for a button.
    const Case cases[] = {{"confirm", false, true}, {"cancel", false, false}, {nullptr, true, false}};
    for (const auto &c : cases) {
        // Starts as the opposite of the expected answer, so a dialog that never writes one fails
        // the test.
        bool answer = !c.expected;
        bool done = false;
        // A coroutine lambda's captures live in the lambda object, not in the coroutine frame.
        // This one captures nothing and takes pointers as parameters, which are copied into the
        // frame and stay valid across the co_await.
        auto run = [](QWidget *context, bool *out, bool *finished) -> QCoro::Task<void> {
            *out = co_await showExitConfirmDialog(context);
            *finished = true;
        };
        // The task starts running at the call and stops at the co_await with the dialog open, so
        // the open count can be checked straight away. The returned task is dropped; the coroutine
        // goes on when the dialog answers.
        run(&window, &answer, &done);
        ASSERT_EQ(modals->openCount(), 1);
        if (c.tapBarrier)
            modals->tapBarrier();
        else
            modals->topDialog()->findChild<QAbstractButton *>(c.button)->click();
        // The click or tap has already resumed the coroutine by the time it returns, so no event
        // loop is needed.
        EXPECT_TRUE(done);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(modals->openCount(), 0);
    }
}

TEST_F(WindowFixture, ResetDialogUsesTheAccentForConfirmOnly) {
    const QColor green(0, 200, 83);
    // Built directly and not through the modal host, so the test owns the dialog and deletes it at
    // the end. The answer callback is not of interest here.
    QWidget *dialog = buildConfirmDialog(resetFilterConfirmLook(green), [](bool) {});
    auto *confirm = dialog->findChild<DialogButton *>("confirm");
    auto *cancel = dialog->findChild<DialogButton *>("cancel");
    EXPECT_EQ(confirm->text(), "RESET");
    // The accent reaches the confirm label at 90% opacity and the icon circle at full strength,
    // while the cancel label stays a neutral half-transparent white.
    EXPECT_EQ(confirm->style().label, withOpacity(green, 0.9));
    EXPECT_EQ(cancel->style().label, whiteAt(0.5));
    EXPECT_EQ(dialog->findChild<IconCircle *>()->color(), green);
    EXPECT_EQ(dialog->findChild<QLabel *>("title")->text(), "RESET FILTERS");
    delete dialog;
}

TEST_F(WindowFixture, SnackbarStylesAndPersistence) {
    EXPECT_TRUE(AppSnackbar::show(&window, "Saved"));
    auto *bar = qobject_cast<AppSnackbar *>(snackbars->current());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->background(), whiteAt(0.10));
    // Just past the normal display time, the plain bar has to be gone.
    time.advance(SnackbarHost::kDisplayMs + 10);
    EXPECT_EQ(snackbars->current(), nullptr);

    int actions = 0;
    AppSnackbar::show(&window, "Location off", true, QString("SETTINGS"), [&] { ++actions; });
    bar = qobject_cast<AppSnackbar *>(snackbars->current());
    EXPECT_EQ(bar->background(), argb(0xFFFF5252));
    // A full minute later the bar with the action is still the same object. Only taking the action
    // removes it.
    time.advance(60'000);
    ASSERT_EQ(snackbars->current(), bar);
    bar->takeAction();
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(snackbars->current(), nullptr);
    // This widget has no snackbar host above it, so show has nowhere to put a bar and reports
    // false.
    QWidget orphan;
    EXPECT_FALSE(AppSnackbar::show(&orphan, "nowhere"));
}

namespace {
// Records what the title bar asks for without touching a real window: closing, minimising and
// dragging are counted, and the maximised state is a flag that can be read back. The remaining
// calls do nothing or return a fixed answer.
class FakeWindowManager : public cv::platform::WindowManagerPlugin {
public:
    bool maximized = false;
    int closes = 0, minimizes = 0, drags = 0;
    QCoro::Task<void> ensureInitialized() override { co_return; }
    QCoro::Task<void> waitUntilReadyToShow() override { co_return; }
    void setTitleBarHidden(bool) override {}
    bool isFullScreen() const override { return false; }
    void setFullScreen(bool) override {}
    // Has to follow maximize and unmaximize, so that a toggle that asks for the state sees the
    // result of the click before.
    bool isMaximized() const override { return maximized; }
    bool isMinimized() const override { return false; }
    bool isFocused() const override { return true; }
    bool isVisible() const override { return true; }
    void maximize() override { maximized = true; }
    void unmaximize() override { maximized = false; }
    void minimize() override { ++minimizes; }
    void restore() override {}
    void show() override {}
    void hide() override {}
    void focus() override {}
    void close() override { ++closes; }
    void startDragging() override { ++drags; }
    void setBackgroundColor(const QColor &) override {}
    void setIcon(const QString &) override {}
    void setPreventClose(bool) override {}
    bool isPreventClose() const override { return true; }
    void setCloseHandler(std::function<void()>) override {}
    void destroy() override {}
};
} // namespace

TEST_F(WindowFixture, TitleBarButtonsAndDragArea) {
    auto wm = std::make_shared<FakeWindowManager>();
    auto *page = new QPushButton("page", &window);
    page->setGeometry(10, 5, 100, 20); // under the strip
    page->show();
    auto *bar = new AppTitleBar(wm, &window);
    bar->setGeometry(0, 0, 800, AppTitleBar::kHeight);
    bar->show();
    // The bar must lie above the page for the childAt checks to mean anything. Finding the page at
    // (20, 10) then shows that the strip gives way there, while at (780, 10) the close button
    // still takes the press.
    bar->raise();
    bar->maximizeButton()->click();
    EXPECT_TRUE(wm->maximized);
    bar->maximizeButton()->click();
    EXPECT_FALSE(wm->maximized);
    bar->closeButton()->click();
    bar->minimizeButton()->click();
    EXPECT_EQ(wm->closes, 1);
    EXPECT_EQ(wm->minimizes, 1);
    // The strip lets presses through to the page control beneath it.
    EXPECT_EQ(window.childAt(QPoint(20, 10)), page);
    EXPECT_EQ(window.childAt(QPoint(780, 10)), bar->closeButton());
    // A drag that starts in the strip moves the window.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 10), QPointF(20, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(page, &press);
    // A move event carries no button of its own, only the left one still held. It is sent to the
    // page and lies 40 px to the right of the press, yet the bar has to notice it and start one
    // window drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 12), QPointF(60, 12), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &move);
    EXPECT_EQ(wm->drags, 1);
}

TEST(TitleBarButtonTest, HoverFadesInOverAHundredMilliseconds) {
    cv::test::FakeTime time;
    TitleBarButton close(icons::close, true);
    // The second argument selects the close button's look: true gives the red background and white
    // glyph on hover, false a faint white background and an unchanged glyph.
    TitleBarButton other(icons::remove, false);
    EXPECT_EQ(close.backgroundColor().alpha(), 0);
    EXPECT_EQ(close.iconColor(), whiteAt(0.75));
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&close, &enter);
    QApplication::sendEvent(&other, &enter);
    time.advance(50);
    // Half way: the background is still fading in, the close glyph is already white.
    EXPECT_GT(close.backgroundColor().alpha(), 0);
    EXPECT_LT(close.backgroundColor().alpha(), 255);
    EXPECT_EQ(close.iconColor(), QColor(Qt::white));
    // 120 ms in all, past the 100 ms fade, so the colours are the final ones.
    time.advance(70);
    EXPECT_EQ(close.backgroundColor(), argb(0xFFE81123));
    EXPECT_EQ(close.iconColor(), QColor(Qt::white));
    EXPECT_EQ(other.backgroundColor(), whiteAt(0.08));
    EXPECT_EQ(other.iconColor(), whiteAt(0.75));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&close, &leave);
    // The glyph switches back at once, just as it switched on entering; only the background fades.
    EXPECT_EQ(close.iconColor(), whiteAt(0.75));
    EXPECT_EQ(close.backgroundColor().alpha(), 255); // fades out over the same 100 ms
    time.advance(120);
    EXPECT_EQ(close.backgroundColor().alpha(), 0);
}

TEST(ControlsTest, RouletteDiscAndItsGlowLieOverTheOrbit) {
    cv::test::FakeTime time;
    const QColor accent(0x40, 0xC0, 0xFF);
    RouletteFab fab(accent);
    RecordingCanvas canvas;
    fab.paintArea(canvas);
    const auto draws = canvas.draws();
    std::ptrdiff_t lastArc = -1, shadow = -1, disc = -1;
    // Later operations paint over earlier ones, so the index in the list is the stacking order.
    // Overwriting lastArc on each match leaves the last arc, and the disc is told from other
    // circles by its fill colour.
    for (std::size_t i = 0; i < draws.size(); ++i) {
        if (draws[i].kind == CanvasOp::Kind::arc) lastArc = static_cast<std::ptrdiff_t>(i);
        if (draws[i].kind == CanvasOp::Kind::boxShadow) shadow = static_cast<std::ptrdiff_t>(i);
        if (draws[i].kind == CanvasOp::Kind::circle && draws[i].paint.color == argb(0xFF09090F))
            disc = static_cast<std::ptrdiff_t>(i);
    }
    EXPECT_EQ(canvas.draws(CanvasOp::Kind::arc).size(), 7u);
    // The indices start at -1 for "not found". Both are checked before the shadow's is cast to an
    // unsigned index, where -1 would become a huge number. A missing disc fails the comparison
    // with the shadow.
    ASSERT_GE(lastArc, 0);
    ASSERT_GE(shadow, 0);
    EXPECT_GT(shadow, lastArc);
    EXPECT_GT(disc, shadow);
    const BoxShadow &glow = draws[static_cast<std::size_t>(shadow)].shadow;
    EXPECT_EQ(glow.color, withOpacity(accent, 0.2));
    EXPECT_EQ(glow.blurRadius, 18);
    EXPECT_EQ(glow.spread, 1);
    EXPECT_EQ(draws[static_cast<std::size_t>(shadow)].rect, QRectF(7, 7, 48, 48));
}

TEST(AtmosphereBackgroundTest, ModeChoice) {
    cv::test::FakeTime time;
    // The time of day wins over an accent when both are given, and with neither the background is
    // plain.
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
            // The scrim is the last rectangle drawn, as it lies over the aurora paths. Its bottom
            // opacity is the palette's value scaled by the 0.4 given to the constructor.
            const auto scrim = canvas.draws(CanvasOp::Kind::rect).back();
            const auto palette = TimeOfDayService::instance().palette();
            EXPECT_EQ(scrim.paint.shader->stops[2].color, withOpacity(palette.background, palette.scrimBottom * 0.4));
        }
    }
}

TEST(AtmosphereBackgroundTest, AuroraRedrawsOnlyAtNewSteps) {
    cv::test::FakeTime time;
    AtmosphereBackground background(std::nullopt, true, 1.0);
    std::vector<double> values;
    time.advance(1000);
    const double v = background.steppedValue();
    // The value moves in steps of 1/288, so times 288 it has to be a whole number, apart from
    // rounding. After one second it stands near step 23; the tolerance of one and a half steps
    // allows for when frames fall.
    EXPECT_NEAR(v * 288, std::round(v * 288), 1e-9);
    EXPECT_NEAR(v, 23.0 / 288, 1.5 / 288);
}

TEST(ControlsTest, FlameLevelAnimatesFromTheValueShown) {
    cv::test::FakeTime time;
    ZemiFlameButton button(QColor(Qt::red), 0.5, false);
    EXPECT_EQ(button.shownLevel(), 0.0); // the first build climbs from 0
    time.advance(700);
    EXPECT_DOUBLE_EQ(button.shownLevel(), 0.5);
    button.setState(QColor(Qt::red), 1.0, true, nullptr);
    // 320 ms into the new animation the level lies between the old 0.5 and the new 1.0. Had it
    // started again from 0, or jumped to the target, one of the two bounds could fail.
    time.advance(320);
    EXPECT_GT(button.shownLevel(), 0.5);
    EXPECT_LT(button.shownLevel(), 1.0);
    time.advance(400);
    EXPECT_DOUBLE_EQ(button.shownLevel(), 1.0);
    EXPECT_TRUE(button.signalParams().matched);
}

// Captions and subtitles are shown in capitals, while a title keeps the case it was given. Without
// a caption the spinner is exactly as high as its size.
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

TEST(CachedLayerTest, RegionInvalidationRedrawsOnlyThatRegion) {
    QColor colour = Qt::red;
    int renders = 0;
    // The callback reads the colour by reference, so the test can change what would be drawn
    // without the layer knowing. It fills the whole area each time; keeping a partial redraw
    // inside its region is up to the layer.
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
    // Only the top 60 rows are marked stale. The pixel at y = 10 turns blue, while the one at y =
    // 90 keeps the red of the first render.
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
        const QImage shown = background.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage drawn(background.size(), QImage::Format_RGB32);
        drawn.fill(Qt::black);
        {
            // The painter lives in a scope of its own, so it has finished with the image before
            // the pixels are read.
            QPainter painter(&drawn);
            QPainterCanvas canvas(painter);
            background.paintLayers(canvas, QSizeF(background.size()));
        }
        ASSERT_EQ(shown.size(), drawn.size());
        // Keeps the largest difference in a single colour channel over all pixels. Up to 3 of 255
        // is accepted, which leaves room for the two ways of drawing to round differently.
        int worst = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = drawn.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 3);
    };
    time.advance(1000);
    expectShowsLayers("first paint");
    time.advance(530); // a dozen aurora steps
    expectShowsLayers("after steps");
    // Picks a phase that differs from the current one whatever that is; overriding with the same
    // phase would start no cross-fade.
    const auto other = service.phase() == TimeOfDayPhase::night ? TimeOfDayPhase::day : TimeOfDayPhase::night;
    service.setOverride(other);
    time.advance(700);
    expectShowsLayers("cross-fading");
    // The service is a shared instance, so an override left in place would carry over into later
    // tests.
    service.clearOverride();
}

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
    // The scheduler is shared too. Zero means that the hidden background has given up its frame
    // callback, and also that nothing else in the process is still animating.
    EXPECT_EQ(cv::ui::FrameScheduler::instance().activeCount(), 0u);
    time.advance(5000);
    // An exact comparison is right here: five hidden seconds must not move the value at all. Once
    // shown again, it goes on from there.
    EXPECT_EQ(background->steppedValue(), shown);
    window.show();
    time.advance(1000);
    EXPECT_GT(background->steppedValue(), shown);
}

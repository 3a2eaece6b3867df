/*
 * Checks the two preview layers that lie over the application's page and are driven by debug
 * commands sent to their services. The fixture builds a window with a page, and stack() puts an
 * overlay on top of it. A command to the service makes the overlay show its content, and the tests
 * then look at geometry, mouse hits and visibility. The match preview ends by itself and lets
 * clicks through, whereas the offline preview stays until a tap or a command removes it. Time is
 * advanced by hand, so the durations involve no real waiting.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "support/fake_time.h"
#include "ui/chatkit/widgets/match_celebration.h"
#include "ui/console/previews/match_preview_overlay.h"
#include "ui/console/previews/offline_preview_overlay.h"
#include "ui/runtime/animation_controller.h"

using namespace cv;
using namespace cv::console;

namespace {

// A window with a page under the overlay, as the root stacks them.
class OverlayHost : public ::testing::Test {
protected:
    // Declared before the window so that it is set up first and, as members are destroyed in
    // reverse order, outlasts the widgets and their animations.
    test::FakeTime time;
    QWidget window;
    QWidget *page = new QWidget(&window);
    QWidget *orbit = new QWidget(page);

    void SetUp() override {
        window.resize(1000, 600);
        page->setGeometry(window.rect());
        orbit->setGeometry(450, 100, 100, 100);
    }

    // Setting the parent hides a widget, so show() has to follow it, and raise() puts the overlay
    // above the page. No layout manages it, hence the explicit geometry. The window owns the
    // overlay from here on.
    template <typename T> T *stack(T *overlay) {
        overlay->setParent(&window);
        overlay->setGeometry(window.rect());
        overlay->show();
        overlay->raise();
        window.show();
        return overlay;
    }
};

} // namespace

// With no orbit registered, the celebration still plays, using default colours and filling the
// whole overlay.
TEST_F(OverlayHost, MatchPreviewPlaysOnceWithDefaultsWithoutAnOrbit) {
    debug::MatchPreviewService service;
    auto *overlay = stack(new MatchPreviewOverlay(service));
    EXPECT_EQ(overlay->playingVariant(), 0);
    EXPECT_EQ(overlay->celebration(), nullptr);
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));

    service.runDebugCommand({"like", "1"});
    ASSERT_NE(overlay->celebration(), nullptr);
    EXPECT_EQ(overlay->playingVariant(), 1);
    const auto &params = overlay->celebration()->painterParams();
    EXPECT_EQ(params.own, QColor::fromRgba(0xFF6366F1));
    EXPECT_EQ(params.partner, QColor::fromRgba(0xFFFF6FB5));
    EXPECT_EQ(overlay->celebration()->geometry(), overlay->rect());

    // The two advances add up to 2500 ms: the preview must still run at 1200 and be over by the
    // end.
    time.advance(1200);
    EXPECT_EQ(overlay->playingVariant(), 1);
    time.advance(1300);
    QCoreApplication::processEvents();
    // Objects given to deleteLater() are not reliably removed by processEvents() outside a running
    // event loop, so their deletion events are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(overlay->playingVariant(), 0);
    EXPECT_EQ(overlay->celebration(), nullptr);
}

TEST_F(OverlayHost, MatchPreviewUsesTheRegisteredOrbitAndRestarts) {
    debug::MatchPreviewService service;
    service.registerOrbit(Qt::red, Qt::blue, orbit, 83);
    auto *overlay = stack(new MatchPreviewOverlay(service));

    service.runDebugCommand({"like", "2"});
    // A QPointer turns null when its widget is destroyed, so the check after the second command
    // can see that the old celebration is gone without touching freed memory.
    QPointer<ui::MatchCelebration> first = overlay->celebration();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->painterParams().own, QColor(Qt::red));
    EXPECT_EQ(first->painterParams().variant, 2);
    time.advance(1500);
    EXPECT_GT(overlay->controller()->value(), 0.5);

    // A second like while playing starts again from the beginning.
    service.runDebugCommand({"like", "1"});
    EXPECT_FALSE(first);
    ASSERT_NE(overlay->celebration(), nullptr);
    EXPECT_EQ(overlay->playingVariant(), 1);
    EXPECT_LT(overlay->controller()->value(), 0.01);
    // By now 3000 ms have passed since the first command but only 1500 since the second. Still
    // playing means the end is timed from the restart; another 1000 ms then finishes it.
    time.advance(1500);
    EXPECT_EQ(overlay->playingVariant(), 1);
    time.advance(1000);
    EXPECT_EQ(overlay->playingVariant(), 0);

    // Once the screen is gone the colours fall back to the defaults.
    service.unregisterOrbit(orbit);
    service.runDebugCommand({"like", "1"});
    ASSERT_NE(overlay->celebration(), nullptr);
    EXPECT_EQ(overlay->celebration()->painterParams().own, QColor::fromRgba(0xFF6366F1));
}

TEST_F(OverlayHost, MatchPreviewLetsClicksThroughToThePage) {
    debug::MatchPreviewService service;
    auto *overlay = stack(new MatchPreviewOverlay(service));
    service.runDebugCommand({"like", "1"});
    // childAt() passes over widgets that are transparent for mouse events, so it finds what a
    // click would reach. The point (500, 300) lies below the orbit, which ends at y = 200.
    QWidget *under = window.childAt(QPoint(500, 300));
    EXPECT_TRUE(under == page || under == orbit) << (under ? under->metaObject()->className() : "none");
    EXPECT_NE(overlay, nullptr);
}

TEST_F(OverlayHost, OfflinePreviewShowsTheViewAndATapAnywhereDismissesIt) {
    debug::OfflinePreviewService service;
    // Counts calls of the view factory, to show that repeating the command does not build a second
    // view.
    int built = 0;
    auto *overlay = stack(new OfflinePreviewOverlay(
        [&built](QWidget *parent) {
            ++built;
            auto *view = new QWidget(parent);
            // The real page has controls of its own; the tap must still dismiss.
            new QWidget(view);
            return view;
        },
        service));
    // The view is built on demand: before the first command there is none, and the page beneath
    // still gets the mouse.
    EXPECT_EQ(overlay->view(), nullptr);
    EXPECT_EQ(window.childAt(QPoint(10, 300)), page);

    service.runDebugCommand({"offline", "on"});
    ASSERT_NE(overlay->view(), nullptr);
    EXPECT_EQ(overlay->view()->geometry(), overlay->rect());
    EXPECT_EQ(window.childAt(QPoint(10, 300)), overlay);
    // Showing again keeps the one view.
    service.runDebugCommand({"offline", "show"});
    EXPECT_EQ(built, 1);

    // Where the window would deliver the tap: the overlay, not the view's controls.
    QWidget *target = window.childAt(QPoint(900, 550));
    ASSERT_EQ(target, overlay);
    // mouseClick() expects coordinates relative to the target, so the window position is converted
    // first.
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, QPoint(900, 550)));
    EXPECT_FALSE(service.shown());
    EXPECT_EQ(overlay->view(), nullptr);
    EXPECT_EQ(window.childAt(QPoint(10, 300)), page);

    // It never leaves by itself.
    service.runDebugCommand({"offline"});
    // A full minute of fake time passes, and the preview has to be still there.
    time.advance(60'000);
    EXPECT_TRUE(service.shown());
    EXPECT_NE(overlay->view(), nullptr);
    // Without an argument the command toggles: the previous bare "offline" showed the preview and
    // this one hides it.
    service.runDebugCommand({"offline"});
    EXPECT_EQ(overlay->view(), nullptr);
}

// Layers over the whole window that show nothing are hidden, or every
// animation beneath would repaint them too; a show() while idle is ignored.
TEST_F(OverlayHost, OverlaysAreHiddenWhileTheyShowNothing) {
    debug::MatchPreviewService matchService;
    debug::OfflinePreviewService offlineService;
    auto *match = stack(new MatchPreviewOverlay(matchService));
    auto *offline =
        stack(new OfflinePreviewOverlay([](QWidget *parent) { return new QWidget(parent); }, offlineService));
    EXPECT_FALSE(match->isVisible());
    EXPECT_FALSE(offline->isVisible());
    // The repeated show() imitates a parent or caller that shows its children; with nothing to
    // play or display, the overlays must stay hidden.
    match->show();
    offline->show();
    EXPECT_FALSE(match->isVisible());
    EXPECT_FALSE(offline->isVisible());

    matchService.runDebugCommand({"like", "1"});
    offlineService.runDebugCommand({"offline", "on"});
    EXPECT_TRUE(match->isVisible());
    EXPECT_TRUE(offline->isVisible());
    ASSERT_NE(match->celebration(), nullptr);
    EXPECT_TRUE(match->celebration()->isVisible());

    // Going 100 ms past the duration ends the match preview by itself, while the offline preview
    // needs its "off" command.
    time.advance(MatchPreviewOverlay::kDurationMs + 100);
    offlineService.runDebugCommand({"offline", "off"});
    EXPECT_FALSE(match->isVisible());
    EXPECT_FALSE(offline->isVisible());
}

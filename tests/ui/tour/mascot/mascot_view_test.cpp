/*
 * Runs the mascot widget in a real window under a fake clock and checks what surrounds the motion:
 * frames taken, the place of the layer and the touch area, mouse input and painting. The fixture
 * puts the mascot into a nested box and sends Qt mouse events straight to the touch area, with
 * fake time passing between moves, so drag speeds are exact. An interactive mascot draws on a
 * layer of the window or navigator page and can leave its box, while one without input draws
 * inside its parent. Results are read from the physics, the painter and the layer once
 * time.advance has run the frames.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "support/fake_time.h"
#include "ui/runtime/frame_scheduler.h"
#include "ui/runtime/navigator.h"
#include "ui/tour/mascot/mascot.h"
#include "ui/tour/mascot/mascot_layer.h"

using namespace cv::ui;

namespace {

MascotParams paramsOf(bool interactive, std::function<void()> onFling = nullptr) {
    return MascotParams{.state = MascotState::idle,
                        .variant = 0,
                        .color = QColor(0x8B, 0x5C, 0xF6),
                        .size = 120,
                        .flavor = std::nullopt,
                        .eye = std::nullopt,
                        .motion = std::nullopt,
                        .gaze = std::nullopt,
                        .interactive = interactive,
                        .onFling = std::move(onFling)};
}

// A window with a mascot in a nested box, shown.
class MascotViewTest : public ::testing::Test {
protected:
    // The coordinates in the tests follow from here: the box at (100, 50) plus the mascot at (90,
    // 90) is (190, 140) in the window, and with a side of 120 the body's centre is (250, 200). The
    // last 32 ms let frames run after the window is shown.
    void build(MascotParams params) {
        window = std::make_unique<QWidget>();
        window->resize(600, 400);
        auto *box = new QWidget(window.get());
        box->setGeometry(100, 50, 300, 300);
        mascot = new Mascot(std::move(params), box);
        mascot->move(90, 90);
        window->show();
        time.advance(32);
    }

    // Takes a global position because the touch area moves with the body; the local one is worked
    // out anew for each event. A failed ASSERT leaves this helper but not the test that called it.
    void mouse(QEvent::Type type, QPointF global) {
        QWidget *touch = mascot->touchArea();
        ASSERT_NE(touch, nullptr);
        // Follows Qt's convention: a move names no button but reports the held one, and a release
        // names the button but reports none as held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, touch->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(touch, &event);
    }

    // Drags by `step` every `intervalMs` for `steps` moves, then lets go.
    void drag(QPointF step, int steps, qint64 intervalMs) {
        QPointF at = mascot->touchArea()->mapToGlobal(QPointF(40, 40));
        mouse(QEvent::MouseButtonPress, at);
        for (int i = 0; i < steps; ++i) {
            time.advance(intervalMs);
            at += step;
            mouse(QEvent::MouseMove, at);
        }
        // No time passes between the last move and the release, so the speed is step / intervalMs:
        // 40 px in 16 ms is 2500 px/s.
        mouse(QEvent::MouseButtonRelease, at);
    }

    // Declared before the window and so destroyed after it: the mascot is torn down while the fake
    // clock still exists.
    cv::test::FakeTime time;
    std::unique_ptr<QWidget> window;
    // Not owned here. It goes with its parent widget, or earlier when a test deletes it.
    Mascot *mascot = nullptr;
};

} // namespace

TEST_F(MascotViewTest, HiddenMascotTakesNoFrames) {
    build(paramsOf(false));
    auto &scheduler = FrameScheduler::instance();
    // The scheduler is shared, so a count of 1 also means that nothing else keeps it awake.
    EXPECT_EQ(scheduler.awakeCount(), 1u);
    const double shownClock = mascot->physics().clock;
    EXPECT_GT(shownClock, 0);
    mascot->parentWidget()->hide();
    EXPECT_EQ(scheduler.awakeCount(), 0u);
    EXPECT_FALSE(mascot->paintLayer()->isVisible()) << "the layer hides with the view";
    const auto frames = scheduler.frameCount();
    time.advance(2000);
    EXPECT_EQ(scheduler.frameCount(), frames);
    EXPECT_EQ(mascot->physics().clock, shownClock);
    mascot->parentWidget()->show();
    EXPECT_TRUE(mascot->paintLayer()->isVisible());
    time.advance(100);
    EXPECT_GT(mascot->physics().clock, shownClock);
}

TEST_F(MascotViewTest, LayerFollowsTheBoxAndLeavesWithTheView) {
    build(paramsOf(true));
    QPointer<QWidget> layer = mascot->paintLayer();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->parentWidget(), window.get());
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    // QRect::center rounds down, so the expected centre is taken from a QRect too: it is (249,
    // 199), not (250, 200).
    EXPECT_EQ(layer->geometry().center(), QRect(QPoint(190, 140), QSize(120, 120)).center());
    EXPECT_GT(layer->width(), 120) << "room for the glow and the sparkles";
    EXPECT_EQ(mascot->size(), QSize(120, 120));
    EXPECT_EQ(mascot->sizeHint(), QSize(120, 120));

    // The layer is a child of the window and does not move along with the box, so it has to catch
    // up on the next frame.
    mascot->parentWidget()->move(0, 0);
    time.advance(16);
    EXPECT_EQ(layer->geometry().center(), QRect(QPoint(90, 90), QSize(120, 120)).center());

    delete mascot;
    EXPECT_FALSE(layer) << "the layer goes away with the view";
    // Lets frames run after the deletion, which would reach a mascot still registered with the
    // scheduler.
    time.advance(100);
}

// A mascot that stays in its box draws right above itself in its parent,
// so what is laid over it later (a celebration over the partner's photo)
// covers it instead of being covered.
TEST_F(MascotViewTest, AMascotThatStaysInItsBoxDrawsUnderWhatIsLaidOverIt) {
    build(paramsOf(false));
    QWidget *box = mascot->parentWidget();
    QWidget *layer = mascot->paintLayer();
    EXPECT_EQ(layer->parentWidget(), box);
    auto *cover = new QWidget(box);
    cover->setGeometry(0, 0, 300, 300);
    QPalette palette = cover->palette();
    palette.setColor(QPalette::Window, Qt::red);
    cover->setPalette(palette);
    cover->setAutoFillBackground(true);
    cover->show();
    time.advance(32);
    // Qt keeps sibling widgets in stacking order in children(), the last one on top, so a cover
    // added later lies above the layer.
    const QObjectList &children = box->children();
    EXPECT_EQ(children.indexOf(layer), children.indexOf(mascot) + 1) << "right above the view";
    const QImage shot = window->grab().toImage();
    EXPECT_EQ(shot.pixelColor(250, 200), QColor(Qt::red)) << "the body lies under the cover";
}

TEST_F(MascotViewTest, LayerLivesOnThePageOfANavigator) {
    window = std::make_unique<QWidget>();
    auto *navigator = new Navigator(window.get());
    auto *page = new QWidget(navigator);
    auto *inner = new QWidget(page);
    mascot = new Mascot(paramsOf(true), inner);
    // The host is the navigator's page, not the window, so the layer and the touch area belong to
    // the same page as the mascot.
    EXPECT_EQ(mascotLayerHost(mascot), page);
    EXPECT_EQ(mascot->paintLayer()->parentWidget(), page);
    EXPECT_EQ(mascot->touchArea()->parentWidget(), page);
    // Raised over widgets added to the page later.
    auto *later = new QWidget(page);
    later->show();
    window->show();
    time.advance(32);
    EXPECT_TRUE(isAboveOtherWidgets(mascot->paintLayer()));
}

TEST_F(MascotViewTest, NonInteractiveMascotTakesNoInput) {
    build(paramsOf(false));
    EXPECT_EQ(mascot->touchArea(), nullptr);
    EXPECT_TRUE(mascot->testAttribute(Qt::WA_TransparentForMouseEvents));
    // childAt skips widgets that are transparent for mouse events, so it finds the box although
    // the mascot and its layer lie at this point.
    EXPECT_EQ(window->childAt(250, 200), mascot->parentWidget()) << "clicks pass through to what lies below";
}

TEST_F(MascotViewTest, InteractiveTouchSquareSitsOnTheBody) {
    build(paramsOf(true));
    QWidget *touch = mascot->touchArea();
    ASSERT_NE(touch, nullptr);
    // 120 * 0.66 = 79.2 becomes 79. Centred on the body, the square covers x from 210 to 288 and y
    // from 160 to 238, so (195, 145) below lies inside the mascot but outside its touch area.
    EXPECT_EQ(touch->size(), QSize(79, 79)) << "0.66 of the side";
    EXPECT_EQ(touch->geometry().center(), QRect(QPoint(190, 140), QSize(120, 120)).center());
    EXPECT_EQ(window->childAt(250, 200), touch);
    EXPECT_EQ(window->childAt(195, 145), mascot->parentWidget()) << "the box's corners take no clicks";
    mascot->setParams(paramsOf(false));
    EXPECT_EQ(mascot->touchArea(), nullptr);
}

TEST_F(MascotViewTest, FastReleaseFlingsOnceAndTheMascotComesHome) {
    int flings = 0;
    build(paramsOf(true, [&flings] { ++flings; }));
    drag({40, 0}, 4, 16); // 2500 px/s
    EXPECT_EQ(flings, 1);
    EXPECT_EQ(mascot->physics().phase, MascotRecoveryPhase::flying);
    time.advance(100);
    EXPECT_GT(mascot->physics().offset.x(), 160) << "it flies on past the pointer";
    // Longer than the longest recovery: 2.2 s of flight, 1 s of tremble and 0.95 s of return.
    time.advance(5000);
    EXPECT_EQ(flings, 1);
    EXPECT_EQ(mascot->physics().phase, MascotRecoveryPhase::idle);
    EXPECT_TRUE(mascot->physics().offset.isNull());
    EXPECT_EQ(mascot->touchArea()->geometry().center(), QRect(QPoint(190, 140), QSize(120, 120)).center());
}

TEST_F(MascotViewTest, SlowReleaseSpringsHomeWithoutFling) {
    int flings = 0;
    build(paramsOf(true, [&flings] { ++flings; }));
    drag({5, 0}, 6, 50); // 100 px/s
    EXPECT_EQ(flings, 0);
    EXPECT_EQ(mascot->physics().phase, MascotRecoveryPhase::idle);
    // Six moves of 5 px, still exact because no frame has run since the release.
    EXPECT_NEAR(mascot->physics().offset.x(), 30, 1e-9);
    time.advance(3000);
    EXPECT_TRUE(mascot->physics().offset.isNull());
}

TEST_F(MascotViewTest, TapGigglesWithHappyEyes) {
    build(paramsOf(true));
    const QPointF at = mascot->touchArea()->mapToGlobal(QPointF(40, 40));
    mouse(QEvent::MouseButtonPress, at);
    mouse(QEvent::MouseButtonRelease, at);
    EXPECT_EQ(mascot->painter().tickle, 1.0);
    time.advance(400);
    EXPECT_GT(mascot->painter().tickle, 0.25);
    // The value passes 0.25 at about 0.43 s, between the reads at 0.4 and 0.5 s.
    time.advance(100);
    EXPECT_LT(mascot->painter().tickle, 0.25);
    EXPECT_EQ(mascot->physics().phase, MascotRecoveryPhase::idle);
}

TEST_F(MascotViewTest, StateChangeMorphsAndABackAndForthStartsFromTheTarget) {
    build(paramsOf(false));
    mascot->setState(MascotState::happy);
    time.advance(400);
    EXPECT_EQ(mascot->painter().frame.previous, MascotState::idle);
    EXPECT_GT(mascot->painter().frame.rawBlend, 0.4);
    // The first morph is still under way here. The new one starts from happy with a blend of 0,
    // not from the mixed look on screen.
    mascot->setState(MascotState::idle);
    EXPECT_EQ(mascot->painter().frame.previous, MascotState::happy) << "from the mood it was heading for";
    EXPECT_EQ(mascot->painter().frame.rawBlend, 0.0);
    time.advance(900);
    EXPECT_FALSE(mascot->painter().frame.previous.has_value());
    EXPECT_EQ(mascot->painter().frame.rawBlend, 1.0);
    EXPECT_EQ(mascot->painter().frame.blend, 1.0);
}

TEST_F(MascotViewTest, GazeParameterIsEasedToAndReleased) {
    build(paramsOf(false));
    EXPECT_FALSE(mascot->painter().gaze.has_value()) << "the mood looks by itself";
    mascot->setGaze(QPointF(0, 1));
    time.advance(16);
    ASSERT_TRUE(mascot->painter().gaze.has_value());
    EXPECT_NEAR(mascot->painter().gaze->y(), 0.09, 1e-9);
    time.advance(2000);
    EXPECT_NEAR(mascot->painter().gaze->y(), 1, 1e-3);
    mascot->setGaze(std::nullopt);
    time.advance(2000);
    // Empty again only once the eased gaze is back at rest and the steering has ended.
    EXPECT_FALSE(mascot->painter().gaze.has_value());
}

TEST_F(MascotViewTest, FlingCallbackMayRemoveTheMascot) {
    int flings = 0;
    QPointer<QWidget> layer;
    build(paramsOf(true, [&] {
        ++flings;
        // This runs inside the touch area's release event, so the code that calls it must not use
        // the mascot afterwards.
        delete mascot;
        mascot = nullptr;
    }));
    layer = mascot->paintLayer();
    // Fetched once up front and used for all the events, since `mascot` is null after the release.
    QWidget *touch = mascot->touchArea();
    QPointF at = touch->mapToGlobal(QPointF(40, 40));
    QMouseEvent press(QEvent::MouseButtonPress, touch->mapFromGlobal(at), at, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(touch, &press);
    for (int i = 0; i < 4; ++i) {
        time.advance(16);
        at += QPointF(0, 40);
        QMouseEvent move(QEvent::MouseMove, touch->mapFromGlobal(at), at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(touch, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, touch->mapFromGlobal(at), at, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(touch, &release);
    EXPECT_EQ(flings, 1);
    EXPECT_EQ(mascot, nullptr);
    EXPECT_FALSE(layer);
    // Carries out deletions that were put off with deleteLater. The frames after it would reach
    // anything still scheduled.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    time.advance(100);
}

// The layer repaints only where a frame paints: nothing may lie outside it,
// or the page would keep trails of the old frames.
TEST_F(MascotViewTest, PaintingStaysInsideThePaintedRect) {
    struct Case {
        MascotState state;
        qint64 forMs;
    };
    // Long enough for the sparkles to reach the end of their lives far out.
    const Case cases[] = {{MascotState::celebrating, 4000}, {MascotState::happy, 1500}, {MascotState::sad, 1000}};
    build(paramsOf(false));
    int frames = 0, sparkleFrames = 0;
    for (const auto &c : cases) {
        // The same mascot changes its mood, so the frames of the morph from the last mood are
        // checked as well.
        mascot->setState(c.state);
        for (qint64 ms = 0; ms < c.forMs; ms += 48) {
            time.advance(48);
            QWidget *layer = mascot->paintLayer();
            const QRect painted = mascot->paintedRect();
            QImage image(layer->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // Empty flags leave out the window background and the child widgets, so any visible
            // pixel was painted by the layer itself.
            layer->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
            int outside = 0;
            for (int y = 0; y < image.height(); ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(line[x]) > 1 && !painted.contains(x, y)) ++outside;
            }
            ASSERT_EQ(outside, 0) << static_cast<int>(c.state) << " at " << ms << " ms";
            ++frames;
            if (painted.width() > layer->width() * 3 / 4) ++sparkleFrames;
        }
    }
    // A painted rect that was always the whole layer would pass the check above. These two ask
    // that it exceeds three quarters of the layer's width in some frames and not in others.
    EXPECT_GT(sparkleFrames, 0);
    EXPECT_LT(sparkleFrames, frames) << "frames without sparkles repaint less";
}

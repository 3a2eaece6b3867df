/*
 * Tests the match celebration on two levels: the pure painting functions, compared through a
 * recording canvas, and the overlay widget that plays them over a window. Progress runs from 0 to
 * 1 and determines the fade, the label and the picture. In the widget tests it comes from a fake
 * clock or a controller set by hand, so they advance time explicitly. Pending events must be
 * processed before the tracked orbit is read, and deferred deletes sent before the overlay is
 * gone.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "support/fake_time.h"
#include "ui/chatkit/widgets/match_celebration.h"
#include "ui/runtime/recording_canvas.h"

using namespace cv;
using namespace cv::ui;

TEST(MatchCelebrationPainting, EnvelopeFadesInAndOut) {
    // The fade rises until 0.06, holds until 0.82 and falls to 0 at 1: 0.03 / 0.06 = 0.5, and (1 −
    // 0.91) / 0.18 = 0.5. Progress outside 0 to 1 gives 0.
    const std::pair<double, double> cases[] = {{0, 0},      {0.03, 0.5}, {0.06, 1}, {0.5, 1}, {0.82, 1},
                                               {0.91, 0.5}, {1, 0},      {-0.2, 0}, {1.3, 0}};
    for (const auto &[v, expected] : cases)
        EXPECT_NEAR(celebration::envelope(v), expected, 1e-9) << v;
}

TEST(MatchCelebrationPainting, WithoutAnOrbitCentresOnTheUpperMiddle) {
    const QSizeF size(1000, 600);
    // The fallback centre is half the width and 0.4 of the height, 0.4 × 600 = 240; the fallback
    // radius is 0.18 × 600 = 108. A given orbit replaces both values unchanged.
    EXPECT_EQ(celebration::centerOf(size, std::nullopt), QPointF(500, 240));
    EXPECT_DOUBLE_EQ(celebration::radiusOf(size, std::nullopt), 108);
    const CelebrationOrbit orbit{{300, 100}, 83};
    EXPECT_EQ(celebration::centerOf(size, orbit), QPointF(300, 100));
    EXPECT_DOUBLE_EQ(celebration::radiusOf(size, orbit), 83);
}

TEST(MatchCelebrationPainting, OnlyVariantTwoIsTheSignalLockAndParticlesRepeat) {
    // Unknown numbers, negative ones included, fall into the same style as 0, 1 and 3 instead of
    // being rejected.
    for (int variant : {-1, 0, 1, 3, 42})
        EXPECT_FALSE(celebration::isSignalLock(variant)) << variant;
    EXPECT_TRUE(celebration::isSignalLock(2));
    const auto first = celebration::particles();
    const auto again = celebration::particles();
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].u1, again[i].u1);
        EXPECT_GE(first[i].u1, 0);
        EXPECT_LT(first[i].u1, 1);
        EXPECT_TRUE(first[i].coin == 0 || first[i].coin == 1);
    }
    // The same progress paints the same picture.
    const MatchCelebrationPainter params{
        .progress = 0.3, .own = Qt::red, .partner = Qt::blue, .variant = 1, .orbit = std::nullopt};
    RecordingCanvas a;
    RecordingCanvas b;
    paintMatchCelebration(a, QSizeF(800, 600), params);
    paintMatchCelebration(b, QSizeF(800, 600), params);
    // Must stop the test on a mismatch, because the loop indexes both lists by the length of the
    // first.
    ASSERT_EQ(a.ops().size(), b.ops().size());
    for (std::size_t i = 0; i < a.ops().size(); ++i) {
        const CanvasOp &x = a.ops()[i];
        const CanvasOp &y = b.ops()[i];
        EXPECT_TRUE(x.kind == y.kind && x.p1 == y.p1 && x.radius == y.radius && x.rect == y.rect &&
                    x.startAngle == y.startAngle && x.sweepAngle == y.sweepAngle && x.path == y.path &&
                    x.paint == y.paint)
            << i;
    }
    // Two empty recordings would also compare equal, so something must have been drawn.
    EXPECT_FALSE(a.draws().empty());
}

namespace {

class CelebrationHost : public ::testing::Test {
protected:
    cv::test::FakeTime time;
    QWidget window;
    QWidget *orbit = new QWidget(&window);
    void SetUp() override {
        window.resize(1000, 600);
        // The centre of this square is (450, 150), the point the orbit checks below expect.
        orbit->setGeometry(400, 100, 100, 100);
        window.show();
    }
};

} // namespace

TEST_F(CelebrationHost, PlaysOnceOnTheClockAndRemovesItself) {
    // The overlay deletes itself when it is done, so it is held by a `QPointer`, which then turns
    // null instead of dangling.
    QPointer<MatchCelebration> overlay = MatchCelebration::play(&window, Qt::red, Qt::blue, 1, orbit, 72);
    QSignalSpy finished(overlay.data(), &MatchCelebration::finished);
    EXPECT_EQ(overlay->geometry(), window.rect());
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_DOUBLE_EQ(overlay->opacity(), 0);
    // The run takes 2200 ms, so 1100 ms is a progress of 0.5.
    time.advance(1100);
    QCoreApplication::processEvents(); // the orbit is resolved after layout
    EXPECT_NEAR(overlay->progress(), 0.5, 0.01);
    EXPECT_DOUBLE_EQ(overlay->opacity(), 1);
    ASSERT_TRUE(overlay->orbit().has_value());
    EXPECT_EQ(overlay->orbit()->center, QPointF(450, 150));
    EXPECT_DOUBLE_EQ(overlay->orbit()->radius, 72);
    EXPECT_DOUBLE_EQ(overlay->titleOpacity(), 0); // the label waits for 62 %
    // 1800 / 2200 is about 0.82: the label has appeared and the fade-out is only just due.
    time.advance(700);
    EXPECT_GT(overlay->titleOpacity(), 0.9);
    // Label top: orbit centre + radius + 44, risen by then.
    EXPECT_NEAR(overlay->labelRect().top(), 150 + 72 + 44, 2);
    // 2100 / 2200 is about 0.955, where the fade has dropped to (1 − 0.955) / 0.18, about 0.25,
    // but the end is not yet reported.
    time.advance(300); // 2100 ms
    EXPECT_EQ(finished.count(), 0);
    EXPECT_LT(overlay->opacity(), 0.6);
    time.advance(200);
    EXPECT_EQ(finished.count(), 1);
    // The overlay goes by a deferred delete; no event loop is running here to deliver it, so the
    // test sends it itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(overlay.isNull());
}

TEST_F(CelebrationHost, DismissStopsAtOnce) {
    QPointer<MatchCelebration> overlay = MatchCelebration::play(&window, Qt::red, Qt::blue, 2);
    QSignalSpy finished(overlay.data(), &MatchCelebration::finished);
    time.advance(500);
    overlay->dismiss();
    // The object still exists at this point because its deletion is deferred; a repeated call must
    // not emit `finished` again.
    overlay->dismiss();
    EXPECT_EQ(finished.count(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(overlay.isNull());
    // Runs the clock well past the normal end to show that nothing still scheduled touches the
    // deleted overlay.
    time.advance(3000);
}

TEST_F(CelebrationHost, WithoutATargetTheLabelSitsAtTwoThirdsAndTheOrbitFollowsMoves) {
    // Declared before both overlays, so it outlives them. It is set by hand, which keeps the
    // progress fixed while the orbit moves.
    AnimationController animation(2200);
    MatchCelebration free(&animation, Qt::red, Qt::blue, 1, nullptr, std::nullopt, &window);
    free.setGeometry(window.rect());
    free.show();
    // The label appears only after 0.62, so its position is read at a later progress.
    animation.setValue(0.9);
    QCoreApplication::processEvents();
    EXPECT_FALSE(free.orbit().has_value());
    EXPECT_NEAR(free.labelRect().center().y(), 0.65 * 600, 2);

    MatchCelebration tracked(&animation, Qt::red, Qt::blue, 1, orbit, 72, &window);
    tracked.setGeometry(window.rect());
    tracked.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(tracked.orbit().has_value());
    // A move of one pixel is not worth a repaint; a larger one is followed.
    orbit->move(401, 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(tracked.orbit()->center, QPointF(450, 150));
    // The centre follows to (420 + 50, 130 + 50) = (470, 180).
    orbit->move(420, 130);
    QCoreApplication::processEvents();
    EXPECT_EQ(tracked.orbit()->center, QPointF(470, 180));
    EXPECT_EQ(tracked.painterParams().orbit, tracked.orbit());
}

TEST(MatchCelebrationPainting, GlowsAreBlurredRingsNotBlurredDiscs) {
    // The glows are rings around the orbit: no blurred shape may cover the
    // partner's picture in its centre (the canvas's own tests check that a
    // blurred stroke stays an outline).
    for (const auto &[variant, v] : {std::pair{1, 0.3}, std::pair{1, 0.85}, std::pair{2, 0.2}, std::pair{2, 0.7}}) {
        RecordingCanvas canvas;
        paintMatchCelebration(canvas, QSizeF(800, 600),
                              MatchCelebrationPainter{.progress = v,
                                                      .own = Qt::red,
                                                      .partner = Qt::blue,
                                                      .variant = variant,
                                                      .orbit = CelebrationOrbit{{400, 240}, 80}});
        int blurred = 0;
        for (const CanvasOp &op : canvas.draws()) {
            // Sharp shapes may cover the centre; only blurred ones are restricted.
            if (op.paint.blurSigma <= 0) continue;
            ++blurred;
            if (op.kind == CanvasOp::Kind::path && op.paint.style == Paint::Style::fill)
                EXPECT_FALSE(op.path.contains(QPointF(400, 240))) << "the glow covers the orbit's centre";
            // A filled disc passes only if the orbit's centre lies outside it, that is, further
            // from the disc's own centre than its radius.
            if (op.kind == CanvasOp::Kind::circle && op.paint.style == Paint::Style::fill)
                EXPECT_GT(QLineF(op.p1, QPointF(400, 240)).length(), op.radius) << "a blurred disc over the orbit";
        }
        // Without this the checks above would pass for a picture that has no glow at all.
        EXPECT_GT(blurred, 0) << variant << " " << v;
    }
}

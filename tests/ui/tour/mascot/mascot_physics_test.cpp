/*
 * Checks the mascot's motion model by feeding it clock values by hand, so no widget, timer or real
 * time is involved. A typical test starts a body, ticks it, drags and releases it, then ticks on
 * until a condition holds and reads the public fields. The release speed picks the path: a slow
 * one springs back to the origin, a fast one goes through flying, shocked and returning before it
 * is idle again. Some tests write the clock, phase or velocity directly to reach states that a
 * gesture cannot give.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "ui/tour/mascot/mascot_physics.h"

using namespace cv::ui;

namespace {

constexpr double kFrame = 1.0 / 60;

double length(QPointF p) { return std::hypot(p.x(), p.y()); }

// Ticks every 1/60 s from `physics.clock` until `until` or `stop` holds.
template <typename Stop> void runUntil(MascotPhysics &physics, double until, Stop stop) {
    double now = physics.clock;
    // The stop check comes before the tick, so a condition that already holds costs no frame. The
    // last tick may pass `until` by up to one frame.
    while (now < until && !stop(physics)) {
        now += kFrame;
        physics.tick(now, std::nullopt);
    }
}

// Only a release above 320 px/s comes back in the flying phase. The body has then been dragged 10
// px to the right and the clock stands at 1.0.
MascotPhysics flungAt(QPointF velocity, double size = 120) {
    MascotPhysics physics = MascotPhysics::start(size, std::nullopt);
    physics.tick(1.0, std::nullopt);
    physics.dragStart();
    physics.dragMove({10, 0});
    physics.dragEnd(velocity);
    return physics;
}

} // namespace

TEST(MascotPhysics, FrameStepIsOneSixtiethFirstAndAtMostOneThirtieth) {
    struct Case {
        std::string name;
        double previousTick;
        double now;
        double expectedDt;
    };
    // A zero previousTick counts as no tick yet, so that step is 1/60 s whatever the time is.
    // Otherwise the step is now - previousTick held between 0 and 1/30: 1.016 - 1.0 gives 0.016, a
    // gap of 2 s gives 1/30, and going back by 0.1 s gives 0.
    const Case cases[] = {
        {"first tick", 0, 0.5, 1.0 / 60},        {"previous tick still zero", 0, 0.02, 1.0 / 60},
        {"a normal frame", 1.0, 1.016, 0.016},   {"a long gap", 1.0, 3.0, 1.0 / 30},
        {"a clock that went back", 1.0, 0.9, 0},
    };
    for (const auto &c : cases) {
        // A flight moves the body by exactly velocity * dt in the step.
        MascotPhysics physics = flungAt({1000, 0});
        physics.previousTick = c.previousTick;
        // Phase time is 0 in the tick below, so no time limit can end the flight before the move
        // is measured.
        physics.phaseStart = c.now;
        const double before = physics.offset.x();
        // Friction leaves 5% of the speed after one second and acts before the move. For 1/60 s,
        // 1000 px/s becomes about 951 px/s and the body moves about 15.9 px.
        const double speed = physics.velocity.x() * std::pow(0.05, c.expectedDt);
        physics.tick(c.now, std::nullopt);
        EXPECT_NEAR(physics.offset.x() - before, speed * c.expectedDt, 1e-9) << c.name;
        EXPECT_EQ(physics.clock, c.now) << c.name;
        EXPECT_EQ(physics.previousTick, c.now) << c.name;
    }
}

TEST(MascotPhysics, ReleaseSpeedDecidesBetweenSpringAndFling) {
    struct Case {
        std::string name;
        QPointF velocity;
        bool fling;
        QPointF expectedVelocity;
    };
    // The limit of 320 itself still counts as slow. Speed is the length of the vector: (1800,
    // 2400) is 3000 px/s, so both parts are halved to meet the cap of 1500.
    const Case cases[] = {
        {"slow", {100, 0}, false, {100, 0}},
        {"exactly the limit", {320, 0}, false, {320, 0}},
        {"just faster", {0, -321}, true, {0, -321}},
        {"very fast keeps its direction at 1500", {1800, 2400}, true, {900, 1200}},
    };
    for (const auto &c : cases) {
        MascotPhysics physics = MascotPhysics::start(120, std::nullopt);
        physics.tick(1.0, std::nullopt);
        physics.dragStart();
        physics.dragMove({4, 3});
        EXPECT_EQ(physics.dragEnd(c.velocity), c.fling) << c.name;
        EXPECT_FALSE(physics.dragging) << c.name;
        EXPECT_NEAR(physics.velocity.x(), c.expectedVelocity.x(), 1e-9) << c.name;
        EXPECT_NEAR(physics.velocity.y(), c.expectedVelocity.y(), 1e-9) << c.name;
        EXPECT_EQ(physics.phase, c.fling ? MascotRecoveryPhase::flying : MascotRecoveryPhase::idle) << c.name;
    }
}

TEST(MascotPhysics, SlowReleaseSpringsHome) {
    MascotPhysics physics = MascotPhysics::start(120, std::nullopt);
    physics.tick(1.0, std::nullopt);
    physics.dragStart();
    physics.dragMove({60, -20});
    physics.dragEnd({320, 0});
    // isNull asks for exact zeros, so the spring has to snap to rest at some point instead of
    // creeping ever closer.
    runUntil(physics, 6.0, [](const MascotPhysics &p) { return p.offset.isNull() && p.velocity.isNull(); });
    EXPECT_TRUE(physics.offset.isNull());
    EXPECT_TRUE(physics.velocity.isNull());
    EXPECT_EQ(physics.phase, MascotRecoveryPhase::idle);
}

TEST(MascotPhysics, FlightTrembleAndReturnFollowEachOther) {
    struct Case {
        std::string name;
        QPointF velocity;
        // Set right after the release (flights the gesture alone cannot make).
        std::optional<QPointF> forced;
        double flightAtLeast, flightAtMost;
    };
    // A gesture cannot fly at 50 px/s, which would spring home, nor faster than the cap of 1500,
    // so those two velocities are forced. By friction alone 1500 px/s falls to 75 after 1.0 s and
    // to about 41 after 1.2 s. From 1e6 more than 1300 px/s are left at 2.2 s, so there the time
    // limit has to end the flight.
    const Case cases[] = {
        {"already slow, yet flies for 0.15 s", {400, 0}, QPointF(50, 0), 0.15, 0.15 + 1.0 / 60},
        {"stops by friction", {3000, 0}, std::nullopt, 1.0, 1.2},
        {"a flight that would go on is cut at 2.2 s", {3000, 3000}, QPointF(1e6, 0), 2.2, 2.2 + 1.0 / 60},
    };
    for (const auto &c : cases) {
        MascotPhysics physics = flungAt(c.velocity);
        if (c.forced) physics.velocity = *c.forced;
        const double start = physics.clock;
        runUntil(physics, start + 5, [](const MascotPhysics &p) { return p.phase != MascotRecoveryPhase::flying; });
        // Stops the test here, because the timings below mean nothing if runUntil gave up in
        // another phase.
        ASSERT_EQ(physics.phase, MascotRecoveryPhase::shocked) << c.name;
        EXPECT_GE(physics.clock - start, c.flightAtLeast) << c.name;
        EXPECT_LE(physics.clock - start, c.flightAtMost) << c.name;
        EXPECT_EQ(physics.shock, 1.0) << c.name;

        const double shockStart = physics.clock;
        runUntil(physics, shockStart + 3,
                 [](const MascotPhysics &p) { return p.phase != MascotRecoveryPhase::shocked; });
        ASSERT_EQ(physics.phase, MascotRecoveryPhase::returning) << c.name;
        EXPECT_NEAR(physics.clock - shockStart, 1.0, 1.0 / 60 + 1e-9) << c.name << ": trembles for a second";
        const double expected = std::clamp(length(physics.returnStart) / 700, 0.45, 0.95);
        EXPECT_DOUBLE_EQ(physics.returnDuration, expected) << c.name;

        const double returnStart = physics.clock;
        runUntil(physics, returnStart + 3, [](const MascotPhysics &p) { return p.phase == MascotRecoveryPhase::idle; });
        EXPECT_NEAR(physics.clock - returnStart, physics.returnDuration, 1.0 / 60 + 1e-9) << c.name;
        EXPECT_TRUE(physics.offset.isNull()) << c.name;
        EXPECT_EQ(physics.shock, 0.0) << c.name;
    }
}

TEST(MascotPhysics, ReturnTakesLongerForLongerWaysWithinItsLimits) {
    struct Case {
        double distance;
        double duration;
    };
    // At 700 px/s, 100 px would take 0.14 s and is raised to 0.45. 420 px take 0.6 s, 665 px reach
    // 0.95 s exactly, and 2000 px are cut to that.
    const Case cases[] = {{100, 0.45}, {420, 0.6}, {665, 0.95}, {2000, 0.95}};
    for (const auto &c : cases) {
        MascotPhysics physics = MascotPhysics::start(120, std::nullopt);
        // A clock of 10 and a phase start of 8.9 put the body 1.1 s into the tremble. That is past
        // its one second, so a single updateRecovery switches to returning.
        physics.clock = physics.previousTick = 10;
        physics.phase = MascotRecoveryPhase::shocked;
        physics.phaseStart = 8.9;
        // At phase time 1.1 the tremble is exp(-1.32) of 5.4 px around the origin.
        physics.shockOrigin = {c.distance, 0};
        physics.updateRecovery(kFrame);
        ASSERT_EQ(physics.phase, MascotRecoveryPhase::returning);
        // The tremble left over is about 1.4 px, which changes the duration by 0.002 s and stays
        // within the tolerance.
        EXPECT_NEAR(physics.returnDuration, c.duration, 0.01) << c.distance;
    }
}

TEST(MascotPhysics, GrabbingStopsEveryPhase) {
    for (auto phase : {MascotRecoveryPhase::flying, MascotRecoveryPhase::shocked, MascotRecoveryPhase::returning}) {
        MascotPhysics physics = flungAt({2000, 0});
        // For flying this returns at once without a tick. The later phases are reached by ticking
        // through the earlier ones.
        runUntil(physics, physics.clock + 6, [phase](const MascotPhysics &p) { return p.phase == phase; });
        ASSERT_EQ(physics.phase, phase);
        physics.tick(physics.clock + kFrame, std::nullopt);
        physics.dragStart();
        EXPECT_EQ(physics.phase, MascotRecoveryPhase::idle);
        EXPECT_EQ(physics.shock, 0.0);
        const QPointF held = physics.offset;
        physics.tick(physics.clock + kFrame, std::nullopt);
        physics.tick(physics.clock + kFrame, std::nullopt);
        EXPECT_EQ(physics.offset, held) << "a held mascot stays under the pointer";
        physics.dragMove({5, 5});
        EXPECT_EQ(physics.offset, held + QPointF(5, 5));
        EXPECT_FALSE(physics.dragEnd({100, 0}));
        runUntil(physics, physics.clock + 6, [](const MascotPhysics &p) { return p.offset.isNull(); });
        EXPECT_TRUE(physics.offset.isNull()) << "a slow release springs home from where it is";
    }
}

TEST(MascotPhysics, GazeEasesToTheParentsGazeAndBack) {
    MascotPhysics physics = MascotPhysics::start(120, std::nullopt);
    EXPECT_FALSE(physics.steeringGaze);
    physics.tick(0.1, QPointF(0, 1));
    EXPECT_TRUE(physics.steeringGaze);
    EXPECT_NEAR(physics.gaze.y(), 0.09, 1e-12) << "0.09 of the way per frame";
    // This step lasts 0.02 s yet closes the same 0.09 of what is left, giving 0.1719: the easing
    // goes by ticks, not by time.
    physics.tick(0.12, QPointF(0, 1));
    EXPECT_NEAR(physics.gaze.y(), 0.09 + 0.91 * 0.09, 1e-12);

    // Held, it still looks where the parent says.
    physics.dragStart();
    physics.dragMove({200, 0});
    // After 62 ticks in all, 0.91^62 or about 0.003 of the way is left. The drag of 200 px to the
    // right must not show in x, since the parent's gaze wins over the drag.
    for (int i = 0; i < 60; ++i)
        physics.tick(0.12 + (i + 1) * kFrame, QPointF(0, 1));
    EXPECT_NEAR(physics.gaze.x(), 0, 1e-9);
    EXPECT_NEAR(physics.gaze.y(), 1, 0.01);

    // Without the parameter the gaze drifts back and the steering ends.
    physics.dragEnd({0, 0});
    double now = physics.clock;
    // Bounded, so a gaze that does not settle fails the checks below instead of looping for ever.
    for (int i = 0; i < 200 && physics.steeringGaze; ++i)
        physics.tick(now += kFrame, std::nullopt);
    EXPECT_FALSE(physics.steeringGaze);
    EXPECT_TRUE(physics.gaze.isNull());
}

TEST(MascotPhysics, HeldMascotLooksUpAndAlongTheDrag) {
    MascotPhysics physics = MascotPhysics::start(120, std::nullopt);
    physics.tick(1, std::nullopt);
    physics.dragStart();
    physics.dragMove({2000, 0});
    double now = 1;
    for (int i = 0; i < 120; ++i)
        physics.tick(now += kFrame, std::nullopt);
    EXPECT_NEAR(physics.hold, 1, 1e-6);
    EXPECT_NEAR(physics.gaze.x(), 0.7, 1e-3) << "along the drag, limited";
    EXPECT_NEAR(physics.gaze.y(), -0.6, 1e-3) << "and up";
    EXPECT_GT(physics.holdScale().x() + physics.holdScale().y(), 2.2) << "a held mascot swells";
}

TEST(MascotPhysics, TickleFadesFromATap) {
    MascotPhysics physics = MascotPhysics::start(120, std::nullopt);
    EXPECT_LT(physics.tickle(), 1e-100) << "no tap yet";
    physics.tick(2, std::nullopt);
    physics.tap();
    EXPECT_EQ(physics.tickle(), 1.0);
    physics.tick(2.43, std::nullopt);
    EXPECT_NEAR(physics.tickle(), 0.25, 0.005) << "happy eyes end after about 0.43 s";
}

// The lab's rules without a display: the colour it starts in, swatches and
// the hue bar's colour, the auto-cycle on the application clock, entrance
// previews and the replay of the tour.

#include <gtest/gtest.h>

#include "support/fake_time.h"
#include "ui/mascot_lab/tuli_lab_controller.h"

namespace cv::ui {
namespace {

// Holds what the lab's ports reach: session is read when the lab asks, identityColor once in
// open(). The port and notice lambdas capture this, so a FakeLab is declared before its lab, to
// outlive it.
struct FakeLab {
    std::optional<QColor> identityColor;
    bool session = false;
    int replays = 0;
    QStringList notices;

    std::shared_ptr<TuliLabController> open() {
        TuliLabPorts ports;
        ports.identityColor = identityColor;
        ports.hasSession = [this] { return session; };
        ports.replayTour = [this] { ++replays; };
        auto lab = chat::makeController<TuliLabController>(std::move(ports));
        lab->setNoticeHandler([this](QString message) { notices << message; });
        return lab;
    }
};

QString labelOf(const TuliLabController &lab) { return lab.stateOption().label; }

TEST(TuliLabStart, IdentityColourOrTheDefaultWithItsHue) {
    struct Case {
        const char *name;
        std::optional<QColor> identity;
        quint32 expected;
    };
    // An invalid QColor is treated like no identity at all and gives the default.
    const Case cases[] = {
        {"no identity", std::nullopt, 0xFF6366F1},
        {"identity without a colour", QColor(), 0xFF6366F1},
        {"identity colour", QColor::fromRgba(0xFF10B981), 0xFF10B981},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeLab fake{.identityColor = c.identity, .session = false, .replays = 0, .notices = {}};
        auto lab = fake.open();
        EXPECT_EQ(lab->color().rgba(), c.expected);
        // hslHueF runs from 0 to 1, the lab's hue in degrees.
        EXPECT_NEAR(lab->hue(), QColor::fromRgba(c.expected).hslHueF() * 360, 1e-3);
        EXPECT_EQ(labelOf(*lab), QStringLiteral("Idle"));
        EXPECT_FALSE(lab->cycling());
        EXPECT_FALSE(lab->entrance().has_value());
    }
}

TEST(TuliLabColour, SwatchSetsTheColourExactlyAndItsHue) {
    FakeLab fake;
    auto lab = fake.open();
    // A grey in this list would fail the loop: its hslHueF is -1, so -360 would be expected where
    // the lab gives 0.
    for (const QColor &swatch : tuliLabSwatches()) {
        SCOPED_TRACE(swatch.name().toStdString());
        lab->selectSwatch(swatch);
        EXPECT_EQ(lab->color().rgba(), swatch.rgba());
        EXPECT_NEAR(lab->hue(), swatch.hslHueF() * 360, 1e-3);
    }
    // Pink: a hue near the top of the circle, not wrapped to a negative value.
    lab->selectSwatch(QColor::fromRgba(0xFFE91E63));
    // Red leads and blue is above green: 60 * (30 - 99) / (233 - 30) = -20.4, and 360 more gives
    // 339.6.
    EXPECT_NEAR(lab->hue(), 339.6, 0.1);
    // A grey has no hue: the bar starts at its left end.
    lab->selectSwatch(QColor::fromRgba(0xFF808080));
    EXPECT_EQ(lab->hue(), 0);
}

TEST(TuliLabColour, HueKeepsItsValueAndColoursModulo360AtSaturation07Lightness058) {
    struct Case {
        double hue;
        double colourHue;
        QRgb expected; // 0: only the HSL components are checked
    };
    // At hue 0 the HSL spread is (1 - |2 * 0.58 - 1|) * 0.7 = 0.588, so the channels are 0.58 +
    // 0.294 and 0.58 - 0.294, which times 255 are about 223 and 73. For the colour, 480 wraps to
    // 120 and -60 to 300.
    const Case cases[] = {
        {0, 0, qRgb(223, 73, 73)},   {120, 120, qRgb(73, 223, 73)}, {240, 240, qRgb(73, 73, 223)},
        {360, 0, qRgb(223, 73, 73)}, {480, 120, qRgb(73, 223, 73)}, {-60, 300, 0},
        {200.5, 200.5, 0},
    };
    FakeLab fake;
    auto lab = fake.open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hue);
        lab->setHue(c.hue);
        // The hue stays as set, 480 and -60 included; only the colour made from it wraps.
        EXPECT_EQ(lab->hue(), c.hue);
        const QColor colour = lab->color();
        EXPECT_EQ(colour.alpha(), 255);
        // qRgb sets the alpha to 255, so a real expected colour is never 0.
        if (c.expected) EXPECT_EQ(colour.rgb(), c.expected);
        EXPECT_NEAR(colour.hslHueF() * 360, c.colourHue, 1.0);
        EXPECT_NEAR(colour.hslSaturationF(), 0.7, 0.01);
        EXPECT_NEAR(colour.lightnessF(), 0.58, 0.01);
        EXPECT_EQ(colour.rgba(), tuliLabHueColor(c.hue).rgba());
    }
}

TEST(TuliLabCycle, WalksEveryMoodInOrderEvery1600MsAndBackToIdle) {
    test::FakeTime time;
    FakeLab fake;
    auto lab = fake.open();
    lab->toggleCycle();
    EXPECT_TRUE(lab->cycling());
    // One millisecond short of the period; the literal also pins the value of kCycleMs used below.
    time.advance(1599);
    EXPECT_EQ(labelOf(*lab), QStringLiteral("Idle"));
    // Seven entries for six moods, so that the wrap from Sad to Idle is walked and the round
    // begins again.
    const QStringList walk = {"Talking", "Happy", "Thinking", "Celebrating", "Sad", "Idle", "Talking"};
    QStringList seen;
    time.advance(1);
    seen << labelOf(*lab);
    for (int i = 1; i < walk.size(); ++i) {
        time.advance(TuliLabController::kCycleMs);
        seen << labelOf(*lab);
    }
    EXPECT_EQ(seen, walk);
}

TEST(TuliLabCycle, ATappedMoodMovesTheCycleOnFromThereAndAStopStaysStopped) {
    test::FakeTime time;
    FakeLab fake;
    auto lab = fake.open();
    lab->toggleCycle();
    time.advance(800);
    lab->selectState(4); // Celebrating
    // The tap at 800 ms does not restart the period: the next step still falls at 1600 ms, and it
    // goes from Celebrating to Sad.
    time.advance(800);
    EXPECT_EQ(labelOf(*lab), QStringLiteral("Sad"));
    time.advance(1600);
    EXPECT_EQ(labelOf(*lab), QStringLiteral("Idle"));

    lab->toggleCycle();
    EXPECT_FALSE(lab->cycling());
    // The timer is gone and not just ignored, so a stopped lab leaves nothing on the clock.
    EXPECT_EQ(time.clock().pendingTimers(), 0u);
    time.advance(10 * 1600);
    EXPECT_EQ(labelOf(*lab), QStringLiteral("Idle"));

    // Started again, it runs; disposing the lab ends it.
    lab->toggleCycle();
    // Goes on from Idle, where the stop left it, after a full period.
    time.advance(1600);
    EXPECT_EQ(labelOf(*lab), QStringLiteral("Talking"));
    // Disposed while running, to show that dispose takes the timer down itself.
    lab->dispose();
    EXPECT_EQ(time.clock().pendingTimers(), 0u);
    EXPECT_FALSE(lab->cycling());
}

TEST(TuliLabCycle, OutOfRangeMoodsAreIgnored) {
    FakeLab fake;
    auto lab = fake.open();
    // Not the starting mood, so falling back to index 0 would be noticed.
    lab->selectState(2);
    // -1 and 6 lie right next to the valid range of 0 to 5.
    for (const int index : {-1, 6, 100}) {
        lab->selectState(index);
        EXPECT_EQ(lab->stateIndex(), 2);
    }
}

TEST(TuliLabEntrance, EachSelectionStartsAfreshAndEndsToNone) {
    FakeLab fake;
    auto lab = fake.open();
    lab->selectEntrance(MascotEntrance::portal);
    // The serial tells two previews of the same entrance apart; the value alone is portal both
    // times.
    const int first = lab->entranceSerial();
    EXPECT_EQ(lab->entrance(), MascotEntrance::portal);
    lab->endEntrance();
    EXPECT_FALSE(lab->entrance().has_value());
    lab->selectEntrance(MascotEntrance::portal);
    EXPECT_NE(lab->entranceSerial(), first);
}

TEST(TuliLabReplay, NeedsASessionOtherwiseOnlyTells) {
    struct Case {
        const char *name;
        bool session;
        int replays;
        QStringList notices;
    };
    const Case cases[] = {
        {"signed out", false, 0, {TuliLabController::kNoSession}},
        {"signed in", true, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeLab fake{.identityColor = std::nullopt, .session = c.session, .replays = 0, .notices = {}};
        auto lab = fake.open();
        lab->playTour();
        EXPECT_EQ(fake.replays, c.replays);
        EXPECT_EQ(fake.notices, c.notices);
    }
    // Without ports (a lab built with none) it is the signed-out answer.
    auto bare = chat::makeController<TuliLabController>(TuliLabPorts{});
    QStringList notices;
    bare->setNoticeHandler([&notices](QString message) { notices << message; });
    bare->playTour();
    EXPECT_EQ(notices, QStringList{TuliLabController::kNoSession});
}

} // namespace
} // namespace cv::ui

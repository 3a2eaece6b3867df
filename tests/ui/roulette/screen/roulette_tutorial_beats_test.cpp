// The swipe tutorial's script as a table: for a beat and what happens in
// it, the beat that follows, what the director does for the user and
// whether the pending timer is dropped.

#include <gtest/gtest.h>

#include "ui/roulette/screen/roulette_tutorial_beats.h"

namespace cv::roulette {
namespace {

using Action = RouletteTutorialBeats::Action;
using chat::RouletteState;
using Step = RouletteTutorialBeats::Step;

// What can happen to a beat. Each value stands for one call on the beats under test: the timer
// running out, the controller reporting its state and likes, a new photo count, or a tap.
enum class Event { timer, controller, photoTaps, tap };

// One row of the table: a situation, one event and what must come of it. The state and the two
// likes reach the code only with a controller event, and taps only with a photoTaps event; in the
// other rows they are filler.
struct Case {
    const char *name;
    TutorialBeat beat;
    // The director spun already in the swipe beat (its timer fired).
    bool spunBefore;
    Event event;
    RouletteState state;
    bool likedByMe, likedByPartner;
    // The photo count at the beat's start and at the event.
    int tapsAtEntry, taps;
    Step expected;
    // Whether the spin counts as done after the event. The user's own swipe sets it too: in the
    // swipe beat a controller event with kSearching turns it from false to true.
    bool spunAfter;
};

// A step that only changes the beat. Comparing with it also checks that moving on does not itself
// ask for the timers to be dropped.
Step to(TutorialBeat beat) { return {.moveTo = beat, .action = Action::none, .cancelTimers = false}; }
Step act(Action action) { return {.moveTo = std::nullopt, .action = action, .cancelTimers = false}; }
// Works as the expected value because a default Step has to mean no move, no action and no
// cancelled timer.
const Step kNothing{};
constexpr auto kSearching = RouletteState::searching;
constexpr auto kFound = RouletteState::found;
using B = TutorialBeat;

// Some rows differ in a single value to pin down a rule. In the swipe beat a found partner means
// nothing while spunBefore is false, since it is still the first one, but leads to regroup once it
// is true. In the photos beat a count going from 2 to 3 moves on, while 3 staying 3 does not.
const Case kCases[] = {
    {"intro waits without a timer", B::intro, false, Event::timer, kSearching, false, false, 0, 0, kNothing, false},
    {"intro: a found partner is met", B::intro, false, Event::controller, kFound, false, false, 0, 0, to(B::meet),
     false},
    {"intro: still searching", B::intro, false, Event::controller, kSearching, false, false, 0, 0, kNothing, false},
    {"intro ignores taps", B::intro, false, Event::tap, kSearching, false, false, 0, 0, kNothing, false},
    {"meet: time moves on to photos", B::meet, false, Event::timer, kFound, false, false, 0, 0, to(B::photos), false},
    {"meet: a tap moves on to photos", B::meet, false, Event::tap, kFound, false, false, 0, 0, to(B::photos), false},
    {"photos: time moves on to swipe", B::photos, false, Event::timer, kFound, false, false, 0, 0, to(B::swipe), false},
    {"photos: a switch moves on", B::photos, false, Event::photoTaps, kFound, false, false, 2, 3, to(B::swipe), false},
    {"photos: switches before the beat do not count", B::photos, false, Event::photoTaps, kFound, false, false, 3, 3,
     kNothing, false},
    {"photos ignores taps", B::photos, false, Event::tap, kFound, false, false, 0, 0, kNothing, false},
    {"meet ignores photo switches", B::meet, false, Event::photoTaps, kFound, false, false, 0, 5, kNothing, false},
    {"swipe: time spins for the user", B::swipe, false, Event::timer, kFound, false, false, 0, 0, act(Action::spin),
     true},
    {"swipe: never a second spin", B::swipe, true, Event::timer, kSearching, false, false, 0, 0, kNothing, true},
    {"swipe: the user's swipe drops the timer",
     B::swipe,
     false,
     Event::controller,
     kSearching,
     false,
     false,
     0,
     0,
     {.moveTo = std::nullopt, .action = Action::none, .cancelTimers = true},
     true},
    {"swipe: the first partner still shown", B::swipe, false, Event::controller, kFound, false, false, 0, 0, kNothing,
     false},
    {"swipe: the next partner regroups", B::swipe, true, Event::controller, kFound, false, false, 0, 0, to(B::regroup),
     true},
    {"swipe ignores taps", B::swipe, false, Event::tap, kFound, false, false, 0, 0, kNothing, false},
    {"regroup: time moves on to like", B::regroup, false, Event::timer, kFound, false, false, 0, 0, to(B::like), false},
    {"regroup: a tap moves on to like", B::regroup, false, Event::tap, kFound, false, false, 0, 0, to(B::like), false},
    {"like: time likes for the user", B::like, false, Event::timer, kFound, false, false, 0, 0, act(Action::like),
     false},
    {"like: a mutual like is a match", B::like, false, Event::controller, kFound, true, true, 0, 0, to(B::matched),
     false},
    {"like: a one-sided like is not", B::like, false, Event::controller, kFound, true, false, 0, 0, kNothing, false},
    {"like ignores taps", B::like, false, Event::tap, kFound, false, false, 0, 0, kNothing, false},
    {"matched: time moves on to ready", B::matched, false, Event::timer, kFound, true, true, 0, 0, to(B::ready), false},
    {"matched: a tap moves on to ready", B::matched, false, Event::tap, kFound, true, true, 0, 0, to(B::ready), false},
    {"ready stays: no timer", B::ready, false, Event::timer, kFound, true, true, 0, 0, kNothing, false},
    {"ready stays: taps", B::ready, false, Event::tap, kFound, true, true, 0, 0, kNothing, false},
    {"ready stays: changes", B::ready, false, Event::controller, kSearching, false, false, 0, 0, kNothing, false},
};

TEST(RouletteTutorialBeatsTest, EachBeatAnswersItsEvents) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        RouletteTutorialBeats beats;
        // The spun state is reached through a real timer in the swipe beat. Entering c.beat
        // afterwards must not clear it: "never a second spin" enters swipe twice and still expects
        // no action and spun() true.
        if (c.spunBefore) {
            beats.enter(B::swipe, 0);
            // A failed ASSERT leaves the whole test, so the rows after it do not run.
            ASSERT_EQ(beats.onTimer(), act(Action::spin));
        }
        // The second argument is the baseline for photo switches: onPhotoTaps() is judged against
        // it, not against zero.
        beats.enter(c.beat, c.tapsAtEntry);
        Step step;
        // Without a default branch, a compiler that checks switches over enums can point out an
        // Event added without its call here.
        switch (c.event) {
        case Event::timer:
            step = beats.onTimer();
            break;
        case Event::controller:
            step = beats.onController(c.state, c.likedByMe, c.likedByPartner);
            break;
        case Event::photoTaps:
            step = beats.onPhotoTaps(c.taps);
            break;
        case Event::tap:
            step = beats.onTap();
            break;
        }
        // Compared field by field, so a failure tells which part of the step differs.
        EXPECT_EQ(step.moveTo, c.expected.moveTo);
        EXPECT_EQ(step.action, c.expected.action);
        EXPECT_EQ(step.cancelTimers, c.expected.cancelTimers);
        EXPECT_EQ(beats.spun(), c.spunAfter);
    }
}

TEST(RouletteTutorialBeatsTest, TimersAndTapsBelongToTheirBeats) {
    struct Row {
        TutorialBeat beat;
        // 0 stands for a beat without a timer, in line with the table above, where intro and ready
        // do nothing on a timer event.
        qint64 timerMs;
        bool takesTaps;
    };
    // The beats that take taps here (meet, regroup, matched) are the same ones that move on at
    // Event::tap in the table above, so the two tables have to change together.
    const Row rows[] = {{B::intro, 0, false},     {B::meet, 6500, true},    {B::photos, 9000, false},
                        {B::swipe, 9000, false},  {B::regroup, 6500, true}, {B::like, 9000, false},
                        {B::matched, 6500, true}, {B::ready, 0, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(int(row.beat));
        EXPECT_EQ(tutorialBeatTimerMs(row.beat), row.timerMs);
        EXPECT_EQ(tutorialBeatTakesTaps(row.beat), row.takesTaps);
    }
}

TEST(RouletteTutorialBeatsTest, TheNarrationNamesThePartnerWhereItMeetsThem) {
    // The mixed case shows that the title is upper-cased: Nova has to come out as NOVA.
    const std::optional<QString> nova = QStringLiteral("Nova");
    EXPECT_EQ(tutorialNarration(B::meet, nova).title, QStringLiteral("NOVA"));
    EXPECT_EQ(tutorialNarration(B::regroup, nova).title, QStringLiteral("NOVA"));
    // Without a nickname the title falls back to a fixed word instead of staying empty.
    EXPECT_EQ(tutorialNarration(B::meet, std::nullopt).title, QStringLiteral("SOMEONE"));
    EXPECT_TRUE(tutorialNarration(B::intro, nova).title.isEmpty());
    EXPECT_EQ(tutorialNarration(B::photos, nova).title, QStringLiteral("PHOTOS"));
    EXPECT_EQ(tutorialNarration(B::matched, nova).title, QStringLiteral("IT'S A MATCH"));
    EXPECT_EQ(tutorialNarration(B::ready, nova).title, QStringLiteral("YOU'RE READY"));
    EXPECT_EQ(tutorialNarration(B::like, nova).text, QStringLiteral("Like someone? Tap the flame up top."));
    EXPECT_EQ(tutorialNarration(B::matched, nova).mood, ui::MascotState::celebrating);
    EXPECT_EQ(tutorialNarration(B::like, nova).mood, ui::MascotState::talking);
}

} // namespace
} // namespace cv::roulette

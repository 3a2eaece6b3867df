/*
 * Decides how the swipe tutorial moves from beat to beat and what is said in each. A timer, a
 * controller change, a photo switch or a tap goes in, and a Step comes back for the caller to
 * carry out. The event methods leave the beat as it is: the caller must pass a step's moveTo to
 * enter(), or the next event is judged against the old beat. An empty Step means the event changes
 * nothing now.
 */
#include "ui/roulette/screen/roulette_tutorial_beats.h"

namespace cv::roulette {

using chat::RouletteState;
using ui::MascotState;

// The nickname in capitals is the title of meet and regroup, so "mia" gives "MIA"; with no partner
// it is "SOMEONE". The other beats ignore it, so a changed name alters the narration in those two
// only.
TutorialNarration tutorialNarration(TutorialBeat beat, const std::optional<QString> &partnerNickname) {
    const QString partner = partnerNickname ? partnerNickname->toUpper() : QStringLiteral("SOMEONE");
    switch (beat) {
    case TutorialBeat::intro:
        return {QString(), QStringLiteral("Hold on, let me spin up a zemi for you."), MascotState::thinking};
    case TutorialBeat::meet:
        return {partner, QStringLiteral("Ooh, a new zemi! Everyone here glows just like us."), MascotState::thinking};
    case TutorialBeat::photos:
        return {QStringLiteral("PHOTOS"), QStringLiteral("Your turn: tap their orb to flip through their photos."),
                MascotState::happy};
    case TutorialBeat::swipe:
        return {QStringLiteral("SWIPE"), QStringLiteral("Not feeling it? Swipe the orb sideways to spin again."),
                MascotState::thinking};
    case TutorialBeat::regroup:
        return {partner, QStringLiteral("There we go, a fresh zemi to check out."), MascotState::happy};
    case TutorialBeat::like:
        return {QStringLiteral("LIKE"), QStringLiteral("Like someone? Tap the flame up top."), MascotState::talking};
    case TutorialBeat::matched:
        return {QStringLiteral("IT'S A MATCH"),
                QStringLiteral("You both zemied! When two people like each other it's a match, and you can chat."),
                MascotState::celebrating};
    case TutorialBeat::ready:
        return {QStringLiteral("YOU'RE READY"), QStringLiteral("That's the whole zemi. Want to find real people now?"),
                MascotState::happy};
    }
    // Reached only by a value outside the enum, since each beat returns above. Having no default
    // lets the compiler warn about a new beat that is not handled.
    return {};
}

// Intro waits for the roulette to find someone and ready for a choice on its card, so neither
// moves on by time. Beats that ask the user to act get 9000 ms, the talking ones 6500 ms.
qint64 tutorialBeatTimerMs(TutorialBeat beat) {
    switch (beat) {
    case TutorialBeat::meet:
    case TutorialBeat::regroup:
    case TutorialBeat::matched:
        return RouletteTutorialBeats::kTalkMs;
    case TutorialBeat::photos:
    case TutorialBeat::swipe:
    case TutorialBeat::like:
        return RouletteTutorialBeats::kWaitForUserMs;
    case TutorialBeat::intro:
    case TutorialBeat::ready:
        return 0;
    }
    return 0;
}

// Must name the same beats as onTap(): one listed only here would cover the page with a scrim
// whose taps do nothing.
bool tutorialBeatTakesTaps(TutorialBeat beat) {
    return beat == TutorialBeat::meet || beat == TutorialBeat::regroup || beat == TutorialBeat::matched;
}

void RouletteTutorialBeats::enter(TutorialBeat beat, int photoTaps) {
    _beat = beat;
    // The counter is not reset between beats, so photos keeps its own starting point: entered at
    // 3, it moves on at 4.
    if (beat == TutorialBeat::photos) _photoTapsAtStart = photoTaps;
}

RouletteTutorialBeats::Step RouletteTutorialBeats::onTimer() {
    switch (_beat) {
    case TutorialBeat::meet:
        return {.moveTo = TutorialBeat::photos, .action = Action::none, .cancelTimers = false};
    case TutorialBeat::photos:
        return {.moveTo = TutorialBeat::swipe, .action = Action::none, .cancelTimers = false};
    case TutorialBeat::swipe:
        // No moveTo here: the beat stays swipe until onController() sees the next partner. _spun
        // is set before the caller spins, so a searching state reported during that spin is not
        // taken for the user's swipe. It is never cleared, so at most one spin is asked for.
        if (_spun) return {};
        _spun = true;
        return {.moveTo = std::nullopt, .action = Action::spin, .cancelTimers = false};
    case TutorialBeat::regroup:
        return {.moveTo = TutorialBeat::like, .action = Action::none, .cancelTimers = false};
    // The beat stays like after this step; matched follows once onController() sees both likes.
    case TutorialBeat::like:
        // The like is given for the user.
        return {.moveTo = std::nullopt, .action = Action::like, .cancelTimers = false};
    case TutorialBeat::matched:
        return {.moveTo = TutorialBeat::ready, .action = Action::none, .cancelTimers = false};
    case TutorialBeat::intro:
    case TutorialBeat::ready:
        return {};
    }
    return {};
}

RouletteTutorialBeats::Step RouletteTutorialBeats::onController(RouletteState state, bool likedByMe,
                                                                bool likedByPartner) {
    switch (_beat) {
    case TutorialBeat::intro:
        if (state == RouletteState::found)
            return {.moveTo = TutorialBeat::meet, .action = Action::none, .cancelTimers = false};
        return {};
    // Found counts only after a spin, because the old partner may still be shown when the beat
    // begins. A swipe by the user runs like this: found is ignored, searching sets _spun and drops
    // the timer, the next found moves to regroup.
    case TutorialBeat::swipe: {
        Step step;
        // The user swiped before the timer: it must not spin a second time.
        if (!_spun && state == RouletteState::searching) {
            _spun = true;
            step.cancelTimers = true;
        }
        if (_spun && state == RouletteState::found) step.moveTo = TutorialBeat::regroup;
        return step;
    }
    case TutorialBeat::like:
        if (likedByMe && likedByPartner)
            return {.moveTo = TutorialBeat::matched, .action = Action::none, .cancelTimers = false};
        return {};
    default:
        return {};
    }
}

RouletteTutorialBeats::Step RouletteTutorialBeats::onPhotoTaps(int value) {
    if (_beat == TutorialBeat::photos && value > _photoTapsAtStart)
        return {.moveTo = TutorialBeat::swipe, .action = Action::none, .cancelTimers = false};
    return {};
}

// A tap makes the same move as the beat's timer, only sooner, so a change to one of the two must
// be made in the other.
RouletteTutorialBeats::Step RouletteTutorialBeats::onTap() const {
    switch (_beat) {
    case TutorialBeat::meet:
        return {.moveTo = TutorialBeat::photos, .action = Action::none, .cancelTimers = false};
    case TutorialBeat::regroup:
        return {.moveTo = TutorialBeat::like, .action = Action::none, .cancelTimers = false};
    case TutorialBeat::matched:
        return {.moveTo = TutorialBeat::ready, .action = Action::none, .cancelTimers = false};
    default:
        return {};
    }
}

} // namespace cv::roulette

#pragma once
// The swipe tutorial's script: its eight beats, what each one says, and
// which beat follows on a timer, a change of the roulette, a photo switch or
// a tap. Pure decisions; RouletteTutorialDirector runs the timers and draws.

#include <QString>
#include <optional>

#include "ui/roulette/roulette_state.h"
#include "ui/tour/mascot/mascot_look.h"

namespace cv::roulette {

enum class TutorialBeat { intro, meet, photos, swipe, regroup, like, matched, ready };

struct TutorialNarration {
    // Empty: the bubble has no title.
    QString title;
    QString text;
    ui::MascotState mood = ui::MascotState::idle;
    bool operator==(const TutorialNarration &) const = default;
};

// `partnerNickname`: the partner shown now, if any.
TutorialNarration tutorialNarration(TutorialBeat beat, const std::optional<QString> &partnerNickname);
// How long the beat waits before its timer acts (0: it has no timer).
qint64 tutorialBeatTimerMs(TutorialBeat beat);
// Whether a tap on the dimmed lower area moves the narration on (the scrim
// takes all input then; otherwise input reaches the roulette below).
bool tutorialBeatTakesTaps(TutorialBeat beat);

class RouletteTutorialBeats {
public:
    static constexpr qint64 kTalkMs = 6500;
    static constexpr qint64 kWaitForUserMs = 9000;

    enum class Action { none, spin, like };
    struct Step {
        std::optional<TutorialBeat> moveTo;
        Action action = Action::none;
        // The pending beat timer is dropped (the user did what it would do).
        bool cancelTimers = false;
        bool operator==(const Step &) const = default;
    };

    TutorialBeat beat() const { return _beat; }
    bool spun() const { return _spun; }

    // The beat begins; `photoTaps` is the counter's value now.
    void enter(TutorialBeat beat, int photoTaps);
    // The beat's timer fired.
    Step onTimer();
    Step onController(chat::RouletteState state, bool likedByMe, bool likedByPartner);
    Step onPhotoTaps(int value);
    Step onTap() const;

private:
    TutorialBeat _beat = TutorialBeat::intro;
    bool _spun = false;
    int _photoTapsAtStart = 0;
};

} // namespace cv::roulette

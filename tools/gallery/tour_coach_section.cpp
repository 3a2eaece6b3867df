// The coach, its bubble and skip button, the pointer and the search intro of
// the guided tour, laid over the screens they play on: the coach over the
// dashboard, the pointer and the intro over the identity form.

#include <vector>

#include "domain/models/identity_ui.h"
#include "gallery.h"
#include "gallery_screens.h"
#include "tutorial/tutorial_scope.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/identity/identity_screen.h"
#include "ui/runtime/styled_text.h"
#include "ui/tour/scenes/mascot_bubble.h"
#include "ui/tour/scenes/mascot_coach_overlay.h"
#include "ui/tour/scenes/mascot_pointer.h"
#include "ui/tour/scenes/mascot_search_intro.h"
#include "ui/tour/scenes/mascot_skip_button.h"
#include "ui/tour/scenes/scope_anchor.h"

namespace cv::gallery {
namespace {

// The literals are read as UTF-8, so a title or text may contain characters beyond ASCII. A null
// target gives a step that points at nothing on the screen.
ui::MascotCoachStep coachStep(ui::AnchorKey target, ui::MascotState state, bool wiggle, const char *title,
                              const char *text) {
    ui::MascotCoachStep step;
    step.targetKey = std::move(target);
    step.state = state;
    step.wiggle = wiggle;
    step.title = QString::fromUtf8(title);
    step.text = QString::fromUtf8(text);
    return step;
}

// One coach runs through all its steps on a single dashboard, so the shots depend on each other: a
// tap left out or added shifts every later picture to another step.
void shootCoach(const QColor &accent) {
    auto *screen = new dashboard::DashboardScreen(expiringSampleIdentity(), std::nullopt, {});
    ScreenStage stage(screen);
    tutorial::TutorialScope *scope = scopeOf(screen);
    // Builds the key from the dashboard's scope and an id. The ids have to match the ones the
    // screen uses for its anchors, and the scope is held as a plain pointer, so the keys are of
    // use only while the screen exists.
    auto key = [scope](const char *id) { return ui::scopeAnchorKey(scope, QString::fromUtf8(id)); };
    // The first step has no target of its own; the coach gets the identity anchor as a separate
    // argument below. The four steps also use four different mascot states, so each change of step
    // shows a change of face.
    std::vector<ui::MascotCoachStep> steps{
        coachStep(nullptr, ui::MascotState::happy, true, "This is you",
                  "Your identity lives here until it runs out. Nobody sees more than you show."),
        coachStep(key("roulette"), ui::MascotState::talking, false, "Roulette",
                  "Meet someone new. Tap here when you are ready to spin."),
        coachStep(key("chats"), ui::MascotState::thinking, false, "Chats",
                  "Everyone you matched with waits for you here."),
        coachStep(key("purge"), ui::MascotState::sad, false, "Purge", "Hold this to end your identity at once."),
    };
    auto *coach = new ui::MascotCoachOverlay(
        steps, accent, key("identity"), [] {}, [] {}, true, stage.stage());
    coach->show();
    stage.shoot(1200, QStringLiteral("tour_coach_step1_talk"));
    // Starts at 1 because the first step has been shot already. Three taps lead through four
    // steps, and the last step isn't tapped, so the tour doesn't end under the camera.
    for (int i = 1; i < static_cast<int>(steps.size()); ++i) {
        coach->tapAt(QPointF(4, 700));
        // The short wait catches the change between two steps, the longer one shows the new step
        // at rest. They have to stay in this order, since time only moves forward.
        stage.shoot(160, QStringLiteral("tour_coach_step%1_crossfade").arg(i + 1));
        stage.shoot(1200, QStringLiteral("tour_coach_step%1").arg(i + 1));
    }
}

void shootBubbles(const QColor &accent) {
    // The alignment is a signed position along the bubble's edge: -0.6 puts the tail left of the
    // middle and 0.5 right of it. With no tail the value has no meaning and stays 0.
    const struct {
        ui::BubbleTail tail;
        double align;
        const char *name;
    } tails[] = {{ui::BubbleTail::none, 0, "none"},
                 {ui::BubbleTail::top, -0.6, "top_left"},
                 {ui::BubbleTail::bottom, 0.5, "bottom_right"}};
    for (const auto &t : tails) {
        auto *bubble = new ui::MascotBubble(QStringLiteral("Roulette"),
                                            QStringLiteral("Meet someone new. Tap here when you are ready to spin."),
                                            accent, 320, ui::BubbleTextAlign::start, t.tail, t.align, nullptr);
        gallery::shoot(bubble, QSize(400, 200), QStringLiteral("tour_coach_bubble_tail_%1").arg(t.name));
    }
    // An empty title leaves the text alone in the bubble, and an alignment of 0 puts the tail in
    // the middle above it.
    auto *centred = new ui::MascotBubble(QString(), QStringLiteral("This is where you create your identity."), accent,
                                         320, ui::BubbleTextAlign::center, ui::BubbleTail::top, 0, nullptr);
    gallery::shoot(centred, QSize(400, 160), QStringLiteral("tour_coach_bubble_centred"));
    gallery::shoot(new ui::MascotSkipButton([] {}, false), QSize(160, 80), QStringLiteral("tour_coach_skip_button"));
}

// The same pointer is sent from field to field instead of being rebuilt, because the glide between
// two targets is one of the things to show.
void shootPointer(const QColor &accent) {
    auto *screen = emptyIdentityForm();
    ScreenStage stage(screen);
    tutorial::TutorialScope *scope = scopeOf(screen);
    auto *pointer = new ui::MascotPointer(
        ui::scopeAnchorKey(scope, QStringLiteral("name")), accent, ui::MascotState::talking, [] {}, true, nullptr,
        stage.stage());
    pointer->show();
    stage.shoot(1500, QStringLiteral("tour_coach_pointer_name"));
    pointer->setTarget(ui::scopeAnchorKey(scope, QStringLiteral("avatar")));
    pointer->setState(ui::MascotState::happy);
    // Taken soon after the new target is set, while the pointer is still on its way; the next shot
    // has the same target after it has arrived.
    stage.shoot(300, QStringLiteral("tour_coach_pointer_gliding"));
    stage.shoot(1500, QStringLiteral("tour_coach_pointer_avatar"));
    // Only the target changes here, so the mascot keeps the happy state it was given for the
    // avatar.
    pointer->setTarget(ui::scopeAnchorKey(scope, QStringLiteral("gender")));
    stage.shoot(1800, QStringLiteral("tour_coach_pointer_gender"));
}

void shootSearchIntro(const QColor &accent) {
    auto *screen = emptyIdentityForm();
    ScreenStage stage(screen);
    // Parented to the stage, like the coach and the pointer, so that it lies over the form and is
    // part of the same picture.
    auto *intro = new ui::MascotSearchIntro(
        accent, ui::scopeAnchorKey(scopeOf(screen), QStringLiteral("avatar")), [] {}, stage.stage());
    intro->show();
    // Nothing is called on the intro between the four shots. They follow its own timeline from the
    // flight to the second line, so a change to one wait also moves the moments after it.
    stage.shoot(250, QStringLiteral("tour_coach_search_flying"));
    stage.shoot(550, QStringLiteral("tour_coach_search_arriving"));
    stage.shoot(900, QStringLiteral("tour_coach_search_first_line"));
    stage.shoot(1200, QStringLiteral("tour_coach_search_second_line"));
}

} // namespace

CV_GALLERY_SECTION(tour_coach) {
    // Derived from the same sample identity that shootCoach() puts on the dashboard, so the coach
    // matches the colour of the screen beneath it.
    const QColor accent = IdentityUI::uniqueColor(expiringSampleIdentity());
    shootCoach(accent);
    shootBubbles(accent);
    shootPointer(accent);
    shootSearchIntro(accent);
}

} // namespace cv::gallery

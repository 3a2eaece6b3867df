// The entrance, arrival and farewell scenes of the guided tour at their key
// frames, laid over the screens they play on: the onboarding screen for the
// three entrances, the dashboard for the arrival and the farewell.

#include <functional>
#include <vector>

#include "domain/models/identity_ui.h"
#include "gallery.h"
#include "gallery_screens.h"
#include "tutorial/tutorial_scope.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/kit/orbit_widgets.h"
#include "ui/kit/themes/time_of_day_service.h"
#include "ui/onboarding/onboarding_screen.h"
#include "ui/tour/scenes/mascot_arrival_intro.h"
#include "ui/tour/scenes/mascot_entrance_animation.h"
#include "ui/tour/scenes/mascot_farewell.h"
#include "ui/tour/scenes/scope_anchor.h"

namespace cv::gallery {
namespace {

// Plays one entrance over a fresh onboarding screen and saves it at four moments. The palette is
// read from the time-of-day service during the call, so a caller that wants a fixed look must set
// the override first. The name becomes the middle of each picture's name, as in
// tour_scenes_entrance_rise_late.
void shootEntrance(ui::MascotEntrance entrance, const QString &name) {
    auto *screen = new ui::OnboardingScreen(idleShellServices(), QStringLiteral("token"));
    ScreenStage stage(screen);
    const ui::TimePalette &palette = ui::TimeOfDayService::instance().palette();
    // The onboarding director hides the screen's own orbit while the mascot
    // stands in its place.
    const ui::AnchorKey slot = ui::scopeAnchorKey(scopeOf(screen), QStringLiteral("orbit"));
    // Without a resolved anchor nothing is hidden, and the scene is still built with the empty
    // slot.
    if (slot && slot->widget)
        for (auto *orbit : slot->widget->findChildren<ui::OrbitStage *>())
            orbit->hide();
    new ui::MascotEntranceAnimation(
        entrance, palette.gradientStart, palette.gradientEnd, palette.icon, slot, [] {}, stage.stage());
    // A child widget added to a parent that is already visible stays hidden until it is shown. No
    // pointer was kept, so the scene is found again through its parent.
    for (QWidget *child : stage.stage()->findChildren<ui::MascotEntranceAnimation *>())
        child->show();
    // The clock starts one frame in: 0.2, 0.5 and the end of the 2.2 s.
    const QString base = QStringLiteral("tour_scenes_entrance_") + name;
    // Times are milliseconds from the start, not gaps between shots. The late shot at 1516 falls
    // about 0.68 of the way through, 1500 of 2200, and 2400 lies past the end at 2216, so it
    // catches the finished state.
    stage.shootAt({{16 + 440, base + QStringLiteral("_start")},
                   {16 + 1100, base + QStringLiteral("_middle")},
                   {16 + 1500, base + QStringLiteral("_late")},
                   {2400, base + QStringLiteral("_end")}});
}

} // namespace

// The night override covers just the three entrances and is cleared before the dashboards are
// built. Each scene gets an empty callback, so nothing follows when it finishes.
CV_GALLERY_SECTION(tour_scenes) {
    auto &time = ui::TimeOfDayService::instance();
    time.setOverride(ui::TimeOfDayPhase::night);
    shootEntrance(ui::MascotEntrance::coalesce, QStringLiteral("coalesce"));
    shootEntrance(ui::MascotEntrance::rise, QStringLiteral("rise"));
    shootEntrance(ui::MascotEntrance::portal, QStringLiteral("portal"));
    time.clearOverride();

    const Identity identity = expiringSampleIdentity();
    // Derived from the identity, so both dashboard scenes share one colour.
    const QColor accent = IdentityUI::uniqueColor(identity);
    {
        auto *screen = new dashboard::DashboardScreen(identity, std::nullopt, {});
        ScreenStage stage(screen);
        auto *scene = new ui::MascotArrivalIntro(
            accent, ui::scopeAnchorKey(scopeOf(screen), QStringLiteral("identity")), [] {}, stage.stage());
        scene->show();
        stage.shootAt({{450, QStringLiteral("tour_scenes_arrival_falling")},
                       {1500, QStringLiteral("tour_scenes_arrival_landed")},
                       {2600, QStringLiteral("tour_scenes_arrival_wondering")},
                       {4200, QStringLiteral("tour_scenes_arrival_dashboard")}});
    }
    {
        // A new dashboard keeps anything the arrival left behind out of the farewell pictures.
        auto *screen = new dashboard::DashboardScreen(identity, std::nullopt, {});
        ScreenStage stage(screen);
        auto *scene = new ui::MascotFarewell(
            accent, ui::scopeAnchorKey(scopeOf(screen), QStringLiteral("safe")), [] {}, stage.stage());
        scene->show();
        // The last two shots are only 450 ms apart, against 2250 ms before them.
        stage.shootAt({{300, QStringLiteral("tour_scenes_farewell_gliding")},
                       {1800, QStringLiteral("tour_scenes_farewell_goodbye")},
                       {4050, QStringLiteral("tour_scenes_farewell_leaving")},
                       {4500, QStringLiteral("tour_scenes_farewell_gone")}});
    }
}

} // namespace cv::gallery

// The visual kit: backgrounds, orbit views, small painters, controls,
// toasts, snackbars, dialogs and the window chrome.

#include <QApplication>
#include <QEnterEvent>

#include "gallery.h"
#include "routing/app_router.h"
#include "ui/kit/app_snackbar.h"
#include "ui/kit/app_title_bar.h"
#include "ui/kit/atmosphere_background.h"
#include "ui/kit/confirm_dialogs.h"
#include "ui/kit/control_widgets.h"
#include "ui/kit/fade_switcher.h"
#include "ui/kit/orbit_widgets.h"
#include "ui/kit/painters/background_painters.h"
#include "ui/kit/painters/control_painters.h"
#include "ui/kit/painters/orbit_stage_painters.h"
#include "ui/kit/painters/small_painters.h"
#include "ui/kit/themes/time_of_day_service.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/painter_canvas.h"
#include "ui/update/update_dialog.h"

using namespace cv;
using namespace cv::ui;
using namespace cv::gallery;

// Turns the kit's widgets and painters into named pictures. Each widget is built in a fixed state
// and handed to shoot or shootFull with a canvas size, a name and sometimes a moment to show it
// at, while the bare painters get fixed values through a lambda given to paint. The backgrounds
// also take their look from two shared services, which are set before the widget is built and keep
// their last value afterwards. Widgets whose height follows their text get the text first and are
// measured before they are placed.
CV_GALLERY_SECTION(kit) {
    const QColor violet = argb(0xFF8B5CF6), green = argb(0xFF00E676), cyan = argb(0xFF18FFFF);
    const QSize screen(960, 540);

    // Backgrounds.
    for (auto phase : {TimeOfDayPhase::night, TimeOfDayPhase::day}) {
        // The phase lives in the shared service and not in the widget, so it has to be set before
        // the background is built. Day, the last one, stays in force for the rest of the section.
        TimeOfDayService::instance().setOverride(phase);
        shootFull(new AtmosphereBackground(std::nullopt, true, 1.0), screen,
                  QStringLiteral("atmosphere_time_of_day_%1").arg(TimePalette::forPhase(phase).name), 2000);
    }
    for (int variant : {1, 2, 3}) {
        // Variants are shared state like the phase above. The picture's name is looked up from the
        // same number, so the two cannot drift apart.
        BackgroundVariantService::instance().setVariant(variant);
        shootFull(new AtmosphereBackground(violet, false, 0.4), screen,
                  QStringLiteral("atmosphere_accent_%1").arg(BackgroundVariantService::variantName(variant)));
    }
    // Same arguments as the accent pictures but without a colour. Variant 3, left over from the
    // loop, is still set here.
    shootFull(new AtmosphereBackground(std::nullopt, false, 0.4), screen, QStringLiteral("atmosphere_plain"));
    shootFull(new ZemiBackground(cyan), screen, QStringLiteral("zemi_background"));

    // Orbit views.
    shoot(new OrbitStage(violet, green, 220), QSize(260, 260), QStringLiteral("orbit_stage"));
    {
        auto *stage = new OrbitStage(violet, green, 220);
        stage->setChild(new OrbitThemeIcon(TimePalette::night().icon, violet));
        // Child and collapse are both set before the shot, so this picture differs from the plain
        // stage in these two points alone.
        stage->setCollapse(0.5);
        shoot(stage, QSize(260, 260), QStringLiteral("orbit_stage_half_collapsed"));
    }
    shoot(new OrbitThemeIcon(TimePalette::day().icon, green), QSize(140, 140), QStringLiteral("orbit_theme_icon"));
    shootFull(new OrbitEmptyState(violet, icons::spa, QStringLiteral("No matches yet"), QStringLiteral("safespace")),
              QSize(420, 720), QStringLiteral("orbit_empty_state"));
    shoot(new OrbitSpinner(violet), QSize(120, 120), QStringLiteral("orbit_spinner"));
    // These three fractions are exact in binary, so the cast to int loses nothing and the names
    // end in 0, 50 and 100. A step such as 0.29 could come out one lower.
    for (double p : {0.0, 0.5, 1.0})
        shoot(new OrbitTrashIcon(p), QSize(60, 60), QStringLiteral("orbit_trash_%1").arg(int(p * 100)));

    // Small painters.
    for (bool active : {false, true})
        paint(QSize(52, 52), QStringLiteral("send_button_orbit_%1").arg(active ? "active" : "inactive"),
              [&](Canvas &c, QSizeF s) {
                  // The first value is held at 0.1 in both pictures, which leaves the active flag
                  // as their only difference.
                  paintSendButtonOrbit(c, s, {0.1, violet, active});
              });
    for (bool read : {false, true})
        paint(QSize(18, 11), QStringLiteral("read_status_%1").arg(read ? "read" : "sent"), [&](Canvas &c, QSizeF s) {
            paintReadStatus(c, s, {read, withOpacity(violet, 0.9)});
        });

    // Controls.
    shoot(new RouletteFab(violet), QSize(140, 140), QStringLiteral("roulette_fab"));
    // The three flames are shot at the same moment, 800, so they differ only by their arguments.
    shoot(new ZemiFlameButton(std::nullopt, 0, false), QSize(120, 120), QStringLiteral("flame_none"), 800);
    shoot(new ZemiFlameButton(violet, 0.5, false), QSize(120, 120), QStringLiteral("flame_liked"), 800);
    shoot(new ZemiFlameButton(violet, 1.0, true), QSize(120, 120), QStringLiteral("flame_matched"), 800);
    shoot(new ZemiSpinner(violet, 64, QString::fromUtf8("Switching account…")), QSize(240, 140),
          QStringLiteral("zemi_spinner_caption"));
    shoot(new ZemiSpinner(green, 56), QSize(100, 100), QStringLiteral("zemi_spinner"));
    {
        auto *body = new FadeSwitcher();
        auto *spinner = new QWidget();
        spinner->setFixedSize(72, 72);
        // The holder is passed as parent and owns the spinner under Qt's rules, so no pointer is
        // kept. Its 72 matches the holder's fixed size.
        new ZemiSpinner(violet, 72, {}, spinner);
        body->setChild(QStringLiteral("loading"), spinner);
        shootFull(body, QSize(320, 200), QStringLiteral("fade_switcher_spinner_top_centre"));
    }

    // Toasts and snackbars.
    const struct {
        const char *name;
        ZemiToastData data;
    } toasts[] = {
        {"toast_success", ZemiToastData(QStringLiteral("Profile saved"))},
        {"toast_error", ZemiToastData(QStringLiteral("Could not reach the server"), ZemiToastType::error)},
        {"toast_badge", ZemiToastData(QStringLiteral("New like from Nova"), ZemiToastType::success, green, std::nullopt,
                                      QStringLiteral("NEW"))},
        {"toast_long", ZemiToastData(QStringLiteral("The photo could not be uploaded because the connection dropped. "
                                                    "Check your network and try again in a moment."),
                                     ZemiToastType::error)},
    };
    for (const auto &t : toasts) {
        // As a screen hosts it: along the bottom edge, as high as it asks.
        auto *screenBody = new QWidget();
        auto *toast = new ZemiToast(QMargins(20, 0, 20, 24), screenBody);
        // The text goes in before the geometry is worked out, because the height asked for below
        // has to be the height of this text.
        toast->setData(t.data, [] {});
        const QSize size(480, 200);
        // The top edge is the canvas height less the toast's own height. A toast that asks for 90
        // at width 480 starts at 200 - 90 = 110 and ends exactly at the bottom, 200.
        toast->setGeometry(0, size.height() - toast->heightForWidth(size.width()), size.width(),
                           toast->heightForWidth(size.width()));
        // The host is shot and not the toast, so the empty space above the toast belongs to the
        // picture.
        shootFull(screenBody, size, QString::fromLatin1(t.name));
    }
    shoot(new AppSnackbar(QStringLiteral("Saved"), false, std::nullopt, nullptr), QSize(520, 80),
          QStringLiteral("snackbar"));
    shoot(new AppSnackbar(QStringLiteral("Session expired"), true, std::nullopt, nullptr), QSize(520, 80),
          QStringLiteral("snackbar_error"));
    shoot(new AppSnackbar(QStringLiteral("Location is off"), false, QStringLiteral("SETTINGS"), [] {}), QSize(520, 80),
          QStringLiteral("snackbar_action"));
    {
        auto *bar = new AppSnackbar(QStringLiteral("Location is off, so nearby matches cannot be shown. Turn it on in "
                                                   "the system settings to see people around you."),
                                    false, QStringLiteral("SETTINGS"), [] {});
        // The height is asked for at the same width that is then fixed, so the wrapped lines fit.
        // 480 leaves 40 of the canvas width free.
        bar->setFixedSize(480, bar->heightForWidth(480));
        shoot(bar, QSize(520, 120), QStringLiteral("snackbar_long"));
    }

    // Dialogs.
    shoot(buildConfirmDialog(exitConfirmLook(), [](bool) {}), QSize(460, 420), QStringLiteral("dialog_exit"));
    shoot(buildConfirmDialog(resetFilterConfirmLook(green), [](bool) {}), QSize(460, 420),
          QStringLiteral("dialog_reset_filters"));
    const struct {
        const char *name;
        update::UpdateState state;
        // Byte counts. 12,897,484 of 89,128,960 is 12.3 of 85 MiB, about 14 percent; a total of 0
        // stands for a length that is not known, with 4 MiB received so far.
        qint64 received, total;
    } updates[] = {{"available", update::UpdateState::available, 0, 0},
                   {"downloading", update::UpdateState::downloading, 12'897'484, 89'128'960},
                   {"downloading_unknown_length", update::UpdateState::downloading, 4'194'304, 0},
                   {"installing", update::UpdateState::installing, 0, 0},
                   {"error", update::UpdateState::error, 0, 0}};
    for (const auto &u : updates) {
        auto *dialog = new update::UpdateDialog(QStringLiteral("https://download.example/installer.exe"));
        dialog->preview(u.state, u.received, u.total);
        shoot(dialog, QSize(520, 520), QStringLiteral("dialog_update_%1").arg(u.name));
    }

    // Window chrome and pages.
    {
        auto *bar = new AppTitleBar();
        bar->resize(640, AppTitleBar::kHeight);
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        // A hover is made by hand, as no real pointer is over the bar. sendEvent delivers at once
        // and does not take ownership, so the event can live on the stack and the button has seen
        // it before the shot.
        QApplication::sendEvent(bar->closeButton(), &enter);
        shootFull(bar, QSize(640, AppTitleBar::kHeight), QStringLiteral("title_bar_close_hovered"));
    }
    shootFull(AppRouter::errorPage(QStringLiteral("/nowhere")), screen, QStringLiteral("page_error"));

    // Painters alone, at fixed values.
    paint(QSize(400, 240), QStringLiteral("painter_aurora"), [](Canvas &c, QSizeF s) {
        // The night palette is passed in directly, not fetched through the service whose override
        // was set at the top.
        paintAurora(c, s, {0.25, TimePalette::night()});
    });
    paint(QSize(400, 240), QStringLiteral("painter_mesh_prism"), [&](Canvas &c, QSizeF s) {
        paintMesh(c, s, {0.25, violet, 3});
    });
    paint(QSize(62, 62), QStringLiteral("painter_fab_orbital"), [&](Canvas &c, QSizeF s) {
        paintFabOrbital(c, s, {0.1, violet});
    });
    paint(QSize(64, 64), QStringLiteral("painter_zemi_spinner"), [&](Canvas &c, QSizeF s) {
        paintZemiSpinner(c, s, {violet, 1.0, 0.5});
    });
}

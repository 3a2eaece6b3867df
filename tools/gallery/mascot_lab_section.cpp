// The mascot lab in a few moods and colours, with the cycle running and each
// entrance preview half-way through.

#include <QApplication>

#include "gallery.h"
#include "ui/mascot_lab/tuli_lab_screen.h"

using namespace cv;
using namespace cv::gallery;

namespace {

ui::TuliLabScreen *lab(std::optional<QColor> identityColor = std::nullopt) {
    ui::TuliLabPorts ports;
    ports.identityColor = identityColor;
    ports.hasSession = [] { return false; };
    ports.replayTour = [] {};
    return new ui::TuliLabScreen(std::move(ports));
}

// Runs the lab on screen frame by frame, so scenes that wait for a frame
// before they start are really `ms` in when the picture is taken.
void runShown(ui::TuliLabScreen *screen, qint64 ms) {
    QWidget host;
    host.resize(kScreenSize);
    screen->setParent(&host);
    screen->setGeometry(host.rect());
    host.show();
    for (qint64 t = 0; t < ms; t += 16) {
        screen->controller().flushNotifications();
        advance(16);
        QApplication::processEvents();
    }
    screen->setParent(nullptr);
}

void shootLab(ui::TuliLabScreen *screen, const QString &name, qint64 ms = 600) {
    runShown(screen, ms);
    shootScreenInWindow(screen, name, 16);
}

} // namespace

CV_GALLERY_SECTION(mascot_lab) {
    shootLab(lab(), QStringLiteral("mascot_lab_idle_default"));

    auto *happy = lab(QColor::fromRgba(0xFF10B981));
    happy->controller().selectState(2);
    shootLab(happy, QStringLiteral("mascot_lab_happy_identity_colour"));

    auto *celebrating = lab();
    celebrating->controller().selectSwatch(ui::tuliLabSwatches()[2]);
    celebrating->controller().selectState(4);
    shootLab(celebrating, QStringLiteral("mascot_lab_celebrating_pink_swatch"));

    auto *sad = lab();
    sad->controller().setHue(200);
    sad->controller().selectState(5);
    sad->controller().toggleCycle();
    shootLab(sad, QStringLiteral("mascot_lab_sad_hue_cycle_on"), 400);

    auto *thinking = lab();
    thinking->controller().selectSwatch(ui::tuliLabSwatches()[5]);
    thinking->controller().selectState(3);
    shootLab(thinking, QStringLiteral("mascot_lab_thinking_amber"));

    for (const ui::TuliLabEntranceOption &option : ui::tuliLabEntranceOptions()) {
        auto *preview = lab();
        preview->controller().selectSwatch(ui::tuliLabSwatches()[1]);
        preview->controller().selectEntrance(option.entrance);
        shootLab(preview, QStringLiteral("mascot_lab_entrance_") + option.label.toLower() + "_midway", 1100);
    }
}

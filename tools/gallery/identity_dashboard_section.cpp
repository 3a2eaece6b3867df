// The identity creation page and the dashboard in their main states, and the
// painters behind them, with fixed data and fakes.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>

#include "gallery.h"
#include "gallery_screens.h"
#include "ui/dashboard/dashboard_orbit_painter.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/identity/identity_painters.h"
#include "ui/identity/identity_screen.h"
#include "ui/kit/gallery_tile.h"
#include "ui/kit/image_gallery_editor.h"
#include "util/async.h"
#include "util/date_time.h"

using namespace cv;
using namespace cv::gallery;

namespace {

// The identity is taken by value because the coroutine sleeps before returning it; a reference to
// the caller's object could be dead by then.
QCoro::Task<std::optional<Identity>> createdAfter(qint64 ms, Identity identity) {
    co_await delay(ms);
    co_return identity;
}
QCoro::Task<std::optional<Identity>> noIdentity() { co_return std::nullopt; }
QCoro::Task<QStringList> noPhotos(int) { co_return QStringList(); }
QCoro::Task<QStringList> onePhoto(QString path) { co_return QStringList{path}; }

// The sample person with ghost mode on and location sharing off. The temporary dashboards keep
// these settings, and the permanent one flips both to show the opposite.
Identity ada(const QString &duration) {
    Identity identity = sampleIdentity(duration);
    identity.ghostMode = true;
    identity.shareLocation = false;
    return identity;
}

// A form whose create request answers after `answerMs` (long: still submitting);
// its picker hands over `photo` when given.
identity::IdentityScreen *identityScreen(qint64 answerMs, const QString &photo = QString()) {
    identity::IdentityScreenPorts ports;
    // Without a photo the picker answers with an empty list, as if the dialog had been cancelled.
    if (photo.isEmpty())
        ports.form.pickImages = noPhotos;
    else
        ports.form.pickImages = [photo](int) { return onePhoto(photo); };
    ports.form.getIdentity = noIdentity;
    // Sends back the identity the form itself put together, with only an id added, so what follows
    // a submit shows the values that were filled in.
    ports.form.createIdentity = [answerMs](Identity made, QStringList, std::optional<Coordinates>) {
        made.id = QStringLiteral("gallery-identity");
        return createdAfter(answerMs, made);
    };
    // Moving on to the dashboard does nothing, so the form stays in place to be pictured after a
    // successful create.
    ports.enterDashboard = [](QWidget *, const Identity &, const std::optional<QString> &) {};
    return new identity::IdentityScreen(ports);
}

// A portrait picture written to `dir`, as the file picker hands it over.
QString pickedPhoto(const QTemporaryDir &dir) {
    QImage image(QSize(600, 800), QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor(0xF9, 0x73, 0x16));
    sky.setColorAt(1, QColor(0x4C, 0x1D, 0x95));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.drawEllipse(QPointF(300, 330), 130, 130);
    // The shape reaches down to 840, 40 past the lower edge of the picture, so it runs off the
    // image like shoulders below the head.
    painter.drawRoundedRect(QRectF(100, 520, 400, 320), 160, 160);
    painter.end();
    const QString path = dir.filePath(QStringLiteral("picked.png"));
    image.save(path);
    return path;
}

// The strip reads picked files off the UI thread: wait for the main tile.
void awaitMainTile(identity::IdentityScreen *screen) {
    QElapsedTimer waited;
    waited.start();
    // The tile itself may not exist yet, so a null tile counts as still loading.
    auto loaded = [screen] {
        ui::GalleryTile *tile = screen->galleryEditor()->tile(0);
        return tile && tile->hasPicture();
    };
    // This wait uses real time and leaves the gallery's clock alone. After ten seconds it gives up
    // without an error, and the shot is then taken with whatever the strip shows.
    while (!loaded() && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Expects a newly built form, because the two interests are toggled rather than set.
void fill(identity::IdentityController *form) {
    form->setNickname(QStringLiteral("Nova"));
    form->setGender(QStringLiteral("W"));
    form->toggleZemi(ZemiType::talk);
    form->toggleZemi(ZemiType::flirt);
    form->setAge(27);
    form->setDuration(QStringLiteral("ONE_NIGHT"));
    // The screen hears of it before the clock moves, as in a running program.
    form->flushNotifications();
}

} // namespace

CV_GALLERY_SECTION(identity_dashboard) {
    shootScreen(identityScreen(1'000'000), "identity_create_empty");

    auto *filled = identityScreen(1'000'000);
    fill(filled->controller());
    shootScreen(filled, "identity_create_filled", 1600);

    // A photo picked through the file dialog: the avatar and the strip's main tile show it.
    {
        // The folder and the picture in it are deleted at the end of this block, so picking,
        // loading and shooting all have to happen inside it.
        QTemporaryDir folder;
        const QString photo = pickedPhoto(folder);
        auto *picked = identityScreen(1'000'000, photo);
        fill(picked->controller());
        // The pick runs detached. Handling events lets it finish, the flush tells the screen about
        // the new photo, and only then is there a tile worth waiting for.
        startDetached(picked->controller()->pickImages(), QStringLiteral("gallery pick"));
        QCoreApplication::processEvents();
        picked->controller()->flushNotifications();
        awaitMainTile(picked);
        shootScreen(picked, "identity_create_picked_photo", 1600);
    }

    auto *custom = identityScreen(1'000'000);
    fill(custom->controller());
    custom->controller()->setCustomColor(QStringLiteral("#22c55e"));
    custom->controller()->toggleSettings();
    custom->controller()->setGhostMode(true);
    // The flush inside fill came before these changes, so they need one of their own.
    custom->controller()->flushNotifications();
    shootScreen(custom, "identity_create_custom_colour_settings_open", 1600);

    // The whole column at once, with a photo-less form fully set.
    auto *whole = identityScreen(1'000'000);
    fill(whole->controller());
    whole->controller()->setCustomColor(QStringLiteral("#22c55e"));
    whole->controller()->toggleSettings();
    whole->controller()->flushNotifications();
    // 1560 is more than twice the usual screen height of 720, which leaves room for the column
    // without scrolling.
    shootFull(whole, QSize(1280, 1560), "identity_create_whole_column", 1600);

    // The create request takes 1,000,000 ms to answer, over sixteen minutes, against a shot at
    // 1600, so the form is still submitting when pictured.
    auto *submitting = identityScreen(1'000'000);
    fill(submitting->controller());
    submitting->handleSubmit();
    shootScreen(submitting, "identity_create_submitting", 1600);

    auto *failed = identityScreen(1'000'000);
    fill(failed->controller());
    // The toast is raised directly, with no request behind it, so this picture does not depend on
    // how a failure is reported.
    failed->showToast(QStringLiteral("Server unavailable. Please check your connection and try again."));
    shootScreenInWindow(failed, "identity_create_error_toast", 1600);

    // A delay of zero lets the create request succeed right after the submit, which is what sets
    // off the implosion.
    auto *imploding = identityScreen(0);
    fill(imploding->controller());
    // The page gets its time to settle before the submit, so the 560 given to the shot counts from
    // the submit and not from the page's first appearance.
    advance(1600);
    imploding->handleSubmit();
    shootScreen(imploding, "identity_create_implosion", 560);

    Identity temporary = ada(QStringLiteral("ONE_NIGHT"));
    // 11 h 42 min 7 s is 42,127 s, or 42,127,000 ms, counted from the current clock; three
    // different numbers make the hours, minutes and seconds easy to tell apart.
    temporary.expiresAt = DateTime::fromMs(nowMs() + (11 * 3600 + 42 * 60 + 7) * 1000LL, true);
    shootScreen(new dashboard::DashboardScreen(temporary, std::nullopt, {}), "dashboard_temporary", 1000);

    // No end date is set on this one, in contrast to the two temporary identities around it.
    Identity permanent = ada(QStringLiteral("LIFETIME"));
    permanent.nickname = QStringLiteral("Orion");
    permanent.gender = QStringLiteral("M");
    permanent.zemis = {ZemiType::gaming};
    permanent.ghostMode = false;
    permanent.shareLocation = true;
    permanent.customColor = QStringLiteral("#f59e0b");
    shootScreen(new dashboard::DashboardScreen(permanent, QStringLiteral("notice"), {}),
                "dashboard_permanent_with_notice", 1000);

    Identity ending = ada(QStringLiteral("ONE_NIGHT"));
    // 240,000 ms plus 31,000 ms leaves 4 min 31 s, for the look of a countdown about to run out.
    ending.expiresAt = DateTime::fromMs(nowMs() + 4 * 60'000 + 31'000, true);
    shootScreen(new dashboard::DashboardScreen(ending, std::nullopt, {}), "dashboard_last_minutes", 1000);

    const QColor violet = ui::argb(0xFF8B5CF6);
    // The painters from here on get a fixed progress or none at all, so their pictures do not
    // depend on the clock.
    paint(QSize(140, 140), "identity_avatar_ring", [violet](ui::Canvas &canvas, QSizeF size) {
        identity::paintIdentityAvatarRing(canvas, size, {.progress = 0.15, .color = violet});
    });
    paint(QSize(48, 48), "identity_submit_loader", [violet](ui::Canvas &canvas, QSizeF size) {
        identity::paintIdentitySubmitLoader(canvas, size, {.progress = 0.3, .color = violet});
    });
    // The sizes add up to 58 by 58: the 38 square and 20 more in each direction.
    paint(QSize(38, 38) + QSize(20, 20), "identity_add_photo", [violet](ui::Canvas &canvas, QSizeF size) {
        identity::paintIdentityAddPhoto(canvas, size, {.color = violet});
    });
    // Four moments of one animation, with the orbit phase held still so that only the progress
    // differs. The names end in 20, 50, 62 and 85; the fraction is cut off, so adding 0.625 would
    // reuse the name ending in 62.
    for (double p : {0.2, 0.5, 0.62, 0.85}) {
        paint(QSize(320, 240), QStringLiteral("identity_implosion_%1").arg(int(p * 100)),
              [violet, p](ui::Canvas &canvas, QSizeF size) {
                  identity::paintIdentityOrbitImplosion(canvas, size,
                                                        {.progress = p, .color = violet, .orbitPhase = 0.1});
              });
    }
    paint(QSize(184, 184), "dashboard_orbit", [violet](ui::Canvas &canvas, QSizeF size) {
        dashboard::paintDashboardOrbit(canvas, size, {.progress = 0.2, .color = violet});
    });
}

// Living with an identity: the edit page, the expired page as it dissolves
// and the purge page idle, held and destroying, with fakes that never answer.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>

#include "gallery.h"
#include "gallery_screens.h"
#include "ui/identity/edit_identity_screen.h"
#include "ui/identity/identity_expired_screen.h"
#include "ui/identity/identity_purge_screen.h"
#include "ui/kit/gallery_tile.h"
#include "ui/kit/image_gallery_editor.h"
#include "util/async.h"
#include "util/deferred.h"

using namespace cv;
using namespace cv::gallery;

namespace {

QCoro::Task<std::optional<QString>> token() { co_return QStringLiteral("gallery-token"); }
QCoro::Task<bool> neverAnswers() {
    // The awaited object lives in the coroutine's own frame and is handed to nobody, so nothing
    // can resolve it and the purge stays under way.
    Deferred<bool> pending;
    co_return co_await pending;
}

// Forgetting the identity and replacing the page do nothing, so the expired and purge pages remain
// in place to be shot however far their sequence has run.
identity::IdentityEndPorts ports() {
    identity::IdentityEndPorts p;
    p.accessToken = token;
    p.purgeIdentity = neverAnswers;
    p.forgetIdentity = [] {};
    p.replaceAll = [](const QString &, const QVariant &) {};
    return p;
}

// QColor takes only the red, green and blue from such a number, here 34, 197 and 94; the colour is
// opaque whatever the leading byte says.
const QColor kAccent(0xFF22C55E);

// Same pattern as the purge: the save is held open from within, which keeps the edit page in its
// saving state.
QCoro::Task<std::optional<Identity>> saveNever() {
    Deferred<std::optional<Identity>> pending;
    co_return co_await pending;
}
// Unlike saveNever, this one does answer: it finishes at once with false, meaning the photo was
// not cancelled.
QCoro::Task<bool> cancelNever() { co_return false; }
QCoro::Task<QStringList> noPick(int) { co_return QStringList(); }
QCoro::Task<QStringList> pickNow(QStringList files) { co_return files; }

// A square picture written to `dir`, as the file picker hands it over.
QString pictureIn(const QTemporaryDir &dir, const QString &name, const QColor &top, const QColor &bottom) {
    QImage image(QSize(600, 600), QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, top);
    sky.setColorAt(1, bottom);
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.drawEllipse(QPointF(300, 250), 120, 120);
    // Ends at 680, 80 below the picture's edge, so the figure is cut off at the bottom.
    painter.drawRoundedRect(QRectF(120, 420, 360, 260), 140, 140);
    painter.end();
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

// Replaces the sample's photo list with the given one; an empty list gives a profile without
// photos.
Identity nova(const QStringList &photos) {
    Identity identity = sampleIdentity();
    identity.ghostMode = true;
    identity.imageUrls = photos;
    return identity;
}

// Waits (in real time: pictures decode off the UI thread) for the first `count` tiles.
void awaitTiles(identity::EditIdentityScreen *screen, int count) {
    QElapsedTimer waited;
    waited.start();
    // Tiles are checked in order and the first one that is missing or still without a picture ends
    // the check, so a partly filled strip keeps the wait going.
    auto loaded = [screen, count] {
        for (int i = 0; i < count; ++i) {
            ui::GalleryTile *tile = screen->galleryEditor()->tile(i);
            if (!tile || !tile->hasPicture()) return false;
        }
        return true;
    };
    // Gives up after ten real seconds and lets the shot go ahead with the tiles as they are.
    while (!loaded() && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The edit page over a save that never answers.
identity::EditIdentityScreen *editScreen(const Identity &identity) {
    identity::EditIdentityScreenPorts ports;
    ports.form.pickImages = noPick;
    ports.form.updateIdentity = [](Identity, QStringList, QStringList, std::optional<Coordinates>) {
        return saveNever();
    };
    ports.form.cancelPendingPhoto = [](QString) { return cancelNever(); };
    return new identity::EditIdentityScreen(identity, ports);
}

} // namespace

CV_GALLERY_SECTION(identity_manage) {
    shootScreenInWindow(editScreen(nova({})), "identity_edit_no_photos");
    {
        // Must outlive the loading below: the pictures are deleted together with the folder when
        // the block ends.
        QTemporaryDir folder;
        const QString first =
            pictureIn(folder, QStringLiteral("a.png"), QColor(0xF9, 0x73, 0x16), QColor(0x4C, 0x1D, 0x95));
        const QString second =
            pictureIn(folder, QStringLiteral("b.png"), QColor(0x06, 0xB6, 0xD4), QColor(0x1E, 0x3A, 0x8A));
        Identity withReview = nova({});
        // One photo awaiting review and one rejected, next to the two picked below, put the
        // different kinds of tile into a single picture.
        withReview.pendingImages = {{QStringLiteral("r1"), QString(), PhotoReviewStatus::pendingReview},
                                    {QStringLiteral("r2"), QString(), PhotoReviewStatus::rejected}};
        // Ports of its own instead of editScreen, whose picker comes back empty; this one returns
        // both files at once.
        identity::EditIdentityScreenPorts ports;
        ports.form.pickImages = [first, second](int) { return pickNow({first, second}); };
        ports.form.updateIdentity = [](Identity, QStringList, QStringList, std::optional<Coordinates>) {
            return saveNever();
        };
        auto *photos = new identity::EditIdentityScreen(withReview, ports);
        // The order matters: the pick has to finish and the screen has to be told before the two
        // tiles can start loading.
        startDetached(photos->controller()->pickImages(), QStringLiteral("gallery pick"));
        QCoreApplication::processEvents();
        photos->controller()->flushNotifications();
        awaitTiles(photos, 2);
        shootScreen(photos, "identity_edit_photos_and_review", 1200);
    }
    auto *saving = editScreen(nova({}));
    saving->controller()->setCustomColor(QStringLiteral("#f59e0b"));
    saving->controller()->toggleSettings();
    // Delivers the colour and the opened settings before the submit, so the page shows them while
    // the save hangs.
    saving->controller()->flushNotifications();
    saving->handleSubmit();
    shootScreen(saving, "identity_edit_custom_colour_saving", 1200);
    auto *shortName = editScreen(nova({}));
    // Two letters are too few for the form, so the submit ends in a toast and not in a save.
    shortName->controller()->setNickname(QStringLiteral("No"));
    shortName->handleSubmit();
    shootScreen(shortName, "identity_edit_short_name_toast", 800);

    // Three moments of the same sequence, each on a new page, so that each time counts from that
    // page's own start.
    shootScreenInWindow(new identity::IdentityExpiredScreen(kAccent, ports()), "identity_expired_start", 200);
    shootScreen(new identity::IdentityExpiredScreen(kAccent, ports()), "identity_expired_texts", 2300);
    shootScreen(new identity::IdentityExpiredScreen(kAccent, ports()), "identity_expired_fading_black", 3500);

    shootScreenInWindow(new identity::IdentityPurgeScreen(kAccent, ports()), "identity_purge_idle");
    // This page and the next go through the same steps; only the time differs. At 1100 the hold is
    // still running, and by 2300 it has completed and the purge, which gets no answer, is under
    // way.
    auto *holding = new identity::IdentityPurgeScreen(kAccent, ports());
    holding->controller()->startPurging();
    holding->controller()->flushNotifications();
    shootScreen(holding, "identity_purge_holding", 1100);
    auto *destroying = new identity::IdentityPurgeScreen(kAccent, ports());
    destroying->controller()->startPurging();
    destroying->controller()->flushNotifications();
    shootScreen(destroying, "identity_purge_destroying", 2300);
}

#include "gallery_screens.h"

#include <QApplication>
#include <QPalette>
#include <algorithm>

#include "gallery.h"
#include "tutorial/tutorial_scope.h"
#include "ui/blocked/blocked_users_screen.h"
#include "ui/identity/identity_screen.h"
#include "util/date_time.h"
#include "util/deferred.h"

namespace cv::gallery {

namespace {

// The form's requests are never made here; they answer empty.
template <typename T> QCoro::Task<T> empty() { co_return T{}; }

// Answers that never come.
template <typename T> QCoro::Task<T> pending() {
    // Static, so there is one per answer type and it outlives the coroutines suspended on it.
    static Deferred<T> never;
    co_return co_await never;
}
QCoro::Task<void> pendingVoid() {
    static Deferred<void> never;
    co_await never;
}

using Listing = std::optional<QList<BlockedUser>>;
QCoro::Task<Listing> answerList(Listing users) { co_return users; }
QCoro::Task<bool> answerUnblock() { co_return true; }

} // namespace

Identity sampleIdentity(const QString &duration) {
    Identity identity;
    identity.id = QStringLiteral("gallery-identity");
    identity.nickname = QStringLiteral("Nova");
    identity.gender = QStringLiteral("W");
    identity.age = 27;
    identity.zemis = {ZemiType::talk, ZemiType::flirt};
    identity.duration = duration;
    return identity;
}

Identity expiringSampleIdentity() {
    Identity identity = sampleIdentity();
    // Counted from the clock at the moment of the call: 9 h 12 min is 33,120 s, or 33,120,000 ms.
    // Moving the clock afterwards shortens what is left.
    identity.expiresAt = DateTime::fromMs(nowMs() + (9 * 3600 + 12 * 60) * 1000LL, true);
    return identity;
}

tutorial::TutorialScope *scopeOf(QWidget *screen) { return screen->findChild<tutorial::TutorialScope *>(); }

identity::IdentityScreen *emptyIdentityForm() {
    identity::IdentityScreenPorts ports;
    ports.form.pickImages = [](int) { return empty<QStringList>(); };
    ports.form.getIdentity = [] { return empty<std::optional<Identity>>(); };
    ports.form.createIdentity = [](Identity, QStringList, std::optional<Coordinates>) {
        return empty<std::optional<Identity>>();
    };
    ports.enterDashboard = [](QWidget *, const Identity &, const std::optional<QString> &) {};
    return new identity::IdentityScreen(ports);
}

QWidget *blockedUsersPage(const QStringList &nicknames) {
    QList<BlockedUser> users;
    for (const QString &nickname : nicknames) {
        BlockedUser user;
        // The count before appending gives each user a different id: the first gets "a", the
        // second "b".
        user.identityUuid = QString(QChar(static_cast<char16_t>(u'a' + users.size())));
        user.nickname = nickname;
        users << user;
    }
    ui::BlockedUsersPorts ports;
    const Listing list = users;
    // The lambda keeps its own copy, since the page may ask after this function has returned.
    ports.fetch = [list] { return answerList(list); };
    ports.unblock = [](QString) { return answerUnblock(); };
    return new ui::BlockedUsersScreen(QColor::fromRgba(0xFFF472B6), ports);
}

ui::ShellServices idleShellServices() {
    ui::ShellServices services;
    services.accessToken = [] { return pending<std::optional<QString>>(); };
    services.signInWithGoogle = [] { return pending<std::optional<AuthResponse>>(); };
    services.logout = [] { return pendingVoid(); };
    return services;
}

ScreenStage::ScreenStage(QWidget *screen) {
    _stage.setAutoFillBackground(true);
    QPalette ground = _stage.palette();
    ground.setColor(QPalette::Window, QColor(0x09, 0x09, 0x0F));
    _stage.setPalette(ground);
    _stage.resize(kScreenSize);
    // Parented before the stage is shown, so that showing the stage shows the screen too. From
    // here the stage owns the screen and deletes it along with itself.
    screen->setParent(&_stage);
    screen->setGeometry(_stage.rect());
    _stage.show();
    advance(1000);
    QApplication::processEvents();
}

void ScreenStage::shoot(qint64 ms, const QString &name) {
    // In frame-sized steps so repaints keep up with the clock.
    for (qint64 t = 0; t < ms; t += 16) {
        // The last step is cut to what remains: 40 ms runs as 16, 16 and 8, so the clock lands
        // exactly on the asked moment.
        advance(std::min<qint64>(16, ms - t));
        QApplication::processEvents();
    }
    QApplication::processEvents();
    save(_stage.grab().toImage(), name);
}

void ScreenStage::shootAt(const std::vector<std::pair<qint64, QString>> &frames) {
    qint64 at = 0;
    for (const auto &[ms, name] : frames) {
        // Times count from the call, so only the difference is advanced: frames at 100 and 250
        // move the clock by 100, then 150. Each move is a single jump, without the small steps
        // that shoot takes.
        advance(ms - at);
        at = ms;
        QApplication::processEvents();
        save(_stage.grab().toImage(), name);
    }
}

} // namespace cv::gallery

// The blocked users screen in its main states, over a fake list.

#include "gallery.h"
#include "ui/blocked/blocked_users_screen.h"
#include "util/async.h"

using namespace cv;
using namespace cv::gallery;

namespace {

const QColor kAccent = QColor::fromRgba(0xFFF472B6);
using Listing = std::optional<QList<BlockedUser>>;

QCoro::Task<Listing> answerList(Listing users) { co_return users; }
// Waits on a Deferred that nothing in these shots completes, which holds the screen in its loading
// state for the picture.
QCoro::Task<Listing> neverList(Deferred<Listing> never) { co_return co_await never; }
QCoro::Task<bool> neverUnblock(Deferred<bool> never) { co_return co_await never; }

BlockedUser blocked(const QString &id, const QString &nickname, std::optional<QString> gender) {
    BlockedUser user;
    user.identityUuid = id;
    user.nickname = nickname;
    user.gender = std::move(gender);
    return user;
}

// The two optional layers mean different things. An empty outer one gives a fetch that never
// answers, while Listing() is a filled outer layer around an empty answer, which is the failed
// load. A Listing around an empty QList is a load that worked and found nobody.
ui::BlockedUsersScreen *screen(std::optional<Listing> list) {
    ui::BlockedUsersPorts ports;
    if (list) {
        // The lambda captures its own copy, because fetch can run after this function has returned
        // and its parameter is gone.
        const Listing answer = *list;
        ports.fetch = [answer] { return answerList(answer); };
    } else {
        ports.fetch = [] { return neverList(Deferred<Listing>()); };
    }
    ports.unblock = [](QString) { return neverUnblock(Deferred<bool>()); };
    return new ui::BlockedUsersScreen(kAccent, ports);
}

} // namespace

CV_GALLERY_SECTION(blocked) {
    shootScreenInWindow(screen(std::nullopt), QStringLiteral("blocked_loading"));
    shootScreenInWindow(screen(Listing(QList<BlockedUser>{
                            blocked("a", "Nightowl", QStringLiteral("W")), blocked("b", "Quasar", std::nullopt),
                            blocked("c", "Ember_with_a_long_nickname", QStringLiteral("D"))})),
                        QStringLiteral("blocked_content"));
    shootScreenInWindow(screen(Listing(QList<BlockedUser>{})), QStringLiteral("blocked_empty"));
    shootScreenInWindow(screen(Listing()), QStringLiteral("blocked_failed"));
}

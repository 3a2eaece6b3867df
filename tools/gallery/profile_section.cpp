// The real-person profile: loading, a failed read with its retry, and the
// form with photos under review, a short name and a save under way.

#include "gallery.h"
#include "ui/profile/profile_screen.h"
#include "util/async.h"
#include "util/deferred.h"

using namespace cv;
using namespace cv::gallery;

namespace {

// The load is taken by value, so the coroutine frame holds its own copy and the caller's temporary
// may go before the task is read.
QCoro::Task<ProfileLoad> loadNow(ProfileLoad load) { co_return load; }
// The Deferred lives in the coroutine's own frame and nothing completes it, so the task stays
// suspended at the await and the screen keeps its loading state. The co_return below is not
// reached; it satisfies the return type.
QCoro::Task<ProfileLoad> neverLoads() {
    Deferred<bool> pending;
    co_await pending;
    co_return ProfileLoad{};
}
QCoro::Task<std::optional<Profile>> neverSaves() {
    Deferred<bool> pending;
    co_await pending;
    co_return std::nullopt;
}

Profile stored() {
    Profile profile;
    profile.name = QStringLiteral("Ada Lovelace");
    profile.age = 36;
    PendingImage pending;
    pending.uuid = QStringLiteral("r1");
    pending.url = QStringLiteral("https://cdn.example/p.jpg");
    pending.status = PhotoReviewStatus::pendingReview;
    profile.pendingImages = {pending};
    return profile;
}

// Only the load varies between shots. Saving hangs on neverSaves, so a submitted form stays in its
// saving state for the shot.
profile::ProfileScreenPorts ports(std::function<QCoro::Task<ProfileLoad>()> load) {
    profile::ProfileScreenPorts p;
    p.controller.load = std::move(load);
    p.controller.save = [](QString, std::optional<qint64>, QStringList, QStringList) { return neverSaves(); };
    p.controller.currentIdentity = [] {
        Identity identity;
        identity.nickname = QStringLiteral("Nightowl");
        identity.customColor = QStringLiteral("#f59e0b");
        return std::optional<Identity>(identity);
    };
    return p;
}

} // namespace

CV_GALLERY_SECTION(profile) {
    shootScreenInWindow(new profile::ProfileScreen(ports(neverLoads)), "profile_loading");
    // A ProfileLoad with nothing set stands for the failed read, so this shot depends on the
    // struct's default status.
    shootScreen(new profile::ProfileScreen(ports([] { return loadNow(ProfileLoad{}); })), "profile_load_failed");
    shootScreenInWindow(new profile::ProfileScreen(ports([] {
                            return loadNow({ProfileLoad::Status::loaded, stored()});
                        })),
                        "profile_form");
    auto *saving = new profile::ProfileScreen(ports([] { return loadNow({ProfileLoad::Status::loaded, stored()}); }));
    // The loaded profile has to reach the form before it is submitted, and the second flush after
    // handleSubmit delivers the saving state before the shot.
    saving->controller().flushNotifications();
    saving->handleSubmit();
    saving->controller().flushNotifications();
    shootScreen(saving, "profile_saving");
}

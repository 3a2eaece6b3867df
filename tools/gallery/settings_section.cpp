// The settings family: the settings hub in an identity's colour and in white,
// a legal page before it hands over to the browser, and the accounts screen
// with one, three and an exporting account list.

#include "gallery.h"
#include "ui/kit/zemi_toast.h"
#include "ui/settings/accounts_screen.h"
#include "ui/settings/legal_screen.h"
#include "ui/settings/settings_screen.h"
#include "util/async.h"
#include "util/deferred.h"

using namespace cv;
using namespace cv::gallery;

namespace {

// The Deferred lives in the coroutine's own frame and nobody else gets hold of it, so it is never
// resolved and the co_await never resumes. Whoever waits for the answer stays in its busy state,
// which is what a still picture needs.
QCoro::Task<bool> neverAnswers() {
    Deferred<bool> pending;
    co_return co_await pending;
}
QCoro::Task<void> nothing() { co_return; }
// The bool is only there to wait on. The co_return is never reached but gives the coroutine its
// result type.
QCoro::Task<AccountArchive> neverBuilt() {
    Deferred<bool> pending;
    co_await pending;
    co_return AccountArchive{};
}

settings::SettingsPorts settingsPorts() {
    settings::SettingsPorts p;
    p.deleteAccount = neverAnswers;
    p.signOut = nothing;
    p.showLogin = [] {};
    return p;
}

// Both lambdas keep their own copy of the list, and the first id counts as the active account.
// With an empty list value(0) yields an empty string, so the optional would still hold a value.
settings::AccountsPorts accountsPorts(QStringList ids) {
    settings::AccountsPorts p;
    p.accounts = [ids] { return ids; };
    p.activeAccount = [ids] { return std::optional<QString>(ids.value(0)); };
    p.switchTo = [](QString) { return nothing(); };
    p.addAccount = nothing;
    p.removeAccount = [](QString) { return nothing(); };
    p.buildArchive = neverBuilt;
    p.shareFile = [](QString) { return neverAnswers(); };
    // Returns a null pointer as the result of writing; buildArchive never completes, so no archive
    // is produced to pass in here.
    p.writeArchive = [](const AccountArchive &, QString *) { return std::shared_ptr<void>(); };
    return p;
}

// QColor's constructor for a packed value ignores the alpha byte and gives an opaque colour.
const QColor kAccent(0xFF22C55E);

} // namespace

CV_GALLERY_SECTION(settings) {
    shootScreenInWindow(new settings::SettingsScreen(
                            kAccent, [] {}, settingsPorts()),
                        "settings_identity_colour");
    shootScreen(new settings::SettingsScreen(
                    Qt::white, [] {}, settingsPorts()),
                "settings_white");
    // 120 ms is early enough to catch the screen while it is still coming in.
    shootScreen(new settings::SettingsScreen(
                    kAccent, [] {}, settingsPorts()),
                "settings_entrance", 120);
    shootScreenInWindow(new settings::LegalScreen(kAccent, LegalPageKind::terms, nullptr), "legal_terms");

    shootScreenInWindow(new settings::AccountsScreen(kAccent, accountsPorts({"ada@example.com"})), "accounts_one");
    shootScreen(new settings::AccountsScreen(
                    kAccent, accountsPorts({"ada@example.com", "grace@example.com", "linus@example.com"})),
                "accounts_three");
    auto *exporting = new settings::AccountsScreen(kAccent, accountsPorts({"ada@example.com", "grace@example.com"}));
    // The export suspends in neverBuilt() and so is still running when the picture is taken.
    // Flushing afterwards delivers the controller's pending change before the shot; flushing
    // before the start would leave the busy state unannounced.
    startDetached(exporting->exportData(), QStringLiteral("gallery export"));
    exporting->controller().flushNotifications();
    shootScreen(exporting, "accounts_exporting", 800);
}

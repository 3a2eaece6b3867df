/*
 * Stores the tour record as one key in the account's scoped preferences, where the key's presence
 * is the whole state. Reading is synchronous, while writing and removing run as detached tasks.
 */
#include "app/wiring/tour_wiring.h"

#include <memory>

#include "data/services/core/injector.h"
#include "data/services/storage/scoped_prefs.h"
#include "tutorial/tutorial.h"
#include "util/async.h"

namespace cv {

namespace {

QString tourSeenKey() { return QString::fromLatin1(tutorial::kTourSeenKey); }

// The task owns its reference to the preferences, since nobody awaits it and the caller has
// returned by the time it ends.
QCoro::Task<void> writeTourSeen(std::shared_ptr<ScopedPrefs> prefs) {
    co_await prefs->setString(tourSeenKey(), QStringLiteral("1"));
}

QCoro::Task<void> removeTourSeen(std::shared_ptr<ScopedPrefs> prefs) { co_await prefs->remove(tourSeenKey()); }

} // namespace

bool isTourSeen(Injector &locator) {
    // Without the account's preferences there is nobody to show it to.
    if (!locator.isRegistered<ScopedPrefs>()) return true;
    // Only presence counts: the stored "1" is not compared, so resetting the record means removing
    // the key, not writing another value.
    return locator.get<ScopedPrefs>()->getString(tourSeenKey()).has_value();
}

void markTourSeen(Injector &locator) {
    if (!locator.isRegistered<ScopedPrefs>()) return;
    startDetached(writeTourSeen(locator.get<ScopedPrefs>()), QStringLiteral("Tour seen"));
}

void forgetTourSeen(Injector &locator) {
    if (!locator.isRegistered<ScopedPrefs>()) return;
    startDetached(removeTourSeen(locator.get<ScopedPrefs>()), QStringLiteral("Forget tour seen"));
}

} // namespace cv

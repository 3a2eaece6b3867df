// The linked devices screen in its main states, over a fake device list.

#include "gallery.h"
#include "ui/devices/devices_screen.h"
#include "util/async.h"

using namespace cv;
using namespace cv::gallery;

namespace {

// Shoots the linked devices screen while loading, with a list, during a removal and after a failed
// fetch. A small factory builds the screen from ports backed by coroutines, which either answer at
// once or wait on a Deferred that nothing completes. The state of a shot thus follows from the
// answer chosen for it.
const QColor kAccent = QColor::fromRgba(0xFFA78BFA);
using Listing = std::optional<QList<DeviceInfo>>;

QCoro::Task<Listing> answerList(Listing devices) { co_return devices; }
QCoro::Task<Listing> neverList(Deferred<Listing> never) { co_return co_await never; }
QCoro::Task<bool> neverRevoke(Deferred<bool> never) { co_return co_await never; }
QCoro::Task<void> noSignOut() { co_return; }

// Uses the one date for both the first link and the last sighting.
DeviceInfo device(const QString &id, const QString &manufacturer, const QString &model, const QString &platform,
                  const QString &osVersion, const QString &linked, bool current) {
    DeviceInfo info;
    info.deviceId = id;
    info.deviceManufacturer = manufacturer;
    info.deviceModel = model;
    info.platform = platform;
    info.osVersion = osVersion;
    info.firstLinkedAt = DateTime::parse(linked);
    info.lastSeen = DateTime::parse(linked);
    info.isCurrent = current;
    return info;
}

// Covers the current device, a model name too long for its row, and a device without maker, model
// or system version.
QList<DeviceInfo> sample() {
    return {device("a1", "Dell", "XPS 15 9530", "windows", "10.0 (Build 22631)", "2025-03-07T10:00:00Z", true),
            device("b2", "Lenovo", "ThinkPad X1 Carbon Gen 11 with a very long model name", "windows",
                   "10.0 (Build 19045)", "2024-11-21T10:00:00Z", false),
            device("c3", "", "", "linux", "", "2024-06-02T10:00:00Z", false)};
}

// The two optionals mean different things: an empty outer one never answers, while a set outer one
// with an empty inner one answers without a list.
ui::DevicesScreen *screen(std::optional<Listing> list) {
    ui::DevicesPorts ports;
    if (list) {
        const Listing answer = *list;
        ports.fetch = [answer] { return answerList(answer); };
    } else {
        ports.fetch = [] { return neverList(Deferred<Listing>()); };
    }
    ports.revoke = [](QString) { return neverRevoke(Deferred<bool>()); };
    ports.signOut = noSignOut;
    return new ui::DevicesScreen(kAccent, ports);
}

} // namespace

CV_GALLERY_SECTION(devices) {
    shootScreenInWindow(screen(std::nullopt), QStringLiteral("devices_loading"));
    shootScreenInWindow(screen(Listing(sample())), QStringLiteral("devices_list"));
    {
        auto *busy = screen(Listing(sample()));
        // Gives the fetched list a chance to arrive before a device is removed from it.
        QCoreApplication::processEvents();
        // The revoke port never answers, so the removal is still under way when the shot is taken.
        startDetached(busy->controller().remove(sample().at(1)), QStringLiteral("Gallery removal"));
        shootScreenInWindow(busy, QStringLiteral("devices_busy"));
    }
    // Listing() is wrapped as a given answer that holds no list, unlike the bare nullopt of the
    // loading shot.
    shootScreenInWindow(screen(Listing()), QStringLiteral("devices_failed"));
}

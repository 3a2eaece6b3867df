#include "ui/devices/devices_controller.h"

#include "data/services/core/logger.h"
#include "ui/devices/device_labels.h"
#include "util/async.h"

namespace cv::ui {

namespace {
const QString kRemoveFailed = QStringLiteral("Could not remove device.");
const QString kRemoved = QStringLiteral("Device removed.");
} // namespace

void DevicesController::start() { startDetached(_refresh(), QStringLiteral("Device list")); }

void DevicesController::retry() {
    if (_load != Load::failed) return;
    _load = Load::loading;
    notifyListeners();
    startDetached(_refresh(), QStringLiteral("Device list"));
}

QCoro::Task<bool> DevicesController::_refresh() {
    const LifetimeToken token = lifetimeToken();
    std::optional<QList<DeviceInfo>> listed;
    try {
        if (_ports.fetch) listed = co_await _ports.fetch();
    } catch (...) {
        Logger::error(QStringLiteral("Device list failed"), currentExceptionText());
    }
    if (!stillLive(token)) co_return false;
    if (listed) {
        sortDevices(*listed);
        _devices = *listed;
        _load = Load::ready;
    } else if (_load != Load::ready) {
        // Never an empty list in place of one that could not be read.
        _load = Load::failed;
    }
    notifyListeners();
    co_return listed.has_value();
}

QCoro::Task<void> DevicesController::remove(DeviceInfo device) {
    if (_busy || _load != Load::ready || !_ports.revoke) co_return;
    const LifetimeToken token = lifetimeToken();
    // Kept in this frame: the sign-out runs even after the screen is gone.
    const std::function<QCoro::Task<void>()> signOut = _ports.signOut;
    _busy = true;
    notifyListeners();
    bool revoked = false;
    try {
        revoked = co_await _ports.revoke(device.deviceId);
    } catch (...) {
        Logger::error(QStringLiteral("Device removal failed"), currentExceptionText());
    }
    if (revoked && device.isCurrent) {
        // The sign-out replaces every page, this one included; it runs to its
        // end even when the page is gone.
        if (signOut) co_await signOut();
        co_return;
    }
    if (!stillLive(token)) co_return;
    if (!revoked) {
        _busy = false;
        notifyListeners();
        _showToast(kRemoveFailed, true);
        co_return;
    }
    // The device is gone whatever the list says: drop it at once, then read
    // the list again.
    _devices.removeIf([&device](const DeviceInfo &shown) { return shown.deviceId == device.deviceId; });
    notifyListeners();
    co_await _refresh();
    if (!stillLive(token)) co_return;
    _busy = false;
    notifyListeners();
    _showToast(kRemoved, false);
}

void DevicesController::_showToast(const QString &message, bool error) {
    if (_toast) _toast(message, error);
}

} // namespace cv::ui

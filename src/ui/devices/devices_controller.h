#pragma once
// The linked devices screen's state: the account's devices as the server
// lists them, and removing one. Removing another device revokes it and lists
// again; removing this one signs out through the one sign-out there is.

#include <QList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/account/device_info.h"
#include "ui/runtime/safe_controller.h"

namespace cv::ui {

struct DevicesPorts {
    // None (or a failure) when the list could not be read.
    std::function<QCoro::Task<std::optional<QList<DeviceInfo>>>()> fetch;
    // True when the server revoked the device.
    std::function<QCoro::Task<bool>(QString deviceId)> revoke;
    // This device was removed: sign out and show the login.
    std::function<QCoro::Task<void>()> signOut;
};

class DevicesController : public chat::SafeController {
public:
    enum class Load { loading, failed, ready };

    Load load() const { return _load; }
    const QList<DeviceInfo> &devices() const { return _devices; }
    // A removal runs; the cards take no taps.
    bool isBusy() const { return _busy; }

    void setToastHandler(std::function<void(QString message, bool error)> handler) { _toast = std::move(handler); }

    void retry();
    // After the confirmation. Nothing while another removal runs.
    QCoro::Task<void> remove(DeviceInfo device);

protected:
    void start() override;

private:
    template <typename T, typename... A> friend std::shared_ptr<T> chat::makeController(A &&...args);
    explicit DevicesController(DevicesPorts ports) : _ports(std::move(ports)) {}

    // True when the list was read.
    QCoro::Task<bool> _refresh();
    void _showToast(const QString &message, bool error);

    DevicesPorts _ports;
    QList<DeviceInfo> _devices;
    Load _load = Load::loading;
    bool _busy = false;
    std::function<void(QString, bool)> _toast;
};

} // namespace cv::ui

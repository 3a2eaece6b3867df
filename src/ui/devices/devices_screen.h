#pragma once
// The linked devices screen: one card per device of the account; a tap on a
// card asks, then removes that device (this one: signs out).

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "ui/devices/devices_controller.h"
#include "ui/kit/settings_page_frame.h"
#include "util/lifetime_guard.h"

namespace cv::ui {

class FadeSwitcher;
class ToastController;
class ZemiToast;

class DeviceCard : public QWidget {
    Q_OBJECT
public:
    DeviceCard(DeviceInfo device, QColor accent, std::function<void()> onTap, QWidget *parent = nullptr);
    const DeviceInfo &device() const { return _device; }
    void setInteractive(bool interactive);
    void click();
    QSize sizeHint() const override { return {360, 74}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    DeviceInfo _device;
    QColor _accent;
    std::function<void()> _onTap;
    bool _interactive = true;
};

class DevicesScreen : public QWidget {
    Q_OBJECT
public:
    DevicesScreen(QColor accentColor, DevicesPorts ports, QWidget *parent = nullptr);
    ~DevicesScreen() override;

    DevicesController &controller() const { return *_controller; }
    // "loading", "failed" or "list".
    QString bodyKey() const;
    QList<DeviceCard *> cards() const;
    ToastController *toasts() const { return _toasts; }
    // Asks (this device: "Sign out this device?"), then removes it.
    void removeDevice(const DeviceInfo &device);
    // Replaces the question (tests): answers for the device given.
    void setConfirm(std::function<QCoro::Task<bool>(QWidget *, DeviceInfo)> confirm) { _confirm = std::move(confirm); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _sync();
    QWidget *_buildFailed();

    QColor _accent;
    std::shared_ptr<DevicesController> _controller;
    SettingsPageFrame _frame;
    FadeSwitcher *_body = nullptr;
    QPointer<QVBoxLayout> _cardsColumn;
    QPointer<QWidget> _busyIndicator;
    QList<QPointer<DeviceCard>> _cards;
    ToastController *_toasts = nullptr;
    ZemiToast *_toast = nullptr;
    std::function<QCoro::Task<bool>(QWidget *, DeviceInfo)> _confirm;
    LifetimeGuard _lifetime;
};

} // namespace cv::ui

#pragma once
// The tray plugin over QSystemTrayIcon.

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <memory>

#include "platform/tray_plugin.h"

namespace cv::runner {

class QtTrayPlugin final : public platform::TrayPlugin {
public:
    QtTrayPlugin();
    ~QtTrayPlugin() override;

    bool isSystemTrayAvailable() const override;
    QCoro::Task<void> setIcon(QString path) override;
    QCoro::Task<void> setToolTip(QString toolTip) override;
    QCoro::Task<void> setContextMenu(QList<platform::TrayMenuItem> items) override;
    QCoro::Task<void> popUpContextMenu() override;
    QCoro::Task<void> destroy() override;
    void addListener(platform::TrayListener *listener) override;
    void removeListener(platform::TrayListener *listener) override;

    // The icon while it exists (null before the first set-up and after
    // destroy), e.g. for notification balloons.
    QSystemTrayIcon *trayIcon() const { return _icon.get(); }

private:
    void _ensureIcon();
    template <typename F> void _notify(F f) {
        const auto listeners = _listeners;
        for (auto *listener : listeners)
            f(listener);
    }

    std::unique_ptr<QSystemTrayIcon> _icon;
    std::unique_ptr<QMenu> _menu;
    QList<platform::TrayListener *> _listeners;
};

} // namespace cv::runner

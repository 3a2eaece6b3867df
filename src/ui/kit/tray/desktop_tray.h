#pragma once
// The program's icon in the notification area. Closing the main window hides
// it to the tray; the tray menu reopens the window, runs the update check and
// quits. When the desktop has no tray, closing the window quits instead of
// hiding it where nobody could bring it back.

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/tray_plugin.h"
#include "platform/window_manager_plugin.h"

namespace cv {

class DesktopTray : public platform::TrayListener {
public:
    using UpdateAction = std::function<QCoro::Task<void>()>;

    static DesktopTray &instance();
    // A tray of its own over the given plugins (tests; null: the registry's).
    DesktopTray(std::shared_ptr<platform::TrayPlugin> tray = nullptr,
                std::shared_ptr<platform::WindowManagerPlugin> windowManager = nullptr);
    ~DesktopTray() override;

    // Does its work on the first call only.
    QCoro::Task<void> init(std::optional<UpdateAction> updateAction = std::nullopt);
    bool isInitialised() const { return _initialised; }
    // The icon file (default: the window icon in the assets folder beside the program).
    void setIconPath(QString path) { _iconPath = std::move(path); }
    QString iconPath() const;

    // The main-window manager's close event.
    void onWindowClose();
    const QList<platform::TrayMenuItem> &menu() const { return _menu; }

    void onTrayIconMouseDown() override;
    void onTrayIconRightMouseDown() override;
    void onTrayMenuItemClick(int id) override;

    QCoro::Task<void> restore();
    QCoro::Task<void> checkUpdates();
    QCoro::Task<void> quit();

private:
    QList<platform::TrayMenuItem> _buildContextMenu();
    std::shared_ptr<platform::TrayPlugin> _trayPlugin() const;
    std::shared_ptr<platform::WindowManagerPlugin> _windowManagerPlugin() const;

    std::shared_ptr<platform::TrayPlugin> _tray;
    std::shared_ptr<platform::WindowManagerPlugin> _windowManager;
    // The plugin this tray listens to; not owned, so it never outlives the registry.
    std::weak_ptr<platform::TrayPlugin> _listening;
    bool _initialised = false;
    bool _hasTray = false;
    std::optional<UpdateAction> _updateAction;
    QList<platform::TrayMenuItem> _menu;
    QString _iconPath;
    int _nextId = 1;
};

} // namespace cv

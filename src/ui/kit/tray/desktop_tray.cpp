/*
 * Puts an icon with a menu in the notification area and turns its events into window actions.
 * init() looks up the two plugins, registers the tray as listener and as the window's close
 * handler, and sends the menu; clicks then come back by item id and start restore(),
 * checkUpdates() or quit(). The _hasTray flag set in init() decides whether a closed window is
 * hidden or the program quits.
 */
#include "ui/kit/tray/desktop_tray.h"

#include <QCoreApplication>
#include <QDir>

#include "util/async.h"

namespace cv {

using platform::TrayMenuItem;

DesktopTray &DesktopTray::instance() {
    static DesktopTray tray;
    return tray;
}

DesktopTray::DesktopTray(std::shared_ptr<platform::TrayPlugin> tray,
                         std::shared_ptr<platform::WindowManagerPlugin> windowManager)
    : _tray(std::move(tray)), _windowManager(std::move(windowManager)) {}

DesktopTray::~DesktopTray() {
    // The process-wide tray is destroyed after the registry is gone: only the
    // plugin it listens to, if it still exists, is told.
    if (auto t = _listening.lock()) t->removeListener(this);
}

// A plugin given to the constructor wins; otherwise the registry is asked anew on each call. The
// result can be null, so callers test it before use.
std::shared_ptr<platform::TrayPlugin> DesktopTray::_trayPlugin() const {
    return _tray ? _tray : platform::plugins().find<platform::TrayPlugin>();
}

std::shared_ptr<platform::WindowManagerPlugin> DesktopTray::_windowManagerPlugin() const {
    return _windowManager ? _windowManager : platform::plugins().find<platform::WindowManagerPlugin>();
}

QString DesktopTray::iconPath() const {
    if (!_iconPath.isEmpty()) return _iconPath;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets/images/tray_icon.ico"));
}

// Ids run on from _nextId in menu order: with an update action the header is 1, "show" 3,
// "updates" 4 and "exit" 6; without one "exit" is 5. Clicks are therefore resolved through the
// item's key, not a fixed id.
QList<TrayMenuItem> DesktopTray::_buildContextMenu() {
    QList<TrayMenuItem> items;
    auto normal = [this](QString key, QString label, bool enabled, QString icon = {}) {
        TrayMenuItem item;
        item.id = _nextId++;
        item.key = std::move(key);
        item.label = std::move(label);
        item.enabled = enabled;
        item.iconPath = std::move(icon);
        return item;
    };
    auto separator = [this] {
        TrayMenuItem item;
        item.kind = TrayMenuItem::Kind::separator;
        item.id = _nextId++;
        return item;
    };
    items << normal(QStringLiteral("header"), QStringLiteral("Corvantis"), false, iconPath()) << separator()
          << normal(QStringLiteral("show"), QStringLiteral("Open Corvantis"), true);
    if (_updateAction) items << normal(QStringLiteral("updates"), QString::fromUtf8("Check for Updates…"), true);
    items << separator() << normal(QStringLiteral("exit"), QStringLiteral("Quit Corvantis"), true);
    return items;
}

QCoro::Task<void> DesktopTray::init(std::optional<UpdateAction> updateAction) {
    if (_initialised) co_return;
    _updateAction = std::move(updateAction);
    // Set before the first co_await, so a call made while this one is suspended returns at once;
    // it neither waits for the tray nor replaces the update action.
    _initialised = true;
    auto t = _trayPlugin();
    auto wm = _windowManagerPlugin();
    _hasTray = t && t->isSystemTrayAvailable();
    if (wm) wm->setCloseHandler([this] { onWindowClose(); });
    if (!_hasTray) co_return; // closing the window then ends the program
    t->addListener(this);
    _listening = t;
    if (wm) wm->setPreventClose(true);
    co_await t->setIcon(iconPath());
    co_await t->setToolTip(QStringLiteral("Corvantis"));
    // Kept in _menu before it is handed over, because onTrayMenuItemClick() looks up the clicked
    // id there.
    _menu = _buildContextMenu();
    co_await t->setContextMenu(_menu);
}

void DesktopTray::onWindowClose() {
    if (!_hasTray) {
        startDetached(quit(), QStringLiteral("quit without a tray"));
        return;
    }
    if (auto wm = _windowManagerPlugin()) wm->hide();
}

void DesktopTray::onTrayIconMouseDown() { startDetached(restore(), QStringLiteral("tray restore")); }

void DesktopTray::onTrayIconRightMouseDown() {
    if (auto t = _trayPlugin()) startDetached(t->popUpContextMenu(), QStringLiteral("tray menu"));
}

// An unknown id does nothing, and neither does the header or a separator, whose keys match no
// branch.
void DesktopTray::onTrayMenuItemClick(int id) {
    for (const auto &item : _menu) {
        if (item.id != id) continue;
        if (item.key == QLatin1String("show"))
            startDetached(restore(), QStringLiteral("tray restore"));
        else if (item.key == QLatin1String("updates"))
            startDetached(checkUpdates(), QStringLiteral("tray update check"));
        else if (item.key == QLatin1String("exit"))
            startDetached(quit(), QStringLiteral("tray quit"));
        return;
    }
}

// Focus comes last, once the window is neither minimised nor hidden.
QCoro::Task<void> DesktopTray::restore() {
    auto wm = _windowManagerPlugin();
    if (!wm) co_return;
    if (wm->isMinimized()) wm->restore();
    wm->show();
    wm->focus();
}

QCoro::Task<void> DesktopTray::checkUpdates() {
    auto restoring = restore();
    co_await restoring;
    // The optional may hold an empty std::function, and calling that would throw, so both are
    // tested.
    if (_updateAction && *_updateAction) {
        auto check = (*_updateAction)();
        co_await check;
    }
}

// Prevent-close is lifted first, since init() may have set it. The listener is removed and
// _listening cleared before the plugin is destroyed, which leaves the destructor nothing to undo.
// The window goes last, after the tray's removal has been awaited.
QCoro::Task<void> DesktopTray::quit() {
    auto wm = _windowManagerPlugin();
    if (wm) wm->setPreventClose(false);
    if (auto t = _trayPlugin(); t && _hasTray) {
        t->removeListener(this);
        _listening.reset();
        auto destroying = t->destroy();
        co_await destroying;
    }
    if (wm) wm->destroy();
}

} // namespace cv

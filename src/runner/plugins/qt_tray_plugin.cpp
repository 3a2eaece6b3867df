/*
 * Keeps one tray icon with its menu and passes clicks on either to the registered listeners. The
 * first setter called makes the icon, and after destroy the next setter makes a new one. Listeners
 * stay registered across destroy but are not owned, so a listener must be removed before it is
 * deleted.
 */
#include "runner/plugins/qt_tray_plugin.h"

#include <QCursor>
#include <QIcon>

namespace cv::runner {

QtTrayPlugin::QtTrayPlugin() = default;

QtTrayPlugin::~QtTrayPlugin() {
    if (_icon) _icon->hide();
}

bool QtTrayPlugin::isSystemTrayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

// Called first by each setter, so they work in any order. The icon stays hidden until setIcon
// gives it an image.
void QtTrayPlugin::_ensureIcon() {
    if (_icon) return;
    _icon = std::make_unique<QSystemTrayIcon>();
    // QSystemTrayIcon reports clicks on release; the left button's report
    // stands for the press the application listens to.
    QObject::connect(_icon.get(), &QSystemTrayIcon::activated, _icon.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // One report from Qt becomes a press and a release, in that order. Double
                         // and middle clicks have other reasons and are not passed on.
                         if (reason == QSystemTrayIcon::Trigger) {
                             _notify([](platform::TrayListener *l) { l->onTrayIconMouseDown(); });
                             _notify([](platform::TrayListener *l) { l->onTrayIconMouseUp(); });
                         } else if (reason == QSystemTrayIcon::Context) {
                             _notify([](platform::TrayListener *l) { l->onTrayIconRightMouseDown(); });
                             _notify([](platform::TrayListener *l) { l->onTrayIconRightMouseUp(); });
                         }
                     });
}

QCoro::Task<void> QtTrayPlugin::setIcon(QString path) {
    _ensureIcon();
    _icon->setIcon(QIcon(path));
    _icon->show();
    co_return;
}

QCoro::Task<void> QtTrayPlugin::setToolTip(QString toolTip) {
    _ensureIcon();
    _icon->setToolTip(toolTip);
    co_return;
}

QCoro::Task<void> QtTrayPlugin::setContextMenu(QList<platform::TrayMenuItem> items) {
    _ensureIcon();
    // The menu is built anew each time; replacing the old one also deletes its actions and their
    // connections.
    _menu = std::make_unique<QMenu>();
    for (const auto &item : items) {
        if (item.kind == platform::TrayMenuItem::Kind::separator) {
            _menu->addSeparator();
            continue;
        }
        QAction *action =
            item.iconPath.isEmpty() ? _menu->addAction(item.label) : _menu->addAction(QIcon(item.iconPath), item.label);
        action->setEnabled(item.enabled);
        // Copied because the handler runs long after the loop's item is gone; listeners tell
        // entries apart by this id.
        const int id = item.id;
        QObject::connect(action, &QAction::triggered, _menu.get(),
                         [this, id] { _notify([id](platform::TrayListener *l) { l->onTrayMenuItemClick(id); }); });
    }
    // The menu is opened on request (popUpContextMenu), not by Qt itself.
    co_return;
}

QCoro::Task<void> QtTrayPlugin::popUpContextMenu() {
    // Does nothing until a menu has been set. popup returns at once, without waiting for a choice.
    if (_menu) _menu->popup(QCursor::pos());
    co_return;
}

QCoro::Task<void> QtTrayPlugin::destroy() {
    if (_icon) _icon->hide();
    _icon.reset();
    _menu.reset();
    co_return;
}

void QtTrayPlugin::addListener(platform::TrayListener *listener) {
    // A listener added twice is kept once, so it hears each click once.
    if (!_listeners.contains(listener)) _listeners << listener;
}

void QtTrayPlugin::removeListener(platform::TrayListener *listener) { _listeners.removeAll(listener); }

} // namespace cv::runner

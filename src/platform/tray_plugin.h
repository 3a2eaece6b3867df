#pragma once
// The system tray icon: icon, tool tip, a context menu of numbered items and
// the icon's mouse events.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "platform/plugin_registry.h"

namespace cv::platform {

struct TrayMenuItem {
    enum class Kind { normal, separator };
    Kind kind = Kind::normal;
    // Fresh for every built menu; a click reports it.
    int id = 0;
    QString key;
    QString label;
    QString iconPath;
    bool enabled = true;
};

class TrayListener {
public:
    virtual ~TrayListener() = default;
    virtual void onTrayIconMouseDown() {}
    virtual void onTrayIconMouseUp() {}
    virtual void onTrayIconRightMouseDown() {}
    virtual void onTrayIconRightMouseUp() {}
    virtual void onTrayMenuItemClick(int id) { Q_UNUSED(id); }
};

class TrayPlugin : public Plugin {
public:
    static constexpr const char *kName = names::kTray;
    QString pluginName() const override { return QString::fromLatin1(kName); }

    // Whether the desktop shows a notification area at all.
    virtual bool isSystemTrayAvailable() const = 0;
    virtual QCoro::Task<void> setIcon(QString path) = 0;
    virtual QCoro::Task<void> setToolTip(QString toolTip) = 0;
    virtual QCoro::Task<void> setContextMenu(QList<TrayMenuItem> items) = 0;
    virtual QCoro::Task<void> popUpContextMenu() = 0;
    virtual QCoro::Task<void> destroy() = 0;
    virtual void addListener(TrayListener *listener) = 0;
    virtual void removeListener(TrayListener *listener) = 0;
};

} // namespace cv::platform

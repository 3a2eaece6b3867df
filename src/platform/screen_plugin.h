#pragma once
// Screen and display queries: where the pointer is and which displays exist,
// with their sizes, work areas and scale factors.

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <optional>

#include "platform/plugin_registry.h"

namespace cv::platform {

// One display, in logical pixels on the virtual desktop.
struct Display {
    QString id;
    QString name;
    QPoint position;
    QSize size;
    // The part not covered by panels and docks.
    QPoint visiblePosition;
    QSize visibleSize;
    // Physical pixels per logical pixel.
    qreal scaleFactor = 1.0;
};

class ScreenPlugin : public Plugin {
public:
    static constexpr const char *kName = names::kScreen;
    QString pluginName() const override { return QString::fromLatin1(kName); }

    // The pointer's position on the virtual desktop, in logical pixels.
    virtual QPoint cursorScreenPoint() const = 0;
    // None when the system reports no display.
    virtual std::optional<Display> primaryDisplay() const = 0;
    // Primary display first.
    virtual QList<Display> allDisplays() const = 0;
};

} // namespace cv::platform

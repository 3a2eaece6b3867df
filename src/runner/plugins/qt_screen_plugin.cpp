/*
 * Copies what Qt knows about the screens into Display values. Each call reads afresh, so a result
 * does not follow later changes to the screens.
 */
#include "runner/plugins/qt_screen_plugin.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace cv::runner {

namespace {
// Some platforms (offscreen, some X servers) leave the screen's names empty:
// its place in the list then stands in.
platform::Display describe(const QScreen &screen) {
    // Counted from 1: a nameless screen at index 1 gets the id "2" and, without a model, the name
    // "Display 2".
    const QString number = QString::number(QGuiApplication::screens().indexOf(&screen) + 1);
    platform::Display display;
    display.id = screen.name().isEmpty() ? number : screen.name();
    display.name = !screen.model().isEmpty()  ? screen.model()
                   : !screen.name().isEmpty() ? screen.name()
                                              : QStringLiteral("Display ") + number;
    display.position = screen.geometry().topLeft();
    display.size = screen.geometry().size();
    // The visible part leaves out space reserved by panels or docks, where the platform reports
    // it.
    display.visiblePosition = screen.availableGeometry().topLeft();
    display.visibleSize = screen.availableGeometry().size();
    display.scaleFactor = screen.devicePixelRatio();
    return display;
}
} // namespace

QPoint QtScreenPlugin::cursorScreenPoint() const { return QCursor::pos(); }

std::optional<platform::Display> QtScreenPlugin::primaryDisplay() const {
    const QScreen *primary = QGuiApplication::primaryScreen();
    // Qt has no primary screen when no screen is connected.
    if (!primary) return std::nullopt;
    return describe(*primary);
}

QList<platform::Display> QtScreenPlugin::allDisplays() const {
    QList<platform::Display> displays;
    const QScreen *primary = QGuiApplication::primaryScreen();
    // The primary screen goes first whatever its place in Qt's list, and the loop skips it so that
    // it appears once.
    if (primary) displays << describe(*primary);
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen && screen != primary) displays << describe(*screen);
    return displays;
}

} // namespace cv::runner

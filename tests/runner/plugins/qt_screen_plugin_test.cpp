/*
 * Compares what QtScreenPlugin reports about displays and the pointer with what Qt itself reports,
 * so the tests hold on whatever screen they run on.
 */
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include "runner/plugins/qt_screen_plugin.h"

namespace cv::runner {
namespace {

TEST(QtScreenPlugin, DisplaysAreTheScreensPrimaryFirst) {
    QtScreenPlugin plugin;
    ASSERT_TRUE(plugin.isAvailable());
    const QScreen *primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);

    const auto display = plugin.primaryDisplay();
    ASSERT_TRUE(display.has_value());
    EXPECT_FALSE(display->id.isEmpty());
    // Qt may give a screen an empty name. The id then only has to be non-empty, as checked above.
    if (!primary->name().isEmpty()) EXPECT_EQ(display->id, primary->name());
    EXPECT_FALSE(display->name.isEmpty());
    EXPECT_EQ(display->position, primary->geometry().topLeft());
    EXPECT_EQ(display->size, primary->geometry().size());
    EXPECT_EQ(display->visiblePosition, primary->availableGeometry().topLeft());
    EXPECT_EQ(display->visibleSize, primary->availableGeometry().size());
    EXPECT_FALSE(display->size.isEmpty());
    EXPECT_DOUBLE_EQ(display->scaleFactor, primary->devicePixelRatio());

    const QList<platform::Display> all = plugin.allDisplays();
    // This must stop the test on a mismatch, because first() needs a non-empty list.
    ASSERT_EQ(all.size(), QGuiApplication::screens().size());
    EXPECT_EQ(all.first().id, display->id);
}

TEST(QtScreenPlugin, CursorPointFollowsThePointer) {
    QtScreenPlugin plugin;
    QCursor::setPos(QPoint(123, 45));
    EXPECT_EQ(plugin.cursorScreenPoint(), QCursor::pos());
    // The fixed point matters: if setPos had no effect, the comparison with QCursor::pos() alone
    // would still pass.
    EXPECT_EQ(plugin.cursorScreenPoint(), QPoint(123, 45));
}

} // namespace
} // namespace cv::runner

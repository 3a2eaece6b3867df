/*
 * Gives QtGeolocation a factory that returns null, as on a machine without a positioning backend,
 * and checks both its answers and the order in which it tries the desktop's location settings
 * programs.
 */
#include <gtest/gtest.h>

#include "runner/plugins/capture/qt_geolocation.h"
#include "support/task_runner.h"

namespace cv::runner {
namespace {

// A machine without a positioning backend: the forms must see "blocked".
TEST(QtGeolocation, WithoutALocationServiceThePermissionIsDeniedAndNoPositionComes) {
    // The lambda stands in for the creation of the position source, so the result does not depend
    // on what the test machine has installed.
    QtGeolocation location([] { return nullptr; });
    EXPECT_EQ(test::runTask(location.checkPermission()), platform::LocationPermission::denied);
    EXPECT_EQ(test::runTask(location.requestPermission()), platform::LocationPermission::denied);
    EXPECT_FALSE(test::runTask(location.lastKnownPosition()).has_value());
    // The last known position may simply be absent, but a request for the current one has to end
    // in an exception.
    EXPECT_THROW(test::runTask(location.currentPosition(10'000)), platform::PositionUnavailable);
}

TEST(QtGeolocation, OpensTheFirstLocationSettingsThatStart) {
    struct Case {
        const char *name;
        QStringList starting;
        bool opened;
        QStringList tried;
    };
    const Case cases[] = {
        {"GNOME", {"gnome-control-center"}, true, {"gnome-control-center location"}},
        {"KDE", {"systemsettings"}, true, {"gnome-control-center location", "systemsettings kcm_location"}},
        {"none",
         {},
         false,
         {"gnome-control-center location", "systemsettings kcm_location", "xdg-open settings://privacy/location"}},
    };
    for (const Case &c : cases) {
        QStringList tried;
        // The second callback replaces starting a program: it notes the command line and reports
        // success only for names in `starting`. For KDE the first program fails and the second
        // starts, so xdg-open must not show up in `tried`.
        QtGeolocation location([] { return nullptr; },
                               [&](const QString &program, const QStringList &arguments) {
                                   tried << program + " " + arguments.join(' ');
                                   return c.starting.contains(program);
                               });
        EXPECT_EQ(location.openLocationSettings(), c.opened) << c.name;
        EXPECT_EQ(tried, c.tried) << c.name;
    }
}

} // namespace
} // namespace cv::runner

#pragma once
// The ports of the console commands: the configuration's host, the theme
// and preview services, the navigator, the session's token, the tour and the
// diagnostics reporter, installed once for every DebugCommandRunner.

#include <QColor>

#include <functional>

class QObject;
class QWidget;

namespace cv {

class Injector;

// The chat screens' orbit, where the console's match preview plays.
void registerMatchPreviewOrbit(QColor own, QColor partner, QObject *orbit, double size);
void unregisterMatchPreviewOrbit(QObject *orbit);
// The one-port form of a screen that reports its orbit on every change and
// nullptr when it closes: it unregisters the orbit it last registered.
std::function<void(QColor own, QColor partner, QWidget *orbit, double size)> matchPreviewOrbitAnchor();

struct DebugConsoleHooks {
    // Replays the onboarding with the tour forced (a route builder of src/app).
    std::function<void()> replayTour;
    // Pushes the mascot lab on the app navigator.
    std::function<void()> openMascotLab;
};

void installDebugCommandPorts(Injector &locator, DebugConsoleHooks hooks = {});

} // namespace cv

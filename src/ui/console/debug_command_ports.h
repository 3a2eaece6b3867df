#pragma once
// What the console commands reach beyond the runner. The application fills
// one process-wide set at start-up (src/app/wiring); tests pass their own.
// An empty port never throws: the command answers as if the service were
// not there yet.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace cv::console {

struct DebugCommandPorts {
    // The configuration's backend host (process memory only).
    std::function<QString()> currentHost;
    std::function<void(QString)> setHost;
    std::function<QString()> productionHost;

    // Commands answered by services of their own: "time", "background",
    // "like" and "offline".
    std::function<QString(QStringList)> timeCommand;
    std::function<QString(QStringList)> backgroundCommand;
    std::function<QString(QStringList)> likeCommand;
    std::function<QString(QStringList)> offlineCommand;

    // The app navigator has a page stack to push on.
    std::function<bool()> navigatorReady;
    // The signed-in account's unexpired access token, if any.
    std::function<std::optional<QString>()> accessToken;
    // Removes the "mascot_tour_seen" preference (not awaited).
    std::function<void()> resetTourSeen;
    // Ends the running tour and pushes the onboarding with the tour forced.
    std::function<void()> replayTour;
    // Pushes the mascot lab on the app navigator.
    std::function<void()> openMascotLab;
    // Queues the test diagnostic; false when no reporter is registered.
    std::function<bool()> reportTestDiagnostic;

    // The set the application installed; before that, processDefaults().
    static DebugCommandPorts installed();
    static void install(DebugCommandPorts ports);
    // What needs no wiring: the configuration's host and the process-wide
    // theme and preview services. The other ports stay empty.
    static DebugCommandPorts processDefaults();
};

} // namespace cv::console

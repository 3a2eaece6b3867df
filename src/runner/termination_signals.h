#pragma once
// SIGTERM (session end, `kill`), SIGINT (Ctrl+C in a terminal) and SIGHUP
// end the event loop, so the program shuts down as it does when its window
// is closed: the application's objects are destroyed in order and the exit
// code is 0, instead of the process dying mid-write.

#include <QObject>

class QSocketNotifier;

namespace cv::runner {

class TerminationSignals final : public QObject {
public:
    // One instance per process; it restores the default handlers when gone.
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

private:
    static void _onSignal(int signal);
    void _onReadable();

    QSocketNotifier *_notifier = nullptr;
};

} // namespace cv::runner

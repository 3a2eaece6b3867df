#pragma once
// Quitting lets the saves in flight end first. A request to quit (the tray's
// Quit, the window closing without a tray, a termination signal) is held on
// its way to the application while PendingSaves finishes, at most kLimitMs,
// and is then let through; the event loop turns all the while, so saves
// that need it (the store's background writes, the archive's requests) end.

#include <QObject>

#include <qcoro/qcorotask.h>

namespace cv {

class QuitAfterSaves : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kLimitMs = 3000;

    // Watches the quit requests of the running application.
    explicit QuitAfterSaves(QObject *parent = nullptr);
    ~QuitAfterSaves() override;

    // Once per process, owned by the application object.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> _finishThenQuit();

    bool _finishing = false;
    bool _released = false;
};

} // namespace cv

/*
 * Holds the application's quit until the pending saves end or the time limit passes. The event
 * filter swallows the Quit event and starts one waiting task; that task sets _released and quits
 * again, and the filter lets this second event through.
 */
#include "app/quit_after_saves.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include "data/services/core/logger.h"
#include "util/async.h"
#include "util/pending_saves.h"

namespace cv {

QuitAfterSaves::QuitAfterSaves(QObject *parent) : QObject(parent) {
    if (QCoreApplication *application = QCoreApplication::instance()) application->installEventFilter(this);
}

QuitAfterSaves::~QuitAfterSaves() {
    if (QCoreApplication *application = QCoreApplication::instance()) application->removeEventFilter(this);
}

void QuitAfterSaves::install() {
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || application->findChild<QuitAfterSaves *>(QString(), Qt::FindDirectChildrenOnly)) return;
    new QuitAfterSaves(application);
}

bool QuitAfterSaves::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance())
        return QObject::eventFilter(watched, event);
    if (_released) {
        // Through once; a later run of the loop (a test's) holds its quit again.
        _released = false;
        _finishing = false;
        return QObject::eventFilter(watched, event);
    }
    // Held: the request comes again once the saves have ended.
    event->ignore();
    // Quits asked again during the wait are held too, but start no second wait.
    if (!_finishing) {
        _finishing = true;
        startDetached(_finishThenQuit(), QStringLiteral("Saves before quitting"));
    }
    return true;
}

QCoro::Task<void> QuitAfterSaves::_finishThenQuit() {
    // The filter may be deleted during the wait, so its members are touched only after checking
    // this pointer.
    const QPointer<QuitAfterSaves> self(this);
    const bool finished = co_await PendingSaves::instance().finish(kLimitMs);
    if (!finished) Logger::error(QStringLiteral("Quitting before every save ended"));
    if (!self) co_return;
    // Must precede quit(): with _finishing still true, the new Quit event would be held with no
    // further wait to release it.
    _released = true;
    QCoreApplication::quit();
}

} // namespace cv

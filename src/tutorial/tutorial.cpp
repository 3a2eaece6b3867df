/*
 * Keeps the tour flag and the shown ids in function-local statics, built on first use, so a call
 * made during another file's static initialisation still finds them ready.
 */
#include "tutorial/tutorial.h"

namespace cv::tutorial {

bool &Tutorial::_active() {
    static bool active = false;
    return active;
}

QSet<QString> &Tutorial::_completed() {
    static QSet<QString> completed;
    return completed;
}

bool Tutorial::tourActive() { return _active(); }
void Tutorial::setTourActive(bool active) { _active() = active; }
bool Tutorial::shouldShow(const QString &id) { return _active() && !_completed().contains(id); }
void Tutorial::complete(const QString &id) { _completed().insert(id); }

void Tutorial::end() {
    _active() = false;
    _completed().clear();
}

} // namespace cv::tutorial

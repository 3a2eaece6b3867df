#pragma once
// The presence states of one watched user, shared by every screen that
// watches that user. Listeners get only the states emitted after they
// connected; `closed` fires once when the user is no longer watched, after
// which nothing more is emitted.

#include <QObject>

#include "data/services/presence/presence_status.h"

namespace cv {

class PresenceStream : public QObject {
    Q_OBJECT
public:
    bool isClosed() const { return _closed; }

    // Both do nothing once the stream is closed.
    void add(const PresenceStatus &status) {
        if (!_closed) emit changed(status);
    }
    void close() {
        if (_closed) return;
        _closed = true;
        emit closed();
    }

signals:
    void changed(const cv::PresenceStatus &status);
    void closed();

private:
    bool _closed = false;
};

} // namespace cv

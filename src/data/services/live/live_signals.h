#pragma once
// Observable values of the live connection for screens and controllers.

#include <QObject>
#include <QString>

namespace cv {

// A boolean that tells its listeners when it changes.
class ConnectionFlag : public QObject {
    Q_OBJECT
public:
    bool value() const { return _value; }
    void set(bool value) {
        if (_value == value) return;
        _value = value;
        emit changed(value);
    }

signals:
    void changed(bool value);

private:
    bool _value = false;
};

// Told each time a session of the live connection starts, its subscriptions
// made again: the first and every one after a loss, however short (the
// connection flag rides out short losses, but frames sent during one are
// gone all the same).
class SessionStarts : public QObject {
    Q_OBJECT
signals:
    void started();
};

// A broadcast of texts: each reaches only the listeners connected at that moment.
class TextBroadcast : public QObject {
    Q_OBJECT
signals:
    void emitted(const QString &text);
};

} // namespace cv

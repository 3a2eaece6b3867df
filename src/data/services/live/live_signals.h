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

// A broadcast of texts: each reaches only the listeners connected at that moment.
class TextBroadcast : public QObject {
    Q_OBJECT
signals:
    void emitted(const QString &text);
};

} // namespace cv

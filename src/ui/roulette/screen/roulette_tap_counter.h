#pragma once
// A change-notifying count: the photo switches made during the swipe
// tutorial, which its director listens to.

#include <QObject>

namespace cv::roulette {

class RouletteTapCounter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int value() const { return _value; }
    void increment() {
        ++_value;
        emit changed(_value);
    }

signals:
    void changed(int value);

private:
    int _value = 0;
};

} // namespace cv::roulette

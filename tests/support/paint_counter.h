#pragma once
// Counts the paint events of widgets, to check what an idle screen repaints:
// run frames on the fake clock with runFrames() and read the counts.

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <map>

#include "support/fake_time.h"

namespace cv::test {

class PaintCounter : public QObject {
public:
    void watch(QWidget *widget) {
        widget->installEventFilter(this);
        _counts[widget] = 0;
    }
    int count(const QWidget *widget) const {
        const auto it = _counts.find(widget);
        return it == _counts.end() ? 0 : it->second;
    }
    void reset() {
        for (auto &entry : _counts)
            entry.second = 0;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++_counts[watched];
        return false;
    }

private:
    std::map<const QObject *, int> _counts;
};

// Runs `ms` of frames, letting each frame's repaints happen as on screen.
inline void runFrames(FakeTime &time, qint64 ms, qint64 frameMs = 16) {
    for (qint64 elapsed = 0; elapsed < ms; elapsed += frameMs) {
        time.advance(frameMs);
        QCoreApplication::processEvents();
    }
}

} // namespace cv::test

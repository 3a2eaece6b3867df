#pragma once
// A stand-in screen for the tour scenes: a shown window with a few marked
// controls, a manual clock, and clicks routed through the window as a user's
// would be (so a scene that lets input through really does).

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <memory>

#include "support/fake_time.h"
#include "ui/tour/scenes/anchor_key.h"

namespace cv::ui::test {

inline AnchorKey keyOf(QWidget *control, const QString &label = QStringLiteral("anchor")) {
    auto key = std::make_shared<tutorial::TutorialAnchorKey>();
    key->debugLabel = label;
    key->widget = control;
    return key;
}

struct CountingButton {
    QPushButton *button = nullptr;
    int clicks = 0;
};

class SceneTestHost {
public:
    explicit SceneTestHost(QSize size = QSize(1280, 720)) {
        _window = std::make_unique<QWidget>();
        _window->resize(size);
    }

    QWidget *window() const { return _window.get(); }
    cv::test::FakeTime &time() { return _time; }

    // A push button at `geometry` that counts its clicks.
    CountingButton *addButton(QRect geometry) {
        auto counting = std::make_unique<CountingButton>();
        counting->button = new QPushButton(QStringLiteral("control"), _window.get());
        counting->button->setGeometry(geometry);
        counting->button->show(); // also when added after the window is up
        CountingButton *raw = counting.get();
        QObject::connect(counting->button, &QPushButton::clicked, [raw] { ++raw->clicks; });
        _buttons.push_back(std::move(counting));
        return raw;
    }

    void show() {
        _window->show();
        // Offscreen windows are exposed at once; the wait only settles layout.
        (void)QTest::qWaitForWindowExposed(_window.get());
    }

    // Frames for `ms` of manual time (and the events they post).
    void advance(qint64 ms) {
        // The clock delivers every frame in between; the event loop turns
        // now and then so repaints and posted work keep up.
        for (qint64 t = 0; t < ms; t += 100) {
            _time.advance(std::min<qint64>(100, ms - t));
            QCoreApplication::processEvents();
        }
    }

    // Typing as the window system would deliver it: to the focused control.
    void type(const QString &text) {
        for (QChar c : text) {
            if (c == QLatin1Char('\t'))
                QTest::keyClick(_window->windowHandle(), Qt::Key_Tab);
            else
                QTest::keyClick(_window->windowHandle(), c.toLatin1());
        }
        QCoreApplication::processEvents();
    }

    // A click as the window system would deliver it: to whatever widget is
    // under `pos` (window coordinates).
    void clickAt(QPoint pos) {
        QTest::mouseClick(_window->windowHandle(), Qt::LeftButton, {}, pos);
        QCoreApplication::processEvents();
    }

private:
    cv::test::FakeTime _time;
    std::unique_ptr<QWidget> _window;
    std::vector<std::unique_ptr<CountingButton>> _buttons;
};

} // namespace cv::ui::test

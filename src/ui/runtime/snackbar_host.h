#pragma once
// Floating snackbars along the bottom of the window, one at a time in the
// order they were asked for. A snackbar without an action leaves after the
// display time; one with an action stays until it is dismissed.

#include <QPointer>
#include <QWidget>
#include <deque>
#include <optional>

#include "ui/runtime/animation_controller.h"
#include "util/clock.h"

namespace cv::ui {

class SnackbarHost : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kDisplayMs = 4000;
    static constexpr qint64 kFadeMs = 250;
    static constexpr int kMargin = 16;

    explicit SnackbarHost(QWidget *parent = nullptr);
    ~SnackbarHost() override;

    static SnackbarHost *of(const QWidget *widget);

    // Queues `bar` (the host takes it). `displayMs` absent: it stays until
    // dismissed.
    void show(QWidget *bar, std::optional<qint64> displayMs = kDisplayMs);
    // Removes the snackbar on screen; the next queued one follows.
    void dismissCurrent();
    QWidget *current() const { return _current; }
    int queued() const { return static_cast<int>(_queue.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Pending {
        QPointer<QWidget> bar;
        std::optional<qint64> displayMs;
    };
    void _showNext();
    void _place();

    std::deque<Pending> _queue;
    QPointer<QWidget> _current;
    TimerId _timer = 0;
    const Clock *_timerClock = nullptr;
    AnimationController _fade;
};

} // namespace cv::ui

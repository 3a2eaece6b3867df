#pragma once
// The mascot draws outside its layout box (a dragged or flung mascot leaves
// it, and its halo and sparkles reach past it), so its painting lives on a
// layer laid over the page that holds it, and its taps and drags on a touch
// square that follows the body. Both are out of every layout; the view
// places, stacks and shows them.

#include <QPointF>
#include <QWidget>
#include <functional>
#include <vector>

namespace cv::ui {

// The page (the child of a Navigator) holding `widget`, else its window: the
// layer then leaves with the page and shows in its page-change snapshots.
QWidget *mascotLayerHost(QWidget *widget);

// Whether `layer` lies above every other widget of its parent but the other
// mascot layers (so two mascots on one page do not fight over the top).
bool isAboveOtherWidgets(const QWidget *layer);

// Paints through a callback; transparent to the mouse.
class MascotPaintLayer : public QWidget {
public:
    using PaintFn = std::function<void(QPainter &painter)>;
    MascotPaintLayer(QWidget *host, PaintFn paint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PaintFn _paint;
};

// Takes the mouse over the mascot's body: taps, and drags with their release
// velocity (logical pixels per second, from the last 100 ms of motion on the
// application clock).
class MascotTouchArea : public QWidget {
public:
    struct Handlers {
        std::function<void()> onTap;
        std::function<void()> onDragStart;
        // The pointer's move since the last one, logical pixels.
        std::function<void(QPointF delta)> onDragMove;
        std::function<void(QPointF velocity)> onDragEnd;
        std::function<void()> onDragCancel;
    };
    // Travel before a press becomes a drag.
    static constexpr double kSlop = 3;

    MascotTouchArea(QWidget *host, Handlers handlers);
    ~MascotTouchArea() override;

    bool isDragging() const { return _dragging; }
    // Forgets the handlers (their owner is going) and takes no more input.
    void detach();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Sample {
        qint64 micros;
        QPointF at;
    };
    void _record(QPointF at);
    QPointF _releaseVelocity() const;
    void _cancel();
    // Calls a copy: the handler may end its owner, and this area with it.
    template <typename Fn, typename... Args> static void _call(const Fn &handler, Args... args) {
        if (!handler) return;
        const Fn copy = handler;
        copy(args...);
    }

    Handlers _handlers;
    bool _pressed = false;
    bool _dragging = false;
    QPointF _pressAt;
    QPointF _lastAt;
    std::vector<Sample> _samples;
};

} // namespace cv::ui

#pragma once
// A widget that paints `paintFn(canvas, size, params)`. Setting new params
// repaints only when they differ (Params::operator==), so an animation that
// feeds the same numbers costs nothing.

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <functional>

#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

template <typename Params> class PainterView : public QWidget {
public:
    using PaintFn = std::function<void(Canvas &, QSizeF, const Params &)>;

    PainterView(PaintFn paintFn, Params params = {}, QWidget *parent = nullptr)
        : QWidget(parent), _paintFn(std::move(paintFn)), _params(std::move(params)) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    const Params &params() const { return _params; }
    // Returns whether a repaint was requested.
    bool setParams(const Params &params) {
        if (params == _params) return false;
        _params = params;
        update();
        return true;
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        QPainterCanvas canvas(painter);
        _paintFn(canvas, QSizeF(size()), _params);
    }

private:
    PaintFn _paintFn;
    Params _params;
};

} // namespace cv::ui

#pragma once
// A widget that paints `paintFn(canvas, size, params)`. Setting new params
// repaints only when they differ (Params::operator==), so an animation that
// feeds the same numbers costs nothing.

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <functional>

#include "ui/runtime/kept_picture.h"
#include "ui/runtime/painter_canvas.h"
#include "ui/runtime/pool_painting.h"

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
        if (_changeRegion.isEmpty())
            update();
        else
            update(_changeRegion);
        return true;
    }
    // The part of the view a change of params can touch (empty: all of it),
    // so the views beneath and above the rest are not repainted with it.
    void setChangeRegion(const QRegion &region) { _changeRegion = region; }
    // Keeps the drawing as a picture, redrawn on a pool thread only when the
    // params change (see pool_painting.h): for a view of many thin strokes
    // that animates. The paint function must then draw no text.
    void setKeptAsPicture(bool kept) {
        _kept = kept;
        _picture = QImage();
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        if (!_kept) {
            QPainter painter(this);
            QPainterCanvas canvas(painter);
            _paintFn(canvas, QSizeF(size()), _params);
            return;
        }
        const QSizeF area(size());
        const qreal ratio = devicePixelRatioF();
        if (!keptPictureFits(_picture, area, ratio) || !(_pictured == _params)) {
            clearKeptPicture(_picture, area, ratio);
            paintOnPool(_picture, [this, area](QPainter &painter) {
                QPainterCanvas canvas(painter);
                _paintFn(canvas, area, _params);
            });
            _pictured = _params;
        }
        drawKeptPicture(this, event->region(), _picture);
    }

private:
    PaintFn _paintFn;
    Params _params;
    QRegion _changeRegion;
    bool _kept = false;
    QImage _picture;
    Params _pictured; // what _picture shows
};

} // namespace cv::ui

/*
 * Shows a row of colour circles inside a sideways scroll area and reports the tapped one as a hex
 * string or as none. Circle 0 is the automatic choice, so circle i stands for swatch i - 1 in
 * painting, hit testing and selection alike. A tap only emits changed(); the marked circle moves
 * when setValue() is called, which stores the value, maps it to a circle and starts the
 * animations. setValue() emits nothing, so a host can call it from its changed() handler without a
 * loop.
 */
#include "ui/kit/pro_color_picker.h"

#include <QMouseEvent>
#include <QPainter>
#include <array>
#include <memory>

#include "domain/models/identity_ui.h"
#include "ui/kit/painters/form_painters.h"
#include "ui/kit/sideways_scroll_area.h"
#include "ui/runtime/animated_value.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

namespace {
// Must stay one more than the number of swatches: paintEvent() reads swatch i - 1 for every circle
// after the first.
constexpr int kCircles = 13;
constexpr int kPitch = ProColorPicker::kCircle + ProColorPicker::kGap;
} // namespace

const QList<QColor> &ProColorPicker::swatches() {
    static const QList<QColor> all = {argb(0xFFE53935), argb(0xFFE91E63), argb(0xFF9C27B0), argb(0xFF673AB7),
                                      argb(0xFF3F51B5), argb(0xFF2196F3), argb(0xFF00BCD4), argb(0xFF009688),
                                      argb(0xFF4CAF50), argb(0xFFFFC107), argb(0xFFFF9800), argb(0xFFFF5722)};
    return all;
}

// The automatic circle and the swatches; each circle's look animates.
class ProColorPicker::Row : public QWidget {
public:
    explicit Row(ProColorPicker *picker, QWidget *parent) : QWidget(parent), _picker(picker) {
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::PointingHandCursor);
        // The scroll area scrolls over this fixed size: 13 × 46 = 598 wide, including a gap after
        // the last circle.
        resize(kCircles * kPitch, ProColorPicker::kCircle);
        for (auto &selection : _selection) {
            selection = std::make_unique<AnimatedValue>(ProColorPicker::kSelectMs, curves::linear(), this);
            connect(selection.get(), &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
        }
    }

    void select(std::optional<int> circle, bool animate) {
        for (int i = 0; i < kCircles; ++i) {
            // An empty optional equals no index, so every circle then goes to 0 and none is
            // marked.
            const double target = circle == i ? 1.0 : 0.0;
            if (animate)
                _selection.at(i)->setTarget(target);
            else
                _selection.at(i)->jumpTo(target);
        }
    }

    static QRect circleRect(int index) {
        return QRect(index * kPitch, 0, ProColorPicker::kCircle, ProColorPicker::kCircle);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterCanvas canvas(painter);
        for (int i = 0; i < kCircles; ++i) {
            canvas.save();
            canvas.translate(circleRect(i).left(), 0);
            const std::optional<QColor> color = i == 0 ? std::nullopt : std::optional(swatches().at(i - 1));
            paintColorCircle(canvas, QSizeF(kCircle, kCircle), {color, _selection.at(i)->value()});
            canvas.restore();
        }
    }
    void mousePressEvent(QMouseEvent *event) override {
        // Pressing another button, or between circles, stores -1 and so drops a tap that was under
        // way.
        _pressed = event->button() == Qt::LeftButton ? _circleAt(event->position().toPoint()) : -1;
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Cleared before the checks, so no way out of this handler leaves an old press behind.
        const int pressed = std::exchange(_pressed, -1);
        if (event->button() != Qt::LeftButton || pressed < 0) return;
        if (_circleAt(event->position().toPoint()) != pressed) return;
        emit _picker->changed(pressed == 0 ? std::nullopt
                                           : std::optional(IdentityUI::colorToHex(swatches().at(pressed - 1))));
    }

private:
    static int _circleAt(QPoint pos) {
        for (int i = 0; i < kCircles; ++i) {
            // The circle itself, not its square corners.
            const QRect r = circleRect(i);
            // QRect::center() rounds down to 17 for a 36-wide circle, while its pixels 0 to 35
            // centre on 17.5; hence the added half. Pixel (0, 17) is then about 17.5 away and
            // counts, but corner (0, 0) is about 24.7 away and misses.
            if (QLineF(QPointF(r.center()) + QPointF(0.5, 0.5), pos).length() <= ProColorPicker::kCircle / 2.0)
                return i;
        }
        return -1;
    }

    ProColorPicker *_picker;
    // Being members, these are destroyed before the QWidget base deletes its remaining children.
    std::array<std::unique_ptr<AnimatedValue>, kCircles> _selection;
    int _pressed = -1;
};

ProColorPicker::ProColorPicker(std::optional<QString> value, QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kCircle);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _scroll = new SidewaysScrollArea(this);
    _row = new Row(this, _scroll);
    _scroll->setWidget(_row);
    _row->setAutoFillBackground(false); // setWidget() turns it on
    _value = std::move(value);
    // Needs _value set first, and jumps so that the initial choice appears without an animation.
    _row->select(selectedCircle(), false);
}

void ProColorPicker::setValue(const std::optional<QString> &value) {
    _value = value;
    _row->select(selectedCircle(), true);
}

// The text must match exactly, including case. The third swatch, 0xFF9C27B0, gives circle 3, since
// its index 2 is shifted by the automatic circle.
std::optional<int> ProColorPicker::selectedCircle() const {
    if (!_value) return 0;
    for (int i = 0; i < swatches().size(); ++i)
        if (*_value == IdentityUI::colorToHex(swatches().at(i))) return i + 1;
    return std::nullopt;
}

QWidget *ProColorPicker::row() const { return _row; }

QRect ProColorPicker::circleRect(int index) const { return Row::circleRect(index); }

QSize ProColorPicker::sizeHint() const { return QSize(_row->width(), kCircle); }

// No layout manages the scroll area, so it has to be fitted to the widget here.
void ProColorPicker::resizeEvent(QResizeEvent *) { _scroll->setGeometry(rect()); }

} // namespace cv::ui

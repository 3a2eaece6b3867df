/*
 * Shows the partner's photo with its animated surroundings, and below it the meta line and chips,
 * in a block that can fold away. PrivateChatPhoto repaints as its two animation controllers tick
 * and turns mouse presses into the tap and long-press actions it was given. PrivateChatProfile
 * stacks the parts, passes those actions to the photo and picks the image through setImageIndex.
 * Folding runs through setCollapsed, whose animation drives the height and visibility in
 * _applyCollapse.
 */
#include "ui/chat/screen/private_chat_profile.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "ui/kit/zemi_chip.h"
#include "ui/kit/zemi_image.h"
#include "ui/roulette/screen/roulette_meta_line.h"
#include "ui/runtime/animation_controller.h"
#include "ui/runtime/curves.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/painter_canvas.h"
#include "util/clock.h"

namespace cv::chat {

// ---- PrivateChatPhoto ----

PrivateChatPhoto::PrivateChatPhoto(QColor accent, ui::AnimationController *orbit, ui::AnimationController *reaction,
                                   QWidget *parent)
    : QWidget(parent), _accent(accent), _orbit(orbit), _reaction(reaction),
      _image(new ui::ZemiImage(QString(), ui::ZemiImage::Shape::circle, accent, this)) {
    setFixedSize(kArea, kArea);
    setCursor(Qt::PointingHandCursor);
    // The image lies over the middle of this widget; letting the mouse through sends presses there
    // to the handlers of this class.
    _image->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The orbit only turns the arcs, so a repaint is enough; the halo does not depend on it.
    if (_orbit) connect(_orbit, &ui::AnimationController::valueChanged, this, [this] { update(); });
    if (_reaction)
        connect(_reaction, &ui::AnimationController::valueChanged, this, [this] {
            // The reaction changes photoScale(), which sets the size of both the image and the
            // halo. The image is placed again and the stored halo dropped before the repaint, or
            // they would keep the previous size.
            _placeImage();
            _halo.invalidate();
            update();
        });
    _placeImage();
}

void PrivateChatPhoto::setPhoto(const QString &url, bool canSwitch) {
    _image->setUrl(url);
    // With nothing to switch to, even a short tap runs the long-press action; see
    // mouseReleaseEvent.
    _canSwitch = canSwitch;
}

void PrivateChatPhoto::setActions(std::function<void()> onTap, std::function<void()> onLongPress) {
    _onTap = std::move(onTap);
    _onLongPress = std::move(onLongPress);
}

PrivateLargeOrbitalPainter PrivateChatPhoto::orbitParams() const {
    return {.orbit = _orbit ? _orbit->value() : 0, .reaction = _reaction ? _reaction->value() : 0, .color = _accent};
}

double PrivateChatPhoto::photoScale() const {
    const double p = _reaction ? _reaction->value() : 0;
    // Half a sine wave: the scale is 1 at progress 0, peaks at 1.04 at 0.5 and is back to 1 at
    // progress 1, so the pulse starts and ends at the resting size.
    return 1 + 0.04 * std::sin(std::numbers::pi * p);
}

void PrivateChatPhoto::_placeImage() {
    const double side = kPhoto * photoScale();
    const QPointF c(kArea / 2.0, kArea / 2.0);
    _image->setGeometry(QRectF(c.x() - side / 2, c.y() - side / 2, side, side).toRect());
}

void PrivateChatPhoto::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::QPainterCanvas canvas(painter);
    // Qt paints child widgets after their parent, so the photo ends up on top of both the arcs and
    // the halo.
    paintPrivateLargeOrbital(canvas, QSizeF(size()), orbitParams());
    painter.drawImage(QPointF(0, 0), _halo.image(size(), devicePixelRatioF()));
}

void PrivateChatPhoto::_paintHalo(ui::Canvas &canvas) const {
    const QPointF c(kArea / 2.0, kArea / 2.0);
    const double radius = kPhoto * photoScale() / 2;
    // The glow behind the circle, then its ring (drawn after the photo would
    // hide it, so the ring sits just outside the photo's edge).
    ui::BoxShadow glow;
    glow.color = ui::withOpacity(_accent, 0.35);
    glow.blurRadius = 20;
    canvas.drawBoxShadow(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), radius, glow);
    // The stroke is 1.5 wide and centred 1.5 beyond the photo's radius, so it covers 0.75 to 2.25
    // outside the edge.
    canvas.drawCircle(c, radius + 1.5, ui::Paint::stroke(ui::withOpacity(_accent, 0.7), 1.5));
}

void PrivateChatPhoto::mousePressEvent(QMouseEvent *event) {
    // Monotonic time keeps the measured hold unaffected by changes to the system clock.
    if (event->button() == Qt::LeftButton) _pressedAtMs = Clock::instance().monotonicMicros() / 1000;
}

// No timer runs during a press: whether it was long is decided on release, so holding the button
// does nothing until it is let go. A right click released inside counts as a long press, whatever
// its duration.
void PrivateChatPhoto::mouseReleaseEvent(QMouseEvent *event) {
    const bool inside = rect().contains(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        if (inside && _onLongPress) _onLongPress();
        return;
    }
    // A negative time means no left press is pending, so a release without its press is ignored.
    if (event->button() != Qt::LeftButton || _pressedAtMs < 0) return;
    const qint64 held = Clock::instance().monotonicMicros() / 1000 - _pressedAtMs;
    // Cleared before the inside check and the callbacks, so a press dragged off the photo is over
    // as well and cannot affect a later release.
    _pressedAtMs = -1;
    if (!inside) return;
    if (held >= kLongPressMs || !_canSwitch) {
        if (_onLongPress) _onLongPress();
    } else if (_onTap) {
        _onTap();
    }
}

// ---- Indicators ----

class PrivateChatProfile::Indicators : public QWidget {
public:
    Indicators(int count, QColor accent, QWidget *parent) : QWidget(parent), _count(count), _accent(accent) {
        setFixedHeight(3);
    }
    void setCurrent(int current) {
        _current = current;
        update();
    }
    int count() const { return _count; }
    QSize sizeHint() const override { return {_count * 10 + (_count - 1) * 4 + 7, 3}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double total = sizeHint().width();
        double x = (width() - total) / 2;
        for (int i = 0; i < _count; ++i) {
            const bool current = i == _current;
            // The current mark is wider and pushes the later ones along: with three marks and the
            // middle one current, they start at offsets 0, 7 and 21.
            const double w = current ? 10 : 3;
            painter.setPen(Qt::NoPen);
            painter.setBrush(current ? _accent : ui::whiteAt(0.25));
            painter.drawRoundedRect(QRectF(x, 0, w, 3), 1.5, 1.5);
            x += w + 4;
        }
    }

private:
    int _count;
    QColor _accent;
    int _current = 0;
};

// ---- PrivateChatProfile ----

PrivateChatProfile::PrivateChatProfile(Identity partner, QColor accent, ui::AnimationController *orbit,
                                       ui::AnimationController *reaction, Actions actions, QWidget *parent)
    : QWidget(parent), _partner(std::move(partner)), _accent(accent),
      _photo(new PrivateChatPhoto(accent, orbit, reaction, this)),
      _meta(new roulette::RouletteMetaLine(_partner, this)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(6);
    // With one photo or none, _indicators stays null, which setImageIndex and indicatorCount check
    // for.
    if (_partner.imageUrls.size() > 1) {
        _indicators = new Indicators(static_cast<int>(_partner.imageUrls.size()), accent, this);
        column->addWidget(_indicators);
    }
    column->addWidget(_photo, 0, Qt::AlignHCenter);
    column->addWidget(_meta, 0, Qt::AlignHCenter);
    if (!_partner.zemis.isEmpty()) {
        // At most three chips: one centred row.
        _zemis = new QWidget(this);
        auto *row = new QHBoxLayout(_zemis);
        row->setContentsMargins(0, 2, 0, 0);
        row->setSpacing(8);
        row->addStretch(1);
        for (ZemiType zemi : _partner.zemis)
            row->addWidget(new ui::ZemiChip(zemi::color(zemi), zemi::label(zemi), true, _zemis));
        row->addStretch(1);
        column->addWidget(_zemis);
    }
    _photo->setActions(std::move(actions.onTap), std::move(actions.onLongPress));
    // Loads the first photo; the indicators must exist by now to be marked along with it.
    setImageIndex(0);
    connect(&_collapse, &ui::AnimationController::valueChanged, this, [this](double value) { _applyCollapse(value); });
}

void PrivateChatProfile::setImageIndex(int index) {
    _imageIndex = index;
    const qsizetype count = _partner.imageUrls.size();
    // The photo index wraps: index 4 with three photos shows photo 1. The count check also avoids
    // a remainder by zero and gives an empty address when there are no photos.
    _photo->setPhoto(count > 0 ? _partner.imageUrls.value(index % count) : QString(), count >= 2);
    if (_indicators) _indicators->setCurrent(index);
}

void PrivateChatProfile::setCollapsed(bool collapsed) {
    // Repeating the current state returns here, so repeated calls do not start the animation
    // again.
    if (collapsed == _collapsed) return;
    _collapsed = collapsed;
    _collapse.animateTo(collapsed ? 1.0 : 0.0, kCollapseMs, ui::curves::easeOut());
}

void PrivateChatProfile::_applyCollapse(double value) {
    // Taken from the layout's hint, which the maximum set below does not alter, so each step
    // scales the full height and not the already reduced one. A natural height of 200 at value
    // 0.25 gives a maximum of 150.
    const int natural = layout() ? layout()->sizeHint().height() : 0;
    setMaximumHeight(static_cast<int>(std::lround(natural * (1 - value))));
    // Hidden only when fully folded; the first step back below 1 shows it again.
    setVisible(value < 1);
}

int PrivateChatProfile::indicatorCount() const { return _indicators ? _indicators->count() : 0; }

int PrivateChatProfile::zemiCount() const { return _zemis ? static_cast<int>(_partner.zemis.size()) : 0; }

// The minimum follows the shrinking maximum: a hint of 200 under a maximum of 150 gives 150. A
// width of 0 asks for no minimum width.
QSize PrivateChatProfile::minimumSizeHint() const { return {0, std::min(sizeHint().height(), maximumHeight())}; }

QSize PrivateChatProfile::sizeHint() const { return layout() ? layout()->sizeHint() : QWidget::sizeHint(); }

} // namespace cv::chat

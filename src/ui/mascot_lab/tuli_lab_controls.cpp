/*
 * Paints the lab's controls by hand and turns mouse input into callbacks. Buttons, chips and
 * swatches inherit one press-and-release sequence, while the hue bar handles its own so that it
 * can report during a drag. The setters only change how a control looks and never call back, so
 * the owner can push its state into them from within a callback without starting a loop.
 */
#include "ui/mascot_lab/tuli_lab_controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/kit/haptics.h"
#include "ui/kit/themes/app_styles.h"
#include "ui/mascot_lab/tuli_lab_controller.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"

namespace cv::ui {

namespace {

// Shared by measuring and painting; if the two used different fonts, the fixed chip width would no
// longer fit its label.
QFont chipLabelFont() { return Fonts::text(11, QFont::ExtraBold, 1.2); }
constexpr int kChipIcon = 14;
constexpr int kChipPadX = 12;
constexpr int kChipIconGap = 6;
constexpr int kChipHeight = 32;

} // namespace

TuliLabTapTarget::TuliLabTapTarget(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
}

void TuliLabTapTarget::click() {
    if (_onTap) _onTap();
}

void TuliLabTapTarget::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    _pressed = true;
    haptics::selectionClick();
    update();
}

// Whichever button is released first ends the press, but only the left one over the control taps.
// With left held, a right click clears the flag and the later left release does nothing. The flag
// is cleared before click(), so the callback finds the control at rest.
void TuliLabTapTarget::mouseReleaseEvent(QMouseEvent *event) {
    if (!_pressed) return;
    _pressed = false;
    update();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

TuliLabIconButton::TuliLabIconButton(QString icon, QString tooltip, std::function<void()> onTap, QWidget *parent)
    : TuliLabTapTarget(std::move(onTap), parent), _icon(std::move(icon)) {
    setFixedSize(kSize, kSize);
    setToolTip(tooltip);
}

// The colour is compared too, because an active button has to repaint when the mascot's colour
// changes under it.
void TuliLabIconButton::setActive(bool active, const QColor &color) {
    if (_active == active && _color == color) return;
    _active = active;
    _color = color;
    update();
}

void TuliLabIconButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double border = _active ? 1.2 : 0.8;
    // A pen is centred on its path, so the box is inset by half the border: a width of 1.2 moves
    // each edge in by 0.6 and keeps the stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setBrush(_active ? withOpacity(_color, 0.16) : (pressed() ? whiteAt(0.06) : QColor(Qt::transparent)));
    painter.setPen(QPen(_active ? _color : whiteAt(0.14), border));
    painter.drawRoundedRect(box, AppRadius::sm, AppRadius::sm);
    painter.setFont(Fonts::icons(18));
    painter.setPen(_active ? _color : whiteAt(0.7));
    painter.drawText(rect(), Qt::AlignCenter, _icon);
}

TuliLabChip::TuliLabChip(QString icon, QString label, std::function<void()> onTap, QWidget *parent)
    : TuliLabTapTarget(std::move(onTap), parent), _icon(std::move(icon)), _label(std::move(label)) {
    setFixedSize(sizeHint());
    connect(&_selection, &AnimatedValue::valueChanged, this, [this] { update(); });
}

// The fixed parts add up to 24 + 14 + 6 = 44, and the text is measured in upper case as it is
// painted. A label 50.3 wide gives 94.3, rounded up to 95 so its last letter is not cut.
QSize TuliLabChip::sizeHint() const {
    const double text = QFontMetricsF(chipLabelFont()).horizontalAdvance(_label.toUpper());
    return {int(std::ceil(kChipPadX * 2 + kChipIcon + kChipIconGap + text)), kChipHeight};
}

// A changed selection repaints through the animation's valueChanged signal; a new accent has no
// animation behind it and needs its own update().
void TuliLabChip::setSelected(bool selected, const QColor &accent) {
    const bool accentChanged = _accent != accent;
    _accent = accent;
    if (_selected != selected) {
        _selected = selected;
        _selection.setTarget(selected ? 1.0 : 0.0);
    }
    if (accentChanged) update();
}

void TuliLabChip::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = _selection.value();
    const BoxDecoration off = AppDecorations::chip(false, _accent);
    const BoxDecoration on = AppDecorations::chip(true, _accent);
    const double border = lerp(off.borderWidth, on.borderWidth, t);
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    // Half the box height is the largest radius that still gives round ends: with a border of 1
    // the box is 31 high and the radius stops at 15.5.
    const double radius = std::min(lerp(off.radius, on.radius, t), box.height() / 2);
    painter.setBrush(lerpColor(off.fill, on.fill, t));
    painter.setPen(border > 0 ? QPen(lerpColor(off.borderColor, on.borderColor, t), border) : QPen(Qt::NoPen));
    painter.drawRoundedRect(box, radius, radius);

    const QColor faint = whiteAt(0.4);
    painter.setFont(Fonts::icons(kChipIcon));
    // Icon and label switch colour at once with the selection; only the decoration behind them is
    // blended.
    painter.setPen(_selected ? _accent : faint);
    painter.drawText(QRectF(kChipPadX, 0, kChipIcon, height()), Qt::AlignCenter, _icon);
    painter.setFont(chipLabelFont());
    painter.setPen(_selected ? QColor(Qt::white) : faint);
    const double left = kChipPadX + kChipIcon + kChipIconGap;
    painter.drawText(QRectF(left, 0, width() - left, height()), Qt::AlignVCenter | Qt::AlignLeft, _label.toUpper());
}

TuliLabWrapRow::TuliLabWrapRow(int gap, QWidget *parent) : QWidget(parent), _gap(gap) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Takes the child over as parent. Its place is set by the next resize event, and updateGeometry()
// tells the surrounding layout that the row's size hint has changed.
void TuliLabWrapRow::add(QWidget *child) {
    child->setParent(this);
    _children << child;
    updateGeometry();
}

// Measures and places with the same loop, so the height promised to the layout matches the lines
// actually laid out. With a gap of 8 and a width of 200, children 90, 100 and 60 wide and 32 high
// put two on the first line (98 + 100 = 198) and the third on a second line at y = 40, giving 72.
// An empty row gives 0.
int TuliLabWrapRow::_place(int width, bool apply) const {
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    for (QWidget *child : _children) {
        const QSize size = child->sizeHint();
        // The x > 0 test keeps a child wider than the row on the line it starts, instead of
        // leaving an empty line above it.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += lineHeight + _gap;
            lineHeight = 0;
        }
        if (apply) child->setGeometry(x, y, size.width(), size.height());
        x += size.width() + _gap;
        lineHeight = std::max(lineHeight, size.height());
    }
    return y + lineHeight;
}

int TuliLabWrapRow::heightForWidth(int width) const { return _place(width, false); }

// The preferred size is a single line: child widths plus the gaps between them, with no gap before
// the first.
QSize TuliLabWrapRow::sizeHint() const {
    int width = 0;
    for (QWidget *child : _children)
        width += child->sizeHint().width() + (width > 0 ? _gap : 0);
    return {width, heightForWidth(width)};
}

// No minimum, so a layout can make the row narrower than its single line and let it wrap.
QSize TuliLabWrapRow::minimumSizeHint() const { return {0, 0}; }

void TuliLabWrapRow::resizeEvent(QResizeEvent *) { _place(width(), true); }

TuliLabSwatch::TuliLabSwatch(QColor color, std::function<void()> onTap, QWidget *parent)
    : TuliLabTapTarget(std::move(onTap), parent), _color(std::move(color)) {
    setFixedSize(kSize, kSize);
}

void TuliLabSwatch::setSelected(bool selected) {
    if (_selected == selected) return;
    _selected = selected;
    update();
}

void TuliLabSwatch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double ring = _selected ? 2.5 : 1.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(_color);
    painter.drawEllipse(QRectF(rect()));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(_selected ? QColor(Qt::white) : withOpacity(_color, 0.35), ring));
    painter.drawEllipse(QRectF(rect()).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
}

TuliLabHueBar::TuliLabHueBar(std::function<void(double)> onHue, QWidget *parent)
    : QWidget(parent), _onHue(std::move(onHue)) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void TuliLabHueBar::setHue(double hue) {
    if (_hue == hue) return;
    _hue = hue;
    update();
}

// Centres the thumb on the hue but holds it inside the bar: at a width of 360, hue 180 puts its
// left edge at 169, and hue 360 at 338 rather than 349. The inner max keeps the upper bound from
// going below 0 on a bar narrower than the thumb, since std::clamp needs ordered bounds.
QRectF TuliLabHueBar::thumbRect() const {
    const double w = width();
    const double x = std::clamp(_hue / 360.0 * w - kThumb / 2.0, 0.0, std::max(0.0, w - kThumb));
    return {x, 3, double(kThumb), double(kThumb)};
}

// Pointer positions outside the bar count as its ends, which happens when a drag leaves the
// widget. A bar without width answers 0 instead of dividing by it.
double TuliLabHueBar::hueAt(double x) const {
    if (width() <= 0) return 0;
    return std::clamp(x / width() * 360.0, 0.0, 360.0);
}

void TuliLabHueBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient rainbow(track.topLeft(), track.topRight());
    const quint32 stops[] = {0xFFFF0040, 0xFFFFD000, 0xFF00FF66, 0xFF00E5FF, 0xFF2979FF, 0xFFD500F9, 0xFFFF0040};
    constexpr int kStops = int(std::size(stops));
    for (int i = 0; i < kStops; ++i)
        rainbow.setColorAt(double(i) / (kStops - 1), argb(stops[i]));
    painter.setBrush(rainbow);
    painter.setPen(QPen(whiteAt(0.18), 1));
    painter.drawRoundedRect(track, 14, 14);

    const QRectF thumb = thumbRect();
    painter.setBrush(tuliLabHueColor(_hue));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawEllipse(thumb.adjusted(1, 1, -1, -1));
}

// Only reports the hue; the thumb moves once the owner passes the new value back through setHue().
void TuliLabHueBar::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    _dragging = true;
    if (_onHue) _onHue(hueAt(event->position().x()));
}

void TuliLabHueBar::mouseMoveEvent(QMouseEvent *event) {
    if (_dragging && _onHue) _onHue(hueAt(event->position().x()));
}

void TuliLabHueBar::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) _dragging = false;
}

} // namespace cv::ui

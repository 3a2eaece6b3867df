/*
 * Paints the filter screen's controls by hand and turns mouse input into callbacks. A tap goes out
 * through the callback given at construction, and the owner answers through a setter, which stores
 * the state and brings about a repaint. The setters don't call the callbacks, so pushing state
 * into a control can't loop, and each returns early when nothing changed, so the owner may push
 * its whole state after every change. The slider differs in one point: it moves its own thumb
 * before it reports.
 */
#include "ui/filter/filter_controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/filter/filter_values.h"
#include "ui/kit/haptics.h"
#include "ui/kit/zemi_glyph.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"

namespace cv::ui {

namespace {

// The glyph is a code point of the icon font. The colour tints the icon of the selected segment
// and, at 0.16 opacity, its background; other segments are drawn in faint white. Entries pair by
// index with FilterValues::showMeLabels(), so both lists must keep the same order.
struct ShowMeSegment {
    char32_t glyph;
    quint32 colour;
};
// group, female, male, transgender.
const ShowMeSegment kShowMe[4] = {
    {0xe7ef, 0xFF6366F1}, {0xe590, 0xFFFF4D8D}, {0xe58e, 0xFF4F9DFF}, {0xe58d, 0xFFB06BFF}};

// Going through UCS-4 also works for a code point above 0xFFFF, which a single QChar can't hold.
QString glyphOf(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); }

// The spacing goes on a copy of the font, so the caller's font stays as it was. The painter keeps
// the new font and pen, so later drawing has to set its own.
void drawSpacedText(QPainter &painter, const QRectF &box, const QString &text, const QFont &font, double spacing,
                    const QColor &colour, Qt::Alignment alignment = Qt::AlignCenter) {
    QFont spaced = font;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    painter.setFont(spaced);
    painter.setPen(colour);
    painter.drawText(box, int(alignment), text);
}

} // namespace

FilterZemiChip::FilterZemiChip(ZemiType zemi, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _zemi(zemi), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("filterZemiChip_") + zemi::id(zemi));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Changes only the look; the tap callback is not called from here.
void FilterZemiChip::setSelected(bool selected) {
    if (_selected == selected) return;
    _selected = selected;
    update();
}

void FilterZemiChip::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = zemi::color(_zemi);
    // The inset is half the 1.5 wide pen of the selected frame; without it the outer half of the
    // stroke would be cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    if (_selected) {
        QLinearGradient frame(box.topLeft(), box.bottomRight());
        frame.setColorAt(0, withOpacity(colour, 0.7));
        frame.setColorAt(1, withOpacity(colour, 0.25));
        painter.setBrush(withOpacity(colour, 0.12));
        painter.setPen(QPen(QBrush(frame), 1.5));
    } else {
        painter.setBrush(whiteAt(0.03));
        painter.setPen(QPen(whiteAt(0.1), 1));
    }
    painter.drawRoundedRect(box, 14, 14);
    const QString label = zemi::label(_zemi);
    QFont labelFont = Fonts::text(11, QFont::Black);
    // The spacing must be set before measuring and must match the 1.5 used for drawing, or the
    // icon and label would sit off centre.
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    const double labelWidth = QFontMetricsF(labelFont).horizontalAdvance(label);
    const double iconSize = 16;
    // Centres icon, gap and label as one group. With a width of 96 and a label 40 wide, start is
    // (96 - 16 - 8 - 40) / 2 = 16, so the icon covers 16 to 32 and the label begins at 40.
    const double start = (width() - iconSize - 8 - labelWidth) / 2;
    painter.setFont(Fonts::icons(iconSize));
    painter.setPen(_selected ? colour : whiteAt(0.28));
    painter.drawText(QRectF(start, 0, iconSize, height()), Qt::AlignCenter, zemiGlyph(_zemi));
    // The box is 4 wider than the measured text to leave some slack; left alignment keeps that
    // slack from shifting the label.
    drawSpacedText(painter, QRectF(start + iconSize + 8, 0, labelWidth + 4, height()), label, labelFont, 1.5,
                   _selected ? whiteAt(0.92) : whiteAt(0.34), Qt::AlignVCenter | Qt::AlignLeft);
}

// A press that slides off the chip before the release does nothing. The chip doesn't flip itself:
// it waits for setSelected, so a tap the controller refuses leaves its look unchanged.
void FilterZemiChip::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    haptics::selectionClick();
    if (_onTap) _onTap();
}

FilterShowMeSelector::FilterShowMeSelector(std::function<void(QString)> onSelect, QWidget *parent)
    : QWidget(parent), _onSelect(std::move(onSelect)), _selected(FilterValues::showMeLabels().first()) {
    setObjectName(QStringLiteral("filterShowMe"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The label must match an entry of showMeLabels() exactly; with any other text no segment is lit.
void FilterShowMeSelector::setSelected(const QString &label) {
    if (_selected == label) return;
    _selected = label;
    update();
}

// Both edges come from the same formula, so neighbours meet without gap or overlap and the
// rounding is spread out. A width of 322 gives edges 0, 80, 161, 241 and 322, so segments 80, 81,
// 80 and 81 wide. Painting and hit testing both use this.
QRect FilterShowMeSelector::segmentRect(int index) const {
    const int left = width() * index / 4;
    const int right = width() * (index + 1) / 4;
    return {left, 0, right - left, height()};
}

void FilterShowMeSelector::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(box, 16, 16);
    painter.fillPath(outline, whiteAt(0.03));
    // Clipping makes the square fills of the first and last segment follow the rounded corners.
    painter.setClipPath(outline);
    const QStringList &labels = FilterValues::showMeLabels();
    for (int i = 0; i < 4; ++i) {
        const QRect segment = segmentRect(i);
        const bool selected = labels.at(i) == _selected;
        const QColor colour = argb(kShowMe[i].colour);
        if (selected) painter.fillRect(segment, withOpacity(colour, 0.16));
        // The divider sits on the left edge of each segment but the first, and stops 10 short of
        // the top and bottom.
        if (i > 0) painter.fillRect(QRectF(segment.left(), 10, 0.5, height() - 20), whiteAt(0.08));
        painter.setFont(Fonts::icons(18));
        painter.setPen(selected ? colour : whiteAt(0.25));
        painter.drawText(QRectF(segment.left(), 7, segment.width(), 22), Qt::AlignCenter, glyphOf(kShowMe[i].glyph));
        // Upper case is for display only; the comparison above and the callback use the label as
        // listed.
        drawSpacedText(painter, QRectF(segment.left(), 31, segment.width(), 16), labels.at(i).toUpper(),
                       Fonts::text(9, QFont::Black), 1.2, selected ? Qt::white : whiteAt(0.25));
    }
    // The outline comes last and unclipped: the clip runs along the middle of its stroke and would
    // cut away the outer half.
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(whiteAt(0.08), 1));
    painter.drawPath(outline);
}

void FilterShowMeSelector::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    for (int i = 0; i < 4; ++i) {
        // The segments don't overlap, so the first hit is the only one and the loop can end there.
        if (!segmentRect(i).contains(event->position().toPoint())) continue;
        haptics::selectionClick();
        if (_onSelect) _onSelect(FilterValues::showMeLabels().at(i));
        return;
    }
}

FilterStepSlider::FilterStepSlider(int minimum, int maximum, int step, QColor accent, std::function<void(int)> onChange,
                                   QWidget *parent)
    : QWidget(parent), _minimum(minimum), _maximum(maximum), _step(step), _accent(std::move(accent)),
      _onChange(std::move(onChange)), _value(minimum) {
    setObjectName(QStringLiteral("filterDistanceSlider"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FilterStepSlider::setValue(int value) {
    if (_value == value) return;
    _value = value;
    update();
}

// Maps x to a fraction of the track, clamped so a drag past either end gives that end, then rounds
// to the nearest step. With a range of 5 to 100, a step of 5 and a width of 320, x = 160 gives t =
// 0.5, 9.5 steps rounded to 10, and so 55. The top end equals the maximum only if the range is a
// whole number of steps. The max with 1.0 avoids dividing by zero or less in a very narrow widget.
int FilterStepSlider::valueAt(double x) const {
    const double t = std::clamp((x - _trackLeft()) / std::max(1.0, _trackWidth()), 0.0, 1.0);
    const int steps = int(std::lround(t * (_maximum - _minimum) / _step));
    return _minimum + steps * _step;
}

void FilterStepSlider::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stored value outside the range shows at the nearest end.
    const double t = std::clamp(double(_value - _minimum) / (_maximum - _minimum), 0.0, 1.0);
    const double y = height() / 2.0;
    const QRectF track(_trackLeft(), y - 2, _trackWidth(), 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(whiteAt(0.1));
    painter.drawRoundedRect(track, 2, 2);
    painter.setBrush(_accent);
    painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * t, track.height()), 2, 2);
    const QPointF thumb(track.left() + track.width() * t, y);
    // The translucent halo goes first so that the white thumb lies on top of it.
    painter.setBrush(withOpacity(_accent, 0.25));
    painter.drawEllipse(thumb, 11, 11);
    painter.setBrush(Qt::white);
    painter.drawEllipse(thumb, 7, 7);
}

// A press is handled as a move to the same spot, so a click on the track jumps the thumb there and
// a drag goes on from it.
void FilterStepSlider::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    mouseMoveEvent(event);
}

void FilterStepSlider::mouseMoveEvent(QMouseEvent *event) {
    const int chosen = valueAt(event->position().x());
    // Many pixels share one step, so most small moves end here and the callback runs only when the
    // step changes.
    if (chosen == _value) return;
    // The thumb moves before the report, so when the owner pushes the same value back, setValue
    // finds nothing to do.
    setValue(chosen);
    if (_onChange) _onChange(chosen);
}

FilterSwitch::FilterSwitch(QColor accent, std::function<void(bool)> onToggle, QWidget *parent)
    : QWidget(parent), _accent(std::move(accent)), _onToggle(std::move(onToggle)) {
    setObjectName(QStringLiteral("filterInactiveSwitch"));
    setFixedSize(46, 26);
    setCursor(Qt::PointingHandCursor);
    // QWidget::update has several overloads; the empty qOverload picks the one without arguments.
    // Each animation step repaints through this connection.
    connect(&_position, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

// The state changes at once while the knob slides after it, so isOn() already gives the new answer
// during the animation.
void FilterSwitch::setOn(bool on) {
    if (_on == on) return;
    _on = on;
    _position.animateTo(on ? 1 : 0);
}

// Reports the opposite of the current state without taking it on; the switch moves when the owner
// calls setOn.
void FilterSwitch::click() {
    if (_onToggle) _onToggle(!_on);
}

void FilterSwitch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = _position.value();
    painter.setPen(Qt::NoPen);
    painter.setBrush(lerpColor(whiteAt(0.08), withOpacity(_accent, 0.5), t));
    painter.drawRoundedRect(QRectF(rect()), 13, 13);
    painter.setBrush(lerpColor(whiteAt(0.28), Qt::white, t));
    // The knob's centre runs from 13 to 33 and is at 23 halfway. With a radius of 10 in a 46 by 26
    // widget that leaves 3 free on the outer side at both ends.
    painter.drawEllipse(QPointF(13 + 20 * t, 13), 10, 10);
}

void FilterSwitch::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

FilterSaveButton::FilterSaveButton(QColor accent, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _accent(std::move(accent)), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("filterSaveButton"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _spin.repeat();
    _spin.stop();
    connect(&_spin, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

void FilterSaveButton::setState(bool enabled, bool saving) {
    // The owner calls this after every change of the filters; returning here keeps those repeats
    // away from the running spinner.
    if (_enabled == enabled && _saving == saving) return;
    _enabled = enabled;
    _saving = saving;
    // The pointing hand only while a tap does something.
    setCursor(enabled && !saving ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (saving)
        _spin.repeat();
    else
        _spin.stop();
    update();
}

// Taps are dropped while disabled or saving, also for callers that don't come through the mouse.
void FilterSaveButton::click() {
    if (_enabled && !_saving && _onTap) _onTap();
}

void FilterSaveButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // While saving, the owner passes enabled as false, so saving has to count as live too or the
    // button would turn grey under its spinner.
    const bool live = _enabled || _saving;
    if (live) {
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0, _accent);
        fill.setColorAt(1, lerpColor(_accent, argb(0xFF8B5CF6), 0.35));
        painter.setBrush(fill);
        painter.setPen(Qt::NoPen);
    } else {
        painter.setBrush(whiteAt(0.04));
        painter.setPen(QPen(whiteAt(0.1), 1));
    }
    painter.drawRoundedRect(box, 20, 20);
    if (_saving) {
        const QPointF centre = box.center();
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // drawArc counts in sixteenths of a degree, and negative angles run clockwise. A spin
        // value of 0.25 starts the arc at -1440, a quarter turn clockwise; the arc itself always
        // spans 270 degrees.
        painter.drawArc(QRectF(centre.x() - 10, centre.y() - 10, 20, 20), int(-_spin.value() * 360 * 16), 270 * 16);
        return;
    }
    drawSpacedText(painter, box, QStringLiteral("SAVE"), Fonts::text(14, QFont::Black), 4,
                   _enabled ? Qt::white : whiteAt(0.3));
}

void FilterSaveButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    click();
}

} // namespace cv::ui

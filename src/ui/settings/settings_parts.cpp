/*
 * Draws and drives the parts of the settings pages: rows, rounded panels, captions and an entrance
 * wrapper. In a row, _pressed links the press, the hold timer and the release: whichever of the
 * last two comes first clears it, and the fill animation follows it and repaints the row. A panel
 * only paints the background behind the rows in its layout. The entrance wrapper answers size
 * queries with those of its block and moves the block within its own bounds.
 */
#include "ui/settings/settings_parts.h"

#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/hairline.h"
#include "ui/kit/haptics.h"
#include "ui/runtime/curves.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"

namespace cv::settings {

using ui::whiteAt;

SettingsRow::SettingsRow(SettingsRowLook look, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _look(std::move(look)), _onTap(std::move(onTap)), _fill(90, ui::curves::easeOut(), this) {
    setMinimumHeight(56);
    // The fixed vertical policy holds the row at the 56 px of its size hint, while its width
    // follows the panel.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (_onTap) setCursor(Qt::PointingHandCursor);
    _holdTimer.setSingleShot(true);
    _holdTimer.setInterval(kHoldMs);
    connect(&_holdTimer, &QTimer::timeout, this, [this] {
        if (!_pressed || !_onLongPress) return;
        // Cleared before the action runs, so the release that follows finds no press and does not
        // tap as well.
        _setPressed(false);
        longPress();
    });
    connect(&_fill, &ui::AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

// Calling an empty std::function throws, so a missing action is checked for here and in longPress.
void SettingsRow::tap() {
    if (_onTap) _onTap();
}

void SettingsRow::longPress() {
    if (_onLongPress) _onLongPress();
}

// The only place that writes _pressed after construction, which keeps the flag and the fill in
// step.
void SettingsRow::_setPressed(bool pressed) {
    _pressed = pressed;
    _fill.setTarget(pressed ? 1.0 : 0.0);
}

void SettingsRow::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (_onLongPress) _holdTimer.start();
    if (!_onTap) return;
    _setPressed(true);
    ui::haptics::selectionClick();
}

// Stopping the timer first keeps a short tap from turning into a long press later. Let go after
// 200 ms, the row taps if the pointer is still inside; after 700 ms the timer has already fired at
// 500 and cleared the press. A release outside only fades the fill.
void SettingsRow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    _holdTimer.stop();
    if (!_pressed) return; // no tap here, or the hold already ran the long press
    _setPressed(false);
    if (rect().contains(event->position().toPoint())) tap();
}

// Does not look at _pressed, so it also serves a row without a tap action. Accepting the event
// keeps it from travelling on to the parent.
void SettingsRow::contextMenuEvent(QContextMenuEvent *event) {
    if (!_onLongPress) return QWidget::contextMenuEvent(event);
    event->accept();
    longPress();
}

void SettingsRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    if (_fill.value() > 0) painter.fillRect(box, whiteAt(0.04 * _fill.value()));
    // The icon tile.
    const QRectF tile(16, (box.height() - 32) / 2, 32, 32);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 9, 9);
    QColor tileFill = _look.iconColor;
    // Scaled by the icon's own alpha, so a muted icon gets a fainter tile: white at 0.54 gives
    // about 0.065.
    tileFill.setAlphaF(0.12 * _look.iconColor.alphaF());
    painter.fillPath(tilePath, tileFill);
    painter.setFont(ui::Fonts::icons(18));
    painter.setPen(_look.iconColor);
    painter.drawText(tile, Qt::AlignCenter, _look.glyph);
    // The label, then the badge and the chevron at the end.
    double right = box.width() - 16;
    // From here right is the edge of the free space and moves left with each part drawn: 20 px of
    // chevron plus 8 px of gap make 28.
    if (_look.chevron) {
        painter.setFont(ui::Fonts::icons(20));
        painter.setPen(whiteAt(0.3));
        painter.drawText(QRectF(right - 20, 0, 20, box.height()), Qt::AlignCenter, glyphs::chevronRight);
        right -= 28;
    }
    if (_look.badge) {
        const QFont font = ui::Fonts::text(10, QFont::Black, 1.5);
        painter.setFont(font);
        // The text gets 8 px of padding on each side. The radius of 11 is half the height, which
        // makes the ends fully round.
        const double w = QFontMetricsF(font).horizontalAdvance(*_look.badge) + 16;
        const QRectF pill(right - w, (box.height() - 22) / 2, w, 22);
        QColor pillFill = _look.iconColor;
        pillFill.setAlphaF(0.14);
        QPainterPath pillPath;
        pillPath.addRoundedRect(pill, 11, 11);
        painter.fillPath(pillPath, pillFill);
        painter.setPen(_look.iconColor);
        painter.drawText(pill, Qt::AlignCenter, *_look.badge);
        right -= w + 10;
    }
    painter.setFont(ui::Fonts::text(14, QFont::DemiBold));
    painter.setPen(_look.labelColor.value_or(whiteAt(0.82)));
    // The label takes what is left. In a row 320 px wide with a chevron and no badge, right is 304
    // - 28 = 276 and the label starts at 48 + 14 = 62, which leaves 214 px before it is elided.
    const QRectF labelBox(tile.right() + 14, 0, right - tile.right() - 14, box.height());
    painter.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(_look.label, Qt::ElideRight, int(labelBox.width())));
    if (_look.divider) ui::paintHairline(painter, QRectF(64, box.height() - 0.5, box.width() - 64, 0.5), whiteAt(0.06));
}

SettingsGroup::SettingsGroup(QWidget *parent) : QWidget(parent), _rows(new QVBoxLayout(this)) {
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
}

// The layout makes the group the parent of the row, so deleting the group deletes its rows.
void SettingsGroup::addRow(QWidget *row) { _rows->addWidget(row); }

void SettingsGroup::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A 1 px pen is centred on its path; the inset of half a pixel keeps the whole line inside the
    // widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(path, whiteAt(0.04));
    painter.setPen(QPen(whiteAt(0.08), 1));
    painter.drawPath(path);
}

QWidget *sectionCaption(const QString &text) {
    auto *caption = new ui::StyledText(text, {.font = ui::Fonts::text(11, QFont::Black, 2.5), .color = whiteAt(0.38)});
    caption->setObjectName(QStringLiteral("sectionCaption"));
    caption->setContentsMargins(4, 0, 0, 0);
    return caption;
}

FadeSlide::FadeSlide(QWidget *block, QWidget *parent)
    : QWidget(parent), _block(block), _opacity(new QGraphicsOpacityEffect(this)) {
    block->setParent(this);
    setSizePolicy(block->sizePolicy());
    setGraphicsEffect(_opacity);
    // _value starts at -1, so this first call passes the equality test in setValue and really
    // applies the hidden state.
    setValue(0.0);
}

// The size queries pass through unchanged and leave out kRise, so the layout reserves the block's
// own size and no more.
QSize FadeSlide::sizeHint() const { return _block->sizeHint(); }
QSize FadeSlide::minimumSizeHint() const { return _block->minimumSizeHint(); }
bool FadeSlide::hasHeightForWidth() const { return _block->hasHeightForWidth(); }
int FadeSlide::heightForWidth(int width) const { return _block->heightForWidth(width); }

void FadeSlide::setValue(double v) {
    // Blocks that have not started or have already finished get the same value on each animation
    // step and cost nothing.
    if (v == _value) return;
    _value = v;
    _opacity->setOpacity(v);
    // A finished entrance needs no offscreen layer.
    _opacity->setEnabled(v < 1.0);
    // At 0.5 the block sits 9 px below its final place, at 1.0 exactly on it.
    _place();
}

void FadeSlide::resizeEvent(QResizeEvent *) { _place(); }

// The block keeps its room in the layout; only where it is drawn moves, so
// the entrance never shifts the blocks around it.
void FadeSlide::_place() { _block->setGeometry(0, qRound((1.0 - _value) * kRise), width(), height()); }

} // namespace cv::settings

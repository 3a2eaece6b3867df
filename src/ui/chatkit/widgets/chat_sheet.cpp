/*
 * Places a bottom sheet's panel by hand and draws the handle and buttons used in it. The position
 * comes from _place(), which combines the resting rectangle, the rise animation and the drag
 * offset; resizing, showing, animation ticks and mouse moves all end there. A press outside the
 * panel or a long enough drag leads to dismiss(), which closes through the modal host if the sheet
 * is inside one. showChatSheet() hands a filled sheet to that host and waits for its result.
 */
#include "ui/chatkit/widgets/chat_sheet.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <algorithm>

#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/modal_host.h"

namespace cv::ui {

class ChatSheet::Panel : public QWidget {
public:
    Panel(QColor color, double radius, QWidget *parent) : QWidget(parent), _color(color), _radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        QPainterPath shape;
        // Rounded on top only: the bottom runs past the window's edge.
        shape.addRoundedRect(box.adjusted(0, 0, 0, _radius), _radius, _radius);
        painter.fillPath(shape, _color);
        painter.setPen(QPen(whiteAt(0.08), 1));
        painter.setBrush(Qt::NoBrush);
        QPainterPath top;
        top.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, _radius), _radius, _radius);
        // Clipping to the top strip keeps the hairline on the corners and upper edge; without it
        // the outline would also run down both sides.
        painter.setClipRect(QRectF(0, 0, box.width(), _radius));
        painter.drawPath(top);
    }

private:
    QColor _color;
    double _radius;
};

ChatSheet::ChatSheet(QColor panelColor, double cornerRadius, QWidget *parent)
    : QWidget(parent), _panel(new Panel(panelColor, cornerRadius, this)), _scroll(new QScrollArea(_panel)),
      _content(new QWidget()), _body(new QVBoxLayout()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(24, 12, 24, 24);
    column->setSpacing(0);
    column->addWidget(new SheetDragHandle(), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    _body->setSpacing(0);
    _body->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_body);
    _content->setAttribute(Qt::WA_TranslucentBackground);
    // The scroll area takes ownership of _content here, and _content already has its layout, which
    // Qt needs before setWidget().
    _scroll->setWidget(_content);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    _scroll->viewport()->setAutoFillBackground(false);
    connect(&_rise, &AnimationController::valueChanged, this, [this] { _place(); });
}

QWidget *ChatSheet::panel() const { return _panel; }

// Wrapped text grows taller as the panel narrows, so the height is asked for at the given width
// when the layout supports that.
int ChatSheet::_contentHeight(int width) const {
    QLayout *layout = _content->layout();
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
}

QRect ChatSheet::panelRect() const {
    const int width = std::min(this->width(), kMaxPanelWidth);
    // Up to the full window: the content scrolls beyond that.
    const int height = std::min(_contentHeight(width), this->height());
    // Centred and flush with the bottom: a 1000 × 700 window with 400 of content gives x = 220, y
    // = 300, 560 × 400.
    return {(this->width() - width) / 2, this->height() - height, width, height};
}

void ChatSheet::_place() {
    QRect box = panelRect();
    const double risen = curves::easeOutCubic().transform(_rise.value());
    // At 0 the panel sits a full height below its resting place, at 1 it is there. With a height
    // of 400, risen 0.75 and a drag of 30, it is 100 + 30 = 130 lower.
    box.translate(0, static_cast<int>(std::lround((1 - risen) * box.height() + _dragOffset)));
    _panel->setGeometry(box);
    _scroll->setGeometry(_panel->rect());
}

void ChatSheet::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _place();
}

void ChatSheet::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _rise.forward(0.0);
    // Places the panel for the current value at once instead of waiting for the first
    // valueChanged.
    _place();
}

// Without an enclosing host the sheet is only hidden and `result` goes nowhere.
void ChatSheet::dismiss(const QVariant &result) {
    if (ModalHost *host = ModalHost::of(this); host && parentWidget() && host->isAncestorOf(this))
        host->close(this, result);
    else
        hide();
}

void ChatSheet::mousePressEvent(QMouseEvent *event) {
    event->accept();
    // Tests the panel where it is now, mid-rise included. Returning before _dragStartY is set
    // makes the moves and release that follow do nothing.
    if (!_panel->geometry().contains(event->position().toPoint())) {
        dismiss();
        return;
    }
    _dragStartY = event->position().y();
}

void ChatSheet::mouseMoveEvent(QMouseEvent *event) {
    if (!_dragStartY) return;
    // Upward movement counts as zero, so the panel can't be pulled above its resting place.
    _dragOffset = std::max(0.0, event->position().y() - *_dragStartY);
    _place();
}

void ChatSheet::mouseReleaseEvent(QMouseEvent *event) {
    if (!_dragStartY) return;
    const double offset = std::max(0.0, event->position().y() - *_dragStartY);
    // Cleared before dismiss(), so a sheet that is hidden and shown again starts without an old
    // offset. A drag of 80 closes, 79 puts the panel back.
    _dragStartY.reset();
    _dragOffset = 0;
    if (offset >= kDismissDrag) {
        dismiss();
        return;
    }
    _place();
}

SheetDragHandle::SheetDragHandle(QWidget *parent) : QWidget(parent) {
    setFixedSize(36, 3);
    // Mouse events go to whatever lies beneath, as if the handle weren't there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SheetDragHandle::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(whiteAt(0.12));
    painter.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
}

SheetButton::SheetButton(const QString &label, QColor color, QWidget *parent)
    : QAbstractButton(parent), _color(color), _enabledLook(150, curves::easeOut(), this) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(50);
    // A new button is enabled, so it starts at full strength without a fade.
    _enabledLook.jumpTo(1);
    connect(&_enabledLook, &AnimatedValue::valueChanged, this, [this] { update(); });
}

void SheetButton::changeEvent(QEvent *event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) _enabledLook.setTarget(isEnabled() ? 1 : 0);
}

void SheetButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled buttons keep their colour at a third of its strength.
    const double look = 0.35 + 0.65 * _enabledLook.value();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The border factor goes from 0.35 when enabled to 0.35 × 0.35 = 0.1225 when disabled; fill
    // and label shrink by the same ratio.
    painter.setPen(QPen(withOpacity(_color, 0.35 * look), 1));
    painter.setBrush(withOpacity(_color, 0.10 * look));
    painter.drawRoundedRect(box, 14, 14);
    QFont font = Fonts::text(12, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    painter.setFont(font);
    painter.setPen(withOpacity(_color, 0.9 * look));
    painter.drawText(box, Qt::AlignCenter, text());
}

// Takes over `sheet` in every case: without a host it is deleted before this call returns, since a
// QCoro task runs at once up to its first suspension. Callers must not touch the sheet afterwards
// unless they track its lifetime.
QCoro::Task<QVariant> showChatSheet(QWidget *context, ChatSheet *sheet) {
    QPointer<ModalHost> host = ModalHost::of(context);
    if (!host) {
        delete sheet;
        co_return QVariant();
    }
    // The sheet paints its own backdrop region: the barrier dims the window.
    co_return co_await host->show(sheet, ModalOptions{blackAt(0.55), true, context});
}

} // namespace cv::ui

/*
 * Draws a speech bubble in two places: the card and its tail inside the widget's own box, and the
 * shadow and glow in an OverflowLayer that reaches past it. A vertical layout of title, text and
 * footer decides the height, and _fitHeight fixes the widget to that size whenever the width, the
 * tail's side or the content changes. The ticker supplies the time from which the glow's strength
 * is worked out. The tail's side feeds both the layout margins and the painting, so the two must
 * change together.
 */
#include "ui/tour/scenes/mascot_bubble.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/kit/themes/app_styles.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/overflow_layer.h"
#include "ui/runtime/painter_canvas.h"
#include "ui/runtime/styled_text.h"

namespace cv::ui {

namespace {

constexpr int kPadX = 18;
constexpr int kPadY = 14;
const QColor kCardFill = argb(0xF515161F);
const QColor kCardTop = argb(0xF5232532);
const QColor kCardBorder = whiteAt(0.12);

// Used both to measure the overflow and to paint it, so a change here keeps the reserved room and
// the drawing in step.
BoxShadow dropShadow() { return BoxShadow{blackAt(0.45), 28, 0, QPointF(0, 10)}; }
BoxShadow accentGlow(const QColor &accent, double opacity) {
    return BoxShadow{withOpacity(accent, opacity), 26, 1, {}};
}

// One layer holds both effects, so each side takes the larger of the two reaches. They can differ
// because the drop shadow is shifted 10 px down while the glow has no offset.
QMargins overflowReach() {
    const QMargins shadow = shadowReach(dropShadow());
    const QMargins glow = shadowReach(accentGlow(Qt::white, 1));
    return QMargins(std::max(shadow.left(), glow.left()), std::max(shadow.top(), glow.top()),
                    std::max(shadow.right(), glow.right()), std::max(shadow.bottom(), glow.bottom()));
}

} // namespace

// Width and tail position are brought into range before anything uses them. The rows are added
// first, then the overflow layer, then the height is fitted, and the ticker starts last, when all
// it touches exists.
MascotBubble::MascotBubble(QString title, QString text, QColor color, double width, BubbleTextAlign align,
                           BubbleTail tail, double tailAlign, QWidget *footer, QWidget *parent)
    : QWidget(parent), _title(std::move(title)), _text(std::move(text)), _color(std::move(color)),
      _width(std::max(0.0, width)), _tail(tail), _tailAlign(std::clamp(tailAlign, -1.0, 1.0)), _footer(footer),
      _ticker([this](double elapsedMs) {
          _seconds = elapsedMs / 1000.0;
          update();
          // The glow lies outside this widget's box, so update() alone would not repaint it.
          if (_overflow) _overflow->refresh();
      }) {
    setAttribute(Qt::WA_TranslucentBackground);
    Fonts::ensureLoaded();
    const bool centred = align == BubbleTextAlign::center;
    const Qt::Alignment textAlignment = (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;

    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    // Must follow the creation of the layout, because _applyMargins does nothing without one.
    _applyMargins();
    if (!_title.isEmpty()) {
        _titleView = new StyledText(_title,
                                    TextStyle{.font = Fonts::text(15, QFont::ExtraBold, 0.2),
                                              .color = _color,
                                              .letterSpacing = 0.2,
                                              .lineHeight = 1.3},
                                    this);
        _titleView->setWordWrap(true);
        _titleView->setAlignment(textAlignment);
        column->addWidget(_titleView);
        column->addSpacing(4);
    }
    _textView = new StyledText(
        _text,
        TextStyle{.font = Fonts::text(14, QFont::Medium), .color = Qt::white, .letterSpacing = 0, .lineHeight = 1.4},
        this);
    _textView->setWordWrap(true);
    _textView->setAlignment(textAlignment);
    column->addWidget(_textView);
    // The footer becomes a child of the bubble and is deleted with it. Without the centre flag it
    // gets no alignment, so the layout may stretch it over the full width.
    if (_footer) {
        column->addSpacing(12);
        _footer->setParent(this);
        column->addWidget(_footer, 0, centred ? Qt::AlignHCenter : Qt::Alignment());
    }

    _overflow = new OverflowLayer(this, overflowReach(),
                                  [this](QPainter &painter, const QRectF &box) { _paintOverflow(painter, box); });
    _fitHeight();
    _ticker.start(this);
}

// The tick callback uses this object, so it is stopped before the members go.
MascotBubble::~MascotBubble() { _ticker.stop(); }

// The tail's height is added on its own side only, which keeps the rows inside the card. With a
// bottom tail the margins are 14 above and 14 + 11 = 25 below.
void MascotBubble::_applyMargins() {
    const int tailTop = _tail == BubbleTail::top ? static_cast<int>(kTailHeight) : 0;
    const int tailBottom = _tail == BubbleTail::bottom ? static_cast<int>(kTailHeight) : 0;
    if (layout()) layout()->setContentsMargins(kPadX, kPadY + tailTop, kPadX, kPadY + tailBottom);
}

// Clamping comes before the comparison, so repeating an out-of-range value is still no change.
// Sliding the tail along the edge only needs a repaint; another side also moves the rows and may
// change the height.
void MascotBubble::setTail(BubbleTail tail, double tailAlign) {
    tailAlign = std::clamp(tailAlign, -1.0, 1.0);
    if (tail == _tail && tailAlign == _tailAlign) return;
    const bool marginsChange = tail != _tail;
    _tail = tail;
    _tailAlign = tailAlign;
    if (marginsChange) {
        _applyMargins();
        _fitHeight();
    }
    update();
}

void MascotBubble::setBubbleWidth(double width) {
    width = std::max(0.0, width);
    if (width == _width) return;
    _width = width;
    _fitHeight();
}

// Wrapped text makes the height depend on the width, so the layout is asked for the height at the
// rounded width. Its minimum height serves as the floor.
void MascotBubble::_fitHeight() {
    const int w = static_cast<int>(std::round(_width));
    const int h = layout() ? layout()->totalHeightForWidth(w) : 0;
    setFixedSize(w, std::max(h, layout() ? layout()->totalMinimumSize().height() : 0));
}

bool MascotBubble::event(QEvent *event) {
    const bool handled = QWidget::event(event);
    // Qt sends this request when a child's size needs change, for instance in the footer. The base
    // class handles it first, then the fixed size is renewed.
    if (event->type() == QEvent::LayoutRequest) _fitHeight();
    return handled;
}

QRectF MascotBubble::cardRect() const {
    const double top = _tail == BubbleTail::top ? kTailHeight : 0;
    const double bottom = _tail == BubbleTail::bottom ? kTailHeight : 0;
    return QRectF(0, top, width(), std::max(0.0, height() - top - bottom));
}

// At -1 or 1 the tail's outer corner stops kTailInset from the side. For a width of 320 the reach
// is 160 - 18 - 11 = 131, so 1 gives 291 and the corner lies at 302. A bubble too narrow for that
// keeps the tail in the middle.
double MascotBubble::tailCenterX() const {
    const double half = width() / 2.0;
    const double reach = std::max(0.0, half - kTailInset - kTailWidth / 2);
    return half + _tailAlign * reach;
}

// Swings between 0.08 and 0.16, starting at 0.12, with one breath lasting about 3.9 seconds (2 pi
// / 1.6).
double MascotBubble::glowOpacity() const { return 0.08 + 0.08 * (std::sin(1.6 * _seconds) + 1) / 2; }

void MascotBubble::setOpacity(double opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == _opacity) return;
    _opacity = opacity;
    if (opacity >= 1.0) {
        // Full opacity needs no effect, and Qt deletes the old one here, so the widget paints
        // directly again.
        setGraphicsEffect(nullptr);
    } else {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    }
    // The graphics effect covers only this widget. The overflow layer is redrawn so that
    // _paintOverflow applies the same opacity to the glow and shadow.
    if (_overflow) _overflow->refresh();
}

void MascotBubble::_paintOverflow(QPainter &painter, const QRectF &box) {
    if (_opacity <= 0) return;
    painter.setOpacity(_opacity);
    QPainterCanvas canvas(painter);
    // Moves the card from bubble coordinates to where the layer places the box. Both effects
    // follow the card and leave the tail out.
    const QRectF card = cardRect().translated(box.topLeft());
    canvas.drawBoxShadow(card, AppRadius::lg, dropShadow());
    canvas.drawBoxShadow(card, AppRadius::lg, accentGlow(_color, glowOpacity()));
}

void MascotBubble::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();

    // The card: a dark panel lit a little from above, with a hairline edge.
    QLinearGradient sheen(card.topLeft(), card.bottomLeft());
    sheen.setColorAt(0, kCardTop);
    sheen.setColorAt(1, kCardFill);
    painter.setPen(QPen(kCardBorder, 1));
    painter.setBrush(sheen);
    // The half-pixel inset keeps the 1 px border wholly inside the card's box.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), AppRadius::lg, AppRadius::lg);

    if (_tail == BubbleTail::none) return;
    // The tail overlaps the card's edge by a pixel so no seam shows; only its
    // slanted edges carry the border.
    const double cx = tailCenterX();
    const double half = kTailWidth / 2;
    QPointF apex, left, right;
    if (_tail == BubbleTail::top) {
        apex = QPointF(cx, 0);
        left = QPointF(cx - half, kTailHeight + 1);
        right = QPointF(cx + half, kTailHeight + 1);
    } else {
        // For a height of 100 the card ends at 89, the tail's base lies at 88 and its apex at 100.
        const double h = height();
        apex = QPointF(cx, h);
        left = QPointF(cx - half, h - kTailHeight - 1);
        right = QPointF(cx + half, h - kTailHeight - 1);
    }
    QPainterPath triangle;
    triangle.moveTo(left);
    triangle.lineTo(apex);
    triangle.lineTo(right);
    triangle.closeSubpath();
    painter.setPen(Qt::NoPen);
    // Takes the gradient's colour at the edge the tail grows from, so card and tail read as one
    // shape.
    painter.setBrush(_tail == BubbleTail::top ? kCardTop : kCardFill);
    painter.drawPath(triangle);
    // This path stays open, so the base, which lies inside the card, gets no border line.
    QPainterPath edges;
    edges.moveTo(left);
    edges.lineTo(apex);
    edges.lineTo(right);
    painter.setPen(QPen(kCardBorder, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(edges);
}

} // namespace cv::ui

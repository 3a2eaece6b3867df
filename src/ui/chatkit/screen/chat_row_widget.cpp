/*
 * Sizes, places and paints one row of the chat list, and draws the divider row. Height questions
 * go down: the bubble answers when there is one, otherwise the content does. Changes go up: a
 * layout request that reaches the row or a watched widget becomes contentResized, so a listener
 * can ask for the height again. Resizing, new content and watched layout requests all go through
 * _placeContent, which needs the message parts to be set before it can treat the row as a bubble.
 */
#include "ui/chatkit/screen/chat_row_widget.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

#include "ui/chatkit/widgets/chat_bubble.h"
#include "ui/chatkit/widgets/message_bubble_interactions.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"

namespace cv::ui {

namespace {
// Opacity of the tint at full highlight; paintEvent scales it by the animated value, so halfway
// through the fade the fill has 0.06.
constexpr double kHighlightAlpha = 0.12;
const QString kHeart = QString(QChar(0xe87d)); // favorite
} // namespace

ChatRowWidget::ChatRowWidget(QString key, ChatRowKind kind, QColor accent, QWidget *parent)
    : QWidget(parent), _key(std::move(key)), _kind(kind), _accent(accent), _highlight(250, curves::easeInOut(), this) {
    connect(&_highlight, &AnimatedValue::valueChanged, this, [this] { update(); });
}

void ChatRowWidget::setContent(QWidget *content) {
    // Setting the same widget again must stop here, or the lines below would schedule the deletion
    // of the content that stays in use.
    if (_content == content) return;
    // Deletion waits for the event loop, so content may be replaced from inside one of its own
    // handlers.
    if (_content) _content->deleteLater();
    _content = content;
    if (content) {
        content->setParent(this);
        content->installEventFilter(this);
        content->show();
    }
    _placeContent();
    updateGeometry();
}

// Nothing is laid out here: the parts take effect at the next placement or height request. Both
// are held as QPointer, so they read as null once the widgets are destroyed with their content.
void ChatRowWidget::setMessageParts(ChatBubble *bubble, MessageBubbleInteractions *interactions) {
    _bubble = bubble;
    _interactions = interactions;
}

void ChatRowWidget::watchLayout(QWidget *part) {
    if (part) part->installEventFilter(this);
}

bool ChatRowWidget::event(QEvent *event) {
    // With no layout on the row, Qt posts this event to it when a visible child calls
    // updateGeometry. Only the signal goes out here; the content moves when the row is resized.
    if (event->type() == QEvent::LayoutRequest) emit contentResized();
    return QWidget::event(event);
}

bool ChatRowWidget::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::LayoutRequest) {
        _placeContent();
        emit contentResized();
    }
    // The base filter returns false, so the watched widget still handles the event itself.
    return QWidget::eventFilter(watched, event);
}

void ChatRowWidget::setHighlighted(bool highlighted, bool animate) {
    _highlighted = highlighted;
    if (animate)
        _highlight.setTarget(highlighted ? 1.0 : 0.0);
    else
        _highlight.jumpTo(highlighted ? 1.0 : 0.0);
    update();
}

void ChatRowWidget::setAccent(QColor accent) {
    if (_accent == accent) return;
    _accent = accent;
    update();
}

int ChatRowWidget::heightForWidth(int width) const {
    if (!_content) return 0;
    // The bubble's own answer: its wrapper asks at the bubble's current
    // width, which a new bubble does not have yet.
    if (_bubble) return _bubble->heightForWidth(width);
    if (_content->hasHeightForWidth()) return _content->heightForWidth(width);
    return std::max(_content->sizeHint().height(), _content->minimumHeight());
}

QSize ChatRowWidget::sizeHint() const {
    // Before its first layout the row can have no width, so the height is worked out for 400 px
    // instead of for zero.
    const int width = this->width() > 0 ? this->width() : 400;
    return {width, heightForWidth(width)};
}

void ChatRowWidget::paintEvent(QPaintEvent *) {
    const double value = _highlight.value();
    if (value <= 0.0) return;
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(_accent, kHighlightAlpha * value));
}

void ChatRowWidget::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _placeContent();
}

void ChatRowWidget::_placeContent() {
    if (!_content) return;
    // A bubble lays itself out over the whole row (its frame inside); its
    // wrapper sizes it by its hint, which is its current width, so it gets
    // the row's width first.
    if (_bubble && _interactions) _bubble->resize(width(), height());
    _content->setGeometry(rect());
    // Asking layoutFor for at least 1 px keeps a row without width valid. With a frame ending at x
    // = 300 and a chevron 20 px wide, the chevron lands at x = 276, 4 px inside the edge.
    if (_bubble && _interactions) {
        // The chevron belongs at the frame's upper corner, not the row's.
        const QRectF frame = _bubble->layoutFor(std::max(1, width())).frame;
        HoverMenuChevron *chevron = _interactions->chevron();
        chevron->move(int(frame.right()) - 4 - chevron->width(), int(frame.top()) + 4);
    }
}

ChatDividerRow::ChatDividerRow(QString text, QColor accent, QWidget *parent)
    : QWidget(parent), _text(std::move(text)), _accent(accent) {
    // Clicks and drags pass to the widget underneath, as the divider has nothing to press.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChatDividerRow::setText(const QString &text) {
    if (_text == text) return;
    _text = text;
    update();
}

void ChatDividerRow::setAccent(QColor accent) {
    if (_accent == accent) return;
    _accent = accent;
    update();
}

void ChatDividerRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont label = Fonts::text(10, QFont::Bold);
    QFont labelSpaced = label;
    labelSpaced.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    const QFont heart = Fonts::icons(12);
    // Measured with the spaced font, since each character adds 2 px: an 11-character label is 22
    // px wider than its plain font would give.
    const QFontMetricsF labelMetrics(labelSpaced);
    const double iconWidth = 14;
    const double gap = 6;
    const double middleWidth = iconWidth + gap + labelMetrics.horizontalAdvance(_text);
    const double centreY = height() / 2.0;
    // Centres heart, gap and label as one block. In a row 400 px wide with a 100 px label the
    // block is 120 px wide and starts at 140, so the rules run from 24 to 128 and from 272 to 376.
    const double middleLeft = (width() - middleWidth) / 2.0;
    const double side = 24;
    const double ruleGap = 12;

    const QColor line = withOpacity(_accent, 0.35);
    const auto rule = [&](double from, double to) {
        // A narrow row leaves no room beside the label, and the end can then fall before the
        // start; that rule is left out.
        if (to - from < 1) return;
        QLinearGradient gradient(QPointF(from, centreY), QPointF(to, centreY));
        // Tells the two rules apart by their start, which decides the end that is transparent; the
        // full line colour is at the label's side.
        const bool leftHalf = from < middleLeft;
        gradient.setColorAt(0, leftHalf ? withOpacity(_accent, 0) : line);
        gradient.setColorAt(1, leftHalf ? line : withOpacity(_accent, 0));
        painter.setPen(QPen(QBrush(gradient), 0.8));
        painter.drawLine(QPointF(from, centreY), QPointF(to, centreY));
    };
    rule(side, middleLeft - ruleGap);
    rule(middleLeft + middleWidth + ruleGap, width() - side);

    painter.setPen(withOpacity(_accent, 0.8));
    painter.setFont(heart);
    painter.drawText(QRectF(middleLeft, 0, iconWidth, height()), Qt::AlignCenter, kHeart);
    painter.setFont(labelSpaced);
    painter.setPen(withOpacity(_accent, 0.75));
    painter.drawText(QRectF(middleLeft + iconWidth + gap, 0, labelMetrics.horizontalAdvance(_text) + 4, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, _text);
}

} // namespace cv::ui

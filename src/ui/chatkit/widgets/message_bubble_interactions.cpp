/*
 * Sits between a message bubble and its pointer events. An event filter on the bubble feeds
 * presses, moves and releases into a small state machine, whose flags for pressed, dragging and
 * long-pressed decide whether a gesture ends as a tap, a swipe or a long press, and whether the
 * bubble still gets to see the event. The chevron, the right click and the long press all lead to
 * the same menu call, which runs as a detached coroutine and finally maps the result to one of the
 * caller's callbacks. Each press resets the gesture state, so the later steps rely on a press
 * having come first.
 */
#include "ui/chatkit/widgets/message_bubble_interactions.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/runtime/geometry.h"
#include "util/async.h"

namespace cv::ui {

namespace {

// Movement beyond this turns a press into a drag (no long press, no tap).
constexpr double kDragSlop = 8;
// The release speed is measured over the last stretch of the drag.
constexpr qint64 kSpeedWindowMicros = 100'000;

// Takes its parameters by value because they must live in the coroutine's frame: references would
// dangle once the caller has returned and the menu is still open.
QCoro::Task<void> runMenu(QPointer<QWidget> context, QColor accent, MessageMenuOptions options, QPoint windowPos,
                          MessageInteractionActions actions) {
    const auto result = co_await showMessageContextMenu(context, accent, options, windowPos);
    // The actions are the caller's copies: they run even when the bubble was rebuilt meanwhile.
    runMessageMenuResult(result, actions);
}

} // namespace

// No result means nothing was chosen. A result without an action is a reaction, and its emoji is
// passed on.
void runMessageMenuResult(const std::optional<MessageMenuResult> &result, const MessageInteractionActions &actions) {
    if (!result) return;
    if (!result->action) {
        if (actions.onReact) actions.onReact(result->emoji);
        return;
    }
    // Calling an empty std::function throws, so callbacks that were not set are skipped.
    const auto run = [](const std::function<void()> &action) {
        if (action) action();
    };
    switch (*result->action) {
    case MessageAction::reply:
        run(actions.onReply);
        break;
    case MessageAction::copy:
        run(actions.onCopy);
        break;
    case MessageAction::edit:
        run(actions.onEdit);
        break;
    case MessageAction::select:
        run(actions.onSelect);
        break;
    case MessageAction::remove:
        run(actions.onDelete);
        break;
    }
}

HoverMenuChevron::HoverMenuChevron(std::function<void(QPoint)> onOpen, QWidget *parent)
    : QWidget(parent), _onOpen(std::move(onOpen)) {
    setFixedSize(26, 24);
    setCursor(Qt::PointingHandCursor);
    // Matches the initial hidden state. setShown returns early when nothing changes, so it would
    // not set this for a chevron that was never shown.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    connect(&_opacity, &AnimatedValue::valueChanged, this, [this] { update(); });
}

void HoverMenuChevron::setShown(bool shown) {
    if (shown == _shown) return;
    _shown = shown;
    // Hidden, it takes no pointer input.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    // Only the opacity is animated. Pointer input switches at once, so a chevron that is still
    // fading out can't be pressed.
    _opacity.setTarget(shown ? 1 : 0);
}

void HoverMenuChevron::paintEvent(QPaintEvent *) {
    const double opacity = _opacity.value();
    if (opacity <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    QPainterPath chevron;
    const QPointF c(width() / 2.0, height() / 2.0);
    chevron.moveTo(c + QPointF(-5, -2.5));
    chevron.lineTo(c + QPointF(0, 2.5));
    chevron.lineTo(c + QPointF(5, -2.5));
    painter.setBrush(Qt::NoBrush);
    // A wider dark stroke, one pixel lower, goes down first so that the light chevron stands out
    // on bright bubbles too.
    painter.setPen(QPen(blackAt(0.35), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron.translated(0, 1));
    painter.setPen(QPen(whiteAt(0.85), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
}

void HoverMenuChevron::mousePressEvent(QMouseEvent *event) {
    // Accepting keeps the press from travelling on to the parent widget.
    event->accept();
    // On press, not on release, like a menu button.
    if (_shown && _onOpen) _onOpen(window()->mapFromGlobal(event->globalPosition().toPoint()));
}

MessageBubbleInteractions::MessageBubbleInteractions(QWidget *bubble, QColor accent, MessageInteractionFlags flags,
                                                     MessageInteractionActions actions, QWidget *parent)
    : QWidget(parent), _bubble(bubble), _accent(accent), _flags(flags), _actions(std::move(actions)),
      _chevron(new HoverMenuChevron([this](QPoint at) { openContextMenu(at); }, this)) {
    bubble->setParent(this);
    bubble->installEventFilter(this);
    bubble->setAttribute(Qt::WA_Hover);
    // The chevron is a sibling of the bubble, so moving onto it makes the pointer leave the
    // bubble. Its own enter and leave events are needed to keep the hover state.
    _chevron->installEventFilter(this);
    // The chevron was created before the bubble became a child here, so the bubble would otherwise
    // cover it.
    _chevron->raise();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

MessageBubbleInteractions::~MessageBubbleInteractions() {
    // The pending long press holds a callback into this object. Its guard is expired before the
    // timer is cancelled.
    _lifetime.expire();
    _cancelLongPress();
}

void MessageBubbleInteractions::setFlags(MessageInteractionFlags flags) {
    _flags = flags;
    // Entering selection mode or deleting the message has to hide the chevron even when the
    // pointer does not move.
    _updateHovered();
}

// Reply and reactions are offered exactly when their callbacks are set; copy and edit follow the
// flags.
MessageMenuOptions MessageBubbleInteractions::menuOptions() const {
    return {.copyAllowed = _flags.copyAllowed,
            .editAllowed = _flags.editAllowed,
            .replyAllowed = _actions.onReply != nullptr,
            .reactionsAllowed = _actions.onReact != nullptr};
}

void MessageBubbleInteractions::openContextMenu(QPoint windowPos) {
    if (_flags.deletedForEveryone || _flags.selectionMode) return;
    startDetached(runMenu(this, _accent, menuOptions(), windowPos, _actions), QStringLiteral("message menu"));
}

QSize MessageBubbleInteractions::sizeHint() const { return _bubble ? _bubble->sizeHint() : QSize(); }

// Has to use the same bubble width as _place. With a hint of 300, an offered 500 is measured at
// 300 and an offered 200 at 200.
int MessageBubbleInteractions::heightForWidth(int width) const {
    if (!_bubble) return 0;
    const int bubbleWidth = std::min(width, _bubble->sizeHint().width());
    return _bubble->hasHeightForWidth() ? _bubble->heightForWidth(bubbleWidth) : _bubble->sizeHint().height();
}

void MessageBubbleInteractions::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _place();
}

void MessageBubbleInteractions::_place() {
    if (!_bubble) return;
    const int bubbleWidth = std::min(width(), _bubble->sizeHint().width());
    // Own messages stand at the end of the line, the partner's at the start.
    const int x = _flags.isOwn ? width() - bubbleWidth : 0;
    _bubble->setGeometry(x, 0, bubbleWidth, height());
    // QRect::right() is the last pixel inside, hence the + 1. An own bubble of 300 in a width of
    // 500 ends at 500, so the chevron of 26 with its margin of 4 lands at 470.
    _chevron->move(_bubble->geometry().right() + 1 - 4 - _chevron->width(), 4);
}

void MessageBubbleInteractions::_updateHovered() {
    _hovered = _bubbleHovered || _chevronHovered;
    _chevron->setShown(_hovered && !_flags.deletedForEveryone && !_flags.selectionMode);
}

// Returning true swallows the event, so the bubble never sees it. Moves are only observed and
// still reach the bubble, while a press or release is swallowed when the gesture belongs to this
// class.
bool MessageBubbleInteractions::eventFilter(QObject *watched, QEvent *event) {
    const bool onBubble = watched == _bubble;
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
        (onBubble ? _bubbleHovered : _chevronHovered) = event->type() == QEvent::Enter;
        _updateHovered();
        break;
    case QEvent::MouseButtonPress:
    // Qt sends the second press of a double click as this type, so it has to start a gesture like
    // any other press.
    case QEvent::MouseButtonDblClick:
        if (onBubble) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton) break;
            return _onPress(window()->mapFromGlobal(mouse->globalPosition().toPoint()),
                            Clock::instance().monotonicMicros(), mouse->globalPosition().x());
        }
        break;
    case QEvent::MouseMove:
        if (onBubble && _pressed) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            _onMove(window()->mapFromGlobal(mouse->globalPosition().toPoint()), Clock::instance().monotonicMicros(),
                    mouse->globalPosition().x());
        }
        break;
    case QEvent::MouseButtonRelease:
        if (onBubble && _pressed) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            return _onRelease(Clock::instance().monotonicMicros(), mouse->globalPosition().x());
        }
        break;
    case QEvent::ContextMenu:
        // The desktop's long press: a right click.
        if (onBubble) {
            auto *menu = static_cast<QContextMenuEvent *>(event);
            const QPoint at = window()->mapFromGlobal(menu->globalPos());
            if (_flags.selectionMode) {
                if (_actions.onToggleSelection) _actions.onToggleSelection();
            } else {
                openContextMenu(at);
            }
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Starts a new gesture and seeds the samples with the press itself, so the list is not empty when
// the speed is measured.
bool MessageBubbleInteractions::_onPress(QPoint windowPos, qint64 micros, double x) {
    _pressed = true;
    _dragging = false;
    _longPressed = false;
    _pressWindowPos = windowPos;
    _samples = {{micros, x}};
    _cancelLongPress();
    _longPressTimer = Clock::instance().schedule(kLongPressMs, _lifetime.guard([this] { _longPress(); }), this);
    // In selection mode the bubble's own taps are off: a tap selects.
    return _flags.selectionMode;
}

void MessageBubbleInteractions::_onMove(QPoint windowPos, qint64 micros, double x) {
    _samples.push_back({micros, x});
    while (_samples.size() > 2 && micros - _samples.front().micros > kSpeedWindowMicros)
        _samples.pop_front();
    // Counts both axes together: a move of (5, 3) gives 8 and is still a tap, (5, 4) gives 9 and
    // is a drag. Once set, the drag lasts until the next press.
    if (!_dragging && (windowPos - _pressWindowPos).manhattanLength() > kDragSlop) {
        _dragging = true;
        _cancelLongPress();
    }
}

bool MessageBubbleInteractions::_onRelease(qint64 micros, double x) {
    _pressed = false;
    _cancelLongPress();
    // The long press has already acted. Without this the release would toggle the selection a
    // second time, or complete a click in the bubble.
    if (_longPressed) return true;
    if (_flags.selectionMode) {
        if (!_dragging && _actions.onToggleSelection) _actions.onToggleSelection();
        return true;
    }
    // A plain tap goes through to the bubble, so its links and buttons work.
    if (!_dragging) return false;
    _samples.push_back({micros, x});
    // Towards the middle of the window: leftwards for own messages.
    const double speed = _releaseSpeed(micros, x) * (_flags.isOwn ? -1 : 1);
    if (speed > kReplySpeed && _actions.onReply) _actions.onReply();
    return true;
}

// Pixels per second, positive to the right. A move from x = 10 to 40 within 80 ms gives 375,
// enough for a reply. If the pointer rested for more than 100 ms before the release, only the
// release sample lies in the window, the elapsed time is 0, and no reply is sent.
double MessageBubbleInteractions::_releaseSpeed(qint64 micros, double releaseX) const {
    // The oldest sample within the window (or the last before it).
    const Sample *from = &_samples.front();
    for (const Sample &sample : _samples)
        if (micros - sample.micros <= kSpeedWindowMicros) {
            from = &sample;
            break;
        }
    const qint64 elapsed = micros - from->micros;
    if (elapsed <= 0) return 0;
    return (releaseX - from->x) * 1e6 / static_cast<double>(elapsed);
}

void MessageBubbleInteractions::_longPress() {
    // The timer has fired, so its id is cleared before anything can try to cancel it.
    _longPressTimer = 0;
    if (!_pressed || _dragging) return;
    _longPressed = true;
    if (_flags.selectionMode) {
        if (_actions.onToggleSelection) _actions.onToggleSelection();
        return;
    }
    openContextMenu(_pressWindowPos);
}

void MessageBubbleInteractions::_cancelLongPress() {
    if (_longPressTimer != 0) Clock::instance().cancel(_longPressTimer);
    _longPressTimer = 0;
}

} // namespace cv::ui

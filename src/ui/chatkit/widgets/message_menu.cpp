/*
 * Lays out, paints and runs the message menu, and hands its result to a waiting coroutine.
 * showMessageContextMenu puts a MessageContextMenu into the modal host and awaits the value that
 * _finish passes to close. placement computes the menu's rectangle from the window size, the
 * anchor and the options; emojiRect and entryRect derive their boxes from it, and both painting
 * and hit tests use those boxes. Mouse and key handlers end in _finish, which lets only the first
 * result through.
 */
#include "ui/chatkit/widgets/message_menu.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/modal_host.h"

namespace cv::ui {

namespace {

const QColor kRed = argb(0xFFFF4757);
constexpr double kChip = 40;

QString icon(MessageAction action) {
    switch (action) {
    case MessageAction::reply:
        return QString(QChar(0xe15e)); // reply
    case MessageAction::copy:
        return QString(QChar(0xe14d)); // content_copy
    case MessageAction::edit:
        return QString(QChar(0xe3c9)); // edit
    case MessageAction::select:
        return QString(QChar(0xe92d)); // check_circle_outline
    case MessageAction::remove:
        return QString(QChar(0xe92e)); // delete_outline
    }
    return {};
}

// Lower bound first: in a window too small for the range, the menu's
// top-left corner stays in view (std::clamp would be undefined there).
double clampLowFirst(double value, double low, double high) { return std::max(low, std::min(value, high)); }

} // namespace

namespace message_menu {

const QStringList &quickReactions() {
    // The heart is followed by U+FE0F, which asks for its emoji form; the bare code point may be
    // drawn as a plain text symbol.
    static const QStringList emojis{
        QStringLiteral("\U0001F44D"), QStringLiteral("\u2764\uFE0F"), QStringLiteral("\U0001F602"),
        QStringLiteral("\U0001F62E"), QStringLiteral("\U0001F622"),   QStringLiteral("\U0001F64F"),
    };
    return emojis;
}

QList<MessageAction> entries(const MessageMenuOptions &options) {
    QList<MessageAction> shown;
    if (options.replyAllowed) shown << MessageAction::reply;
    if (options.copyAllowed) shown << MessageAction::copy;
    if (options.editAllowed) shown << MessageAction::edit;
    // Added whatever the options say, so the list is never empty; paintEvent takes its first
    // element and keyPressEvent divides by its size. Remove has to stay last, because its extra
    // divider pixel in entryRect does not move later entries.
    shown << MessageAction::select << MessageAction::remove;
    return shown;
}

QString label(MessageAction action) {
    switch (action) {
    case MessageAction::reply:
        return QStringLiteral("Reply");
    case MessageAction::copy:
        return QStringLiteral("Copy");
    case MessageAction::edit:
        return QStringLiteral("Edit");
    case MessageAction::select:
        return QStringLiteral("Select");
    case MessageAction::remove:
        return QStringLiteral("Delete");
    }
    return {};
}

QRectF placement(QSizeF window, QPointF anchor, const MessageMenuOptions &options) {
    const double emojiRow = options.reactionsAllowed ? kEmojiRowHeight + kEmojiGap : 0;
    // The 1 is the divider above the remove entry. With the default options there are four
    // entries: 4 * 52 + 1 + 56 + 8 = 273.
    const double height = static_cast<double>(entries(options).size()) * kEntryHeight + 1 + emojiRow;
    const double left =
        clampLowFirst(anchor.x() - kEmojiRowWidth / 2, kMargin, window.width() - kEmojiRowWidth - kMargin);
    // With a height of 273 and a press at y 200, above is 200 - 273 - 24 = -97, which is less than
    // the margin. Below is 224 and ends at 497, so a window 800 high opens the menu there.
    const double above = anchor.y() - height - kAnchorGap;
    const double below = anchor.y() + kAnchorGap;
    // Too close to the top to open above: open below the press when that fits,
    // so the message stays visible; otherwise keep it inside the window.
    const double wanted = above < kMargin && below + height <= window.height() - kMargin ? below : above;
    const double top = clampLowFirst(wanted, kMargin, window.height() - height - kMargin);
    return {left, top, kEmojiRowWidth, height};
}

} // namespace message_menu

using namespace message_menu;

MessageContextMenu::MessageContextMenu(QColor accent, MessageMenuOptions options, QPoint anchor, QWidget *parent)
    : QWidget(parent), _accent(accent), _options(options), _anchor(anchor), _entries(entries(options)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    connect(&_open, &AnimationController::valueChanged, this, [this] { update(); });
    connect(&_press, &AnimatedValue::valueChanged, this, [this] { update(); });
}

QPointF MessageContextMenu::_anchorHere() const {
    // The anchor is stored in window coordinates. As a child, the menu has to map it into its own;
    // as the window itself it can use it unchanged.
    return QPointF(window() == this ? _anchor : mapFrom(window(), _anchor));
}

// Computed afresh on each call, so painting and hit tests follow a resize without a cached
// rectangle going stale.
QRectF MessageContextMenu::menuRect() const { return placement(QSizeF(size()), _anchorHere(), _options); }

QRectF MessageContextMenu::emojiRect(int index) const {
    if (!_options.reactionsAllowed || index < 0 || index >= quickReactions().size()) return {};
    const QRectF menu = menuRect();
    const double count = static_cast<double>(quickReactions().size());
    // Equal gaps between the chips and at both ends: six chips leave 268 - 240 = 28 pixels for
    // seven gaps of 4, so the second chip starts 48 pixels from the left.
    const double gap = (kEmojiRowWidth - count * kChip) / (count + 1);
    return {menu.left() + gap + index * (kChip + gap), menu.top() + (kEmojiRowHeight - kChip) / 2, kChip, kChip};
}

QRectF MessageContextMenu::entryRect(MessageAction action) const {
    const int index = static_cast<int>(_entries.indexOf(action));
    if (index < 0) return {};
    const QRectF menu = menuRect();
    // With the default options remove has index 3: 64 + 3 * 52 + 1 = 221, and its 52 pixels end
    // exactly at the menu height of 273.
    double top = menu.top() + (_options.reactionsAllowed ? kEmojiRowHeight + kEmojiGap : 0) + index * kEntryHeight;
    if (action == MessageAction::remove) top += 1; // below the divider
    return {menu.left(), top, kActionsWidth, kEntryHeight};
}

int MessageContextMenu::_emojiAt(QPointF at) const {
    for (int i = 0; i < quickReactions().size(); ++i)
        if (emojiRect(i).contains(at)) return i;
    return -1;
}

std::optional<MessageAction> MessageContextMenu::_entryAt(QPointF at) const {
    for (MessageAction action : _entries)
        if (entryRect(action).contains(at)) return action;
    return std::nullopt;
}

void MessageContextMenu::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Starts the opening only from zero, so a later show event does not replay it.
    if (_open.value() == 0) _open.forward();
}

void MessageContextMenu::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF menu = menuRect();
    const double t = _open.value();
    // Opacity and scale use different curves: easeOutBack runs past 1 before it settles, which
    // suits a scale but not an opacity.
    painter.setOpacity(curves::easeOut().transform(t));
    const double scale = curves::easeOutBack().transform(t);
    // Grows out of the press: from the bottom when above it, the top when below.
    const bool opensBelow = menu.top() > _anchorHere().y();
    const QPointF pivot(menu.center().x(), opensBelow ? menu.top() : menu.bottom());
    // Scales about the pivot instead of the widget's origin. Only the drawing is scaled; the hit
    // areas have their final size from the start.
    painter.translate(pivot);
    painter.scale(scale, scale);
    painter.translate(-pivot);

    const QColor glass = argb(0xEB16161F);
    if (_options.reactionsAllowed) {
        const QRectF row(menu.left(), menu.top(), kEmojiRowWidth, kEmojiRowHeight);
        painter.setPen(QPen(withOpacity(_accent, 0.25), 1));
        painter.setBrush(glass);
        // Half a pixel inwards on each side keeps the 1-pixel outline inside the row and sharp on
        // its straight edges.
        painter.drawRoundedRect(row.adjusted(0.5, 0.5, -0.5, -0.5), kEmojiRowHeight / 2, kEmojiRowHeight / 2);
        for (int i = 0; i < quickReactions().size(); ++i) {
            const QRectF chip = emojiRect(i);
            // Only the pressed emoji shrinks, from 22 down to 22 * 0.78 = 17.16 at full press.
            const double size = i == _pressedEmoji ? 22 * lerp(1.0, 0.78, _press.value()) : 22;
            painter.setFont(Fonts::emoji(size));
            painter.setPen(Qt::white);
            painter.drawText(chip, Qt::AlignCenter, emojiForDrawing(quickReactions()[i]));
        }
    }
    // The panel starts at the first entry, whichever the options leave there, and is one pixel
    // taller than its entries to hold the divider.
    const QRectF first = entryRect(_entries.first());
    const QRectF panel(first.left(), first.top(), kActionsWidth,
                       static_cast<double>(_entries.size()) * kEntryHeight + 1);
    painter.setPen(QPen(whiteAt(0.08), 1));
    painter.setBrush(glass);
    painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    for (int i = 0; i < _entries.size(); ++i) {
        const MessageAction action = _entries[i];
        const QRectF box = entryRect(action);
        if (action == MessageAction::remove) {
            painter.setPen(QPen(whiteAt(0.08), 1));
            // Half a pixel above the box is the middle of the pixel row that entryRect leaves free
            // for the divider.
            painter.drawLine(QPointF(box.left() + 12, box.top() - 0.5), QPointF(box.right() - 12, box.top() - 0.5));
        }
        if (i == _keyboardEntry) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(whiteAt(0.06));
            painter.drawRoundedRect(box.adjusted(4, 2, -4, -2), 12, 12);
        }
        const QColor color = action == MessageAction::remove ? kRed : whiteAt(0.85);
        painter.setPen(color);
        painter.setFont(Fonts::icons(20));
        painter.drawText(QRectF(box.left() + 16, box.top(), 24, box.height()), Qt::AlignCenter, icon(action));
        painter.setFont(Fonts::text(14, QFont::Medium));
        painter.drawText(QRectF(box.left() + 54, box.top(), box.width() - 66, box.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, label(action));
    }
}

void MessageContextMenu::mousePressEvent(QMouseEvent *event) {
    event->accept();
    const QPointF at = event->position();
    // The menu rectangle is 268 wide and the entries 220, so a press beside the entries or in the
    // gap under the emojis does not close the menu.
    if (!menuRect().contains(at)) {
        _finish(std::nullopt);
        return;
    }
    _pressedEmoji = _emojiAt(at);
    if (_pressedEmoji >= 0) _press.setTarget(1);
}

void MessageContextMenu::mouseMoveEvent(QMouseEvent *event) {
    // Leaving the pressed emoji cancels its press.
    if (_pressedEmoji >= 0 && _emojiAt(event->position()) != _pressedEmoji) {
        _pressedEmoji = -1;
        _press.setTarget(0);
    }
}

void MessageContextMenu::mouseReleaseEvent(QMouseEvent *event) {
    const QPointF at = event->position();
    if (_pressedEmoji >= 0) {
        // Kept in a local because the press is cleared before the result is built. The emoji
        // counts only when the release is on the one that was pressed.
        const int chosen = _pressedEmoji;
        _pressedEmoji = -1;
        _press.setTarget(0);
        if (_emojiAt(at) == chosen)
            _finish(MessageMenuResult{.action = std::nullopt, .emoji = quickReactions()[chosen]});
        return;
    }
    // Entries go by the release position alone, so a press can slide from one entry to another
    // before it chooses.
    if (const auto action = _entryAt(at)) _finish(MessageMenuResult{.action = action, .emoji = {}});
}

void MessageContextMenu::keyPressEvent(QKeyEvent *event) {
    const int count = static_cast<int>(_entries.size());
    switch (event->key()) {
    case Qt::Key_Down:
        // Starting from -1 (nothing highlighted), Down gives entry 0. From the last entry the
        // remainder wraps back to 0.
        _keyboardEntry = (_keyboardEntry + 1) % count;
        break;
    case Qt::Key_Up:
        // Covers both -1 and 0, so the first Up goes to the last entry.
        _keyboardEntry = _keyboardEntry <= 0 ? count - 1 : _keyboardEntry - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return does nothing until an arrow key has highlighted an entry.
        if (_keyboardEntry >= 0) _finish(MessageMenuResult{.action = _entries[_keyboardEntry], .emoji = {}});
        return;
    case Qt::Key_Escape:
        _finish(std::nullopt);
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    update();
}

void MessageContextMenu::_finish(std::optional<MessageMenuResult> result) {
    if (_done) return;
    // Set before the signal, so a slot that leads back here cannot finish twice. The menu is still
    // used after the emit, so a slot must not delete it directly.
    _done = true;
    emit finished(result);
    // Inside a modal host the result travels through close, with an empty QVariant for no choice.
    // Without a host the menu only hides, and the signal is the sole way to get the result.
    if (ModalHost *host = ModalHost::of(this); host && host->isAncestorOf(this))
        host->close(this, result ? QVariant::fromValue(*result) : QVariant());
    else
        hide();
}

QCoro::Task<std::optional<MessageMenuResult>> showMessageContextMenu(QWidget *context, QColor accent,
                                                                     MessageMenuOptions options, QPoint windowPos) {
    ModalHost *host = ModalHost::of(context);
    // Without a host nothing can be shown; the caller gets the same empty result as for a
    // dismissed menu.
    if (!host) co_return std::nullopt;
    auto *menu = new MessageContextMenu(accent, options, windowPos);
    const QVariant result = co_await host->show(menu, ModalOptions{blackAt(0.55), true, context});
    // The empty QVariant of a dismissal does not convert and becomes nullopt. Neither the menu nor
    // the context is touched after the await.
    if (!result.canConvert<MessageMenuResult>()) co_return std::nullopt;
    co_return result.value<MessageMenuResult>();
}

} // namespace cv::ui
